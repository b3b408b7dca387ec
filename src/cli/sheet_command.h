// "ktm sheet": renders the tile sheet of a file to an 8-bit indexed BMP or PNG.
#pragma once

#include "core/common.h"

#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <optional>

namespace ktm {

namespace cli {
struct Command;
}

// A decimal, 0x-hex, H-hex or $-hex number of up to 63 bits, as every command's numbers are written.
std::optional<int64_t> parseCliNumber(const QString &text);

// The command's entry in ktm's table of commands: its options, help and completion.
const cli::Command &sheetCommand();

// Runs the command with its arguments (after "sheet"). Returns 0 on success, 1 when a file cannot be
// read or written (with the reason on `err`), 2 for bad arguments (with a usage line on `err`).
int runSheetCommand(const QStringList &args, QTextStream &out, QTextStream &err);

// Shared with the other commands that take a tile format: a format by its box text or alias (the box's
// sixteen formats), the words the completion offers, and the help's list of formats.
std::optional<TTileType> tileFormatByName(const QString &name);
QStringList tileFormatWords();
QString tileFormatHelp();

} // namespace ktm
