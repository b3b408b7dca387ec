// The hex editor's find dialog: text or hex data to search for, whether it is text, and case.
#pragma once

#include "model/hex_requests.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ktm {

class TdlgFind : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgFind(TFindRec &rec, QWidget *parent = nullptr);
    // Shows the dialog on `rec`; true and `rec` updated when confirmed.
    static bool run(QWidget *parent, TFindRec &rec);

private:
    void accept() override;
    TFindRec &m_rec;
    QLineEdit *m_edit;
    QCheckBox *m_text;
    QCheckBox *m_noCase;
    QPushButton *m_find;
};

} // namespace ktm
