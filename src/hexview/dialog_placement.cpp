// Places the hex editor's dialogs centred on the program's main window.
#include "dialog_placement.h"

#include <QApplication>
#include <QWidget>

namespace ktm {

void centerOnMainWindow(QWidget *dialog)
{
    QWidget *anchor = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TQOR") && w->isVisible()) anchor = w;
    if (!anchor) anchor = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    dialog->adjustSize();
    if (!anchor) return;
    const QRect frame = anchor->frameGeometry();
    dialog->move(frame.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

} // namespace ktm
