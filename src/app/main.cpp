// Korvel Tile Mapper: start-up. Creates the session and every window, then runs the event loop.
#include "application.h"
#include "program_windows.h"
#include "main_window.h"
#include "session/session.h"
#include "settings_path.h"

#include "core/common.h"

#include <QMessageBox>

int main(int argc, char **argv)
{
    ktm::KtmApplication app(argc, argv);
    ktm::TSession session(ktm::settingsFilePath());
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    ktm::TProgramWindows windows(session, args);
    windows.QOR->show();
    // Said once, at start: a settings file that could not be read is neither used nor written over.
    if (const QString problem = session.Config().readProblem(); !problem.isEmpty())
        QMessageBox::warning(windows.QOR.get(), ktm::programTitle(),
                             problem + QStringLiteral(" The program starts with the default settings and "
                                                      "leaves that file as it is."));
    return app.exec();
}
