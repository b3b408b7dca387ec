// The dialog that asks for a bookmark name.
#include "bookmark_form.h"

#include <QLineEdit>
#include <QPushButton>

namespace ktm {

// The session argument is not used here; the dialog keeps only its line edit as state.
Tf_bookmark::Tf_bookmark(TSession &, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tf_bookmark"));
    setWindowTitle(QStringLiteral("Введите имя закладки"));
    // Only a title bar is kept, with no close button, so the dialog ends through OK, Cancel or
    // Escape, which QDialog treats as reject.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(383, 96);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setGeometry(35, 16, 313, 22);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    // As the default button, OK is pressed by Enter in the name field.
    ok->setDefault(true);
    ok->setGeometry(110, 56, 75, 25);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(198, 56, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString Tf_bookmark::GetBookmark(const QString &suggestion, bool *ok)
{
    m_edit->setText(suggestion);
    m_edit->selectAll();
    m_edit->setFocus();
    // exec() is modal and blocks until the dialog closes.
    const bool accepted = exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    // The edited text is returned even after Cancel, so callers must check *ok, which may be null
    // when unneeded.
    return m_edit->text();
}

} // namespace ktm
