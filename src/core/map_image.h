// The picture converter: a picture of 8-bit pixel values <-> a de-duplicated tile set, a map of cells
// (tile, mirroring, sub-palette, priority) and a 256-colour palette, with their console stream layouts.
#pragma once

#include "common.h"
#include "palette_files.h"
#include "picture_io.h"
#include "tile_list.h"

#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

namespace ktm {

class TCustomMap;

// One map cell.
struct TMapImageBlock {
    bool Priority = false;
    uint8_t PalIndex = 0;
    bool YFlip = false; // mirrored top-bottom
    bool XFlip = false; // mirrored left-right
    uint16_t TileID = 0;
    bool operator==(const TMapImageBlock &) const = default;
};

// What a file or stream holds.
enum TMResType { rtMap, rtMapNoHeader, rtTiles, rtPalette, rtBitmap };

// Largest map the converter lays out (cells): a forged map header must not allocate gigabytes.
constexpr int64_t kMaxMapImageCells = int64_t(1) << 22;

// How a map format stores one cell in the converter's map stream.
struct TMapImageLayout {
    int entryBytes;   // 1, 2 or 4 (a 32-bit slot whose low 16 bits are the entry)
    bool bigEndian;   // 16-bit entries stored high byte first
    int headerBytes;  // bytes of each of the two size fields of the header (0: no header)
    bool headerBigEndian;
    int tileBits;     // TileID = bits 0 .. tileBits - 1
    int palShift, palBits; // palBits 0: no palette bits in the entry
    int xBit, yBit, priorityBit; // -1: no such bit
    int palMultiplier; // FirstColor = PalIndex * this when drawing
    bool mirrors;      // the entries have mirror bits, so mirror matching is on
};
const TMapImageLayout &mapImageLayout(TMapFormat format);

// The sub-palette a cell whose top-left pixel value is `p` gets in a map format; -1 when the format's
// rule keeps the previous cell's number.
int paletteNumberFor(TMapFormat format, uint8_t p);

class TMapImage
{
public:
    TMapImage();
    ~TMapImage();
    TMapImage(const TMapImage &) = delete;
    TMapImage &operator=(const TMapImage &) = delete;

    // --- size ---
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // A changed size lays the map out anew, keeping the overlapping cells; new cells are zero. A value
    // <= 0 empties the map. Throws KtmError when the map would have more than kMaxMapImageCells cells
    // (and keeps its size).
    void setWidth(int value) { setSize(value, FHeight); }
    void setHeight(int value) { setSize(FWidth, value); }
    void setSize(int width, int height);
    int ImageWidth() const { return FWidth * 8; }
    int ImageHeight() const { return FHeight * 8; }
    int64_t ImageSize() const { return int64_t(ImageWidth()) * ImageHeight(); }
    // Pixels, rounded up to whole cells.
    void setImageWidth(int pixels) { setWidth(cellsFor(pixels)); }
    void setImageHeight(int pixels) { setHeight(cellsFor(pixels)); }

    // --- the parts ---
    TTileList &TileList() { return *FTileList; }
    const TTileList &TileList() const { return *FTileList; }
    TTileList &FixedTiles() { return *FFixedTiles; }
    const TTileList &FixedTiles() const { return *FFixedTiles; }
    TMapFormat MapFormat() const { return FMapFormat; }
    void setMapFormat(TMapFormat value) { FMapFormat = value; }
    TLoaderPalette &Palette() { return FPalette; }
    const TLoaderPalette &Palette() const { return FPalette; }
    // The palette as a colour table of 256 opaque colours.
    QVector<QRgb> colorTable() const;
    void setColorTable(const QVector<QRgb> &colors);
    // The cells, row by row.
    std::vector<TMapImageBlock> &Map() { return FMap; }
    const std::vector<TMapImageBlock> &Map() const { return FMap; }
    TMapImageBlock &cell(int x, int y) { return FMap[size_t(y) * size_t(FWidth) + size_t(x)]; }
    const TMapImageBlock &cell(int x, int y) const { return FMap[size_t(y) * size_t(FWidth) + size_t(x)]; }
    uint8_t PaletteIndex() const { return FPaletteIndex; }
    void setPaletteIndex(uint8_t value) { FPaletteIndex = value; }

    // The pixel format of both tile sets. A change converts both sets through their pixel values; when
    // that fails, throws KtmError "Unexpected error." and keeps the old sets and format.
    TTileType TileType() const { return FTileType; }
    void setTileType(TTileType value);
    bool Optimization() const { return FTileList->Optimization(); }
    void setOptimization(bool value);

