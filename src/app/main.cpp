// Korvel Tile Mapper: start-up. Creates the session and every window, then runs the event loop.
#include "application.h"
#include "command_line.h"
#include "program_windows.h"
#include "main_window.h"
#include "session/session.h"
#include "settings_path.h"

#include "core/common.h"

#include <QMessageBox>
#include <cstdio>

int main(int argc, char **argv)
{
    const ktm::TCommandLine line = ktm::parseCommandLine(argc, argv);
    // Answered before any window-system connection, so they work in a terminal without a display.
    if (line.version) {
        std::printf("korvel-tile-mapper %s\n", KTM_VERSION);
        return 0;
    }
    if (line.help) {
        std::printf("usage: korvel-tile-mapper [--] [FILE [/p]]\n\n"
                    "Korvel Tile Mapper %s: an editor for the tiles, tile maps and text of console ROM images.\n"
                    "FILE, a ROM image or any other file, is opened at start; its extension chooses the tile\n"
                    "format. With /p the file is printed as a hex listing and the program ends (exit status 1\n"
                    "and the reason on standard error when it cannot be printed). Every argument is taken as\n"
                    "typed, even one that looks like an option; \"--\" ends the options. The command-line tool\n"
                    "is ktm (ktm --help).\n",
                    KTM_VERSION);
        return 0;
    }
    // Qt sees only the program's name: it would take any argument that looks like one of its own
    // options ("-reverse", "-platform x") out of the file arguments. Its settings come from the
    // environment (QT_QPA_PLATFORM, QT_STYLE_OVERRIDE...).
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    ktm::KtmApplication app(qtArgc, qtArgv);
    ktm::TSession session(ktm::settingsFilePath());
    ktm::TProgramWindows windows(session, line.args);
    windows.QOR->show();
    // Said once, at start: a settings file that could not be read is neither used nor written over.
    if (const QString problem = session.Config().readProblem(); !problem.isEmpty())
        QMessageBox::warning(windows.QOR.get(), ktm::programTitle(),
                             problem + QStringLiteral(" The program starts with the default settings and "
                                                      "leaves that file as it is."));
    return app.exec();
}
