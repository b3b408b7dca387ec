// The application object: its last-resort handler for a command's failure.
#include "application.h"

#include "ui/command_guard.h"

namespace ktm {

KtmApplication::KtmApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("korvel-tile-mapper"));
    setApplicationVersion(QStringLiteral("2.1.2.1"));
}

bool KtmApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace ktm
