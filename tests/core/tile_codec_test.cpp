// Tile pixel codecs: layouts against known bytes, encode/decode round trips, and the buffer's end.
#include "core/bit_stream.h"
#include "core/tile_codec.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

using namespace ktm;

namespace {

void layOut(TBitStream &s, const QByteArray &bytes)
{
    auto block = TBitStream::allocateBlock(bytes.size());
    if (!bytes.isEmpty())
        std::memcpy(block.get(), bytes.constData(), size_t(bytes.size()));
    s.adoptBlock(std::move(block), bytes.size());
    s.setRomSize(bytes.size());
    s.markSaved();
}

QByteArray randomBytes(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(rng());
    return b;
}

QByteArray contents(const TBitStream &s) { return QByteArray(reinterpret_cast<const char *>(s.constBytes()), s.size()); }

// Pixel values of one decoded tile, row by row; cells never written keep 0xEE.
std::vector<uint8_t> decodeOne(const TBitStream &s, const TTileFormat &f, int64_t pos, int slot)
{
    QImage img(f.tileWidth(), f.tileHeight(), QImage::Format_Indexed8);
    img.fill(0xEE);
    DecodeTile(s, f, pos, slot, img, 0, 0);
    std::vector<uint8_t> px;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            px.push_back(img.constScanLine(y)[x]);
    return px;
}

// Raw pixel values row by row (comparing Indexed8 images without a colour table is not safe in Qt).
QByteArray rawPixels(const QImage &img)
{
    QByteArray out;
    for (int y = 0; y < img.height(); ++y)
        out.append(reinterpret_cast<const char *>(img.constScanLine(y)), img.width());
    return out;
}

std::vector<TTileFormat> codecFormats()
{
    std::vector<TTileFormat> list;
    const int sizes[][2] = {{8, 8}, {3, 3}, {16, 16}, {5, 7}, {1, 16}, {12, 2}};
    for (int t = 0; t < tt4bit4x4; ++t) {
        if (usesVariableTileSize(TTileType(t))) {
            for (const auto &wh : sizes)
                list.push_back({TTileType(t), wh[0], wh[1]});
        } else {
            list.push_back({TTileType(t), 8, 8});
        }
    }
    return list;
}

QString describe(const TTileFormat &f)
{
    return QStringLiteral("%1 %2x%3").arg(tileTypeBoxText(f.type)).arg(f.width).arg(f.height);
}

constexpr TDecodePath kPaths[] = {TDecodePath::Portable, TDecodePath::Avx2, TDecodePath::Avx512};

// Runs each case with every decoding path (those this processor lacks are skipped).
class TileCodec : public ::testing::TestWithParam<TDecodePath>
{
protected:
    void SetUp() override
    {
        if (!setTileDecodePath(GetParam()))
            GTEST_SKIP() << "this processor does not run the " << decodePathName(GetParam()) << " path";
    }
    void TearDown() override { setTileDecodePath(m_before); }

private:
    const TDecodePath m_before = tileDecodePath();
};

} // namespace

// Every pixel of a 2 x 2 editor block (one cell per flip combination) is written and read back; the
// values keep their low bits only, and tiles between and around the written ones stay as they were.
TEST_P(TileCodec, EditorPixelsRoundTripForEveryFormat)
{
    std::mt19937 rng(7);
    for (const TTileFormat &f : codecFormats()) {
        for (const int64_t pos : {int64_t(0), int64_t(3)}) {
            SCOPED_TRACE(describe(f).toStdString() + " at " + std::to_string(pos));
            TBitStream s;
            layOut(s, randomBytes(2048, rng()));
            const int w = f.tileWidth(), h = f.tileHeight();
            const int blockTiles[2][2] = {{1, 3}, {6, 8}}; // [row][column], tiles 0, 2, 4, 5, 7, 9 untouched
            TEditorGrid grid;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    grid[r][c] = {blockTiles[r][c], c == 1, r == 1};
            std::vector<std::vector<uint8_t>> before;
            for (int i = 0; i < 10; ++i)
                before.push_back(decodeOne(s, f, pos, i));

            QImage editor(2 * w, 2 * h, QImage::Format_Indexed8);
            for (int y = 0; y < editor.height(); ++y)
                for (int x = 0; x < editor.width(); ++x)
                    editor.scanLine(y)[x] = uint8_t(rng());
            for (int y = 0; y < editor.height(); ++y)
                for (int x = 0; x < editor.width(); ++x)
                    EncodeEditorPixel(s, f, pos, editor, grid, x, y);

            EXPECT_EQ(s.size(), 2048);
            const int mask = ColorsPerTileType[f.type] - 1;
            for (int r = 0; r < 2; ++r) {
                for (int c = 0; c < 2; ++c) {
                    const std::vector<uint8_t> got = decodeOne(s, f, pos, blockTiles[r][c]);
                    for (int y = 0; y < h; ++y) {
                        for (int x = 0; x < w; ++x) {
                            const int col = c * w + (c == 1 ? w - 1 - x : x);
                            const int row = r * h + (r == 1 ? h - 1 - y : y);
                            ASSERT_EQ(got[size_t(y * w + x)], editor.constScanLine(row)[col] & mask)
                                << "slot " << blockTiles[r][c] << " pixel " << x << "," << y;
                        }
                    }
                }
            }
            for (int i : {0, 2, 4, 5, 7, 9})
                EXPECT_EQ(decodeOne(s, f, pos, i), before[size_t(i)]) << "tile " << i << " changed";
        }
    }
}

