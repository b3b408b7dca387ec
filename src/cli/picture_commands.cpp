// "ktm convert" and "ktm render": the picture converter of the map windows on the command line.
#include "picture_commands.h"

#include "command_table.h"
#include "sheet_command.h"

#include "core/error.h"
#include "core/file_io.h"
#include "core/map_format.h"
#include "core/map_image.h"
#include "core/palette.h"
#include "core/picture_io.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace ktm {

namespace {

using cli::Option;
using cli::ValueKind;

// Several aliases may name one format: "genesis", "md" and "msx" all give mfMSX, "sms" and "gg"
// both give mfSMS, and "byte" and "single" both give mfSingleByte.
struct MapAlias {
    const char *name;
    TMapFormat format;
};
const MapAlias kMapAliases[] = {{"byte", mfSingleByte}, {"single", mfSingleByte}, {"gbc", mfGBC},  {"gba", mfGBA},
                                {"snes", mfSNES},       {"genesis", mfMSX},      {"md", mfMSX},    {"msx", mfMSX},
                                {"pce", mfPCE},         {"sms", mfSMS},          {"gg", mfSMS},    {"nds", mfNDS_TS},
                                {"nes", mfNES}};

// Builds the words that the completion script offers for --map-format. Only the aliases are
// listed, in table order; the longer list texts are accepted by mapFormatByName but are not
// offered.
QStringList mapFormatWords()
{
    QStringList names;
    for (const MapAlias &a : kMapAliases)
        names << QString::fromLatin1(a.name);
    return names;
}

// Matching ignores case. The list texts are tried first, with the given name trimmed, and the
// aliases after them. The first match wins, so "SNES" gives mfSNES through its alias unless a list
// text matches earlier.
std::optional<TMapFormat> mapFormatByName(const QString &name)
{
    for (int i = 0; i < kListedMapFormatCount; ++i)
        if (mapFormatName(TMapFormat(i)).compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return TMapFormat(i);
    for (const MapAlias &a : kMapAliases)
        if (name.compare(QString::fromLatin1(a.name), Qt::CaseInsensitive) == 0)
            return a.format;
    return std::nullopt;
}

// The tile and map format options both commands take; an unknown name is a usage error that points to
// the command's help.
TTileType tileFormatOption(const QString &value, const char *command)
{
    // The UsageError is thrown out of TPictureFileOptions::take. The run functions catch it in
    // their parse block, so a bad name gives exit code 2 and the usage line.
    const auto t = tileFormatByName(value);
    if (!t)
        throw cli::UsageError{
            QStringLiteral("unknown format: %1 (see ktm %2 --help)").arg(value, QLatin1String(command))};
    return *t;
}

TMapFormat mapFormatOption(const QString &value, const char *command)
{
    const auto f = mapFormatByName(value);
    if (!f)
        throw cli::UsageError{
            QStringLiteral("unknown map format: %1 (see ktm %2 --help)").arg(value, QLatin1String(command))};
    return *f;
}

// The options both commands share: the formats, the three files and the map header switch. Returns
// whether `p` was one of them.
struct TPictureFileOptions {
    // Both option tables mark --format and --map-format as required, so these defaults only stand
    // until take meets those options.
    TTileType type = tt4bit;
    TMapFormat mapFormat = mfSingleByte;
    QString tilesPath, mapPath, palettePath;
    bool noHeader = false;

    // The options that only one command uses (--fixed, --no-mirror, --out, --width, --height) fall
    // through to the false return, and the caller handles them itself. Options are applied in the
    // order given, so a repeated option keeps its last value.
    bool take(const cli::ParsedOption &p, const char *command)
    {
        const QLatin1String a(p.option->name);
        if (a == QLatin1String("--format"))
            type = tileFormatOption(p.value, command);
        else if (a == QLatin1String("--map-format"))
            mapFormat = mapFormatOption(p.value, command);
        else if (a == QLatin1String("--tiles"))
            tilesPath = p.value;
        else if (a == QLatin1String("--map"))
            mapPath = p.value;
        else if (a == QLatin1String("--palette"))
            palettePath = p.value;
        else if (a == QLatin1String("--no-header"))
            noHeader = true;
        else
            return false;
        return true;
    }
};

// Writes one line for each format up to kMapFormatCount, followed by every alias that maps to it.
// A format that has no alias gets an empty name list after its text.
QString mapFormatHelp()
{
    QString t = QStringLiteral("Map formats (list text or alias):\n");
    for (int i = 0; i < kMapFormatCount; ++i) {
        QStringList names;
        for (const MapAlias &a : kMapAliases)
            if (a.format == i)
                names << QString::fromLatin1(a.name);
        // mfNES is the only format whose line uses fixed text here instead of mapFormatName.
        const QString text = i == mfNES ? QStringLiteral("NES name table + attributes") : mapFormatName(TMapFormat(i));
        t += QStringLiteral("  \"%1\"  %2\n").arg(text, names.join(QStringLiteral(", ")));
    }
    return t;
}

QString convertHelp()
{
    return tileFormatHelp() + QLatin1Char('\n') + mapFormatHelp() +
           QStringLiteral(
               "\nEvery 8x8 cell of the picture becomes a tile (equal tiles are stored once, mirrored ones too\n"
               "when the map format has mirror bits and --no-mirror is not given) and a map entry with the\n"
               "cell's sub-palette, taken from the value of its top-left pixel. An indexed picture (8-bit or\n"
               "less, BMP or PNG) keeps its pixel values and its colour table becomes the palette; a true-colour\n"
               "picture of at most 256 colours is indexed in the order its colours first appear. The map has a\n"
               "size header (cells) unless --no-header is given. --fixed names a tile file whose tiles come\n"
               "first and are reused where the picture has them; new tiles follow them. When there are more\n"
               "tiles than the map's entries can number, all tiles are written and the entries keep the low\n"
               "bits of the numbers (with a warning).\n");
}

QString renderHelp()
{
    return tileFormatHelp() + QLatin1Char('\n') + mapFormatHelp() +
           QStringLiteral(
               "\nThe map's size comes from its header; --width and --height (cells) are needed only with\n"
               "--no-header or for a format without a header (NDS), and must agree with a header. Without\n"
               "--palette the picture gets the program's start-up colours. The picture is 8-bit indexed.\n");
}

// The order of these entries is the order they are declared to the parser. Only --tiles, --map and
// the two formats are required; --palette, --no-header, --no-mirror and --fixed may be left out.
const Option kConvertOptions[] = {
    {"--format", nullptr, "NAME", "tile format: a format box text or an alias (below)", ValueKind::Word, tileFormatWords, true},
    {"--map-format", nullptr, "NAME", "map format: a list text or an alias (below)", ValueKind::Word, mapFormatWords, true},
    {"--tiles", nullptr, "OUT", "tile file to write", ValueKind::NewFile, nullptr, true},
    {"--map", nullptr, "OUT", "map file to write", ValueKind::NewFile, nullptr, true},
    {"--palette", nullptr, "OUT", "768-byte palette file to write", ValueKind::NewFile, nullptr, false},
    {"--no-header", nullptr, nullptr, "write the map without its size header", ValueKind::None, nullptr, false},
    {"--no-mirror", nullptr, nullptr, "store mirrored copies of a tile as tiles of their own", ValueKind::None, nullptr, false},
    {"--fixed", nullptr, "TILES", "tile file whose tiles come first and are reused", ValueKind::File, nullptr, false},
};

// --width and --height are optional here; runRenderCommand checks afterwards whether the map's
// header makes them necessary.
const Option kRenderOptions[] = {
    {"--tiles", nullptr, "IN", "tile file", ValueKind::File, nullptr, true},
    {"--map", nullptr, "IN", "map file", ValueKind::File, nullptr, true},
    {"--format", nullptr, "NAME", "tile format: a format box text or an alias (below)", ValueKind::Word, tileFormatWords, true},
    {"--map-format", nullptr, "NAME", "map format: a list text or an alias (below)", ValueKind::Word, mapFormatWords, true},
    {"--width", nullptr, "W", "map width in cells", ValueKind::Number, nullptr, false},
    {"--height", nullptr, "H", "map height in cells", ValueKind::Number, nullptr, false},
    {"--palette", nullptr, "IN", "palette file (.act, .pal, emulator dumps)", ValueKind::File, nullptr, false},
    {"--no-header", nullptr, nullptr, "the map has no size header", ValueKind::None, nullptr, false},
    {"--out", nullptr, "OUT.bmp|OUT.png", "picture to write, 8-bit indexed", ValueKind::NewFile, nullptr, true},
};

// convert takes the picture as its single operand, of kind File, so completion offers existing
// files for it.
const cli::Command kConvertCommand{"convert",       "turn a BMP or PNG picture into tiles, a map and a palette",
                                   "PICTURE",       ValueKind::File,
                                   kConvertOptions, convertHelp,
                                   runConvertCommand};
// render declares no operand. runRenderCommand rejects a stray operand itself.
const cli::Command kRenderCommand{"render",       "draw a map of tiles into a BMP or PNG picture",
                                  nullptr,        ValueKind::None,
                                  kRenderOptions, renderHelp,
                                  runRenderCommand};

// Scans the raw arguments before any parsing. A --help or its short form anywhere in the list
// prints the help and exits with 0, even where it would otherwise be read as another option's
// value, for example "--tiles --help".
bool wantsHelp(const QStringList &args)
{
    return args.contains(QLatin1String(cli::helpOption().name)) || args.contains(QLatin1String(cli::helpOption().shortName));
}

// A true-colour picture of at most 256 colours as an indexed one, colours in order of first appearance.
QImage indexByAppearance(const QImage &picture, const QString &name)
{
    // Converting to a 32-bit format makes each scanline readable as an array of QRgb, whatever the
    // source depth.
    const QImage rgb = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage out(rgb.size(), QImage::Format_Indexed8);
    QVector<QRgb> colors;
    QHash<QRgb, int> index;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *s = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uint8_t *d = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Every fully transparent pixel counts as one colour whatever its RGB. For example,
            // (255,0,0,0) and (0,0,255,0) share a single index.
            const QRgb c = qAlpha(s[x]) == 0 ? qRgba(0, 0, 0, 0) : s[x];
            auto it = index.constFind(c);
            if (it == index.cend()) {
                // The check comes before the insert, so exactly 256 distinct colours pass and the
                // 257th throws.
                if (colors.size() == 256)
                    throw KtmError(QStringLiteral("\"%1\" has more than 256 colours; give an indexed (8-bit) picture.")
                                       .arg(name));
                // The new index is the count before the append. A picture with pixels red, blue,
                // red gets indices 0, 1, 0.
                it = index.insert(c, int(colors.size()));
                // The table entry drops alpha, so the transparent key becomes opaque black in the
                // palette.
                colors << qRgb(qRed(c), qGreen(c), qBlue(c));
            }
            d[x] = uint8_t(*it);
        }
    }
    // Pads the table to 256 entries. With 3 colours, entries 3 to 255 are black.
    colors.resize(256, qRgb(0, 0, 0));
    out.setColorTable(colors);
    return out;
}

