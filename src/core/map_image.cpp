// The picture converter: cells to tiles and map entries, the map's console layouts, pictures and files.
#include "map_image.h"

#include "error.h"
#include "file_io.h"
#include "tile_map.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <array>
#include <cstring>

namespace ktm {

namespace {

// entry bytes, big-endian, header bytes, header big-endian, tile bits, palette shift and bits,
// X, Y and priority bits, palette multiplier, mirror bits
constexpr std::array<TMapImageLayout, kMapFormatCount> kLayouts = {{
    {1, false, 1, false, 8, 0, 0, -1, -1, -1, 0, false},   // mfSingleByte
    {2, false, 2, false, 8, 8, 3, 13, 14, 15, 4, true},    // mfGBC
    {2, false, 2, false, 10, 12, 4, 10, 11, -1, 16, true}, // mfGBA
    {2, false, 2, false, 10, 10, 3, 14, 15, 13, 16, true}, // mfSNES
    {2, true, 2, true, 11, 13, 2, 11, 12, 15, 16, true},   // mfMSX
    {2, false, 2, false, 12, 12, 4, -1, -1, -1, 16, false}, // mfPCE
    {2, false, 2, false, 9, 11, 1, 9, 10, 12, 16, true},   // mfSMS
    // mfNDS_TS: 32-bit slots whose low half is laid out as mfGBA's entries; no header.
    {4, false, 0, false, 10, 12, 4, 10, 11, -1, 16, true},
    {1, false, 1, false, 8, 0, 0, -1, -1, -1, 4, false},   // mfNES: tile bytes, then the attribute table
}};

// A bit number below zero means the layout has no such bit, which reads as false.
inline bool bit(uint32_t v, int b) { return b >= 0 && ((v >> b) & 1u) != 0; }

// Fields the layout has no bits for keep their value from old. Example in mfSNES: 0x6C12 gives
// tile 18 and palette 3, with X flip and priority set and Y flip clear.
TMapImageBlock decodeEntry(const TMapImageLayout &l, uint32_t v, const TMapImageBlock &old)
{
    TMapImageBlock c = old;
    c.TileID = uint16_t(v & ((1u << l.tileBits) - 1u));
    if (l.palBits > 0)
        c.PalIndex = uint8_t((v >> l.palShift) & ((1u << l.palBits) - 1u));
    if (l.xBit >= 0)
        c.XFlip = bit(v, l.xBit);
    if (l.yBit >= 0)
        c.YFlip = bit(v, l.yBit);
    if (l.priorityBit >= 0)
        c.Priority = bit(v, l.priorityBit);
    return c;
}

uint32_t encodeEntry(const TMapImageLayout &l, const TMapImageBlock &c)
{
    // Each field is masked to its bits, so a tile number of 1030 in a 10-bit layout is stored as
    // 6.
    uint32_t v = c.TileID & ((1u << l.tileBits) - 1u);
    if (l.palBits > 0)
        v |= uint32_t(c.PalIndex & ((1u << l.palBits) - 1u)) << l.palShift;
    if (l.xBit >= 0 && c.XFlip)
        v |= 1u << l.xBit;
    if (l.yBit >= 0 && c.YFlip)
        v |= 1u << l.yBit;
    if (l.priorityBit >= 0 && c.Priority)
        v |= 1u << l.priorityBit;
    return v;
}

// Appends the low `bytes` bytes of v: 0x1234 over two bytes gives 34 12 little-endian and 12 34
// big-endian; getValue reads them back the same way.
void putValue(QByteArray &out, uint32_t v, int bytes, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        out.append(char((v >> shift) & 0xFF));
    }
}

uint32_t getValue(const uint8_t *p, int bytes, bool bigEndian)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        v |= uint32_t(p[i]) << shift;
    }
    return v;
}

// Reads up to n bytes (fewer when the stream ends).
QByteArray readUpTo(QIODevice &stream, int64_t n)
{
    QByteArray out;
    if (n <= 0)
        return out;
    // A device may return fewer bytes than asked for. The loop keeps reading until n bytes arrive
    // or a read returns nothing, which happens at the stream's end or on an error.
    out = stream.read(n);
    while (out.size() < n) {
        const QByteArray more = stream.read(n - out.size());
        if (more.isEmpty())
            break;
        out += more;
    }
    return out;
}

