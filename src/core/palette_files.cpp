// Palette files and emulator colour-RAM dumps: dispatch by name and size, the loaders and the writer.
#include "palette_files.h"

#include "error.h"
#include "file_io.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace ktm {

// Indexed only by the low six bits of a PPU dump byte (see LoadPaletteFromNESPPU). Each entry is
// 0xRRGGBB.
const std::array<uint32_t, 64> NesMasterPalette = {
    0x757575, 0x271B8F, 0x0000AB, 0x47009F, 0x8F0077, 0xAB0013, 0xA70000, 0x7F0B00, //
    0x432F00, 0x004700, 0x005100, 0x003F17, 0x1B3F5F, 0x000000, 0x000000, 0x000000, //
    0xBCBCBC, 0x0073EF, 0x233BEF, 0x8300F3, 0xBF00BF, 0xE7005B, 0xDB2B00, 0xCB4F0F, //
    0x8B7300, 0x009700, 0x00AB00, 0x00933B, 0x00838B, 0x000000, 0x000000, 0x000000, //
    0xFFFFFF, 0x3FBFFF, 0x5F97FF, 0xA78BFD, 0xF77BFF, 0xFF77B7, 0xFF7763, 0xFF9B3B, //
    0xF3BF3F, 0x83D313, 0x4FDF4B, 0x58F898, 0x00EBDB, 0x000000, 0x000000, 0x000000, //
    0xFFFFFF, 0xABE7FF, 0xC7D7FF, 0xD7CBFF, 0xFFC7FF, 0xFFC7DB, 0xFFBFB3, 0xFFDBAB, //
    0xFFE7A3, 0xE3FFA3, 0xABF3BF, 0xB3FFCF, 0x9FFFF3, 0x000000, 0x000000, 0x000000, //
};

namespace {

TPaletteQuad quad(int red, int green, int blue)
{
    // The arguments come as red, green, blue, but the quad stores blue first, with a reserved byte
    // of 0.
    return TPaletteQuad{uint8_t(blue), uint8_t(green), uint8_t(red), 0};
}

uint8_t byteOf(const QByteArray &data, qint64 index)
{
    // Reads outside the data give 0, so a short palette file loads its missing entries as black
    // instead of failing.
    return index >= 0 && index < data.size() ? uint8_t(data[qsizetype(index)]) : 0;
}

// The dump readers read a fixed block; a shorter file is an error that changes nothing.
void requireBytes(const QByteArray &data, qint64 offset, qint64 count, const QString &what)
{
    // A negative offset fails as well. For example, offset 0, count 512 and a 500-byte dump throw.
    if (offset < 0 || data.size() < offset + count)
        throw KtmError(QStringLiteral("Cannot read palette file \"%1\": %2 bytes are needed from offset %3, "
                                      "the file holds %4.")
                           .arg(what)
                           .arg(count)
                           .arg(offset)
                           .arg(data.size()));
}

} // namespace

QString paletteExtension(const QString &fileName)
{
    // lastIndexOf returns -1 when there is no slash, so +1 keeps the whole name. Dots in folder
    // names are never seen.
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // Lowercased with its dot: "Level.PAL" gives ".pal", "a.b.Dmp" gives ".dmp", and a name
    // without a dot gives an empty string.
    return dot >= 0 ? name.mid(dot).toLower() : QString();
}

TPaletteSource paletteSourceFor(const QString &fileName, qint64 fileSize)
{
    const QString ext = paletteExtension(fileName);
    // Palette files are chosen by extension alone; their size is not checked here.
    if (ext == QLatin1String(".act") || ext == QLatin1String(".pal"))
        return TPaletteSource::PaletteFile;
    // Only the first three characters count, so ".gs", ".gs1" and ".sv9" all select a save state.
    const QString head = ext.left(3);
    if (head == QLatin1String(".gs") || head == QLatin1String(".sv"))
        return TPaletteSource::SaveState;
    // A .dmp must have exactly the CGRAM size, while a .scn of any size is accepted here and the
    // loader's requireBytes enforces the minimum.
    if ((ext == QLatin1String(".dmp") && fileSize == kCgramSize) || ext == QLatin1String(".scn"))
        return TPaletteSource::CGRAM;
    if (ext == QLatin1String(".bin") && fileSize == kNesPpuDumpSize)
        return TPaletteSource::NesPpu;
    if (ext == QLatin1String(".bin") && fileSize == 256)
        return TPaletteSource::CRAM;
    if (ext == QLatin1String(".ram") && fileSize == kCgramSize)
        return TPaletteSource::CRAM;
    return TPaletteSource::None;
}

void LoadPaletteFromStream(const QByteArray &data, TLoaderPalette &pal)
{
    // Three bytes per entry in red, green, blue order, with no length check. Bytes past the 256th
    // entry are ignored.
    for (int i = 0; i < 256; ++i)
        pal[i] = quad(byteOf(data, 3 * i), byteOf(data, 3 * i + 1), byteOf(data, 3 * i + 2));
}

void LoadPaletteFromCGRAM(const QByteArray &data, TLoaderPalette &pal, const QString &what)
{
    requireBytes(data, 0, kCgramSize, what);
    for (int i = 0; i < 256; ++i) {
        // A little-endian 15-bit word with five bits per channel, red lowest, each scaled by 8.
        // Bytes 0xE0, 0x03 give w = 0x03E0, which is green 248 with red and blue 0.
        const unsigned w = byteOf(data, 2 * i) | unsigned(byteOf(data, 2 * i + 1)) << 8;
        pal[i] = quad((w & 0x1F) * 8, ((w >> 5) & 0x1F) * 8, ((w >> 10) & 0x1F) * 8);
    }
}

