// The picture converter: sizes, palette numbers, tile reuse with mirrors and fixed tiles, the map
// stream layouts of every format (NES attributes included), round trips of pictures through the
// tile, map and palette streams for every 8 x 8 format and map format, pictures of every depth, and
// the full-colour drawing of a document map.
#include "core/map_image.h"

#include "core/error.h"
#include "core/tile_codec.h"
#include "core/tile_map.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace ktm;

namespace {

// Serializes the map into a byte array through an in-memory QBuffer; `noHeader` is passed straight
// to SaveMapToStream so callers can get either layout.
QByteArray mapBytes(const TMapImage &m, bool noHeader)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    m.SaveMapToStream(b, noHeader);
    return out;
}

// Takes the bytes by value because QBuffer needs a non-const QByteArray pointer; the local copy
// lets callers pass temporaries and literals.
void loadMap(TMapImage &m, QByteArray bytes, bool noHeader)
{
    QBuffer b(&bytes);
    b.open(QIODevice::ReadOnly);
    m.LoadMapFromStream(b, noHeader);
}

QImage indexed(int w, int h, uint8_t fill = 0)
{
    QImage img(w, h, QImage::Format_Indexed8);
    QVector<QRgb> colors;
    for (int i = 0; i < 256; ++i)
        colors << qRgb(i, 255 - i, (i * 7) & 0xFF);
    img.setColorTable(colors);
    img.fill(fill);
    return img;
}

// Paints an 8 x 8 pattern (pixel values) into a cell of the picture, mirrored, plus `base`.
void putCell(QImage &img, int cx, int cy, const std::vector<uint8_t> &pattern, bool xf, bool yf, int base)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Mirroring happens on the read side: with `xf` set, destination column 0 reads
            // pattern column 7, and with `yf` set, row 0 reads pattern row 7.
            const int sx = xf ? 7 - x : x, sy = yf ? 7 - y : y;
            // The base is added in uint8_t, so pattern value 5 with base 32 becomes pixel 37; sums
            // past 255 would wrap.
            img.scanLine(cy * 8 + y)[cx * 8 + x] = uint8_t(pattern[size_t(sy * 8 + sx)] + base);
        }
}

std::vector<uint8_t> randomPattern(std::mt19937 &rng, int depth)
{
    std::vector<uint8_t> p(64);
    for (auto &v : p)
        v = uint8_t(rng() & ((1u << depth) - 1u));
    p[0] = p[7] = p[56] = p[63] = 0; // every mirror starts with value 0: the cell's palette is its base
    return p;
}

// Compares `width` bytes per row, which matches one byte per pixel, so it only suits the Indexed8
// pictures used here; the padding at the end of each scanline is ignored.
bool samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width())) != 0)
            return false;
    return true;
}

TEST(MapImage, SizesRoundUpToCellsAndKeepTheOverlap)
{
    TMapImage m;
    m.setImageWidth(20);
    m.setImageHeight(13);
    // Sizes in cells round up to whole 8-pixel cells: 20 pixels give 3 columns and 13 give 2 rows,
    // and ImageSize is 24 * 16 = 384 pixels.
    EXPECT_EQ(m.Width(), 3);
    EXPECT_EQ(m.Height(), 2);
    EXPECT_EQ(m.ImageSize(), 24 * 16);

    m.setSize(4, 2);
    for (int x = 0; x < 4; ++x)
        m.cell(x, 1).TileID = uint16_t(10 + x);
    // Shrinking to 2 columns drops columns 2 and 3, and growing back brings them back as zero
    // cells rather than restoring 12 and 13.
    m.setWidth(2);
    m.setWidth(4);
    EXPECT_EQ(m.cell(0, 1).TileID, 10);
    EXPECT_EQ(m.cell(1, 1).TileID, 11);
    EXPECT_EQ(m.cell(2, 1).TileID, 0);
    EXPECT_EQ(m.cell(3, 1).TileID, 0);
    m.setHeight(0);
    EXPECT_TRUE(m.Map().empty());

    // An oversized request throws, and the width check afterwards shows the map keeps its previous
    // 4 columns.
    EXPECT_THROW(m.setSize(65535, 65535), KtmError);
    EXPECT_EQ(m.Width(), 4);
}