void writeAll(QIODevice &stream, const QByteArray &bytes, const char *what)
{
    // When there is nothing to write, the device is not touched; a short write throws with the
    // device's own error text.
    if (bytes.isEmpty())
        return;
    if (stream.write(bytes) != bytes.size())
        throw KtmError(QStringLiteral("Cannot write the %1. %2").arg(QLatin1String(what), stream.errorString()));
}

} // namespace

const TMapImageLayout &mapImageLayout(TMapFormat format)
{
    const int i = int(format);
    return kLayouts[size_t(i >= 0 && i < kMapFormatCount ? i : 0)];
}

// Maps the colour index of a cell's first pixel to a palette number, or to -1 to keep the palette
// already in use. Example in mfSNES: colour 40 gives palette 2 and colour 130 gives -1.
// mfSingleByte always gives 0 and mfNDS_TS always gives -1.
int paletteNumberFor(TMapFormat format, uint8_t p)
{
    switch (format) {
    case mfSingleByte:
        return 0;
    case mfGBC:
        return p <= 31 ? p / 4 : -1;
    case mfGBA:
    case mfPCE:
        return p / 16;
    case mfSNES:
        return p <= 127 ? p / 16 : -1;
    case mfMSX:
        return p <= 63 ? p / 16 : -1;
    case mfSMS:
        return p <= 31 ? p / 16 : -1;
    case mfNES:
        return p <= 15 ? p / 4 : -1;
    case mfNDS_TS:
        return -1;
    }
    return -1;
}

TMapImage::TMapImage()
    : FTileList(std::make_unique<TTileList>(TTile4BPP::ClassType(), true)),
      FFixedTiles(std::make_unique<TTileList>(TTile4BPP::ClassType(), true))
{
    FTileList->setTileClassAssign(false);
    FFixedTiles->setTileClassAssign(false);
}

TMapImage::~TMapImage() = default;

void TMapImage::setSize(int width, int height)
{
    // Negative sizes count as 0. A width or height of 0 empties the cells but keeps both numbers,
    // which is why the copy below checks for an empty map.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FWidth && height == FHeight)
        return;
    if (width == 0 || height == 0) {
        FMap.clear();
        FWidth = width;
        FHeight = height;
        return;
    }
    // Checked in 64 bits before allocating, so a huge product neither overflows nor allocates.
    if (int64_t(width) * height > kMaxMapImageCells)
        throw KtmError(QStringLiteral("A map of %1 x %2 cells is too large (at most %3 cells).")
                           .arg(width)
                           .arg(height)
                           .arg(kMaxMapImageCells));
    // The top-left overlap is kept, copied row by row; every other cell is fresh. Example: 4 x 3
    // resized to 2 x 5 copies two cells from each of rows 0 to 2.
    std::vector<TMapImageBlock> fresh(size_t(width) * size_t(height));
    const int w = std::min(width, FWidth), h = std::min(height, FHeight);
    for (int y = 0; y < h && !FMap.empty(); ++y)
        std::copy_n(FMap.begin() + ptrdiff_t(y) * FWidth, w, fresh.begin() + ptrdiff_t(y) * width);
    FMap = std::move(fresh);
    FWidth = width;
    FHeight = height;
}

QVector<QRgb> TMapImage::colorTable() const
{
    QVector<QRgb> t(256);
    for (int i = 0; i < 256; ++i)
        t[i] = qRgb(FPalette[size_t(i)].red, FPalette[size_t(i)].green, FPalette[size_t(i)].blue);
    return t;
}

void TMapImage::setColorTable(const QVector<QRgb> &colors)
{
    // Colours past the end of the list become black. The quad stores blue, green and red, then a
    // zero fourth byte.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < colors.size() ? colors[i] : qRgb(0, 0, 0);
        FPalette[size_t(i)] = TPaletteQuad{uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c)), 0};
    }
}

