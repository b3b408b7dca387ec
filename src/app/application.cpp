// The application object: its last-resort handler for a command's failure and Qt's Russian texts.
#include "application.h"

#include "ui/command_guard.h"

#include <QLibraryInfo>

namespace ktm {

KtmApplication::KtmApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("korvel-tile-mapper"));
    setApplicationVersion(QStringLiteral("2.1.2.1"));
    // Standard buttons and dialogs come from Qt's own translation of its base module; without it they
    // stay in English and everything else works the same.
    m_qtTranslationLoaded = m_qtTranslator.load(QStringLiteral("qtbase_ru"),
                                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                            installTranslator(&m_qtTranslator);
}

bool KtmApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace ktm
