/*
 * Implements the relsearch and find commands as thin drivers over the streaming searches in
 * text/byte_search. Each run function answers a help flag first, then parses its arguments through
 * the shared command table and turns a UsageError into exit 2 with a usage line. The file is
 * opened as a FilePieceReader, and its read method feeds the search one piece at a time. Each hit
 * is printed by a callback as soon as it is found, and a counter chooses between exit 0 and 3. A
 * KtmError thrown while reading becomes exit 1.
 */
#include "search_commands.h"

#include "command_table.h"

#include "core/error.h"
#include "core/file_io.h"
#include "text/byte_search.h"
#include "text/search_results.h"

#include <algorithm>
#include <cctype>

namespace ktm {

namespace {

QString relsearchHelp()
{
    return QStringLiteral(
        "\nPrints one line per hit, in offset order, as the search results window lists them:\n"
        "the offset in 8 hex digits, the text, \"=\" and the bytes found, e.g. \"00012345 ABC=202122\".\n"
        "A window matches when every letter differs from the one before it by exactly as much as its byte\n"
        "differs from the byte before it (so letter case, spaces and punctuation count). Exit codes: 0 hits\n"
        "found, 1 the file could not be read, 2 bad arguments, 3 nothing found.\n");
}

QString findHelp()
{
    return QStringLiteral(
        "\nPrints the offset of every place the bytes occur (overlapping ones too) in 8 hex digits.\n"
        "HEXPATTERN is hex digits only; an odd count gets a leading 0 (ABC is the bytes 0A BC).\n"
        "Exit codes: 0 found, 1 the file could not be read, 2 bad arguments, 3 nothing found.\n");
}

// Each entry ties together the command name, summary, operand, help and runner. The trailing
// string names the second operand, which arrives as ParsedArguments::secondOperand.
const cli::Command kRelsearch{"relsearch", "relative search: find a known word in a game's own encoding", "FILE",
                              cli::ValueKind::File, {}, relsearchHelp, runRelsearchCommand, "TEXT"};
const cli::Command kFind{"find", "find a byte pattern given in hex", "FILE", cli::ValueKind::File, {}, findHelp,
                         runFindCommand, "HEXPATTERN"};

// Checked before parsing, so --help or its short form anywhere in the arguments prints help and
// exits 0, even when the other arguments would be rejected.
bool helpAsked(const QStringList &args)
{
    return args.contains(QLatin1String(cli::helpOption().name)) ||
           args.contains(QLatin1String(cli::helpOption().shortName));
}

} // namespace

const cli::Command &relsearchCommand() { return kRelsearch; }
const cli::Command &findBytesCommand() { return kFind; }

int runRelsearchCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (helpAsked(args)) {
        out << cli::commandHelp(kRelsearch);
        return 0;
    }
    cli::ParsedArguments parsed;
    try {
        parsed = cli::parseArguments(kRelsearch, args);
        // A relative match compares the differences between neighbouring letters, so text with
        // fewer than two characters gives nothing to compare and is a usage error.
        if (parsed.secondOperand.size() < 2) throw cli::UsageError{QStringLiteral("TEXT needs at least 2 characters")};
    } catch (const cli::UsageError &e) {
        err << "ktm relsearch: " << e.message << '\n' << cli::usage(kRelsearch) << '\n';
        return 2;
    }
    try {
        // Read in pieces and printed as found, so memory does not grow with the file.
        FilePieceReader file(parsed.operand);
        const QString &text = parsed.secondOperand;
        int64_t count = 0;
        // The reader lambda hands the scanner up to max bytes per call. The hit callback receives
        // the file offset p and the matched window, which is as many bytes as the text has
        // characters.
        relativeScanPieces(
            makeRelativePattern(text), [&](uint8_t *into, int64_t max) { return file.read(into, max); },
            [&](int64_t p, const uint8_t *window) {
                out << relativeResultLine(p, text, window, int(text.size())) << '\n';
                ++count;
            });
        // Exit 3 separates a completed scan with no hit from a read failure, which throws and
        // becomes 1.
        return count == 0 ? 3 : 0;
    } catch (const KtmError &e) {
        err << "ktm relsearch: " << e.message() << '\n';
        return 1;
    }
}

int runFindCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (helpAsked(args)) {
        out << cli::commandHelp(kFind);
        return 0;
    }
    cli::ParsedArguments parsed;
    try {
        parsed = cli::parseArguments(kFind, args);
        const QString &hex = parsed.secondOperand;
        // QChar::toLatin1 yields 0 for a character outside Latin-1, and isxdigit rejects 0. So any
        // such character, like an empty pattern, is a usage error.
        if (hex.isEmpty() || std::any_of(hex.begin(), hex.end(), [](QChar c) { return !isxdigit(c.toLatin1()); }))
            throw cli::UsageError{QStringLiteral("HEXPATTERN must be hex digits: %1").arg(hex)};
    } catch (const cli::UsageError &e) {
        err << "ktm find: " << e.message << '\n' << cli::usage(kFind) << '\n';
        return 2;
    }
    try {
        FilePieceReader file(parsed.operand);
        const QByteArray pattern = hexSearchPattern(parsed.secondOperand.toUpper());
        int64_t count = 0;
        findBytesPieces(
            reinterpret_cast<const uint8_t *>(pattern.constData()), pattern.size(),
            [&](uint8_t *into, int64_t max) { return file.read(into, max); },
            [&](int64_t at) {
                // Upper-case hex padded to 8 digits, e.g. offset 74565 prints as 00012345.
                // rightJustified does not truncate, so a longer offset simply keeps all its
                // digits.
                out << QString::number(at, 16).toUpper().rightJustified(8, u'0') << '\n';
                ++count;
            });
        return count == 0 ? 3 : 0;
    } catch (const KtmError &e) {
        err << "ktm find: " << e.message() << '\n';
        return 1;
    }
}

} // namespace ktm