void TMapImage::setTileType(TTileType value)
{
    if (value == FTileType)
        return;
    // Both new lists are filled before either member is replaced, so a failure leaves the old
    // lists and tile type in place. Any standard exception is reported as a KtmError.
    std::unique_ptr<TTileList> list, fixed;
    try {
        list = std::make_unique<TTileList>(tileClassOf(value), FTileList->Optimization());
        list->setTileClassAssign(false);
        list->Assign(FTileList.get());
        fixed = std::make_unique<TTileList>(tileClassOf(value), FFixedTiles->Optimization());
        fixed->setTileClassAssign(false);
        fixed->Assign(FFixedTiles.get());
    } catch (const std::exception &) {
        throw KtmError(QStringLiteral("Unexpected error."));
    }
    FTileList = std::move(list);
    FFixedTiles = std::move(fixed);
    FTileType = value;
}

void TMapImage::setOptimization(bool value)
{
    FTileList->setOptimization(value);
    FFixedTiles->setOptimization(value);
}

bool TMapImage::cellsAre8x8() const { return FTileList->TileWidth() == 8 && FTileList->TileHeight() == 8; }

bool TMapImage::beginPass()
{
    // A pass starts the working list over from the fixed tiles. An empty map, or tiles other than
    // 8 x 8, leaves both lists untouched and returns false, since the pixel loops step 8 pixels
    // per cell.
    if (FWidth == 0 || FHeight == 0 || !cellsAre8x8())
        return false;
    FTileList->Assign(FFixedTiles.get());
    FTileList->ResetEmptyBlock();
    return true;
}

void TMapImage::endPass(bool savedOptimization)
{
    // Ends each pass and puts back the optimization setting read before beginPass, which the pass
    // turns off for layouts without mirror bits.
    FTileList->SetEmptyBlocksLen(0);
    FTileList->MakeArray();
    setOptimization(savedOptimization);
}

void TMapImage::BufLoad(const uint8_t *source, ptrdiff_t rowStride)
{
    const bool saved = Optimization();
    if (!source || !beginPass())
        return;
    const TMapImageLayout &layout = mapImageLayout(FMapFormat);
    if (!layout.mirrors)
        setOptimization(false);
    std::unique_ptr<TNode> node = FTileList->NodeClass().create();
    auto *scratch = static_cast<TCustomTile *>(node.get());
    scratch->setFirstColor(0);
    TTileList &list = *FTileList;
    for (int y = 0; y < FHeight; ++y) {
        // The source holds one byte per pixel, with rowStride bytes per pixel row. Cell (x, y)
        // starts at y * 8 * rowStride + x * 8, so with a stride of 256 cell (2, 1) starts at byte
        // 2064.
        const uint8_t *row = source + ptrdiff_t(y) * 8 * rowStride;
        TMapImageBlock *cells = FMap.data() + size_t(y) * size_t(FWidth);
        for (int x = 0; x < FWidth; ++x) {
            const uint8_t *at = row + x * 8;
            scratch->BufLoad(at, rowStride);
            // FPaletteIndex carries over between cells and between calls. In mfSNES, a cell whose
            // first pixel is colour 40 sets palette 2, and a later cell starting with colour 200
            // keeps palette 2.
            const int pal = paletteNumberFor(FMapFormat, at[0]);
            if (pal >= 0)
                FPaletteIndex = uint8_t(pal);
            bool xf = false, yf = false;
            // The scratch tile is reused for every cell. AddOrGet returns the matching or added
            // tile and sets xf and yf, which the cell stores.
            const TCustomTile *tile = list.AddOrGet(scratch->TileData(), xf, yf);
            TMapImageBlock &c = cells[x];
            c.TileID = uint16_t(tile->TileIndex());
            c.XFlip = xf;
            c.YFlip = yf;
            c.PalIndex = FPaletteIndex;
        }
    }
    endPass(saved);
}

