/*
 * Implements the extract and insert commands, which share one option parser, one table loader and
 * one help text. Both answer a help flag first, then parse into a TextArgs, turning a UsageError
 * into exit 2. extract loads the character table and checks the range against the file size. It
 * then streams the range in 1 MiB pieces into a TScriptExtractor, which writeScriptFile provides.
 * insert loads the table, encodes the whole script and reads the whole file. It then asks
 * planInsertion whether the bytes fit, copies them in and writes the result in one go.
 */
#include "text_commands.h"

#include "command_table.h"
#include "sheet_command.h"

#include "core/error.h"
#include "core/file_io.h"
#include "text/char_table.h"
#include "text/script.h"
#include "text/text_file.h"

#include <algorithm>
#include <limits>

namespace ktm {

namespace {

using cli::Option;
using cli::ValueKind;

QString scriptHelp()
{
    return QStringLiteral(
        "\nThe script layout: each line holds the text of the bytes up to a line-break code (\"*XX\" in the\n"
        "table) or an end code (\"/XX\"), which adds {END} to its line and is followed by one empty line.\n"
        "Bytes without a text read as placeholders such as {00A7}, which insert writes back as their codes.\n"
        "Tables and scripts are read in the code page (windows-1251 unless --code-page says otherwise), or\n"
        "as UTF-8 when they begin with a UTF-8 byte-order mark; a script extracted through a UTF-8 table is\n"
        "written as UTF-8. Numbers are decimal, 0x-hex or H-prefixed hex.\n"
        "\nextract: a range that runs past the file's end is cut at the last byte of the file (a start past\n"
        "the end is refused with exit 2); the script is written as it is decoded, so any range of any file\n"
        "takes little memory. A range that ends on a line-break code is closed with a line {END}: insert\n"
        "writes that end code only when --end gives the range room for it, so an unedited script always\n"
        "writes back exactly the bytes it came from.\n"
        "Table lines whose text is longer than 1024 characters are skipped, and their line numbers reported.\n");
}

const Option kExtractOptions[] = {
    {"--table", nullptr, "T.tbl", "character table", ValueKind::File, nullptr, true},
    {"--start", nullptr, "N", "first byte of the text", ValueKind::Number, nullptr, true},
    {"--end", nullptr, "N", "last byte of the text (a range past the file's end is cut at it)", ValueKind::Number,
     nullptr, true},
    {"--out", nullptr, "OUT.txt", "script to write", ValueKind::NewFile, nullptr, true},
    {"--code-page", nullptr, "NAME", "code page of the table and the script (default windows-1251)",
     ValueKind::Word, nullptr, false},
};

// Unlike extract, --end is optional here. --in gives the script, and --out names the new binary
// file rather than a script.
const Option kInsertOptions[] = {
    {"--table", nullptr, "T.tbl", "character table", ValueKind::File, nullptr, true},
    {"--start", nullptr, "N", "where the text is written", ValueKind::Number, nullptr, true},
    {"--end", nullptr, "N", "never write past this byte (default: up to the file's end)", ValueKind::Number,
     nullptr, false},
    {"--in", nullptr, "TEXT.txt", "script to insert", ValueKind::File, nullptr, true},
    {"--out", nullptr, "NEWFILE", "write the result here instead of replacing FILE", ValueKind::NewFile, nullptr,
     false},
    {"--code-page", nullptr, "NAME", "code page of the table and the script (default windows-1251)",
     ValueKind::Word, nullptr, false},
};

const cli::Command kExtract{"extract", "extract a script from a file through a character table", "FILE",
                            ValueKind::File, kExtractOptions, scriptHelp, runExtractCommand};
const cli::Command kInsert{"insert", "insert a script into a file through a character table", "FILE",
                           ValueKind::File, kInsertOptions, scriptHelp, runInsertCommand};

// start and end stay 0 and -1 when their options are absent. script holds --in for insert or --out
// for extract, while out is used only as insert's target file.
struct TextArgs {
    QString file, table, script, out, codePage = QStringLiteral("windows-1251");
    int64_t start = 0, end = -1;
};

// Parses the common options; throws cli::UsageError.
TextArgs parse(const cli::Command &command, const QStringList &args)
{
    const cli::ParsedArguments parsed = cli::parseArguments(command, args);
    TextArgs t;
    t.file = parsed.operand;
    for (const cli::ParsedOption &p : parsed.options) {
        const QLatin1String a(p.option->name);
        // parseCliNumber accepts digits only, so a value here is never negative. Range order is
        // checked by the caller, not here.
        auto integer = [&] {
            const auto n = parseCliNumber(p.value);
            if (!n) throw cli::UsageError{QStringLiteral("bad value for %1: %2").arg(a, p.value)};
            return *n;
        };
        if (a == QLatin1String("--table"))
            t.table = p.value;
        else if (a == QLatin1String("--start"))
            t.start = integer();
        else if (a == QLatin1String("--end"))
            t.end = integer();
        else if (a == QLatin1String("--in") || (a == QLatin1String("--out") && &command == &kExtract))
            t.script = p.value;
        else if (a == QLatin1String("--out"))
            t.out = p.value;
        else if (a == QLatin1String("--code-page"))
            t.codePage = p.value;
    }
    // The code page, given or default, is validated once here, so a bad name is a usage error
    // before any file is opened.
    if (!isValidCodePage(t.codePage)) throw cli::UsageError{QStringLiteral("unknown code page: %1").arg(t.codePage)};
    return t;
}

bool helpAsked(const QStringList &args)
{
    return args.contains(QLatin1String(cli::helpOption().name)) ||
           args.contains(QLatin1String(cli::helpOption().shortName));
}

// Reads and prepares the table (refused when it has no table line); reports the lines it skipped as
// malformed or for their length.
TCharTable loadTable(const QString &path, const QString &codePage, bool &utf8, QTextStream &err,
                     const char *command)
{
    TCharTable table;
    // readTableFile sets utf8 when the table is read as UTF-8. The caller passes the flag to
    // writeScriptFile, so an extracted script uses the same encoding.
    table.load(readTableFile(path, codePage, &utf8));
    // A table with no line at all is a KtmError, so the command ends with exit 1.
    if (table.loadedNothing())
        throw KtmError(QStringLiteral("%1: no table line in the file").arg(path));
    // Lines the reader passed over, by number: `skipped` has the count as its one open argument.
    auto report = [&](const QList<int> &lines, const QString &skipped) {
        if (lines.isEmpty())
            return;
        QStringList numbers;
        for (int n : lines) numbers.append(QString::number(n));
        // The message is followed by the line numbers, e.g. "skipped 2 malformed lines: 4, 9".
        err << "ktm " << command << ": " << path << ": " << skipped.arg(lines.size())
            << numbers.join(QStringLiteral(", ")) << '\n';
    };
    report(table.malformedLines(), QStringLiteral("skipped %1 malformed lines: "));
    // QString::arg fills the lowest marker first, so kMaxEntryText takes %1 here and the count
    // that report supplies later takes %2.
    report(table.skippedLongLines(),
           QStringLiteral("skipped %2 entries longer than %1 characters, on lines ").arg(TCharTable::kMaxEntryText));
    table.prepare();
    return table;
}

// Reads the file's bytes from `start` to `end` in pieces of bounded size, each handed to `take`.
template <typename Take>
void readRangeInPieces(const QString &path, int64_t start, int64_t end, Take &&take)
{
    // 1 MiB pieces: a range of 0x250000 bytes is read as 0x100000, 0x100000 and then 0x50000.
    constexpr int64_t kPiece = int64_t(1) << 20;
    for (int64_t at = start; at <= end; at += kPiece) {
        // end is inclusive, hence the +1. The last piece holds only what remains.
        const int64_t want = std::min(kPiece, end - at + 1);
        const FileRange piece = readFileRange(path, at, want);
        // The caller has already cut end to the file's last byte, so a short piece can only mean
        // the file shrank during the read.
        if (piece.bytes.size() != want)
            throw KtmError(
                QStringLiteral("Cannot read file \"%1\". The file became shorter while it was read.").arg(path));
        take(reinterpret_cast<const uint8_t *>(piece.bytes.constData()), want);
    }
}

} // namespace

const cli::Command &extractCommand() { return kExtract; }
const cli::Command &insertCommand() { return kInsert; }

int runExtractCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (helpAsked(args)) {
        out << cli::commandHelp(kExtract);
        return 0;
    }
    TextArgs t;
    try {
        t = parse(kExtract, args);
        // Both options are required for extract, so this order check is the only one needed. An
        // equal start and end extracts one byte.
        if (t.end < t.start) throw cli::UsageError{QStringLiteral("--end lies before --start")};
    } catch (const cli::UsageError &e) {
        err << "ktm extract: " << e.message << '\n' << cli::usage(kExtract) << '\n';
        return 2;
    }
    try {
        bool utf8 = false;
        const TCharTable table = loadTable(t.table, t.codePage, utf8, err, "extract");
        // Only the range is read, a piece at a time, whatever the file's size; the end is cut at the
        // file's last byte.
        const int64_t fileSize = readFileRange(t.file, 0, 0).fileSize;
        // A start at or past the end is bad arguments (exit 2), while an end past it is clipped on
        // the next step instead.
        if (t.start >= fileSize) {
            err << "ktm extract: "
                << QStringLiteral("--start 0x%1 is past the end of %2 (%3 bytes)")
                       .arg(QString::number(t.start, 16).toUpper(), t.file)
                       .arg(fileSize)
                << '\n';
            return 2;
        }
        // Example: for a 0x1000-byte file with --start 0xF00 --end 0xFFFF, end becomes 0xFFF, so
        // 256 bytes are extracted.
        const int64_t end = std::min(t.end, fileSize - 1);
        // The callback feeds each piece to the extractor. An extractor failure is rethrown as a
        // KtmError, which passes out through writeScriptFile and gives exit 1.
        writeScriptFile(t.script, table, t.codePage, utf8, [&](TScriptExtractor &extractor) {
            QString error;
            readRangeInPieces(t.file, t.start, end, [&](const uint8_t *bytes, int64_t count) {
                if (!extractor.add(bytes, count, &error)) throw KtmError(error);
            });
        });
        // The count reported is the length of the clipped range.
        out << QStringLiteral("Извлечено ") << (end - t.start + 1) << QStringLiteral(" байт.") << '\n';
    } catch (const KtmError &e) {
        err << "ktm extract: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

int runInsertCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (helpAsked(args)) {
        out << cli::commandHelp(kInsert);
        return 0;
    }
    TextArgs t;
    try {
        t = parse(kInsert, args);
    } catch (const cli::UsageError &e) {
        err << "ktm insert: " << e.message << '\n' << cli::usage(kInsert) << '\n';
        return 2;
    }
    try {
        bool utf8 = false;
        const TCharTable table = loadTable(t.table, t.codePage, utf8, err, "insert");
        // The script is encoded and the whole file read before planInsertion is consulted. Nothing
        // is written until the plan fits.
        const TEncodedScript encoded = encodeScript(readTextFile(t.script, t.codePage), table);
        LoadedFile file = readWholeFile(t.file, 0);
        // planInsertion uses the encoded bytes, start, end (-1 when absent) and the file size to
        // decide whether the text fits and how many bytes to copy. If it does not fit, the command
        // exits 2 with the plan's message.
        const TInsertPlan plan = planInsertion(encoded, t.start, t.end, file.fileSize);
        if (!plan.fits) {
            err << "ktm insert: " << plan.message << '\n';
            return 2;
        }
        // Copies plan.count encoded bytes into the in-memory file at start. The file's length is
        // never changed.
        std::copy_n(reinterpret_cast<const uint8_t *>(encoded.bytes.constData()), plan.count,
                    file.block.get() + t.start);
        // The file is replaced only once the whole new content is written.
        writeWholeFile(t.out.isEmpty() ? t.file : t.out, file.block.get(), file.fileSize);
        out << plan.message << '\n';
    } catch (const KtmError &e) {
        err << "ktm insert: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace ktm
