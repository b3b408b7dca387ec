// The hex editor's replace dialog.
#include "replace_dialog.h"

#include "dialog_placement.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ktm {

// The record is changed only in confirm. The constructor just copies the record's strings and
// flags into the fields, so Cancel leaves rec as it was.
TdlgReplace::TdlgReplace(TReplaceRec &rec, QWidget *parent) : QDialog(parent), m_rec(rec)
{
    setObjectName(QStringLiteral("dlgReplace"));
    setWindowTitle(QStringLiteral("Replace"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Enter text or hex data to search for:"), this), 0, 0, 1, 2);
    m_find = new QLineEdit(rec.StrTextToFind, this);
    m_find->setObjectName(QStringLiteral("edFind"));
    grid->addWidget(m_find, 1, 0);
    m_findText = new QCheckBox(QStringLiteral("Find text"), this);
    m_findText->setObjectName(QStringLiteral("cbFindText"));
    grid->addWidget(m_findText, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Enter replacement text or hex data:"), this), 2, 0, 1, 2);
    m_replace = new QLineEdit(rec.StrTextToReplace, this);
    m_replace->setObjectName(QStringLiteral("edReplace"));
    grid->addWidget(m_replace, 3, 0);
    m_replaceText = new QCheckBox(QStringLiteral("Is text"), this);
    m_replaceText->setObjectName(QStringLiteral("cbReplaceText"));
    grid->addWidget(m_replaceText, 3, 1);
    // Both type boxes start tristate and partly checked, which means the type is decided from the
    // text. A box gets a definite state only when the record already holds a string for it.
    for (QCheckBox *box : {m_findText, m_replaceText}) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    }
    if (!rec.StrTextToFind.isEmpty()) m_findText->setCheckState(rec.BoolFindText ? Qt::Checked : Qt::Unchecked);
    if (!rec.StrTextToReplace.isEmpty()) m_replaceText->setCheckState(rec.BoolReplaceText ? Qt::Checked : Qt::Unchecked);
    m_noCase = new QCheckBox(QStringLiteral("Ignore case"), this);
    m_noCase->setObjectName(QStringLiteral("cbNoCase"));
    m_noCase->setChecked(rec.BoolIgnoreCase);
    grid->addWidget(m_noCase, 4, 0);
    auto *buttons = new QHBoxLayout;
    m_btnReplace = new QPushButton(QStringLiteral("&Replace"), this);
    m_btnReplace->setObjectName(QStringLiteral("btnReplace"));
    m_btnReplace->setDefault(true);
    m_btnAll = new QPushButton(QStringLiteral("Replace &All"), this);
    m_btnAll->setObjectName(QStringLiteral("btnReplaceAll"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(m_btnReplace);
    buttons->addWidget(m_btnAll);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 5, 0, 1, 2);
    connect(m_btnReplace, &QPushButton::clicked, this, [this] { confirm(false); });
    connect(m_btnAll, &QPushButton::clicked, this, [this] { confirm(true); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both buttons need a search string; the replacement may be empty. The lambda runs on edits to
    // either field, but only the find text decides.
    auto update = [this] {
        m_btnReplace->setEnabled(!m_find->text().isEmpty());
        m_btnAll->setEnabled(!m_find->text().isEmpty());
    };
    connect(m_find, &QLineEdit::textChanged, this, update);
    connect(m_replace, &QLineEdit::textChanged, this, update);
    update();
    centerOnMainWindow(this);
}

void TdlgReplace::confirm(bool all)
{
    if (m_find->text().isEmpty()) return;
    // A partly checked box treats the text as text unless looksLikeHex accepts it. A checked or
    // unchecked box overrides that guess.
    auto decide = [](QCheckBox *box, const QString &text) {
        return box->checkState() == Qt::PartiallyChecked ? !looksLikeHex(text) : box->checkState() == Qt::Checked;
    };
    m_rec.StrTextToFind = m_find->text();
    m_rec.StrTextToReplace = m_replace->text();
    m_rec.BoolFindText = decide(m_findText, m_rec.StrTextToFind);
    m_rec.BoolReplaceText = decide(m_replaceText, m_rec.StrTextToReplace);
    // The data fields always receive the UTF-8 bytes of the typed strings. BoolFindText and
    // BoolReplaceText record how those bytes are to be read.
    m_rec.StrDataToFind = m_rec.StrTextToFind.toUtf8();
    m_rec.StrDataToReplace = m_rec.StrTextToReplace.toUtf8();
    m_rec.BoolIgnoreCase = m_noCase->isChecked();
    m_rec.BoolReplaceAll = all;
    accept();
}

// Returns true only when Replace or Replace All accepted the dialog, and by then rec has been
// updated.
bool TdlgReplace::run(QWidget *parent, TReplaceRec &rec)
{
    TdlgReplace dlg(rec, parent);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace ktm
