// The application object and its standard error box.
#include "application.h"

#include "core/common.h"
#include "core/error.h"
#include "ui/command_guard.h"

#include <QMessageBox>
#include <new>

namespace ktm {

KtmApplication::KtmApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("korvel-tile-mapper"));
    setApplicationVersion(QStringLiteral("2.1.2.1"));
}

bool KtmApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const KtmError &e) {
        showErrorBox(e.message());
    } catch (const std::bad_alloc &) {
        showErrorBox(QStringLiteral("Out of memory."));
    } catch (const std::exception &e) {
        showErrorBox(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace ktm
