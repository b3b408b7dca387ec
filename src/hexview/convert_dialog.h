// The hex editor's conversion dialog: the translation bytes are converted from and the one to.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace ktm {

class TdlgConvert : public QDialog
{
    Q_OBJECT
public:
    TdlgConvert(int from, int to, QWidget *parent = nullptr);
    int from() const;
    int to() const;
    static bool run(QWidget *parent, int &from, int &to);

private:
    QComboBox *m_from;
    QComboBox *m_to;
    QPushButton *m_ok;
};

} // namespace ktm