void TMapImage::AddSimilarTiles(const uint8_t *source, ptrdiff_t rowStride)
{
    const bool saved = Optimization();
    if (!source || !beginPass())
        return;
    // One flag per fixed tile: this pass marks which fixed tiles some cell of the picture matches,
    // and writes no cell of the map. Matches outside that range are ignored.
    std::vector<bool> used(size_t(std::max(FFixedTiles->TilesCount(), 0)), false);
    if (!mapImageLayout(FMapFormat).mirrors)
        setOptimization(false);
    std::unique_ptr<TNode> node = FTileList->NodeClass().create();
    auto *scratch = static_cast<TCustomTile *>(node.get());
    scratch->setFirstColor(0);
    for (int y = 0; y < FHeight; ++y) {
        const uint8_t *row = source + ptrdiff_t(y) * 8 * rowStride;
        for (int x = 0; x < FWidth; ++x) {
            scratch->BufLoad(row + x * 8, rowStride);
            bool xf = false, yf = false;
            if (const TCustomTile *tile = FTileList->Get(scratch->TileData(), xf, yf)) {
                const int32_t i = tile->TileIndex();
                if (i >= 0 && size_t(i) < used.size())
                    used[size_t(i)] = true;
            }
        }
    }
    // Runs of marked indexes become exist blocks, each running from the first to the last index of
    // its run. Example: marks T, T, F, T give blocks 0 to 1 and 3 to 3.
    FTileList->SetExistBlocksLen(0);
    for (size_t i = 0; i < used.size();) {
        if (!used[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < used.size() && used[j + 1])
            ++j;
        FTileList->AddExistBlock(int32_t(i), int32_t(j));
        i = j + 1;
    }
    endPass(saved);
}

void TMapImage::BufDraw(uint8_t *dest, ptrdiff_t rowStride) const
{
    if (!dest || FWidth == 0 || FHeight == 0 || !cellsAre8x8())
        return;
    const TMapImageLayout &layout = mapImageLayout(FMapFormat);
    const TTileItems &tiles = FTileList->FastTiles();
    std::unique_ptr<TNode> node = FTileList->NodeClass().create();
    auto *blank = static_cast<TCustomTile *>(node.get());
    for (int y = 0; y < FHeight; ++y) {
        uint8_t *row = dest + ptrdiff_t(y) * 8 * rowStride;
        const TMapImageBlock *cells = FMap.data() + size_t(y) * size_t(FWidth);
        for (int x = 0; x < FWidth; ++x) {
            const TMapImageBlock &c = cells[x];
            // A tile number past the tile list draws a blank tile from a fresh node.
            TCustomTile *tile = c.TileID < tiles.size() ? tiles[c.TileID] : blank;
            // The first colour is set just before each draw because one tile object serves every
            // cell that uses it. Example in mfSNES, multiplier 16: palette 2 draws from colour 32.
            tile->setFirstColor(uint8_t(c.PalIndex * layout.palMultiplier));
            tile->BufDraw(row + x * 8, rowStride, c.XFlip, c.YFlip);
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Pictures

QImage TMapImage::PreparePicture(const QImage &picture)
{
    // Checked before the map is resized, so a rejected picture leaves the size and palette
    // unchanged.
    if (picture.isNull() || picture.width() > kMaxPictureSide || picture.height() > kMaxPictureSide)
        throw KtmError(QStringLiteral("The picture is empty or too large."));
    setSize(cellsFor(picture.width()), cellsFor(picture.height()));
    QImage indexed;
    // A paletted picture brings its own colour table into the palette; any other picture is
    // reduced to the current palette.
    if (isPaletted(picture)) {
        indexed = toIndexed8(picture);
        setColorTable(indexed.colorTable());
    } else {
        indexed = reduceToPalette(picture, colorTable());
    }
    if (indexed.width() == ImageWidth() && indexed.height() == ImageHeight())
        return indexed;
    // A picture smaller than the cell grid is copied into the top-left of a picture filled with
    // colour 0, so every cell the passes read lies inside it. With one byte per pixel, each row
    // copies width bytes.
    QImage padded(ImageWidth(), ImageHeight(), QImage::Format_Indexed8);
    padded.setColorTable(indexed.colorTable());
    padded.fill(0);
    for (int y = 0; y < indexed.height(); ++y)
        std::memcpy(padded.scanLine(y), indexed.constScanLine(y), size_t(indexed.width()));
    return padded;
}

void TMapImage::LoadFromPicture(const QImage &picture)
{
    const QImage p = PreparePicture(picture);
    BufLoad(p.constBits(), p.bytesPerLine());
}

void TMapImage::FindSimilarTiles(const QImage &picture)
{
    const QImage p = PreparePicture(picture);
    AddSimilarTiles(p.constBits(), p.bytesPerLine());
}

QImage TMapImage::ToPicture() const
{
    // An empty map gives a null image. Tiles other than 8 x 8 give a picture of colour 0 only,
    // because BufDraw then draws nothing.
    if (FWidth == 0 || FHeight == 0)
        return QImage();
    QImage out(ImageWidth(), ImageHeight(), QImage::Format_Indexed8);
    out.setColorTable(colorTable());
    out.fill(0);
    BufDraw(out.bits(), out.bytesPerLine());
    return out;
}

void TMapImage::LoadFromBitmapStream(QIODevice &stream) { LoadFromPicture(readPicture(stream.readAll(), QStringLiteral("picture"))); }

void TMapImage::FindSimilarTiles(QIODevice &stream) { FindSimilarTiles(readPicture(stream.readAll(), QStringLiteral("picture"))); }

void TMapImage::SaveToBitmapStream(QIODevice &stream, TPictureKind kind) const
{
    const QImage p = ToPicture();
    if (p.isNull())
        throw KtmError(QStringLiteral("Cannot write an empty picture."));
    writePicture(stream, p, kind);
}

// ---------------------------------------------------------------------------------------------------
// Streams

void TMapImage::LoadMapFromStream(QIODevice &stream, bool noHeader)
{
    const TMapImageLayout &l = mapImageLayout(FMapFormat);
    // The header holds the width and then the height, each headerBytes long in the header's byte
    // order. Example in mfGBA: 20 00 18 00 gives 32 x 24 cells.
    if (!noHeader && l.headerBytes > 0) {
        const QByteArray h = readUpTo(stream, 2 * l.headerBytes);
        if (h.size() < 2 * l.headerBytes)
            throw KtmError(QStringLiteral("The map ends inside its size header."));
        const auto *p = reinterpret_cast<const uint8_t *>(h.constData());
        const int w = int(getValue(p, l.headerBytes, l.headerBigEndian));
        const int ht = int(getValue(p + l.headerBytes, l.headerBytes, l.headerBigEndian));
        setSize(w, ht);
    }
    const int64_t cells = int64_t(FWidth) * FHeight;
    if (cells == 0)
        return;
    const QByteArray data = readUpTo(stream, cells * l.entryBytes);
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const int64_t whole = data.size() / l.entryBytes;
    for (int64_t i = 0; i < cells; ++i) {
        TMapImageBlock &c = FMap[size_t(i)];
        // Only whole entries are decoded. Past the data, only one-byte formats change the cells;
        // wider formats keep them as they were.
        if (i < whole) {
            // Masked to 16 bits, so mfNDS_TS's 4-byte slots give only their low half.
            const uint32_t v = getValue(p + i * l.entryBytes, l.entryBytes, l.bigEndian) & 0xFFFFu;
            // One-byte entries start from a fresh cell, so the fields they lack are reset. Wider
            // entries start from the cell itself, so fields their layout lacks, such as mfPCE's
            // flips and priority, keep their values.
            c = decodeEntry(l, v, l.entryBytes == 1 ? TMapImageBlock{} : c);
        } else if (l.entryBytes == 1) {
            c = TMapImageBlock{false, 0, false, false, c.TileID}; // the read failed; the rest is cleared
        }
    }
    // The attribute table follows the tile bytes, so it is read only when all of them arrived.
    if (FMapFormat == mfNES && whole == cells)
        readNesAttributes(stream);
}

void TMapImage::readNesAttributes(QIODevice &stream)
{
    // Each byte covers a 4 x 4 group of cells, with groups in row-major order and two bits per 2 x
    // 2 quadrant, starting at the top-left. Example: width 10 gives 3 groups per row, so byte 4
    // covers the cells from (4, 4), and 0xE4 gives its quadrants palettes 0, 1, 2 and 3.
    const int gw = (FWidth + 3) / 4, gh = (FHeight + 3) / 4;
    // A short table sets only the groups it holds; cells past the map's edge are skipped.
    const QByteArray attr = readUpTo(stream, int64_t(gw) * gh);
    for (int g = 0; g < attr.size(); ++g) {
        const uint8_t b = uint8_t(attr[g]);
        const int gx = (g % gw) * 4, gy = (g / gw) * 4;
        for (int q = 0; q < 4; ++q) {
            const uint8_t pal = (b >> (2 * q)) & 3;
            const int qx = gx + (q & 1) * 2, qy = gy + (q >> 1) * 2;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (qx + dx < FWidth && qy + dy < FHeight)
                        cell(qx + dx, qy + dy).PalIndex = pal;
        }
    }
}

void TMapImage::writeNesAttributes(QByteArray &out) const
{
    // The inverse of readNesAttributes, using the same group order. Each quadrant takes the low
    // two bits of its top-left cell's palette, and a quadrant past the map writes 0.
    for (int gy = 0; gy < FHeight; gy += 4)
        for (int gx = 0; gx < FWidth; gx += 4) {
            uint8_t b = 0;
            for (int q = 0; q < 4; ++q) {
                const int qx = gx + (q & 1) * 2, qy = gy + (q >> 1) * 2;
                const uint8_t pal = qx < FWidth && qy < FHeight ? cell(qx, qy).PalIndex & 3 : 0;
                b |= uint8_t(pal << (2 * q));
            }
            out.append(char(b));
        }
}

void TMapImage::SaveMapToStream(QIODevice &stream, bool noHeader) const
{
    const TMapImageLayout &l = mapImageLayout(FMapFormat);
    QByteArray out;
    // The whole file is built in memory and written at once. The last term allows for the NES
    // attribute table, one byte per 16 cells.
    out.reserve(qsizetype(2 * l.headerBytes + int64_t(FWidth) * FHeight * l.entryBytes + FMap.size() / 16 + 1));
    if (!noHeader && l.headerBytes > 0) {
        // putValue keeps only the low headerBytes bytes of each size; headerProblem reports sizes
        // that a one-byte header cannot hold.
        putValue(out, uint32_t(FWidth), l.headerBytes, l.headerBigEndian);
        putValue(out, uint32_t(FHeight), l.headerBytes, l.headerBigEndian);
    }
    for (const TMapImageBlock &c : FMap)
        putValue(out, encodeEntry(l, c), l.entryBytes, l.bigEndian);
    if (FMapFormat == mfNES)
        writeNesAttributes(out);
    writeAll(stream, out, "map");
}

void TMapImage::LoadTilesFromStream(QIODevice &stream) { FTileList->LoadFromStream(stream); }

void TMapImage::SaveTilesToStream(QIODevice &stream) const
{
    const TTileItems &tiles = FTileList->FastTiles();
    const int size = FTileList->TileSize();
    // Tiles are written back to back, TileSize bytes each; a tile of another size leaves its slot
    // zero.
    QByteArray out(qsizetype(tiles.size()) * size, '\0');
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i]->TileSize() == size)
            std::memcpy(out.data() + i * size_t(size), tiles[i]->TileData(), size_t(size));
    writeAll(stream, out, "tiles");
}

void TMapImage::LoadPaletteFromStream(QIODevice &stream)
{
    ktm::LoadPaletteFromStream(readUpTo(stream, kPaletteFileSize), FPalette);
}

void TMapImage::SavePaletteToStream(QIODevice &stream) const { writeAll(stream, ktm::SavePaletteToStream(FPalette), "palette"); }

void TMapImage::LoadFromFile(const QString &fileName, TMResType kind)
{
    // Palettes and pictures go through the file helpers by name. Tiles and maps read from an
    // opened file; rtMapNoHeader skips the size header, and every other map kind reads one.
    if (kind == rtPalette) {
        FPalette = loadPaletteFile(fileName);
        return;
    }
    if (kind == rtBitmap) {
        LoadFromPicture(readPictureFile(fileName));
        return;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw KtmError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    if (kind == rtTiles)
        LoadTilesFromStream(file);
    else
        LoadMapFromStream(file, kind == rtMapNoHeader);
}

void TMapImage::SaveToFile(const QString &fileName, TMResType kind) const
{
    if (kind == rtPalette) {
        savePaletteFile(fileName, FPalette);
        return;
    }
    if (kind == rtBitmap) {
        const QImage p = ToPicture();
        if (p.isNull())
            throw KtmError(QStringLiteral("Cannot write file \"%1\": the picture is empty.").arg(fileName));
        savePictureFile(fileName, p);
        return;
    }
    // The SafeSaveFile is committed only after the whole save succeeded. A KtmError cancels the
    // writing and is thrown again naming the file.
    SafeSaveFile file(fileName);
    file.open();
    try {
        if (kind == rtTiles)
            SaveTilesToStream(file);
        else
            SaveMapToStream(file, kind == rtMapNoHeader);
    } catch (const KtmError &e) {
        file.cancelWriting();
        throw KtmError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, e.message()));
    }
    file.commit();
}

QString TMapImage::headerProblem(bool noHeader) const
{
    const TMapImageLayout &l = mapImageLayout(FMapFormat);
    // Only one-byte headers have a size limit, 255 per side. With noHeader no header is written,
    // so nothing is reported.
    if (!noHeader && l.headerBytes == 1 && (FWidth > 255 || FHeight > 255))
        return QStringLiteral("The map is %1 x %2 cells; the size header of this map format holds at most 255 x 255.")
            .arg(FWidth)
            .arg(FHeight);
    return QString();
}

QString TMapImage::tileNumberProblem() const
{
    const TMapImageLayout &l = mapImageLayout(FMapFormat);
    // A layout with n tile bits can number 2 to the n tiles: mfGBA's 10 bits allow 1024, so 1025
    // tiles are reported.
    const int64_t numbers = int64_t(1) << l.tileBits;
    if (FTileList->TilesCount() > numbers)
        return QStringLiteral("The picture needs %1 tiles; entries of this map format number at most %2.")
            .arg(FTileList->TilesCount())
            .arg(numbers);
    return QString();
}

// ---------------------------------------------------------------------------------------------------

QImage RenderMapFullColour(const TCustomMap &map, int firstCol, int firstRow, int cols, int rows, TMapFormat format,
                           TTileType type, const uint8_t *tiles, int64_t tileBytes, const QVector<QRgb> &colors)
{
    // Draws a cols x rows area of the map, from column firstCol and row firstRow, through a
    // temporary converter. Sizes that are not positive, or tiles other than 8 x 8, give a null
    // image.
    if (cols <= 0 || rows <= 0)
        return QImage();
    TMapImage converter;
    // mfGBC map entries are single bytes holding a plain tile index, so they are read with
    // mfSingleByte's layout rather than the converter's two-byte mfGBC one.
    converter.setMapFormat(format == mfGBC ? mfSingleByte : format);
    converter.setTileType(type);
    if (converter.TileList().TileWidth() != 8 || converter.TileList().TileHeight() != 8)
        return QImage();
    converter.setOptimization(true);
    converter.setSize(cols, rows);
    const TMapImageLayout &l = mapImageLayout(converter.MapFormat());
    // The area's entry values in the converter's layout, read back as its map.
    QByteArray entries;
    // mfNES entries are not gathered, so its cells stay fresh; the rest are read without a header
    // because the converter already has the area's size.
    if (converter.MapFormat() != mfNES) {
        entries.reserve(qsizetype(cols) * rows * l.entryBytes);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // A missing block counts as value 0, and one-byte layouts take only the low byte
                // of the value.
                const TBlock *b = map.GetBlock(firstCol + c, firstRow + r);
                const uint32_t v = b ? b->Value() : 0;
                putValue(entries, l.entryBytes == 1 ? (v & 0xFF) : v, l.entryBytes, l.bigEndian);
            }
        QBuffer in(&entries);
        in.open(QIODevice::ReadOnly);
        converter.LoadMapFromStream(in, true);
    }
    // fromRawData wraps the caller's bytes without copying them, so they must stay valid for this
    // call. A negative length counts as 0.
    QByteArray tileData = QByteArray::fromRawData(reinterpret_cast<const char *>(tiles), qsizetype(std::max<int64_t>(tileBytes, 0)));
    QBuffer tileStream(&tileData);
    tileStream.open(QIODevice::ReadOnly);
    converter.LoadTilesFromStream(tileStream);
    converter.setColorTable(colors);
    return converter.ToPicture();
}

} // namespace ktm
