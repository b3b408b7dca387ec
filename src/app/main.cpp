// Korvel Tile Mapper: start-up. Creates the session and every window, then runs the event loop.
#include "application.h"
#include "program_windows.h"
#include "main_window.h"
#include "session/session.h"
#include "settings_path.h"

int main(int argc, char **argv)
{
    ktm::KtmApplication app(argc, argv);
    ktm::TSession session(ktm::settingsFilePath());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    ktm::TProgramWindows windows(session, args);
    windows.QOR->show();
    return app.exec();
}