void LoadPaletteFromCRAM(const QByteArray &data, TLoaderPalette &pal, const QString &what, qint64 offset)
{
    requireBytes(data, offset, kCramSize, what);
    for (int i = 0; i < 64; ++i) {
        const uint8_t b0 = byteOf(data, offset + 2 * i);
        const uint8_t b1 = byteOf(data, offset + 2 * i + 1);
        // Each entry is made of nibbles: b0's low nibble is red, b0's high nibble is green already
        // scaled by 16, and b1's low nibble is blue. b1's high nibble is unused. b0 = 0x2A and b1
        // = 0x05 give red 160, green 32 and blue 80.
        pal[i] = quad((b0 & 0x0F) * 16, b0 & 0xF0, (b1 & 0x0F) * 16);
    }
    // Only 64 entries come from the dump; the remaining 192 are set to black.
    for (int i = 64; i < 256; ++i)
        pal[i] = TPaletteQuad{};
}

void LoadPaletteFromSaveState(const QByteArray &data, TLoaderPalette &pal, const QString &what)
{
    LoadPaletteFromCRAM(data, pal, what, kSaveStateCramOffset);
}

void LoadPaletteFromNESPPU(const QByteArray &data, TLoaderPalette &pal, const QString &what)
{
    // All 256 bytes from kNesPaletteOffset must be present, or the load throws.
    requireBytes(data, kNesPaletteOffset, 256, what);
    for (int i = 0; i < 256; ++i) {
        // Each byte picks a master entry; & 0x3F folds, for example, 0x4D onto entry 0x0D.
        const uint32_t rgb = NesMasterPalette[byteOf(data, kNesPaletteOffset + i) & 0x3F];
        pal[i] = quad((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
}

QByteArray SavePaletteToStream(const TLoaderPalette &pal)
{
    // Uses the same red, green, blue layout that LoadPaletteFromStream reads, so a saved table
    // loads back with the same colours. The buffer starts zeroed.
    QByteArray out(kPaletteFileSize, '\0');
    for (int i = 0; i < 256; ++i) {
        out[3 * i] = char(pal[i].red);
        out[3 * i + 1] = char(pal[i].green);
        out[3 * i + 2] = char(pal[i].blue);
    }
    return out;
}

TLoaderPalette loadPaletteData(const QByteArray &head, const QString &fileName, qint64 fileSize)
{
    // A negative size means the size is unknown; the head's own length then drives the size-based
    // choice of reader.
    if (fileSize < 0)
        fileSize = head.size();
    // Filled in a local so that a reader that throws hands back nothing half-written.
    TLoaderPalette pal{};
    switch (paletteSourceFor(fileName, fileSize)) {
    case TPaletteSource::PaletteFile:
        LoadPaletteFromStream(head, pal);
        break;
    case TPaletteSource::SaveState:
        LoadPaletteFromSaveState(head, pal, fileName);
        break;
    case TPaletteSource::CGRAM:
        LoadPaletteFromCGRAM(head, pal, fileName);
        break;
    case TPaletteSource::NesPpu:
        LoadPaletteFromNESPPU(head, pal, fileName);
        break;
    case TPaletteSource::CRAM:
        LoadPaletteFromCRAM(head, pal, fileName);
        break;
    case TPaletteSource::None:
        // Not read as all black: that would throw the user's colours away with no sign of a mistake.
        throw KtmError(QStringLiteral("Cannot load palette file \"%1\" (%2 bytes): its extension and size "
                                      "match no palette format. Accepted are: .act and .pal palette files "
                                      "(768 bytes), .gs* and .sv* save states (at least %3 bytes), .scn "
                                      "CGRAM dumps (at least 512 bytes), .dmp CGRAM dumps of exactly 512 "
                                      "bytes, .ram CRAM dumps of exactly 512 bytes, and .bin dumps of "
                                      "exactly 256 bytes (CRAM) or 16384 bytes (NES PPU).")
                           .arg(fileName)
                           .arg(fileSize)
                           .arg(kSaveStateCramOffset + kCramSize));
    }
    return pal;
}

TLoaderPalette loadPaletteFile(const QString &fileName)
{
    const QString cannot = QStringLiteral("Cannot open palette file \"%1\". ").arg(fileName);
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists())
        throw KtmError(cannot + QStringLiteral("The file does not exist."));
    if (info.isDir())
        throw KtmError(cannot + QStringLiteral("It is a folder, not a file."));
    // Only regular files: opening a pipe or a device could block or never end.
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        throw KtmError(cannot + QStringLiteral("It is not a regular file."));
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw KtmError(cannot + f.errorString());
    // The real size, not the number of bytes read, goes to the dispatcher, since several formats
    // are chosen by exact size.
    const qint64 size = f.size();
    QByteArray head(qsizetype(std::min<qint64>(size, kPaletteLoadHead)), '\0');
    qint64 done = 0;
    // read may return fewer bytes than asked, so it loops until the head is full.
    while (done < head.size()) {
        const qint64 n = f.read(head.data() + done, head.size() - done);
        if (n < 0)
            throw KtmError(QStringLiteral("Cannot read palette file \"%1\". %2").arg(fileName, f.errorString()));
        if (n == 0)
            break; // the file shrank meanwhile: the loaders see what is there
        done += n;
    }
    // Shrinks the buffer to the bytes actually read, so that its zero padding is not taken as file
    // content.
    head.truncate(qsizetype(done));
    return loadPaletteData(head, fileName, size);
}

void savePaletteFile(const QString &fileName, const TLoaderPalette &pal)
{
    const QByteArray bytes = SavePaletteToStream(pal);
    writeWholeFile(fileName, reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
}

} // namespace ktm
