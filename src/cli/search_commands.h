// "ktm relsearch" and "ktm find": the relative search and the byte pattern search over a file, printing
// what the program's search lists.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace ktm {

namespace cli {
struct Command;
}

const cli::Command &relsearchCommand();
const cli::Command &findBytesCommand();

// Each returns 0 with hits, 1 when the file cannot be read, 2 for bad arguments, 3 when nothing is found.
int runRelsearchCommand(const QStringList &args, QTextStream &out, QTextStream &err);
int runFindCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace ktm
