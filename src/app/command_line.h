// The program's command line: its own few options, and the file arguments exactly as the user typed
// them. Qt is handed none of them, so a file named like one of Qt's options ("-reverse", "-platform")
// is still a file.
#pragma once

#include <QStringList>

namespace ktm {

struct TCommandLine {
    bool help = false;
    bool version = false;
    // The arguments that are not the program's options, in order: a file to open and "/p".
    QStringList args;
};

// Reads argv[1] onwards. "--help", "-h" and "--version" are the program's options; "--" ends the
// options and is itself dropped; every other argument, whatever it looks like, goes to `args`.
TCommandLine parseCommandLine(int argc, const char *const *argv);

} // namespace ktm
