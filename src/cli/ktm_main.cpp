// ktm: the command-line tool over the model.
#include "command_table.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // Images are written with QtGui's built-in BMP and PNG writers; no display is involved.
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return ktm::cli::runKtm(QCoreApplication::arguments().mid(1), out, err);
}