// Whether two paths name one file: the same inode when both exist, else the same absolute path.
bool samePath(const QString &a, const QString &b)
{
    // Using stat lets hard links, and symlinks to the same file, count as one. The path comparison
    // is used only when either file is missing: from the current directory, "out/../a.bin" and
    // "a.bin" match.
    struct stat x {}, y {};
    if (::stat(QFile::encodeName(a).constData(), &x) == 0 && ::stat(QFile::encodeName(b).constData(), &y) == 0)
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) == QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

// Files written together: all are complete before any replaces its original.
class Outputs
{
public:
    void add(const QString &path, const QByteArray &bytes) { m_files.push_back({path, bytes}); }
    // The order matters: duplicate check, then all writes, then all finishes, then all renames. A
    // failure in an earlier phase therefore throws before any existing file is replaced.
    void commit()
    {
        // One path named for two outputs would keep only the last: refuse it before anything is written.
        for (size_t i = 0; i < m_files.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                if (samePath(m_files[i].first, m_files[j].first))
                    throw KtmError(QStringLiteral("\"%1\" is named for two outputs; give each output its own file.")
                                       .arg(m_files[i].first));
        // Every SafeSaveFile is kept alive in this vector until the renames are done.
        std::vector<std::unique_ptr<SafeSaveFile>> open;
        for (const auto &[path, bytes] : m_files) {
            auto f = std::make_unique<SafeSaveFile>(path);
            f->open();
            f->write(bytes); // a failed write fails its commit() below, before any file is replaced
            open.push_back(std::move(f));
        }
        // Every write is checked here (and made durable) before the first rename.
        for (auto &f : open)
            f->finish();
        // The renames come last. If one of them fails, earlier renames in this loop have already
        // taken place.
        for (auto &f : open)
            f->commit();
    }

private:
    std::vector<std::pair<QString, QByteArray>> m_files;
};

// Maps each SmallFileStatus to a KtmError message that names the path. Failed leaves the switch
// and reaches the last throw, which adds the reader's own error text.
QByteArray readInput(const QString &path, int64_t limit)
{
    const SmallFile f = readSmallFile(path, limit);
    switch (f.status) {
    case SmallFileStatus::Read:
        return f.bytes;
    case SmallFileStatus::Missing:
        throw KtmError(QStringLiteral("Cannot open file \"%1\". The file does not exist.").arg(path));
    case SmallFileStatus::NotRegular:
        throw KtmError(QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(path));
    case SmallFileStatus::TooLarge:
        throw KtmError(QStringLiteral("Cannot open file \"%1\". It is too large.").arg(path));
    case SmallFileStatus::Failed:
        break;
    }
    throw KtmError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.error));
}