TEST(MapImage, PaletteNumberRules)
{
    struct Case {
        TMapFormat f;
        int p, expected;
    };
    // -1 marks a value the format does not map to a palette number; the GBC case with 35 gives -1,
    // and the picture below relies on that to keep the previous cell's number.
    const Case cases[] = {{mfSingleByte, 200, 0}, {mfGBC, 35, -1},  {mfGBC, 31, 7},    {mfGBA, 35, 2},   {mfGBA, 255, 15},
                          {mfPCE, 200, 12},       {mfSNES, 35, 2},  {mfSNES, 127, 7},  {mfSNES, 128, -1}, {mfMSX, 63, 3},
                          {mfMSX, 64, -1},        {mfSMS, 31, 1},   {mfSMS, 32, -1},   {mfNES, 15, 3},   {mfNES, 16, -1},
                          {mfNDS_TS, 0, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(paletteNumberFor(c.f, uint8_t(c.p)), c.expected) << int(c.f) << " " << c.p;

    // "Unchanged" keeps the previous cell's number, across calls too.
    TMapImage m;
    m.setMapFormat(mfGBC);
    m.setTileType(tt2bitGBC);
    // Only each cell's top-left pixel is set; every other pixel stays 0.
    QImage img = indexed(24, 8);
    img.scanLine(0)[0] = 8;   // palette 2
    img.scanLine(0)[8] = 35;  // kept: 2
    img.scanLine(0)[16] = 4;  // palette 1
    m.LoadFromPicture(img);
    EXPECT_EQ(m.cell(0, 0).PalIndex, 2);
    EXPECT_EQ(m.cell(1, 0).PalIndex, 2);
    EXPECT_EQ(m.cell(2, 0).PalIndex, 1);
    img.scanLine(0)[0] = 200;
    m.LoadFromPicture(img);
    // GBC gives -1 for 200, so cell (0,0) takes 1, the number of the last cell from the previous
    // load.
    EXPECT_EQ(m.cell(0, 0).PalIndex, 1);
}

TEST(MapImage, MirroredCopiesShareATileOnlyWhereEntriesHaveMirrorBits)
{
    std::mt19937 rng(7);
    const auto pattern = randomPattern(rng, 4);
    QImage img = indexed(32, 8);
    putCell(img, 0, 0, pattern, false, false, 0);
    putCell(img, 1, 0, pattern, true, false, 0);
    putCell(img, 2, 0, pattern, false, true, 0);
    putCell(img, 3, 0, pattern, true, true, 0);

    TMapImage snes;
    snes.setMapFormat(mfSNES);
    snes.LoadFromPicture(img);
    EXPECT_EQ(snes.TileList().TilesCount(), 1);
    // Field order, as in the layout test: priority, palette, top-bottom mirror, left-right mirror,
    // tile. Cell 1 was drawn left-right mirrored, so only its fourth field is set.
    EXPECT_EQ(snes.cell(1, 0), (TMapImageBlock{false, 0, false, true, 0}));
    EXPECT_EQ(snes.cell(2, 0), (TMapImageBlock{false, 0, true, false, 0}));
    EXPECT_EQ(snes.cell(3, 0), (TMapImageBlock{false, 0, true, true, 0}));
    EXPECT_TRUE(snes.Optimization());

    // In these formats each mirrored copy becomes its own tile, numbered 0..3 in picture order
    // with no mirror bits set.
    for (TMapFormat f : {mfNES, mfPCE, mfSingleByte}) {
        TMapImage m;
        m.setMapFormat(f);
        m.LoadFromPicture(img);
        EXPECT_EQ(m.TileList().TilesCount(), 4) << int(f);
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(m.cell(x, 0).TileID, x);
            EXPECT_FALSE(m.cell(x, 0).XFlip || m.cell(x, 0).YFlip);
        }
        EXPECT_TRUE(m.Optimization()) << "mirror matching comes back after the call";
    }
}

// Ten fixed tiles; the picture uses 2, 3, 4 (mirrored) and 9, and two new tiles that go to the free range.
TEST(MapImage, FixedTilesAreReusedAndNewTilesTakeTheFreeRanges)
{
    std::mt19937 rng(3);
    std::vector<std::vector<uint8_t>> patterns;
    TMapImage m;
    m.setMapFormat(mfGBA);
    m.setTileType(tt4bit);
    for (int i = 0; i < 10; ++i) {
        patterns.push_back(randomPattern(rng, 4));
        // Fixed tiles occupy ids 0..9, and MakeArray runs after they are all loaded and before any
        // matching.
        TCustomTile *t = m.FixedTiles().AddFixed(i);
        t->BufLoad(patterns.back().data(), 8);
    }
    m.FixedTiles().MakeArray();
    QImage img = indexed(48, 8);
    putCell(img, 0, 0, patterns[2], false, false, 0);
    putCell(img, 1, 0, patterns[3], false, false, 0);
    putCell(img, 2, 0, patterns[4], true, true, 0);
    putCell(img, 3, 0, patterns[9], false, false, 0);
    putCell(img, 4, 0, randomPattern(rng, 4), false, false, 0);
    putCell(img, 5, 0, randomPattern(rng, 4), false, false, 0);

    m.FindSimilarTiles(img);
    // Tiles 2, 3 and 4 form one range and 9 another. Tile 4 counts as used even though the picture
    // draws it mirrored both ways.
    EXPECT_EQ(m.TileList().ExistBlocks(), (TEmptyBlocks{{2, 4}, {9, 9}}));

    // These free ranges are where new tiles go: the two fresh patterns take 14 first, then 20.
    m.FixedTiles().AddEmptyBlock(14, 14);
    m.FixedTiles().AddEmptyBlock(20, 21);
    m.LoadFromPicture(img);
    EXPECT_EQ(m.cell(2, 0), (TMapImageBlock{false, 0, true, true, 4}));
    EXPECT_EQ(m.cell(3, 0).TileID, 9);
    EXPECT_EQ(m.cell(4, 0).TileID, 14);
    EXPECT_EQ(m.cell(5, 0).TileID, 20);
    EXPECT_TRUE(m.TileList().EmptyBlocks().empty());
    // The count is the highest id used plus one: the last new tile is at 20, so the count is 21.
    EXPECT_EQ(m.TileList().TilesCount(), 21);
}

// One cell {Priority, palette 1, mirrored top-bottom, tile 5} in every layout, with a 1 x 1 header.
TEST(MapImage, MapStreamLayouts)
{
    struct Case {
        TMapFormat f;
        QByteArray bytes; // header, then the entry (and NES's attribute byte)
        bool keepsPriority;
    };
    // Each expected byte string is the 1 x 1 header followed by the cell's entry, with NES adding
    // its attribute byte at the end.
    const Case cases[] = {
        {mfSingleByte, QByteArray("\x01\x01\x05", 3), false},
        {mfGBC, QByteArray("\x01\x00\x01\x00\x05\xC1", 6), true},
        {mfGBA, QByteArray("\x01\x00\x01\x00\x05\x18", 6), false},
        {mfSNES, QByteArray("\x01\x00\x01\x00\x05\xA4", 6), true},
        {mfMSX, QByteArray("\x00\x01\x00\x01\xB0\x05", 6), true},
        {mfPCE, QByteArray("\x01\x00\x01\x00\x05\x10", 6), false},
        {mfSMS, QByteArray("\x01\x00\x01\x00\x05\x1C", 6), true},
        {mfNDS_TS, QByteArray("\x05\x18\x00\x00", 4), false},
        {mfNES, QByteArray("\x01\x01\x05\x01", 4), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.f));
        TMapImage m;
        m.setMapFormat(c.f);
        m.setSize(1, 1);
        m.cell(0, 0) = TMapImageBlock{true, 1, true, false, 5};
        // Comparing hex strings makes a mismatch print as readable digits.
        EXPECT_EQ(mapBytes(m, false).toHex(), c.bytes.toHex());

        TMapImage back;
        back.setMapFormat(c.f);
        if (mapImageLayout(c.f).headerBytes == 0)
            back.setSize(1, 1);
        back.setSize(1, 1);
        back.cell(0, 0).Priority = true; // fields a format lacks stay as they were (one-byte formats clear them)
        loadMap(back, c.bytes, false);
        const TMapImageBlock &b = back.cell(0, 0);
        EXPECT_EQ(b.TileID, 5);
        // The single-byte format carries no palette, so the reloaded cell keeps palette 0.
        const bool palCarried = c.f != mfSingleByte;
        EXPECT_EQ(b.PalIndex, palCarried ? 1 : 0);
        // The top-bottom mirror survives only in layouts that define a y bit.
        EXPECT_EQ(b.YFlip, mapImageLayout(c.f).yBit >= 0);
        EXPECT_FALSE(b.XFlip);
        const bool oneByte = c.f == mfSingleByte || c.f == mfNES;
        // Outside the one-byte formats, priority reads back true in two cases: the stream carries
        // it (keepsPriority), or the layout has no priority bit and the preset true is left alone.
        EXPECT_EQ(b.Priority, oneByte ? false : (c.keepsPriority || mapImageLayout(c.f).priorityBit < 0));
    }
}