    // --- pixels <-> tiles and map (8 x 8 cells; nothing for tiles of another size) ---
    // Picture -> TileList (starting from a copy of FixedTiles) and map. `source` holds ImageHeight rows
    // of at least ImageWidth pixel values, `rowStride` bytes apart (negative: bottom-up).
    void BufLoad(const uint8_t *source, ptrdiff_t rowStride);
    // Map and TileList -> picture.
    void BufDraw(uint8_t *dest, ptrdiff_t rowStride) const;
    // Which tiles of FixedTiles the picture uses: TileList's used ranges (ExistBlocks).
    void AddSimilarTiles(const uint8_t *source, ptrdiff_t rowStride);

    // --- pictures ---
    // An Indexed8 picture of ImageWidth x ImageHeight for `picture`: the size becomes the picture's
    // (rounded up to whole cells); a picture of at most 8 bits per pixel keeps its values and its
    // colour table becomes Palette; a deeper one is reduced to the nearest colours of Palette. The
    // added area is pixel value 0.
    QImage PreparePicture(const QImage &picture);
    void LoadFromPicture(const QImage &picture); // PreparePicture, then BufLoad
    void FindSimilarTiles(const QImage &picture); // PreparePicture, then AddSimilarTiles
    // The map drawn by BufDraw into an Indexed8 picture with Palette as its colour table.
    QImage ToPicture() const;
    // Streams of BMP or PNG picture files (the kind is read from the content).
    void LoadFromBitmapStream(QIODevice &stream);
    void FindSimilarTiles(QIODevice &stream);
    void SaveToBitmapStream(QIODevice &stream, TPictureKind kind = TPictureKind::Bmp) const;

    // --- streams ---
    // The map in MapFormat's layout, with or without the size header. Reading a header sets the size;
    // a stream that ends early leaves the remaining cells as they were (one-byte formats: only TileID).
    // Throws KtmError for a header that asks for more than kMaxMapImageCells cells.
    void LoadMapFromStream(QIODevice &stream, bool noHeader);
    // Throws KtmError when the stream refuses the bytes.
    void SaveMapToStream(QIODevice &stream, bool noHeader) const;
    void LoadTilesFromStream(QIODevice &stream);
    // Every entry of TileList's index table in number order (blank tiles for missing numbers).
    void SaveTilesToStream(QIODevice &stream) const;
    // The 768-byte palette file (a shorter stream leaves the missing entries zero).
    void LoadPaletteFromStream(QIODevice &stream);
    void SavePaletteToStream(QIODevice &stream) const;
    // Files: a palette file goes through the palette loaders (by name and size); the others through
    // the streams above. Saving replaces a file only once it is completely written. Throw KtmError.
    void LoadFromFile(const QString &fileName, TMResType kind);
    void SaveToFile(const QString &fileName, TMResType kind) const;

    // Why the map's size cannot be stored in MapFormat's header (more cells than it numbers); empty
    // when it fits or without a header.
    QString headerProblem(bool noHeader) const;
    // Why some tile numbers do not fit MapFormat's entries (they are stored cut to the entry's tile
    // bits); empty when all fit.
    QString tileNumberProblem() const;

private:
    static int cellsFor(int pixels) { return pixels <= 0 ? 0 : (pixels + 7) / 8; }
    bool cellsAre8x8() const;
    // Starts a pass over the picture: TileList := FixedTiles, mirror matching as the format allows.
    bool beginPass();
    void endPass(bool savedOptimization);
    void readNesAttributes(QIODevice &stream);
    void writeNesAttributes(QByteArray &out) const;

    int FWidth = 0;
    int FHeight = 0;
    std::unique_ptr<TTileList> FTileList;
    std::unique_ptr<TTileList> FFixedTiles;
    TMapFormat FMapFormat = mfSingleByte;
    TLoaderPalette FPalette{};
    std::vector<TMapImageBlock> FMap;
    uint8_t FPaletteIndex = 0;
    TTileType FTileType = tt4bit;
};

// Draws the area of a map (columns firstCol .. firstCol + cols - 1, rows firstRow .. firstRow + rows - 1)
// in full colour: the entries' values in `format` (mfSingleByte for mfGBC, whose entries are one byte),
// the tiles from `tiles` (tileBytes bytes of tile data in `type`) and the 256 colours of `colors`.
// Returns an Indexed8 picture of cols x 8 by rows x 8 pixels with `colors` as its table; a null image
// for an empty area or a pixel format whose tiles are not 8 x 8.
QImage RenderMapFullColour(const TCustomMap &map, int firstCol, int firstRow, int cols, int rows, TMapFormat format,
                           TTileType type, const uint8_t *tiles, int64_t tileBytes, const QVector<QRgb> &colors);

} // namespace ktm
