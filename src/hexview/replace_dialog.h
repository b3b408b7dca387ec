// The hex editor's replace dialog: what to find and what to put in its place, each text or hex.
#pragma once

#include "model/hex_requests.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ktm {

class TdlgReplace : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgReplace(TReplaceRec &rec, QWidget *parent = nullptr);
    static bool run(QWidget *parent, TReplaceRec &rec);

private:
    void confirm(bool all);
    TReplaceRec &m_rec;
    QLineEdit *m_find;
    QLineEdit *m_replace;
    QCheckBox *m_findText;
    QCheckBox *m_replaceText;
    QCheckBox *m_noCase;
    QPushButton *m_btnReplace;
    QPushButton *m_btnAll;
};

} // namespace ktm
