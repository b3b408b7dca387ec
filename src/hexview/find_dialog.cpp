// The hex editor's find dialog.
#include "find_dialog.h"

#include "dialog_placement.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ktm {

// A modal find dialog that edits a TFindRec in place, starting from the record's last text and
// flags. accept writes back the new text, its UTF-8 bytes, the text-or-hex choice and the case
// flag. The three-state "Find text" box uses its partial state to mean "decide from the input",
// which looksLikeHex settles at accept. Find is enabled only while the field holds text. run
// reports whether the dialog was accepted, and the record changes only in that case.
TdlgFind::TdlgFind(TFindRec &rec, QWidget *parent) : QDialog(parent), m_rec(rec)
{
    setObjectName(QStringLiteral("dlgFind"));
    setWindowTitle(QStringLiteral("Find"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter text or hex data to search for:"), this));
    m_edit = new QLineEdit(rec.StrText, this);
    m_edit->setObjectName(QStringLiteral("edFind"));
    layout->addWidget(m_edit);
    m_text = new QCheckBox(QStringLiteral("Find text"), this);
    m_text->setObjectName(QStringLiteral("cbText"));
    m_text->setTristate(true);
    m_text->setCheckState(Qt::PartiallyChecked);
    // A record with no text starts undecided; otherwise the stored choice shows as checked or
    // unchecked.
    if (!rec.StrText.isEmpty()) m_text->setCheckState(rec.BoolFindText ? Qt::Checked : Qt::Unchecked);
    m_noCase = new QCheckBox(QStringLiteral("Ignore case"), this);
    m_noCase->setObjectName(QStringLiteral("cbNoCase"));
    m_noCase->setChecked(rec.BoolIgnoreCase);
    layout->addWidget(m_text);
    layout->addWidget(m_noCase);
    auto *buttons = new QHBoxLayout;
    m_find = new QPushButton(QStringLiteral("Find"), this);
    m_find->setObjectName(QStringLiteral("btnFind"));
    m_find->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addStretch();
    buttons->addWidget(m_find);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_find, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto update = [this] { m_find->setEnabled(!m_edit->text().isEmpty()); };
    connect(m_edit, &QLineEdit::textChanged, this, update);
    update();
    centerOnMainWindow(this);
}

void TdlgFind::accept()
{
    // An empty search is refused here too, for calls to accept that do not come through the Find
    // button.
    if (m_edit->text().isEmpty()) return;
    m_rec.StrText = m_edit->text();
    m_rec.BoolFindText = m_text->checkState() == Qt::Checked;
    // In the partial state the input is searched as text unless looksLikeHex accepts it.
    if (m_text->checkState() == Qt::PartiallyChecked) m_rec.BoolFindText = !looksLikeHex(m_rec.StrText);
    // StrData always holds the input's UTF-8 bytes, whichever mode was chosen.
    m_rec.StrData = m_rec.StrText.toUtf8();
    m_rec.BoolIgnoreCase = m_noCase->isChecked();
    QDialog::accept();
}

bool TdlgFind::run(QWidget *parent, TFindRec &rec)
{
    TdlgFind dlg(rec, parent);
    return dlg.exec() == QDialog::Accepted;
}

} // namespace ktm
