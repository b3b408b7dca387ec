// The hex editor's number dialog: one whole number within a range.
#pragma once

#include <QDialog>

class QSpinBox;

namespace ktm {

class TdlgInputNumber : public QDialog
{
    Q_OBJECT
public:
    TdlgInputNumber(const QString &caption, int value, int min, int max, QWidget *parent = nullptr);
    int value() const;
    static bool run(QWidget *parent, const QString &caption, int &value, int min, int max);

private:
    QSpinBox *m_spin;
};

} // namespace ktm