TEST(MapImage, NesAttributeTable)
{
    TMapImage m;
    m.setMapFormat(mfNES);
    // A 6 x 6 map needs two attribute bytes per direction (ceil(6/4) = 2), so the headerless
    // stream is 36 one-byte tile entries plus 4 attribute bytes.
    m.setSize(6, 6);
    // Quarter palettes taken from each quarter's top-left cell; cells outside the map count as 0.
    m.cell(0, 0).PalIndex = 1;
    m.cell(2, 0).PalIndex = 2;
    m.cell(0, 2).PalIndex = 3;
    m.cell(3, 3).PalIndex = 2; // not a quarter's top-left: ignored
    m.cell(4, 0).PalIndex = 3;
    m.cell(4, 4).PalIndex = 1;
    for (int i = 0; i < 36; ++i)
        m.Map()[size_t(i)].TileID = uint16_t(i);
    const QByteArray bytes = mapBytes(m, true);
    ASSERT_EQ(bytes.size(), 36 + 4);
    // Entries are one byte each in map order, so byte 35 is the last cell's tile id, 35.
    EXPECT_EQ(uint8_t(bytes[35]), 35);
    // The first attribute byte covers cells 0..3 in both directions, two bits per 2 x 2 quarter.
    // Top-left (0,0) gives 1, top-right (2,0) gives 2, bottom-left (0,2) gives 3 in bits 4-5, and
    // bottom-right (2,2) gives 0.
    EXPECT_EQ(uint8_t(bytes[36]), 0x01 | 0x02 << 2 | 0x03 << 4);
    // Columns 4..7: cell (4,0) gives 3; the quarter starting at column 6 lies outside the map, so
    // it counts as 0.
    EXPECT_EQ(uint8_t(bytes[37]), 0x03);
    EXPECT_EQ(uint8_t(bytes[38]), 0x00);
    EXPECT_EQ(uint8_t(bytes[39]), 0x01);

    TMapImage back;
    back.setMapFormat(mfNES);
    back.setSize(6, 6);
    loadMap(back, bytes, true);
    // Loading spreads each quarter's number over all four of its cells. (1,1) gets 1 and (3,1)
    // gets 2, while (3,3) sits in the quarter of (2,2) and gets 0.
    EXPECT_EQ(back.cell(1, 1).PalIndex, 1);
    EXPECT_EQ(back.cell(3, 1).PalIndex, 2);
    EXPECT_EQ(back.cell(3, 3).PalIndex, 0);
    EXPECT_EQ(back.cell(5, 1).PalIndex, 3);
    EXPECT_EQ(back.cell(5, 5).PalIndex, 1);
    EXPECT_EQ(back.cell(5, 5).TileID, 35);
}

