// The program's command line: its options, and the file arguments as typed.
#include "command_line.h"

#include <QFile>

namespace ktm {

TCommandLine parseCommandLine(int argc, const char *const *argv)
{
    TCommandLine line;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (options) {
            if (arg == "--") {
                options = false;
                continue;
            }
            if (arg == "--help" || arg == "-h") {
                line.help = true;
                continue;
            }
            if (arg == "--version") {
                line.version = true;
                continue;
            }
        }
        // File names are bytes on disk: decoded as Qt decodes every other file name.
        line.args << QFile::decodeName(arg);
    }
    return line;
}

} // namespace ktm
