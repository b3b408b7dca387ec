// Palette files and emulator colour-RAM dumps: which loader a file goes to, the loaders and the writer.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace ktm {

// One entry of an 8-bit bitmap's colour table, in its byte order.
struct TPaletteQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
    friend bool operator==(const TPaletteQuad &, const TPaletteQuad &) = default;
};

// The loader palette: 256 entries, all zero when new.
using TLoaderPalette = std::array<TPaletteQuad, 256>;

// The NES master palette as 0xRRGGBB, indexed by the 6-bit colour numbers of the PPU's palette RAM.
extern const std::array<uint32_t, 64> NesMasterPalette;

// What a palette file holds, chosen from its name and size.
enum class TPaletteSource {
    None,        // no palette format: loading refuses the file
    PaletteFile, // 256 RGB triples
    SaveState,   // an emulator save state with the colour RAM at kSaveStateCramOffset
    CGRAM,       // 256 little-endian 15-bit BGR words
    NesPpu,      // a 16 KiB PPU memory dump
    CRAM,        // 64 little-endian 9-bit colour words
};

constexpr int kPaletteFileSize = 768;
constexpr int kCgramSize = 512;
constexpr int kCramSize = 128;
constexpr int kSaveStateCramOffset = 0x112;
constexpr int kNesPpuDumpSize = 16384;
constexpr int kNesPaletteOffset = 0x3F00;
// No loader reads past this many bytes from the start of a file.
constexpr int kPaletteLoadHead = kNesPpuDumpSize;

// The extension of the file name part, lower case with its dot; empty when the name has no dot.
QString paletteExtension(const QString &fileName);
// The loader for a file of `fileSize` bytes with this name.
TPaletteSource paletteSourceFor(const QString &fileName, qint64 fileSize);

// Loaders over bytes in memory. `what` names the file in error messages. The palette file reader
// takes what is there (missing bytes read as zero); the dump readers throw KtmError when the data is
// shorter than what they read, leaving `pal` unchanged. Nothing is read past the data.
void LoadPaletteFromStream(const QByteArray &data, TLoaderPalette &pal);
void LoadPaletteFromCGRAM(const QByteArray &data, TLoaderPalette &pal, const QString &what);
void LoadPaletteFromCRAM(const QByteArray &data, TLoaderPalette &pal, const QString &what, qint64 offset = 0);
void LoadPaletteFromSaveState(const QByteArray &data, TLoaderPalette &pal, const QString &what);
void LoadPaletteFromNESPPU(const QByteArray &data, TLoaderPalette &pal, const QString &what);

// The 768-byte palette file of all 256 entries.
QByteArray SavePaletteToStream(const TLoaderPalette &pal);

// Reads a palette from the first bytes of a file named `fileName` whose whole size is `fileSize`
// (the size steers the choice of loader; -1 means head.size()). `head` needs to hold the first
// min(fileSize, kPaletteLoadHead) bytes. Throws KtmError naming the file and the accepted extensions
// and sizes when no loader takes the file, and when the chosen loader finds too few bytes.
TLoaderPalette loadPaletteData(const QByteArray &head, const QString &fileName, qint64 fileSize = -1);

// Opens the file read-only and reads it as loadPaletteData does, reading at most kPaletteLoadHead
// bytes. Throws KtmError naming the file when it is missing, not a regular file, unreadable, short or
// of no palette format.
TLoaderPalette loadPaletteFile(const QString &fileName);

// Writes the 768-byte palette file, replacing the file only once it is completely written.
void savePaletteFile(const QString &fileName, const TLoaderPalette &pal);

} // namespace ktm