TEST(MapImage, ShortAndForgedMapStreams)
{
    TMapImage m;
    m.setMapFormat(mfSNES);
    m.setSize(3, 1);
    for (int x = 0; x < 3; ++x)
        m.cell(x, 0) = TMapImageBlock{true, 2, true, true, uint16_t(7 + x)};
    // The first two bytes form one full entry, which replaces every field of cell 0. The stray
    // third byte forms no entry, so cells 1 and 2 keep their old values.
    loadMap(m, QByteArray("\x01\x00\x02", 3), true); // one entry and one stray byte
    EXPECT_EQ(m.cell(0, 0), (TMapImageBlock{false, 0, false, false, 1}));
    EXPECT_EQ(m.cell(1, 0), (TMapImageBlock{true, 2, true, true, 8}));
    EXPECT_EQ(m.cell(2, 0), (TMapImageBlock{true, 2, true, true, 9}));

    TMapImage one;
    one.setSize(2, 1);
    one.cell(1, 0) = TMapImageBlock{true, 3, true, true, 4};
    // One-byte entries: cell 0 takes tile 9. Cell 1 gets no byte, so it keeps tile 4, yet its
    // priority, palette and mirror fields are cleared.
    loadMap(one, QByteArray("\x09", 1), true);
    EXPECT_EQ(one.cell(0, 0).TileID, 9);
    EXPECT_EQ(one.cell(1, 0), (TMapImageBlock{false, 0, false, false, 4}));

    EXPECT_THROW(loadMap(m, QByteArray("\x01\x00\x01", 3), false), KtmError);   // header cut short
    EXPECT_THROW(loadMap(m, QByteArray("\xFF\xFF\xFF\xFF", 4), false), KtmError); // 4 billion cells
    // After both rejected headers the map keeps its width of 3.
    EXPECT_EQ(m.Width(), 3);
}