// Known bytes and the pixels they must give.
TEST_P(TileCodec, LayoutsDecodeKnownBytes)
{
    struct Pixel {
        int x, y, value;
    };
    struct Case {
        const char *name;
        TTileType type;
        int w, h;
        std::vector<std::pair<int, uint8_t>> bytes; // (offset, value), all others 0
        int slot;
        std::vector<Pixel> expect; // every other pixel of the tile is 0
    };
    const Case cases[] = {
        {"NES plane bytes 0x80 0x80", tt2bitNES, 8, 8, {{0, 0x80}, {8, 0x80}}, 0, {{0, 0, 3}}},
        {"NES 3x3 plane 1 at bit 9", tt2bitNES, 3, 3, {{1, 0x40}}, 0, {{0, 0, 2}}},
        {"GBC plane 0", tt2bitGBC, 8, 8, {{0, 0x80}}, 0, {{0, 0, 1}}},
        {"GBC plane 1", tt2bitGBC, 8, 8, {{1, 0x80}}, 0, {{0, 0, 2}}},
        {"GBA nibbles low first", tt4bit, 8, 8, {{0, 0x21}}, 0, {{0, 0, 1}, {1, 0, 2}}},
        {"MSX 4bpp nibbles high first", tt4bitMSX, 8, 8, {{0, 0x21}}, 0, {{0, 0, 2}, {1, 0, 1}}},
        {"MSX 4bpp 3x3 slot 1 at bit 36", tt4bitMSX, 3, 3, {{4, 0x05}}, 1, {{0, 0, 5}}},
        {"NGP pixel 0 in second byte", tt2bitNGP, 8, 8, {{1, 0x40}}, 0, {{0, 0, 1}}},
        {"NGP pixel 4 in first byte", tt2bitNGP, 8, 8, {{2, 0xC0}}, 0, {{4, 1, 3}}},
        {"VB pixel 0 in low bits", tt2bitVB, 8, 8, {{0, 0x01}}, 0, {{0, 0, 1}}},
        {"VB pixel 7 in top bits", tt2bitVB, 8, 8, {{1, 0x80}}, 0, {{7, 0, 2}}},
        {"MSX 2bpp slot 1 eight bytes on", tt2bitMSX, 8, 8, {{8, 0x80}}, 1, {{0, 0, 1}}},
        {"MSX 2bpp slot 4 in the next group", tt2bitMSX, 8, 8, {{64, 0x80}}, 4, {{0, 0, 1}}},
        {"MSX 2bpp plane 1 at byte 32", tt2bitMSX, 8, 8, {{32, 0x80}}, 0, {{0, 0, 2}}},
        {"1bpp 3x3 slot 1 at bit 9", tt1bit, 3, 3, {{1, 0x40}}, 1, {{0, 0, 1}}},
        {"1bpp 3x3 bit 8 ends slot 0", tt1bit, 3, 3, {{1, 0x80}}, 0, {{2, 2, 1}}},
        {"2bpp packed high bit first", tt2bit, 8, 8, {{0, 0x40}}, 0, {{0, 0, 1}}},
        {"SNES 3bpp plane 2", tt3bitSNES, 8, 8, {{17, 0x80}}, 0, {{0, 1, 4}}},
        {"3bpp planes by row", tt3bit, 8, 8, {{9, 0x80}, {16, 0x01}}, 0, {{0, 1, 2}, {7, 0, 4}}},
        {"SNES 4bpp plane 3", tt4bitSNES, 8, 8, {{19, 0x80}}, 0, {{0, 1, 8}}},
        {"SNESM pixel x is bit x", tt4bitSNESM, 8, 8, {{0, 0x01}}, 0, {{0, 0, 1}}},
        {"SMS planes in a row", tt4bitSMS, 8, 8, {{7, 0x80}}, 0, {{0, 1, 8}}},
        {"GBA 8bpp byte per pixel", tt8bit, 8, 8, {{9, 0x7F}}, 0, {{1, 1, 0x7F}}},
        {"SNES 8bpp plane 7", tt8bitSNES, 8, 8, {{51, 0x01}}, 0, {{7, 1, 0x80}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(256, '\0');
        for (const auto &[offset, value] : c.bytes)
            bytes[offset] = char(value);
        TBitStream s;
        layOut(s, bytes);
        const TTileFormat f{c.type, c.w, c.h};
        std::vector<uint8_t> want(size_t(f.tileWidth() * f.tileHeight()), 0);
        for (const Pixel &p : c.expect)
            want[size_t(p.y * f.tileWidth() + p.x)] = uint8_t(p.value);
        EXPECT_EQ(decodeOne(s, f, 0, c.slot), want);
    }
    EXPECT_EQ(TileAddress({tt1bit, 3, 3}, 0, 1), 9);
    EXPECT_EQ(TileAddress({tt2bitMSX, 8, 8}, 10, 5), 8 * (10 + 64 + 8));
}

TEST_P(TileCodec, SnesAndMirroredSnesShowEachOthersMirrorImage)
{
    TBitStream s;
    layOut(s, randomBytes(64, 3));
    const std::vector<uint8_t> snes = decodeOne(s, {tt4bitSNES, 8, 8}, 0, 0);
    const std::vector<uint8_t> mirrored = decodeOne(s, {tt4bitSNESM, 8, 8}, 0, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(snes[size_t(y * 8 + x)], mirrored[size_t(y * 8 + 7 - x)]);
}

// A tile that runs over the end of the buffer reads zeros there; writing it changes only bytes inside
// and never grows the buffer; a tile wholly past the end (or before the start) reads as 0 and writes
// nothing.
TEST_P(TileCodec, BufferEndReadsZerosAndIsNeverWrittenPast)
{
    constexpr int n = 100;
    const QByteArray data = randomBytes(n, 11);
    for (const TTileFormat &f : codecFormats()) {
        for (const int64_t pos : {int64_t(n - 5), int64_t(n - 1), int64_t(n), int64_t(n + 10), int64_t(-3)}) {
            SCOPED_TRACE(describe(f).toStdString() + " at " + std::to_string(pos));
            TBitStream shortBuf, padded;
            layOut(shortBuf, data);
            layOut(padded, data + QByteArray(300, '\0'));
            for (int slot : {0, 1})
                EXPECT_EQ(decodeOne(shortBuf, f, pos, slot), decodeOne(padded, f, pos, slot));
            if (pos >= n) {
                const std::vector<uint8_t> zeros(size_t(f.tileWidth() * f.tileHeight()), 0);
                EXPECT_EQ(decodeOne(shortBuf, f, pos, 0), zeros);
            }
            for (int y = 0; y < f.tileHeight(); ++y) {
                for (int x = 0; x < f.tileWidth(); ++x) {
                    EncodePixel(shortBuf, f, pos, 0, x, y, 37 * x + 11 * y);
                    EncodePixel(padded, f, pos, 0, x, y, 37 * x + 11 * y);
                }
            }
            ASSERT_EQ(shortBuf.size(), n);
            EXPECT_EQ(contents(shortBuf), contents(padded).left(n));
            if (pos >= n) {
                EXPECT_EQ(contents(shortBuf), data);
            }
        }
    }
}

// Writing the whole editor picture gives the bytes of writing it pixel by pixel in row order, in every
// format and size: places showing the same tile (the later one's pixels stay), mirrored places, places
// with no tile, a picture narrower than its last place, tiles reaching past the end of the buffer and
// tiles starting after it. The written blocks are noticed by the change check.
TEST(TileCodecEditor, WholePictureWriteMatchesPixelByPixel)
{
    std::mt19937 rng(17);
    for (const TTileFormat &f : codecFormats()) {
        const int w = f.tileWidth(), h = f.tileHeight();
        struct Case {
            int columns, rows, trimWidth;
            int64_t pos;
            int bufferBytes;
        };
        const int tileBytes = int((f.bitsPerTile() + 7) / 8);
        const Case cases[] = {
            {16, 16, 0, 5, 300000},                        // the largest block
            {4, 3, 0, 0, 4096},                            // a small block
            {3, 2, std::min(w - 1, 2), 1, 4096},           // the picture ends inside its last places
            {8, 4, 0, 0, 6 * tileBytes + tileBytes / 2 + 1}, // tiles over and past the end
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(describe(f).toStdString() + " " + std::to_string(c.columns) + "x" + std::to_string(c.rows) +
                         " at " + std::to_string(c.pos) + " of " + std::to_string(c.bufferBytes));
            TEditorGrid grid;
            for (int r = 0; r < kEditorGridSize; ++r)
                for (int col = 0; col < kEditorGridSize; ++col) {
                    const uint32_t pick = rng();
                    // Mostly distinct slots, with repeats and places without a tile among them.
                    const int tile = pick % 11 == 0 ? -1 : pick % 7 == 0 ? int(pick >> 8) % 4 : r * 16 + col;
                    grid[size_t(r)][size_t(col)] = {tile, (pick >> 3) % 2 == 1, (pick >> 4) % 2 == 1};
                }
            QImage editor(c.columns * w - c.trimWidth, c.rows * h, QImage::Format_Indexed8);
            for (int y = 0; y < editor.height(); ++y)
                for (int x = 0; x < editor.width(); ++x)
                    editor.scanLine(y)[x] = uint8_t(rng());
            const QByteArray original = randomBytes(c.bufferBytes, rng());
            TBitStream byPixel, whole;
            layOut(byPixel, original);
            layOut(whole, original);
            for (int y = 0; y < editor.height(); ++y)
                for (int x = 0; x < editor.width(); ++x)
                    EncodeEditorPixel(byPixel, f, c.pos, editor, grid, x, y);
            EncodeEditorImage(whole, f, c.pos, editor, grid);
            ASSERT_EQ(contents(whole), contents(byPixel));
            EXPECT_EQ(whole.Modified(), contents(whole) != original);
        }
    }
}

// Cells partly outside the raster are clipped; the editor ignores pixels outside its picture and grid.
TEST_P(TileCodec, OutOfRangeCellsAndEditorPixelsAreIgnored)
{
    TBitStream s;
    layOut(s, randomBytes(256, 5));
    const TTileFormat f{tt8bit, 8, 8};
    QImage full(16, 16, QImage::Format_Indexed8);
    DecodeTile(s, f, 0, 0, full, 0, 0);
    QImage small(12, 5, QImage::Format_Indexed8);
    small.fill(0xEE);
    DecodeTile(s, f, 0, 0, small, 1, 0); // pixels 8..11 of rows 0..4 land, the rest is dropped
    DecodeTile(s, f, 0, 0, small, -1, 0);
    DecodeTile(s, f, 0, 0, small, 0, 1);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(small.constScanLine(y)[x], x >= 8 ? full.constScanLine(y)[x - 8] : 0xEE) << x << "," << y;
    }

    const QByteArray before = contents(s);
    QImage editor(17 * 8, 8, QImage::Format_Indexed8);
    editor.fill(0x55);
    TEditorGrid grid;
    for (const auto &[col, row] : {std::pair{-1, 0}, {0, -1}, {16 * 8, 0}, {17 * 8, 0}, {0, 8}})
        EncodeEditorPixel(s, f, 0, editor, grid, col, row);
    EXPECT_EQ(contents(s), before);
    QImage rgb(8, 8, QImage::Format_RGB32);
    EncodeEditorPixel(s, f, 0, rgb, grid, 0, 0);
    EncodePixel(s, {tt4bit4x4, 8, 8}, 0, 0, 0, 0, 0x55);
    EncodePixel(s, f, 0, 0, 8, 0, 0x55); // outside the tile
    EXPECT_EQ(contents(s), before);
}

// The bytes SheetByteSpan names are all a sheet reads: slots decoded from a copy of just that range
// match the slots decoded in place, and the range is no longer than the slots (rounded up to four).
TEST_P(TileCodec, SheetByteSpanCoversEverySlotsBytes)
{
    const QByteArray data = randomBytes(40000, 31);
    constexpr int64_t pos = 7;
    for (const TTileFormat &f : codecFormats()) {
        for (const int count : {1, 3, 5, 16, 256}) {
            SCOPED_TRACE(describe(f).toStdString() + ", " + std::to_string(count) + " slots");
            const int64_t span = SheetByteSpan(f, count);
            ASSERT_LE(pos + span, data.size());
            EXPECT_LE(span * 8, ((count + 3) / 4 * 4) * f.bitsPerTile() + 7);
            const int rows = (count + 15) / 16;
            QImage inPlace(16 * f.tileWidth(), rows * f.tileHeight(), QImage::Format_Indexed8);
            QImage fromCopy = inPlace;
            inPlace.fill(0xEE);
            fromCopy.fill(0xEE);
            DecodeSheet(reinterpret_cast<const uint8_t *>(data.constData()), data.size(), f, pos, count,
                        rasterView(inPlace));
            const QByteArray copy = data.mid(pos, span);
            DecodeSheet(reinterpret_cast<const uint8_t *>(copy.constData()), copy.size(), f, 0, count,
                        rasterView(fromCopy));
            EXPECT_EQ(rawPixels(fromCopy), rawPixels(inPlace));
        }
    }
    EXPECT_EQ(SheetByteSpan({tt4bit, 8, 8}, 0), 0);
}

// Every path this processor runs gives the portable path's pictures, on random data in every format and
// size: whole sheets in slot order, sheets whose layout leaves slots out, puts them out of order (as
// metatiles do) or shows one slot in two cells, rasters that cut the last column and row, and sheets
// running over the start or the end of the data.
TEST(TileCodecSheet, EveryPathGivesThePortablePictures)
{
    TBitStream s;
    layOut(s, randomBytes(64 * 300, 21));
    std::mt19937 rng(4);
    std::vector<TSheetCell> skipping(256), metatiles(256), repeated(300);
    for (int i = 0; i < 256; ++i) {
        skipping[size_t(i)] = i % 7 == 3 ? TSheetCell{} : TSheetCell{(i * 5) % 16, i / 16};
        const int m = i / 4, k = i % 4; // 2 x 2 metatiles across the sheet
        metatiles[size_t(i)] = {(m % 8) * 2 + k % 2, (m / 8) * 2 + k / 2};
    }
    for (auto &c : repeated)
        c = {int(rng() % 17), int(rng() % 17)};
    struct Layout {
        const char *name;
        std::span<const TSheetCell> cells;
    };
    const Layout layouts[] = {{"slot order", {}}, {"skipping", skipping}, {"metatiles", metatiles},
                              {"repeated", repeated}};
    const TDecodePath before = tileDecodePath();
    for (const TTileFormat &f : codecFormats()) {
        for (const int64_t pos : {int64_t(1), int64_t(-40), int64_t(s.size() - 3000)}) {
            for (const Layout &layout : layouts) {
                for (const int cut : {0, 3}) {
                    SCOPED_TRACE(describe(f).toStdString() + " at " + std::to_string(pos) + ", " + layout.name +
                                 ", raster cut by " + std::to_string(cut));
                    const int count = layout.cells.empty() ? 256 : int(layout.cells.size());
                    auto draw = [&](TDecodePath path) {
                        EXPECT_TRUE(setTileDecodePath(path));
                        QImage sheet(16 * f.tileWidth() - cut, 16 * f.tileHeight() - cut, QImage::Format_Indexed8);
                        sheet.fill(0xEE);
                        DecodeSheet(s.constBytes(), s.size(), f, pos, count, rasterView(sheet), layout.cells);
                        return rawPixels(sheet);
                    };
                    const QByteArray portable = draw(TDecodePath::Portable);
                    for (const TDecodePath path : kPaths) {
                        if (path != TDecodePath::Portable && decodePathAvailable(path)) {
                            ASSERT_EQ(draw(path), portable) << decodePathName(path);
                        }
                    }
                }
            }
        }
    }
    setTileDecodePath(before);
}

INSTANTIATE_TEST_SUITE_P(Decoders, TileCodec, ::testing::ValuesIn(kPaths),
                         [](const auto &info) { return std::string(decodePathName(info.param)); });
