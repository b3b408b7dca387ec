// The application object: its last-resort handler for a command's failure, Qt's Russian texts and
// the program's icon.
#include "application.h"

#include "ui/command_guard.h"

#include <QIcon>
#include <QLibraryInfo>

namespace ktm {

KtmApplication::KtmApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("korvel-tile-mapper"));
    setApplicationVersion(QStringLiteral(KTM_VERSION));
    // Ties the windows to the installed desktop entry (Wayland's app id, the task bar's icon).
    setDesktopFileName(QStringLiteral("korvel-tile-mapper"));
    setWindowIcon(programIcon());
    // Standard buttons and dialogs come from Qt's own translation of its base module; without it they
    // stay in English and everything else works the same.
    m_qtTranslationLoaded = m_qtTranslator.load(QStringLiteral("qtbase_ru"),
                                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                            installTranslator(&m_qtTranslator);
}

QIcon KtmApplication::programIcon()
{
    // The same picture the desktop entry shows, rendered from its SVG at build time and kept in the
    // program's resources, so nothing is looked up on disk.
    QIcon icon;
    for (int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/korvel-tile-mapper.png").arg(size), QSize(size, size));
    return icon;
}

bool KtmApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace ktm