// Every 8 x 8 pixel format with every map format: a picture of mirrored and re-paletted cells goes
// through the tile, map and palette streams and is drawn back with the same pixel values.
TEST(MapImage, PicturesRoundTripThroughTheStreamsInEveryFormat)
{
    for (int t = 0; t < kTileTypeBoxCount; ++t) {
        const auto type = TTileType(t);
        const int depth = BitsPerPixel[t];
        for (int f = 0; f < kMapFormatCount; ++f) {
            const auto format = TMapFormat(f);
            SCOPED_TRACE(QStringLiteral("%1 / %2").arg(tileTypeBoxText(type)).arg(f).toStdString());
            const TMapImageLayout &l = mapImageLayout(format);
            // Sub-palettes whose cells come back: the format's rule gives them, its field holds them,
            // and the tile's bits do not overlap the palette's first colour.
            std::vector<int> pals;
            // Worked case: with a palette multiplier of 16 at depth 4, every base q * 16 is a
            // multiple of 16, so each q the format's field and rule allow is kept.
            for (int q = 0; q < 16; ++q) {
                const int base = q * l.palMultiplier;
                const int fieldMax = format == mfNES ? 4 : (l.palBits > 0 ? 1 << l.palBits : 1);
                const int rule = paletteNumberFor(format, uint8_t(base));
                if (q >= fieldMax || base > 255 || (depth < 8 && base % (1 << depth) != 0))
                    continue;
                // The NDS format gives -1 even for value 0, so its only sub-palette, 0, is
                // admitted explicitly.
                if (rule == q || (rule < 0 && q == 0 && format == mfNDS_TS))
                    pals.push_back(q);
            }
            ASSERT_FALSE(pals.empty());
            std::mt19937 rng(uint32_t(t * 31 + f));
            std::vector<std::vector<uint8_t>> patterns;
            for (int i = 0; i < 5; ++i)
                patterns.push_back(randomPattern(rng, std::min(depth, 8)));
            const int W = 7, H = 6;
            QImage img = indexed(W * 8, H * 8);
            std::set<int> used;
            std::set<std::pair<int, int>> usedForms;
            for (int cy = 0; cy < H; ++cy)
                for (int cx = 0; cx < W; ++cx) {
                    const int k = int(rng() % patterns.size());
                    const int mode = int(rng() % 4);
                    // NES palettes go by 2 x 2 quarters.
                    const uint32_t seed = format == mfNES ? uint32_t((cy / 2) * 16 + cx / 2) : uint32_t(cy * W + cx);
                    // A multiplicative hash of the seed spreads the allowed sub-palettes over the
                    // cells. For NES the seed is per 2 x 2 quarter, so all four cells of a quarter
                    // share one sub-palette, as the attribute table needs.
                    const int q = pals[size_t((seed * 2654435761u >> 7) % pals.size())];
                    // At depth 8 every cell is drawn with base 0.
                    const int base = depth == 8 ? 0 : q * l.palMultiplier;
                    putCell(img, cx, cy, patterns[size_t(k)], mode >= 2, mode & 1, base);
                    used.insert(k);
                    usedForms.insert({k, mode});
                }
            TMapImage conv;
            conv.setTileType(type);
            conv.setMapFormat(format);
            conv.LoadFromPicture(img);
            // The palette base never adds tiles. With mirror bits, each pattern used yields one
            // tile; without them, each (pattern, mirror mode) pair does.
            EXPECT_EQ(size_t(conv.TileList().TilesCount()), l.mirrors ? used.size() : usedForms.size());
            // The converter's own drawing must match before any stream is involved.
            EXPECT_TRUE(samePixels(conv.ToPicture(), img));

            QByteArray tiles, map, pal;
            QBuffer tb(&tiles), mb(&map), pb(&pal);
            tb.open(QIODevice::WriteOnly);
            mb.open(QIODevice::WriteOnly);
            pb.open(QIODevice::WriteOnly);
            conv.SaveTilesToStream(tb);
            conv.SaveMapToStream(mb, false);
            conv.SavePaletteToStream(pb);

            TMapImage back;
            back.setTileType(type);
            back.setMapFormat(format);
            // Headerless formats get their size only from the caller, so it is set before the map
            // is read.
            if (l.headerBytes == 0)
                back.setSize(W, H);
            loadMap(back, map, false);
            QBuffer ti(&tiles), pi(&pal);
            ti.open(QIODevice::ReadOnly);
            pi.open(QIODevice::ReadOnly);
            back.LoadTilesFromStream(ti);
            back.LoadPaletteFromStream(pi);
            const QImage drawn = back.ToPicture();
            EXPECT_TRUE(samePixels(drawn, img));
            // The colour table must also come back whole through the palette stream.
            EXPECT_EQ(drawn.colorTable(), img.colorTable());
        }
    }
}

