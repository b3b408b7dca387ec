// "ktm sheet": renders the tile sheet of a file exactly as the tile viewer's sheet image.
#include "sheet_command.h"

#include "command_table.h"

#include "core/common.h"
#include "core/error.h"
#include "core/file_io.h"
#include "core/palette.h"
#include "core/picture_io.h"
#include "core/sheet_layout.h"
#include "core/tile_codec.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <limits>

namespace ktm {

namespace {

// Maps a short command-line name to a tile format. Several names may share one format, e.g. gb and
// gbc both give tt2bitGBC.
struct Alias {
    const char *name;
    TTileType type;
};
// Short names for the formats, besides the format box texts.
const Alias kAliases[] = {{"1bpp", tt1bit},         {"2bpp", tt2bit},      {"nes", tt2bitNES},
                          {"gb", tt2bitGBC},        {"gbc", tt2bitGBC},    {"ngp", tt2bitNGP},
                          {"vb", tt2bitVB},         {"msx2", tt2bitMSX},   {"snes3", tt3bitSNES},
                          {"3bpp", tt3bit},         {"gba", tt4bit},       {"gba4", tt4bit},
                          {"snesm", tt4bitSNESM},   {"snes", tt4bitSNES},  {"snes4", tt4bitSNES},
                          {"pce", tt4bitSNES},      {"md", tt4bitMSX},     {"genesis", tt4bitMSX},
                          {"msx4", tt4bitMSX},      {"sms", tt4bitSMS},    {"gg", tt4bitSMS},
                          {"wsc", tt4bitSMS},       {"gba8", tt8bit},      {"snes8", tt8bitSNES}};

// Every alias in table order. These are the completion words for --format and the result of
// tileFormatWords.
QStringList aliasNames()
{
    QStringList names;
    for (const Alias &a : kAliases)
        names << QString::fromLatin1(a.name);
    return names;
}

// Completion choices for --slots. runSheetCommand accepts only these four counts.
QStringList slotCounts() { return {QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1024"), QStringLiteral("2048")}; }

QStringList commonTileSizes()
{
    return {QStringLiteral("8x8"), QStringLiteral("8x16"), QStringLiteral("16x8"), QStringLiteral("16x16")};
}

// The format names and the notes after the option list.
QString moreHelp()
{
    // Builds one line per box format: its box text, then the aliases that map to it, found by
    // scanning kAliases for that format. A format with no alias gets just its text.
    QString t = QStringLiteral("Formats (box text or alias):\n");
    for (int i = 0; i < kTileTypeBoxCount; ++i) {
        QStringList names;
        for (const Alias &a : kAliases)
            if (a.type == i)
                names << QString::fromLatin1(a.name);
        t += QStringLiteral("  \"%1\"  %2\n").arg(tileTypeBoxText(TTileType(i)), names.join(QStringLiteral(", ")));
    }
    t += QStringLiteral(
        "\nNumbers are decimal, 0x-hex or H-prefixed hex; --offset must lie inside the file, which may be of\n"
        "any size: only the bytes the sheet shows are read. The sheet has 16 columns of tiles, slot by slot,\n"
        "unscaled; pixels are raw values, coloured by the set palette (--row picks the palette row,\n"
        "--sub the sub-palette within it). --tile-size applies to 1BPP, 2BPP, 2BPP NES and 4BPP MSX.\n");
    return t;
}

using cli::Option;
using cli::ValueKind;

// Options in the order the help lists them. The last field is true for --format and --out only,
// and runSheetCommand relies on both being present once parsing succeeds.
const Option kSheetOptions[] = {
    {"--format", nullptr, "NAME", "tile format: a format box text or an alias (below)", ValueKind::Word, aliasNames, true},
    {"--offset", nullptr, "N", "position of the sheet's first byte in the file (default 0)", ValueKind::Number, nullptr, false},
    {"--tile-size", nullptr, "WxH", "tile size, 1..16 each way, for the formats that take one (default 8x8)",
     ValueKind::Word, commonTileSizes, false},
    {"--slots", nullptr, "256|512|1024|2048", "tiles on the sheet (default 256)", ValueKind::Word, slotCounts, false},
    {"--palette", nullptr, "FILE", "palette file to colour the sheet with (.act, .pal, emulator dumps)", ValueKind::File,
     nullptr, false},
    {"--row", nullptr, "R", "palette row, 0..15 (default 0)", ValueKind::Number, nullptr, false},
    {"--sub", nullptr, "S", "sub-palette within the row (default: the format's)", ValueKind::Number, nullptr, false},
    {"--out", nullptr, "OUT.bmp|OUT.png", "picture to write, 8-bit indexed", ValueKind::NewFile, nullptr, true},
};

const cli::Command kSheetCommand{"sheet",        "render the tile sheet of a file to BMP or PNG",
                                 "FILE",         ValueKind::File,
                                 kSheetOptions,  moreHelp,
                                 runSheetCommand};

// Box texts are matched first, with both sides trimmed and case ignored. Aliases are matched next,
// ignoring case but without trimming. A name that fits both resolves to the box format.
std::optional<TTileType> formatByName(const QString &name)
{
    for (int i = 0; i < kTileTypeBoxCount; ++i)
        if (tileTypeBoxText(TTileType(i)).trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return TTileType(i);
    for (const Alias &a : kAliases)
        if (name.compare(QString::fromLatin1(a.name), Qt::CaseInsensitive) == 0)
            return a.type;
    return std::nullopt;
}

// Size of the zero-filled workspace area the viewer lays out behind the file's bytes.
constexpr int64_t kWorkspaceAreaSize = 0x10000;

} // namespace

// A decimal, 0x-hex, H-hex or $-hex number of up to 63 bits (file offsets are not limited to the
// positions the editor's address box takes).
std::optional<int64_t> parseCliNumber(const QString &text)
{
    QString digits = text;
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = text.mid(2);
        base = 16;
    } else if (text.startsWith(QLatin1Char('H'), Qt::CaseInsensitive) || text.startsWith(QLatin1Char('$'))) {
        digits = text.mid(1);
        base = 16;
    }
    // Nineteen decimal digits always fit in 64 unsigned bits, so a decimal that is too large is
    // caught by the range check below. A longer hex string fails toULongLong's ok flag instead.
    if (digits.isEmpty() || digits.size() > 19)
        return std::nullopt;
    // Only 0-9, plus A-F in base 16, may reach toULongLong. A sign, a space or any other character
    // makes the whole text invalid.
    for (QChar c : digits)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(base == 16 && c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            return std::nullopt;
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok, base);
    // Values above INT64_MAX are refused, e.g. 0xFFFFFFFFFFFFFFFF, so the cast below cannot yield
    // a negative number.
    if (!ok || v > qulonglong(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    return int64_t(v);
}

const cli::Command &sheetCommand() { return kSheetCommand; }

std::optional<TTileType> tileFormatByName(const QString &name) { return formatByName(name); }
QStringList tileFormatWords() { return aliasNames(); }
// Keeps the text before moreHelp's first blank line, which is the format list, for the help of
// other commands that take a format.
QString tileFormatHelp() { return moreHelp().section(QStringLiteral("\n\n"), 0, 0) + QLatin1Char('\n'); }

int runSheetCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // Help wins over everything else given with it.
    if (args.contains(QLatin1String(cli::helpOption().name)) || args.contains(QLatin1String(cli::helpOption().shortName))) {
        out << cli::commandHelp(kSheetCommand);
        return 0;
    }
    // sub stays -1 unless --sub is given, which leaves in place the sub-palette chosen for the
    // format.
    QString file, outPath, paletteFile, suffix;
    std::optional<TTileType> format;
    TTileFormat tf;
    int64_t offset = 0;
    int slotCount = 256, row = 0, sub = -1;
    bool sizeGiven = false;
    try {
        const cli::ParsedArguments parsed = cli::parseArguments(kSheetCommand, args);
        file = parsed.operand;
        for (const cli::ParsedOption &p : parsed.options) {
            const QLatin1String a(p.option->name);
            const QString &v = p.value;
            // Parses the current option's value and enforces an inclusive range, naming the option
            // in the error. For example, --row 16 falls outside 0..15 and is refused.
            auto integer = [&](int64_t lo, int64_t hi) {
                const auto n = parseCliNumber(v);
                if (!n || *n < lo || *n > hi)
                    throw cli::UsageError{QStringLiteral("bad value for %1: %2").arg(a, v)};
                return *n;
            };
            if (a == QLatin1String("--format")) {
                format = formatByName(v);
                if (!format)
                    throw cli::UsageError{QStringLiteral("unknown format: %1 (see ktm sheet --help)").arg(v)};
            } else if (a == QLatin1String("--offset")) {
                offset = integer(0, std::numeric_limits<int64_t>::max());
            } else if (a == QLatin1String("--tile-size")) {
                // Lower-casing lets "16X8" split on 'x' into "16" and "8". Anything other than
                // exactly two integers leaves an ok flag false.
                const QStringList wh = v.toLower().split(QLatin1Char('x'));
                bool okW = false, okH = false;
                if (wh.size() == 2) {
                    tf.width = wh[0].toInt(&okW);
                    tf.height = wh[1].toInt(&okH);
                }
                if (!okW || !okH || tf.width < 1 || tf.width > 16 || tf.height < 1 || tf.height > 16)
                    throw cli::UsageError{QStringLiteral("bad tile size (WxH, 1..16 each)")};
                sizeGiven = true;
            } else if (a == QLatin1String("--slots")) {
                // The range check rejects non-numbers and values above 2048, and then only the
                // four sheet sizes pass. Because any number form is allowed, 0x200 is accepted as
                // 512.
                slotCount = int(integer(1, 2048));
                if (slotCount != 256 && slotCount != 512 && slotCount != 1024 && slotCount != 2048)
                    throw cli::UsageError{QStringLiteral("--slots must be 256, 512, 1024 or 2048")};
            } else if (a == QLatin1String("--palette")) {
                paletteFile = v;
            } else if (a == QLatin1String("--row")) {
                row = int(integer(0, 15));
            } else if (a == QLatin1String("--sub")) {
                sub = int(integer(0, 255));
            } else if (a == QLatin1String("--out")) {
                outPath = v;
            }
        }
        // The output type comes from the extension, compared without case, so OUT.PNG is accepted.
        suffix = QFileInfo(outPath).suffix().toLower();
        if (suffix != QLatin1String("bmp") && suffix != QLatin1String("png"))
            throw cli::UsageError{QStringLiteral("--out must end in .bmp or .png")};
        if (sizeGiven && !usesVariableTileSize(*format) && (tf.width != 8 || tf.height != 8))
            throw cli::UsageError{QStringLiteral("%1 tiles are always 8x8").arg(tileTypeBoxText(*format).trimmed())};
    } catch (const cli::UsageError &e) {
        err << "ktm sheet: " << e.message << '\n' << cli::usage(kSheetCommand) << '\n';
        return 2;
    }
    tf.type = *format;

    try {
        // The viewer's document is the file's bytes followed by a zero-filled workspace area; the sheet
        // reads only the bytes its slots cover, so only those are read from the file, whatever its size.
        const int64_t span = SheetByteSpan(tf, slotCount);
        // range.fileSize is the size of the whole file. It drives both the offset check and the
        // document size below.
        FileRange range = readFileRange(file, offset, span);
        // An offset equal to the file size is refused too, because the sheet must start on one of
        // the file's bytes. This is reported as bad arguments (exit 2), not as a read failure.
        if (offset >= range.fileSize) {
            err << "ktm sheet: "
                << QStringLiteral("offset 0x%1 is past the end of %2 (%3 bytes)")
                       .arg(QString::number(offset, 16).toUpper(), file)
                       .arg(range.fileSize)
                << '\n'
                << cli::usage(kSheetCommand) << '\n';
            return 2;
        }
        // Example: a 0x100-byte file gives a 0x10100-byte document. At offset 0x80 with a span of
        // 0x2000, the window is min(0x2000, 0x10080) = 0x2000 bytes, and every byte past the
        // file's end is a padding zero.
        const int64_t documentSize = range.fileSize + kWorkspaceAreaSize;
        // The window of the document at the offset: the file's bytes, then the workspace area's zeros,
        // ending where the document ends.
        range.bytes.resize(qsizetype(std::min(span, documentSize - offset)), '\0');

        // The row is set before the tile type, and --sub is applied last, so an explicit
        // sub-palette replaces the one setTileType picked.
        TPaletteState palette;
        if (!paletteFile.isEmpty())
            palette.LoadPaletteFile(paletteFile);
        palette.setBigPalSet(row);
        palette.setTileType(tf.type); // the sub-palette follows the row, as choosing the format does
        if (sub >= 0)
            palette.setSmallPalSet(sub);

        TSheetLayout layout;
        // The slot count given here sets layout.rows(), which in turn sets the picture's height.
        layout.ChangeMap(1, 1, false, slotCount);
        // fill.tiles is worked out from the document size left after the offset and the tile
        // geometry. Only that many tiles are decoded.
        const TSheetFill fill = sheetFill(documentSize, offset, tf.bpp(), tf.tileWidth(), tf.tileHeight(), slotCount);
        // Width is kSheetColumns tiles and height is one tile per layout row. With the help's 16
        // columns of 8x8 tiles, the sheet is 128 pixels wide.
        QImage sheet(kSheetColumns * tf.tileWidth(), layout.rows() * tf.tileHeight(), QImage::Format_Indexed8);
        sheet.setColorTable(palette.BuildSetPalette());
        // Every pixel starts at palette index 0, so slots past fill.tiles stay index 0 after
        // decoding.
        sheet.fill(0);
        // Decoding starts at position 0 of the window read above and writes straight into the
        // image's pixels through rasterView.
        DecodeSheet(reinterpret_cast<const uint8_t *>(range.bytes.constData()), range.bytes.size(), tf, 0, fill.tiles,
                    rasterView(sheet));

        // Through the program's safe writer: a pipe or device named like a picture is refused, and a
        // full disk fails the command rather than leaving a short picture.
        savePictureFile(outPath, sheet);
        // Reports the picture size, the tiles actually decoded (which can be fewer than the slots)
        // and the start offset.
        out << "wrote " << outPath << ": " << sheet.width() << "x" << sheet.height() << ", " << fill.tiles
            << " tiles from " << hexPos(offset) << '\n';
    } catch (const KtmError &e) {
        err << "ktm sheet: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace ktm
