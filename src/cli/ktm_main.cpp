// ktm: the command-line tool over the model.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    err << "usage: ktm COMMAND [ARGS...]\n";
    return 2;
}