TEST(MapImage, ChangingTheTileTypeConvertsBothSetsThroughPixels)
{
    std::mt19937 rng(11);
    const auto pattern = randomPattern(rng, 2);
    TMapImage m;
    m.setTileType(tt2bitNES);
    m.FixedTiles().AddFixed(0)->BufLoad(pattern.data(), 8);
    m.FixedTiles().MakeArray();
    QImage img = indexed(8, 8);
    putCell(img, 0, 0, pattern, false, false, 0);
    m.LoadFromPicture(img);
    m.setTileType(tt4bitSNES);
    EXPECT_EQ(m.TileType(), tt4bitSNES);
    // 4bpp 8 x 8 tiles take 64 * 4 / 8 = 32 bytes, and both the tile list and the fixed set are
    // converted.
    EXPECT_EQ(m.TileList().TileSize(), 32);
    EXPECT_EQ(m.FixedTiles().TileSize(), 32);
    EXPECT_TRUE(samePixels(m.ToPicture(), img));
}

TEST(MapImage, PicturesOfEveryDepthArePrepared)
{
    TMapImage m;
    // 1-bit: values 0/1 and its two colours.
    QImage mono(10, 9, QImage::Format_Mono);
    mono.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    mono.fill(0);
    mono.setPixel(3, 2, 1);
    QImage p = m.PreparePicture(mono);
    // A 10 x 9 picture is padded to whole cells, 16 x 16.
    EXPECT_EQ(p.size(), QSize(16, 16));
    EXPECT_EQ(p.format(), QImage::Format_Indexed8);
    EXPECT_EQ(p.pixelIndex(3, 2), 1);
    EXPECT_EQ(p.pixelIndex(12, 12), 0); // the added area
    // The 1-bit picture's second colour, red 200, green 100, blue 50, is stored as blue, green,
    // red, then 0. Entries past the picture's two colours stay zero.
    EXPECT_EQ(m.Palette()[1], (TPaletteQuad{50, 100, 200, 0}));
    EXPECT_EQ(m.Palette()[2], (TPaletteQuad{}));

    // True colour: the nearest colours of the converter's palette.
    QImage rgb(8, 8, QImage::Format_RGB32);
    rgb.fill(qRgb(198, 101, 52));
    rgb.setPixel(1, 1, qRgb(12, 18, 33));
    // The converter's palette from the 1-bit picture is still in place: (198,101,52) is nearest to
    // entry 1 and (12,18,33) to entry 0.
    p = m.PreparePicture(rgb);
    EXPECT_EQ(p.pixelIndex(0, 0), 1);
    EXPECT_EQ(p.pixelIndex(1, 1), 0);

    QImage empty;
    EXPECT_THROW(m.PreparePicture(empty), KtmError);
}

