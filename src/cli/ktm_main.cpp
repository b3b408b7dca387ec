// ktm: the command-line tool over the model.
#include "sheet_command.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // Images are written with QtGui's built-in BMP and PNG writers; no display is involved.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        (args.isEmpty() ? err : out) << "usage: ktm COMMAND [ARGS...]\n\ncommands:\n"
                                        "  sheet   render the tile sheet of a file to BMP or PNG "
                                        "(ktm sheet --help)\n";
        return args.isEmpty() ? 2 : 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("sheet"))
        return ktm::runSheetCommand(args, out, err);
    err << "ktm: unknown command: " << command << "\nusage: ktm COMMAND [ARGS...]\n";
    return 2;
}
