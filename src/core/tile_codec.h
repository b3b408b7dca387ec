// Tile pixel codecs: where a tile slot lies in the document, decoding tiles into 8-bit rasters and
// writing single pixel values back, for every pixel format of TTileType.
#pragma once

#include "core/common.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>

namespace ktm {

class TBitStream;

// --- per-format tables, indexed by TTileType ---

inline constexpr int BitsPerPixel[kTileTypeCount] = {1, 2, 2, 2, 2, 2, 2, 3, 3, 4, 4, 4, 4, 4, 8, 8, 4};
// Number of pixel values of a format (the size of one sub-palette).
inline constexpr int ColorsPerTileType[kTileTypeCount] = {2,  4,  4,  4,  4,  4,   4,   8, 8,
                                                          16, 16, 16, 16, 16, 256, 256, 16};
// Pixel value the drawing tools start with after the format is chosen (tt3bit deliberately 15).
inline constexpr uint8_t DefaultForeground[kTileTypeCount] = {1,  3,  3,  3,  3,  3,  3,  7, 15,
                                                              15, 15, 15, 15, 15, 15, 15, 15};

// Formats whose tiles take the user's width and height and are packed back to back by bit; all
// others are 8 x 8 tiles addressed by byte.
constexpr bool usesVariableTileSize(TTileType t)
{
    return t == tt1bit || t == tt2bit || t == tt2bitNES || t == tt4bitMSX;
}

// Number of formats listed in the format box (all but tt4bit4x4), in TTileType order.
constexpr int kTileTypeBoxCount = 16;
// The format box text of a format; empty for tt4bit4x4, which the box does not list.
QString tileTypeBoxText(TTileType t);
// The format box items, index = TTileType.
QStringList tileTypeBoxTexts();

constexpr int kMinTileSize = 1;
constexpr int kMaxTileSize = 16;
constexpr int clampTileSize(int v) { return v < kMinTileSize ? kMinTileSize : v > kMaxTileSize ? kMaxTileSize : v; }

// A TTileType from a stored integer; values outside the enumeration give `fallback`.
constexpr TTileType tileTypeFromInt(int v, TTileType fallback = tt2bitNES)
{
    return v >= 0 && v < kTileTypeCount ? TTileType(v) : fallback;
}

// The format state: the pixel format and the user's tile size.
struct TTileFormat {
    TTileType type = tt2bitNES;
    int width = 8;  // W, 1..16; used by the variable formats only
    int height = 8; // H, 1..16