TEST(MapImage, BitmapFilesInBmpAndPngKeepValuesAndPalette)
{
    QTemporaryDir dir;
    std::mt19937 rng(5);
    TMapImage m;
    m.setMapFormat(mfGBA);
    QImage img = indexed(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.scanLine(y)[x] = uint8_t((x < 8 ? 0 : 32) + (rng() & 15));
    m.LoadFromPicture(img);
    for (const char *name : {"a.bmp", "b.png", "c.PNG"}) {
        const QString path = dir.filePath(QLatin1String(name));
        m.SaveToFile(path, rtBitmap);
        const QByteArray head = test::readFile(path).left(4);
        // Only the .bmp name yields a "BM" header; "c.PNG" shows that an upper-case extension
        // still picks PNG.
        EXPECT_EQ(head.startsWith("BM"), QString::fromLatin1(name).endsWith(QLatin1String("bmp"))) << name;
        // The content decides, whatever the name says.
        const QString lying = dir.filePath(QStringLiteral("lying.bmp"));
        test::writeFile(lying, test::readFile(path));
        TMapImage back;
        back.setMapFormat(mfGBA);
        back.LoadFromFile(lying, rtBitmap);
        EXPECT_TRUE(samePixels(back.ToPicture(), img)) << name;
        EXPECT_EQ(back.Palette(), m.Palette()) << name;
    }
    for (TMResType kind : {rtMap, rtMapNoHeader, rtTiles, rtPalette}) {
        // Every part is saved under a .pal name, so loading follows `kind` and not the extension.
        const QString path = dir.filePath(QStringLiteral("part%1.pal").arg(int(kind)));
        m.SaveToFile(path, kind);
        TMapImage back;
        back.setMapFormat(mfGBA);
        // The 16 x 16 picture is 2 x 2 cells; the headerless map relies on this size.
        back.setSize(2, 2);
        back.LoadFromFile(path, kind);
        if (kind == rtPalette)
            EXPECT_EQ(back.Palette(), m.Palette());
        else if (kind == rtTiles)
            EXPECT_EQ(back.TileList().TilesCount(), m.TileList().TilesCount());
        else
            EXPECT_EQ(back.Map(), m.Map());
    }
    // A file that starts like a PNG but holds no image must fail to load, not yield an empty
    // picture.
    test::writeFile(dir.filePath(QStringLiteral("junk.png")), QByteArray("\x89PNG\r\n\x1a\nrubbish", 15));
    EXPECT_THROW(m.LoadFromFile(dir.filePath(QStringLiteral("junk.png")), rtBitmap), KtmError);
    EXPECT_THROW(m.LoadFromFile(dir.filePath(QStringLiteral("missing.bmp")), rtBitmap), KtmError);
}

TEST(MapImage, StorageProblemsAreNamed)
{
    TMapImage m;
    m.setMapFormat(mfSingleByte);
    m.setSize(256, 1);
    // With 256 columns, the width does not fit the one-byte header; the problem disappears when no
    // header is written or with GBA's larger header.
    EXPECT_FALSE(m.headerProblem(false).isEmpty());
    EXPECT_TRUE(m.headerProblem(true).isEmpty());
    m.setMapFormat(mfGBA);
    EXPECT_TRUE(m.headerProblem(false).isEmpty());
    // 300 distinct tiles do not fit one-byte entries.
    m.setMapFormat(mfSingleByte);
    m.setSize(300, 1);
    QImage img = indexed(300 * 8, 8);
    // Each cell sets three pixels whose rows are the base-8 digits of x, so all 300 cells (fewer
    // than 8^3 = 512) get distinct patterns.
    for (int x = 0; x < 300; ++x) {
        img.scanLine(x % 8)[x * 8 + 1] = 1;
        img.scanLine((x / 8) % 8)[x * 8 + 2] = 1;
        img.scanLine((x / 64) % 8)[x * 8 + 3] = 1;
    }
    m.LoadFromPicture(img);
    EXPECT_EQ(m.TileList().TilesCount(), 300);
    // The message names the tile count, 300, which one-byte entries cannot address; PCE entries
    // can.
    EXPECT_TRUE(m.tileNumberProblem().contains(QLatin1String("300")));
    m.setMapFormat(mfPCE);
    EXPECT_TRUE(m.tileNumberProblem().isEmpty());
}

TEST(MapImage, FullColourDrawingOfADocumentMap)
{
    // Two 4bpp tiles; a SNES map stored column by column whose entries mirror and re-palette them.
    TMapContext context(mfSNES);
    TCustomMap map(context, 2, 2, mfSNES);
    map.setIsVertical(true);
    const uint16_t values[4] = {0x0000, 0x4401, 0x8001, 0x0800}; // (0,0) (1,0) (0,1) (1,1)
    for (int i = 0; i < 4; ++i)
        map.GetBlock(i % 2, i / 2)->setValue(values[i]);
    std::mt19937 rng(9);
    std::vector<uint8_t> tiles(64);
    for (auto &b : tiles)
        b = uint8_t(rng());
    QVector<QRgb> colors;
    for (int i = 0; i < 256; ++i)
        colors << qRgb(i, i / 2, 255 - i);
    // The 64-byte buffer holds two 4bpp tiles of 32 bytes each: tile 0 first, then tile 1.
    const QImage pic = RenderMapFullColour(map, 0, 0, 2, 2, mfSNES, tt4bit, tiles.data(), 64, colors);
    ASSERT_EQ(pic.size(), QSize(16, 16));
    EXPECT_EQ(pic.colorTable(), colors);
    TTile4BPP t0, t1;
    std::copy_n(tiles.begin(), 32, t0.TileDataForWrite());
    std::copy_n(tiles.begin() + 32, 32, t1.TileDataForWrite());
    // Draws the expected cell from the reference tile with the given first colour and mirrors,
    // then compares every pixel.
    auto expectCell = [&](int cx, int cy, TCustomTile &t, int first, bool xf, bool yf) {
        uint8_t buf[64];
        t.setFirstColor(uint8_t(first));
        t.BufDraw(buf, 8, xf, yf);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pic.pixelIndex(cx * 8 + x, cy * 8 + y), buf[y * 8 + x]) << cx << "," << cy;
    };
    expectCell(0, 0, t0, 0, false, false);
    // Cell (1,0) uses tile 1 mirrored left-right with its colours starting at 16, and cell (1,1)
    // uses tile 0 starting at 32.
    expectCell(1, 0, t1, 16, true, false);
    expectCell(0, 1, t1, 0, false, true);
    expectCell(1, 1, t0, 32, false, false);

    // A part of the map, and pixel formats without 8 x 8 tiles draw nothing.
    EXPECT_EQ(RenderMapFullColour(map, 1, 1, 1, 1, mfSNES, tt4bit, tiles.data(), 64, colors).size(), QSize(8, 8));
    EXPECT_TRUE(RenderMapFullColour(map, 0, 0, 2, 2, mfSNES, tt4bit4x4, tiles.data(), 64, colors).isNull());
}

} // namespace