// 64 << 20 is 67,108,864 bytes. It is the read limit for the fixed tile file and for render's map
// and tile files.
constexpr int64_t kMaxTileFile = int64_t(64) << 20;

} // namespace

// Exposes the file-local command objects by reference.
const cli::Command &convertCommand() { return kConvertCommand; }
const cli::Command &renderCommand() { return kRenderCommand; }

// Arguments are checked completely in the first block, which returns 2 on a usage error. Files are
// read and written only in the second block, which returns 1 on a KtmError.
int runConvertCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (wantsHelp(args)) {
        out << cli::commandHelp(kConvertCommand);
        return 0;
    }
    QString picturePath, fixedPath;
    TPictureFileOptions o;
    bool noMirror = false;
    try {
        const cli::ParsedArguments parsed = cli::parseArguments(kConvertCommand, args);
        picturePath = parsed.operand;
        // parseArguments permits a missing operand, so its absence is rejected here.
        if (picturePath.isEmpty())
            throw cli::UsageError{QStringLiteral("no picture given")};
        for (const cli::ParsedOption &p : parsed.options) {
            if (o.take(p, "convert")) continue;
            const QLatin1String a(p.option->name);
            if (a == QLatin1String("--fixed")) {
                fixedPath = p.value;
            } else if (a == QLatin1String("--no-mirror")) {
                noMirror = true;
            }
        }
        // Each output needs a file of its own: one path for two would keep only the last written.
        const QList<std::pair<const char *, QString>> named = {
            {"--tiles", o.tilesPath}, {"--map", o.mapPath}, {"--palette", o.palettePath}};
        // Compares each pair once (j < i). The optional palette is skipped when it is empty, so
        // only named outputs are checked.
        for (qsizetype i = 0; i < named.size(); ++i)
            for (qsizetype j = 0; j < i; ++j)
                if (!named[i].second.isEmpty() && !named[j].second.isEmpty() &&
                    samePath(named[i].second, named[j].second))
                    throw cli::UsageError{QStringLiteral("%1 and %2 name the same file: %3")
                                              .arg(QLatin1String(named[j].first), QLatin1String(named[i].first),
                                                   named[i].second)};
    } catch (const cli::UsageError &e) {
        err << "ktm convert: " << e.message << '\n' << cli::usage(kConvertCommand) << '\n';
        return 2;
    }

    try {
        // A picture that is already paletted keeps its pixel values and colour table; any other
        // picture is indexed by the order its colours first appear.
        QImage picture = readPictureFile(picturePath);
        if (!isPaletted(picture))
            picture = indexByAppearance(picture, picturePath);
        TMapImage converter;
        converter.setTileType(o.type);
        converter.setMapFormat(o.mapFormat);
        // Mirrored reuse is on unless --no-mirror is given. The help states it only takes effect
        // when the map format has mirror bits.
        converter.setOptimization(!noMirror);
        // The fixed tiles must be loaded before LoadFromPicture so they come first and can be
        // reused.
        if (!fixedPath.isEmpty()) {
            QByteArray fixed = readInput(fixedPath, kMaxTileFile);
            QBuffer in(&fixed);
            in.open(QIODevice::ReadOnly);
            converter.FixedTiles().LoadFromStream(in);
        }
        converter.LoadFromPicture(picture);
        // A non-empty text from headerProblem stops the run before anything is written, and the
        // message suggests converting with --no-header.
        const QString problem = converter.headerProblem(o.noHeader);
        if (!problem.isEmpty())
            throw KtmError(QStringLiteral("\"%1\": %2 Convert with --no-header.").arg(picturePath, problem));
        // The tiles are all written; entries keep the low bits of larger numbers, as the map windows do.
        const QString numbers = converter.tileNumberProblem();
        if (!numbers.isEmpty())
            err << "ktm convert: warning: " << numbers << '\n';

        // Tiles and map are serialised into memory first, so that Outputs can write all the files
        // together or none of them.
        Outputs outputs;
        QByteArray tiles, map;
        QBuffer tb(&tiles), mb(&map);
        tb.open(QIODevice::WriteOnly);
        mb.open(QIODevice::WriteOnly);
        converter.SaveTilesToStream(tb);
        converter.SaveMapToStream(mb, o.noHeader);
        outputs.add(o.tilesPath, tiles);
        outputs.add(o.mapPath, map);
        if (!o.palettePath.isEmpty()) outputs.add(o.palettePath, SavePaletteToStream(converter.Palette()));
        outputs.commit();
        // The count in parentheses is the number of tiles loaded from the --fixed file, or 0 if
        // none was given.
        out << "converted " << picturePath << ": " << converter.Width() << "x" << converter.Height() << " cells, "
            << converter.TileList().TilesCount() << " tiles (" << converter.FixedTiles().TilesCount() << " fixed)\n";
    } catch (const KtmError &e) {
        err << "ktm convert: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

int runRenderCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (wantsHelp(args)) {
        out << cli::commandHelp(kRenderCommand);
        return 0;
    }
    QString outPath;
    TPictureFileOptions o;
    // -1 means not given. The cells lambda below only returns values of 1 or more.
    int width = -1, height = -1;
    try {
        const cli::ParsedArguments parsed = cli::parseArguments(kRenderCommand, args);
        for (const cli::ParsedOption &p : parsed.options) {
            if (o.take(p, "render")) continue;
            const QLatin1String a(p.option->name);
            // Accepts whole cells from 1 up to kMaxPictureSide / 8, since each cell is 8 pixels
            // wide.
            auto cells = [&]() {
                const auto n = parseCliNumber(p.value);
                if (!n || *n < 1 || *n > kMaxPictureSide / 8)
                    throw cli::UsageError{QStringLiteral("bad value for %1: %2 (cells, 1..%3)").arg(a, p.value).arg(kMaxPictureSide / 8)};
                return int(*n);
            };
            if (a == QLatin1String("--out")) {
                outPath = p.value;
            } else if (a == QLatin1String("--width")) {
                width = cells();
            } else if (a == QLatin1String("--height")) {
                height = cells();
            }
        }
        if (!parsed.operand.isEmpty())
            throw cli::UsageError{QStringLiteral("unexpected argument: %1").arg(parsed.operand)};
        const QString suffix = QFileInfo(outPath).suffix().toLower();
        if (suffix != QLatin1String("bmp") && suffix != QLatin1String("png"))
            throw cli::UsageError{QStringLiteral("--out must end in .bmp or .png")};
        // Either --no-header was given, or the format's layout has zero header bytes. In both
        // cases the size must come from --width and --height.
        const bool headerless = o.noHeader || mapImageLayout(o.mapFormat).headerBytes == 0;
        if (headerless && (width < 0 || height < 0))
            throw cli::UsageError{QStringLiteral("a map without a header needs --width and --height")};
        // If only one of the two sizes is given, this is a usage error even for a map that has a
        // header.
        if ((width < 0) != (height < 0))
            throw cli::UsageError{QStringLiteral("--width and --height go together")};
    } catch (const cli::UsageError &e) {
        err << "ktm render: " << e.message << '\n' << cli::usage(kRenderCommand) << '\n';
        return 2;
    }

    try {
        TMapImage converter;
        converter.setTileType(o.type);
        converter.setMapFormat(o.mapFormat);
        // The same test as in the parse block, repeated because the earlier variable belongs to
        // that try block's scope.
        const bool headerless = o.noHeader || mapImageLayout(o.mapFormat).headerBytes == 0;
        // A headerless map has no size of its own, so it must be sized before it is loaded.
        if (headerless)
            converter.setSize(width, height);
        QByteArray map = readInput(o.mapPath, kMaxTileFile);
        QBuffer mb(&map);
        mb.open(QIODevice::ReadOnly);
        try {
            // Rethrows the loader's message with the map's path in front of it.
            converter.LoadMapFromStream(mb, headerless);
        } catch (const KtmError &e) {
            throw KtmError(QStringLiteral("\"%1\": %2").arg(o.mapPath, e.message()));
        }
        // This runs only when a header supplied the size and --width was given. By the earlier
        // check, --height was then given as well.
        if (!headerless && width >= 0 && (converter.Width() != width || converter.Height() != height))
            throw KtmError(QStringLiteral("The map \"%1\" is %2 x %3 cells, not %4 x %5.")
                               .arg(o.mapPath)
                               .arg(converter.Width())
                               .arg(converter.Height())
                               .arg(width)
                               .arg(height));
        // A header can declare zero cells; such a map is rejected before the tiles are read.
        if (converter.Width() == 0 || converter.Height() == 0)
            throw KtmError(QStringLiteral("The map \"%1\" has no cells.").arg(o.mapPath));
        QByteArray tiles = readInput(o.tilesPath, kMaxTileFile);
        QBuffer tb(&tiles);
        tb.open(QIODevice::ReadOnly);
        converter.LoadTilesFromStream(tb);
        // Without --palette, a default-constructed TPaletteState supplies the start-up colours
        // that the help mentions.
        if (!o.palettePath.isEmpty()) {
            converter.LoadFromFile(o.palettePath, rtPalette);
        } else {
            TPaletteState start;
            converter.setColorTable(start.BuildFullPalette());
        }
        // The picture is written directly, not through Outputs, because it is the only file render
        // writes.
        savePictureFile(outPath, converter.ToPicture());
        out << "wrote " << outPath << ": " << converter.ImageWidth() << "x" << converter.ImageHeight() << ", "
            << converter.TileList().TilesCount() << " tiles\n";
    } catch (const KtmError &e) {
        err << "ktm render: " << e.message() << '\n';
        return 1;
    }
    return 0;
}

} // namespace ktm
