// "ktm extract" and "ktm insert": a script taken out of a file through a character table, and a
// script written back into it, with the same layout and rules as the program's text commands.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace ktm {

namespace cli {
struct Command;
}

const cli::Command &extractCommand();
const cli::Command &insertCommand();

// Each returns 0 when done, 1 when a file cannot be read or written, 2 for bad arguments and for text
// that does not fit or has characters the table lacks (nothing is written then).
int runExtractCommand(const QStringList &args, QTextStream &out, QTextStream &err);
int runInsertCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace ktm
