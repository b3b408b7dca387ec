// Korvel Tile Mapper: start-up. Creates the session and every window, then runs the event loop.
#include "application.h"
#include "program_windows.h"
#include "main_window.h"
#include "session/session.h"
#include "settings_path.h"

#include "core/common.h"

#include <QMessageBox>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window-system connection, so they work in a terminal without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvel-tile-mapper %s\n", KTM_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: korvel-tile-mapper [FILE]\n\n"
                    "Korvel Tile Mapper %s: an editor for the tiles, tile maps and text of console ROM images.\n"
                    "FILE, a ROM image or any other file, is opened at start; its extension chooses the tile\n"
                    "format. The command-line tool is ktm (ktm --help).\n",
                    KTM_VERSION);
        return 0;
    }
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