    int bpp() const { return BitsPerPixel[type]; }
    // Size of a decoded tile: W x H for the variable formats, always 8 x 8 for the others.
    int tileWidth() const { return usesVariableTileSize(type) ? width : 8; }
    int tileHeight() const { return usesVariableTileSize(type) ? height : 8; }
    int64_t bitsPerTile() const { return int64_t(tileWidth()) * tileHeight() * bpp(); }
    // Size clamped to 1..16, and 8 x 8 for the fixed formats (what choosing one in the format box does).
    TTileFormat normalized() const;
    bool operator==(const TTileFormat &) const = default;
};

// Bit address of the first bit of tile `slot` on a sheet starting at byte `romPos`. For the fixed
// formats this is 8 x the tile's first byte. (Bit address a is bit 7 - a mod 8 of byte a div 8.)
int64_t TileAddress(const TTileFormat &format, int64_t romPos, int slot);
// Number of bytes from romPos that slots 0..count-1 of a sheet read: decoding them needs only these
// bytes. (Tile addresses move with romPos byte for byte, so the slots decode the same from a copy of
// just this range taken at romPos.)
int64_t SheetByteSpan(const TTileFormat &format, int count);

// A writable 8-bit raster (one byte per pixel).
struct TRasterView {
    uint8_t *bits = nullptr;
    int64_t stride = 0;
    int width = 0;
    int height = 0;
};
// View of an 8-bit QImage (Indexed8, Grayscale8, Alpha8); an empty view for other formats.
// Detaches the image once.
TRasterView rasterView(QImage &image);

// Decodes tile `slot` of the sheet at byte `romPos` of `data` (`size` bytes) into the raster at cell
// (X, Y): pixel (x, y) goes to (X x tileWidth + x, Y x tileHeight + y) as its raw value. Bytes at or
// past the end of the data read as 0; pixels falling outside the raster are dropped; tt4bit4x4 decodes
// nothing.
void DecodeTile(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t romPos, int slot,
                const TRasterView &dst, int X, int Y);
void DecodeTile(const TBitStream &buffer, const TTileFormat &format, int64_t romPos, int slot, QImage &sheet,
                int X, int Y);

// Cell of a sheet slot; a negative column means the slot has no cell and is not drawn.
struct TSheetCell {
    int column = -1;
    int row = -1;
};
// Decodes slots 0..count-1 at their cells, or, when `cells` is empty, 16 per row in slot order.
// Slots without an entry in `cells` are not drawn. Leaves the rest of the raster as it is.
void DecodeSheet(const uint8_t *data, int64_t size, const TTileFormat &format, int64_t romPos, int count,
                 const TRasterView &dst, std::span<const TSheetCell> cells = {});
void DecodeSheet(const TBitStream &buffer, const TTileFormat &format, int64_t romPos, int count, QImage &sheet,
                 std::span<const TSheetCell> cells = {});

// The ways of decoding sheets of 8 x 8 tiles: plain C++ on any processor, and vector kernels for
// processors with AVX2 or with AVX-512 (VBMI) and GFNI. All give the same pixels.
enum class TDecodePath { Portable, Avx2, Avx512 };
// "portable", "avx2", "avx512".
const char *decodePathName(TDecodePath path);
// Whether this processor runs the path (the portable one always).
bool decodePathAvailable(TDecodePath path);
// The path sheet decoding uses: at start the one the environment variable KTM_DECODE_PATH names when
// this processor runs it, else the fastest it runs. Tests and benchmarks choose others; a path the
// processor does not run is refused (false) and nothing changes.
TDecodePath tileDecodePath();
bool setTileDecodePath(TDecodePath path);

// Writes `value` into pixel (x, y) of tile `slot`: plane formats set or clear each plane bit, packed
// formats take the value's low bpp bits, tt8bit the whole byte. Bits in bytes at or past the end of
// the buffer are not written (the buffer never grows); pixels outside the tile, negative slots and
// tt4bit4x4 write nothing. Writes go through bytesForWrite, so the changed state of the document is noticed.
void EncodePixel(TBitStream &buffer, const TTileFormat &format, int64_t romPos, int slot, int x, int y,
                 int value);

// One place of the tile editor's grid: the tile slot shown there (negative: no tile, the place is
// drawn black and takes no writes) and its mirror flags.
struct TEditorCell {
    int tile = 0;
    bool hflip = false;
    bool vflip = false;
    // The whole map entry value a map draw writes for this place (flags and palette included); a
    // negative value means the tile number itself.
    int value = -1;
};
constexpr int kEditorGridSize = 16;
using TEditorGrid = std::array<std::array<TEditorCell, kEditorGridSize>, kEditorGridSize>; // [row][column]

// Writes pixel (col, row) of the editor picture (8-bit raw values) into its tile: the cell is
// (col div tileWidth, row div tileHeight), mirrored as the cell's flags say. Negative or out-of-picture
// coordinates and cells outside the 16 x 16 grid write nothing.
void EncodeEditorPixel(TBitStream &buffer, const TTileFormat &format, int64_t romPos, const QImage &editor,
                       const TEditorGrid &grid, int col, int row);

// Writes every pixel of the editor picture into its tile, with the same result as EncodeEditorPixel
// for each pixel in row order (where two places show the same tile, the later place's pixels stay),
// a tile row at a time.
void EncodeEditorImage(TBitStream &buffer, const TTileFormat &format, int64_t romPos, const QImage &editor,
                       const TEditorGrid &grid);

} // namespace ktm
