// Places the hex editor's dialogs centred on the program's main window.
#include "dialog_placement.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QWidget>

namespace ktm {

// Helpers for the hex editor's dialogs. centerOnMainWindow sizes a dialog to its contents and
// centres it on a visible top-level window found by object name. Failing that it uses the window
// of the dialog's parent, and with neither it leaves the dialog's position alone. okCancelRow
// builds an OK/Cancel row wired to accept and reject.
void centerOnMainWindow(QWidget *dialog)
{
    QWidget *anchor = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TQOR") && w->isVisible()) anchor = w;
    if (!anchor) anchor = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // This runs before the early return so an unplaced dialog still gets its content size, and
    // before the move so the width and height used there are final.
    dialog->adjustSize();
    if (!anchor) return;
    const QRect frame = anchor->frameGeometry();
    // For example, an anchor frame centred at (500, 400) and a 200 × 100 dialog put the dialog's
    // top-left corner at (400, 350).
    dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

QHBoxLayout *okCancelRow(QDialog *dialog, QPushButton **ok)
{
    auto *row = new QHBoxLayout;
    auto *okButton = new QPushButton(QStringLiteral("OK"), dialog);
    okButton->setObjectName(QStringLiteral("btnOK"));
    okButton->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    row->addStretch();
    row->addWidget(okButton);
    row->addWidget(cancel);
    QObject::connect(okButton, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    if (ok) *ok = okButton;
    return row;
}

} // namespace ktm
