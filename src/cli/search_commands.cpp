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

const cli::Command kRelsearch{"relsearch", "relative search: find a known word in a game's own encoding", "FILE",
                              cli::ValueKind::File, {}, relsearchHelp, runRelsearchCommand, "TEXT"};
const cli::Command kFind{"find", "find a byte pattern given in hex", "FILE", cli::ValueKind::File, {}, findHelp,
                         runFindCommand, "HEXPATTERN"};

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
        if (parsed.secondOperand.size() < 2) throw cli::UsageError{QStringLiteral("TEXT needs at least 2 characters")};
    } catch (const cli::UsageError &e) {
        err << "ktm relsearch: " << e.message << '\n' << cli::usage(kRelsearch) << '\n';
        return 2;
    }
    try {
        const LoadedFile file = readWholeFile(parsed.operand, 0);
        const QString &text = parsed.secondOperand;
        std::vector<int64_t> hits;
        relativeScan(file.block.get(), file.fileSize, makeRelativePattern(text), 0, file.fileSize, hits);
        for (int64_t p : hits)
            out << relativeResultLine(p, text, file.block.get() + p, int(text.size())) << '\n';
        return hits.empty() ? 3 : 0;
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
        if (hex.isEmpty() || std::any_of(hex.begin(), hex.end(), [](QChar c) { return !isxdigit(c.toLatin1()); }))
            throw cli::UsageError{QStringLiteral("HEXPATTERN must be hex digits: %1").arg(hex)};
    } catch (const cli::UsageError &e) {
        err << "ktm find: " << e.message << '\n' << cli::usage(kFind) << '\n';
        return 2;
    }
    try {
        const LoadedFile file = readWholeFile(parsed.operand, 0);
        const QByteArray pattern = hexSearchPattern(parsed.secondOperand.toUpper());
        const auto *p = reinterpret_cast<const uint8_t *>(pattern.constData());
        int64_t count = 0;
        for (int64_t at = findBytes(file.block.get(), file.fileSize, p, pattern.size(), 0, file.fileSize); at >= 0;
             at = findBytes(file.block.get(), file.fileSize, p, pattern.size(), at + 1, file.fileSize)) {
            out << QString::number(at, 16).toUpper().rightJustified(8, u'0') << '\n';
            ++count;
        }
        return count == 0 ? 3 : 0;
    } catch (const KtmError &e) {
        err << "ktm find: " << e.message() << '\n';
        return 1;
    }
}

} // namespace ktm
