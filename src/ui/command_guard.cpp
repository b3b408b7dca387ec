// The standard error box of failed commands.
#include "command_guard.h"

#include "core/common.h"

#include <QApplication>
#include <QMessageBox>

namespace ktm {

void showErrorBox(const QString &message)
{
    QMessageBox::critical(QApplication::activeWindow(), programTitle(), message);
}

} // namespace ktm
