// "ktm convert" (picture -> tiles, map and palette) and "ktm render" (tiles and map -> picture).
#pragma once

#include <QStringList>
#include <QTextStream>

namespace ktm {

namespace cli {
struct Command;
}

const cli::Command &convertCommand();
const cli::Command &renderCommand();

// Each returns 0 on success, 1 when a file cannot be read or written or the picture does not fit the
// formats (with the reason on `err`), 2 for bad arguments (with a usage line on `err`). Nothing is
// written unless every output can be.
int runConvertCommand(const QStringList &args, QTextStream &out, QTextStream &err);
int runRenderCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace ktm
