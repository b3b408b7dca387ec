// Tile maps: mirroring, storage orders, loading and writing back, maps near the end of their stream,
// cursor moves, rectangle copies and the remembered page positions.
#include "core/tile_map.h"

#include "support/program_fixture.h"

#include <gtest/gtest.h>
#include <random>

using namespace ktm;

namespace {

QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(rng());
    return b;
}

void fill(TBitStream &s, const QByteArray &bytes)
{
    s.setSize(0);
    s.setBytePosition(0);
    s.writeBlock(bytes.constData(), bytes.size());
}

QByteArray contents(const TBitStream &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.constBytes()), qsizetype(s.size()));
}

// A document-like buffer: `file` bytes of file part followed by `scratch` zero bytes, checksum stored.
// The block is allocated to the exact size, so a write past the end is a heap overflow the sanitizer
// build reports.
void layOut(TBitStream &s, const QByteArray &file, int64_t scratch)
{
    test::layOutDocument(s, file, scratch);
}

} // namespace

TEST(TileMap, FlipRectMirrorsOddAndEvenRectanglesInBothStorageOrders)
{
    struct Case {
        bool vertical;
        int cx, cy, w, h;
        bool hFlip;
    } cases[] = {
        {false, 0, 0, 3, 1, true},  {false, 1, 1, 4, 2, true},  {false, 0, 0, 5, 4, true},
        {false, 1, 0, 2, 3, false}, {false, 0, 0, 3, 4, false}, {true, 0, 0, 3, 1, true},
        {true, 1, 1, 4, 2, true},   {true, 2, 0, 3, 3, false},  {true, 0, 1, 2, 2, false},
        {true, 0, 0, 5, 4, false},
    };
    constexpr int W = 5, H = 4;
    for (TMapFormat format : {mfSNES, mfPCE}) {
        TMapContext ctx(format);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << int(format) << (c.vertical ? " V " : " H ") << c.cx << "," << c.cy
                                            << " " << c.w << "x" << c.h << (c.hFlip ? " hflip" : " vflip"));
            TMap map(ctx, W, H, format);
            map.setIsVertical(c.vertical);
            map.LoadMapFromPosition(0);
            auto original = [](int x, int y) { return uint16_t(1 + x + 8 * y); };
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    map.GetBlock(x, y)->setValue(original(x, y));
            map.setModified(true);
            map.setCDPosX(c.cx);
            map.setCDPosY(c.cy);
            map.FlipRect(c.w, c.h, c.hFlip, !c.hFlip);

            for (int y = 0; y < H; ++y) {
                for (int x = 0; x < W; ++x) {
                    const bool inside = x >= c.cx && x < c.cx + c.w && y >= c.cy && y < c.cy + c.h;
                    int sx = x, sy = y;
                    if (inside && c.hFlip)
                        sx = c.cx + (c.cx + c.w - 1 - x);
                    if (inside && !c.hFlip)
                        sy = c.cy + (c.cy + c.h - 1 - y);
                    const TBlock &b = *map.GetBlock(x, y);
                    uint16_t want = original(sx, sy);
                    if (inside && format == mfSNES)
                        want ^= c.hFlip ? 0x4000 : 0x8000;
                    EXPECT_EQ(b.Value(), want) << x << "," << y;
                    const bool flag = c.hFlip ? b.H() : b.V();
                    EXPECT_EQ(flag, inside) << x << "," << y;
                    // Every change reached the stream at the entry's place in storage order.
                    const int k = map.cellIndex(x, y);
                    EXPECT_EQ(b.Address(), int64_t(k) * 2);
                    EXPECT_EQ(map.readEntry(b.Address()), want);
                    EXPECT_FALSE(b.Modified());
                }
            }
        }
    }
}

TEST(TileMap, LoadAndWriteBackRoundTrips)
{
    const QByteArray data = randomBytes(96, 3);
    for (TMapFormat format : {mfSingleByte, mfGBC, mfGBA, mfSNES, mfMSX, mfPCE, mfSMS, mfNDS_TS}) {
        for (bool vertical : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(format) << " vertical " << vertical);
            TMapContext ctx(format);
            TBitStream doc;
            fill(doc, data);
            TMap map(ctx, doc, 3, 2, format);
            map.setIsVertical(vertical);
            const int bytes = map.bytesPerEntry();
            constexpr int64_t pos = 5;
            map.LoadMapFromPosition(pos);
            EXPECT_EQ(doc.bytePosition(), pos + 6 * bytes);
            EXPECT_EQ(contents(doc), data); // loading and the redraw request write nothing back
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    const int k = vertical ? y + x * 2 : x + y * 3;
                    const TBlock &b = *map.GetBlock(x, y);
                    EXPECT_EQ(b.Address(), pos + k * bytes);
                    const int at = int(pos) + k * bytes;
                    const uint32_t b0 = uint8_t(data.at(at)), b1 = uint8_t(data.at(at + 1));
                    uint32_t v = 0; // the entry's bytes, read by hand
                    if (bytes == 1)
                        v = b0;
                    else if (format == mfMSX)
                        v = b0 << 8 | b1;
                    else
                        v = b0 | b1 << 8;
                    EXPECT_EQ(b.Value(), v);
                    EXPECT_EQ(b.X, k % 3); // X and Y follow the index in row-major order
                    EXPECT_EQ(b.Y, k / 3);
                }
            }

            // Change some cells, write back, and load the same place into a fresh map.
            map.GetBlock(2, 0)->setValue(0x0023);
            map.GetBlock(0, 1)->setValue(0x00FE);
            map.setCDPos(map.cellIndex(1, 1));
            map.WriteIndex(0x0042, false);
            TMap again(ctx, doc, 3, 2, format);
            again.setIsVertical(vertical);
            again.LoadMapFromPosition(pos);
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(again.Blocks()[size_t(k)].Value(), map.Blocks()[size_t(k)].Value()) << k;
            // Bytes outside the map's entries are untouched.
            const QByteArray now = contents(doc);
            EXPECT_EQ(now.left(int(pos)), data.left(int(pos)));
            EXPECT_EQ(now.mid(int(pos + 6 * bytes)), data.mid(int(pos + 6 * bytes)));
        }
    }

    // A value changed and changed back before writing back is still written; an equal value is not.
    TMapContext ctx(mfGBA);
    TMap map(ctx, 2, 1, mfGBA);
    fill(map.BitReader(), QByteArray("\x01\x00\x02\x00", 4));
    map.LoadMapFromPosition(0);
    map.GetBlockByIndex(0)->setValue(0x0009);
    map.GetBlockByIndex(0)->setValue(0x0001);
    map.GetBlockByIndex(1)->setValue(0x0002);
    map.BitReader().bytesForWrite(0, 4)[0] = 0x77; // changed behind the map's back
    map.BitReader().bytesForWrite(0, 4)[2] = 0x77;
    map.setModified(true);
    EXPECT_EQ(contents(map.BitReader()), QByteArray("\x01\x00\x77\x00", 4));

    // WriteValue writes at once and moves on.
    map.setCDPos(0);
    map.WriteValue(0xABCD, true);
    EXPECT_EQ(contents(map.BitReader()).left(2), QByteArray("\xCD\xAB", 2));
    EXPECT_EQ(map.CDPos(), 1);
}

// A write-back finds every entry changed through GetBlock or GetBlockByIndex, whether a few or more
// than it keeps a list of, and writes them in storage order: of two entries sharing an address (as
// after TBlock::Copy) the later one's value stays.
TEST(TileMap, WriteBackFindsEveryEntryChangedSinceTheLast)
{
    constexpr int W = 20, H = 20;
    for (const int edits : {1, 10, 70, 400}) {
        SCOPED_TRACE(edits);
        TMapContext ctx(mfGBA);
        TBitStream doc;
        fill(doc, randomBytes(W * H * 2 + 8, 5));
        TMap map(ctx, doc, W, H, mfGBA);
        map.LoadMapFromPosition(4);
        QByteArray expected = contents(doc);
        std::mt19937 rng{uint32_t(edits)};
        for (int i = 0; i < edits; ++i) {
            const int x = int(rng() % W), y = int(rng() % H);
            const uint16_t v = uint16_t(rng());
            if (i % 2)
                map.GetBlock(x, y)->setValue(v);
            else
                map.GetBlockByIndex(map.cellIndex(x, y))->setValue(v);
            const int64_t a = 4 + int64_t(map.cellIndex(x, y)) * 2;
            expected[int(a)] = char(v & 0xFF);
            expected[int(a + 1)] = char(v >> 8);
        }
        map.setModified(true);
        EXPECT_EQ(contents(doc), expected);
        for (const TBlock &b : map.Blocks())
            ASSERT_FALSE(b.Modified());
        // Nothing is pending after the write-back: writing back again changes nothing.
        doc.bytesForWrite(4, 2)[0] ^= 0x5A;
        expected[4] = char(expected[4] ^ 0x5A);
        map.setModified(true);
        EXPECT_EQ(contents(doc), expected);
    }

    TMapContext ctx(mfGBA);
    TBitStream doc;
    fill(doc, QByteArray(16, '\0'));
    TMap map(ctx, doc, 4, 1, mfGBA);
    map.LoadMapFromPosition(0);
    map.GetBlockByIndex(3)->setValue(0x3333);
    map.GetBlockByIndex(1)->Copy(*map.GetBlockByIndex(3)); // entry 1 now lives at entry 3's address
    map.GetBlockByIndex(1)->setValue(0x1111);
    map.setModified(true);
    EXPECT_EQ(contents(doc).mid(6, 2), QByteArray("\x33\x33", 2));
}

TEST(TileMap, MapsNearTheEndOfTheStreamStayInside)
{
    // A document of 6 file bytes and 4 scratch bytes; maps placed so that entries cross the end.
    struct Case {
        TMapFormat format;
        int64_t pos;
        int entries;
    } cases[] = {{mfGBA, 7, 3}, {mfMSX, 9, 2}, {mfNDS_TS, 6, 2}, {mfSingleByte, 8, 4}, {mfSNES, -3, 3}};
    const QByteArray file("\x10\x11\x12\x13\x14\x15", 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.format));
        TMapContext ctx(c.format);
        TBitStream doc;
        layOut(doc, file, 4);
        for (int i = 6; i < 10; ++i)
            doc.bytesForWrite(i, 1)[0] = char(0xA0 + i);
        const QByteArray before = contents(doc);
        TMap map(ctx, doc, c.entries, 1, c.format);
        map.LoadMapFromPosition(c.pos);
        const int bytes = map.bytesPerEntry();
        for (int k = 0; k < c.entries; ++k) {
            // Missing bytes read as zero.
            uint8_t b[4];
            for (int i = 0; i < 4; ++i) {
                const int64_t a = c.pos + k * bytes + i;
                b[i] = a >= 0 && a < 10 ? uint8_t(before[int(a)]) : 0;
            }
            const uint16_t want = bytes == 1 ? b[0] : c.format == mfMSX ? uint16_t(b[0] << 8 | b[1]) : uint16_t(b[0] | b[1] << 8);
            EXPECT_EQ(map.Blocks()[size_t(k)].Value(), want) << k;
            map.GetBlockByIndex(k)->setValue(0xFFFF);
        }
        map.setModified(true);
        // Written only inside the buffer, which keeps its size.
        ASSERT_EQ(doc.size(), 10);
        const QByteArray after = contents(doc);
        for (int64_t a = 0; a < 10; ++a) {
            const int64_t rel = a - c.pos;
            const bool inEntry = rel >= 0 && rel < int64_t(c.entries) * bytes && (bytes != 4 || rel % 4 < 2);
            const char expected = inEntry ? char(0xFF) : bytes == 4 && rel >= 0 && rel < c.entries * 4 ? '\0' : before[int(a)];
            EXPECT_EQ(after[int(a)], expected) << a;
        }
        // Only writes inside the file part make the document modified.
        EXPECT_EQ(doc.Modified(), c.pos < 6);
    }
}

TEST(TileMap, CursorMoves)
{
    TMapContext ctx(mfGBA, 0x3FF);
    // Row-major 3 x 2: reading order is index order; the cursor stops on the last entry.
    TMap map(ctx, 3, 2, mfGBA);
    for (int k = 0; k < 6; ++k)
        map.GetBlockByIndex(k)->setValue(uint16_t(0x100 + k));
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i)
        seen.push_back(map.ReadIndex());
    EXPECT_EQ(seen, (std::vector<int>{0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x105}));
    map.setCDPos(6);  // out of range: ignored
    map.setCDPos(-1);
    EXPECT_EQ(map.CDPos(), 5);
    map.setCDPosX(0);
    EXPECT_EQ(map.CDPos(), 3);
    map.setCDPosY(0);
    EXPECT_EQ(map.CDPos(), 0);
    map.setCDPosX(3); // past the last column: ignored
    map.setCDPosY(2);
    map.setCDPosY(-1);
    EXPECT_EQ(map.CDPos(), 0);

    // Column-major 3 x 2: reading order still runs along the rows.
    map.setIsVertical(true);
    map.setCDPos(0);
    std::vector<std::pair<int, int>> cells;
    for (int i = 0; i < 7; ++i) {
        cells.emplace_back(map.CDPosX(), map.CDPosY());
        map.ChangeCDPos();
    }
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 1}}));

    // Column-major 2 x 2: from (1, 0) to (0, 1); from (1, 1) nowhere.
    TMap square(ctx, 2, 2, mfGBA);
    square.setIsVertical(true);
    square.setCDPos(square.cellIndex(1, 0));
    square.ChangeCDPos();
    EXPECT_EQ(std::make_pair(square.CDPosX(), square.CDPosY()), std::make_pair(0, 1));
    square.setCDPos(square.cellIndex(1, 1));
    square.ChangeCDPos();
    EXPECT_EQ(std::make_pair(square.CDPosX(), square.CDPosY()), std::make_pair(1, 1));
    // Stepping back: one column at a time, stopping at the start.
    square.setDirectionFlag(true);
    square.ChangeCDPos();
    EXPECT_EQ(square.CDPos(), square.cellIndex(0, 1));
    square.ChangeCDPos();
    EXPECT_EQ(square.CDPos(), square.cellIndex(0, 1));

    // Shrinking the map keeps the cursor on an entry.
    map.setCDPos(5);
    map.setHeight(1);
    EXPECT_EQ(map.CDPos(), 2);
    EXPECT_EQ(map.Index(), 0);
    map.setWidth(0);
    EXPECT_EQ(map.CDPos(), 0);
    EXPECT_EQ(map.Address(), 0);
    map.ChangeCDPos();
    map.FlipRect(2, 2, true, false); // nothing to mirror on an empty map
    EXPECT_EQ(map.count(), 0);
}

TEST(TileMap, SizingRectanglesAndPagePositions)
{
    TMapContext ctx(mfSNES);
    TMap map(ctx, 4, 3, mfSNES);
    EXPECT_EQ(map.BitReader().size(), 4 * 3 * 2);
    fill(map.BitReader(), randomBytes(24, 9));
    map.setIsVertical(true);
    map.LoadMapFromPosition(0);

    // Copy a 2 x 2 rectangle out, the right half past the map's edge, then draw it elsewhere.
    BlockArr part;
    map.CopyRect(QRect(0, 0, 2, 2), part, 3, 1);
    ASSERT_EQ(part.size(), 4u);
    EXPECT_EQ(part[0].Value(), map.GetBlock(3, 1)->Value());
    EXPECT_EQ(part[2].Value(), map.GetBlock(3, 2)->Value());
    EXPECT_EQ(part[1].Value(), 0); // no cell there
    const QByteArray before = contents(map.BitReader());
    map.Draw(0, 0, part, QRect(0, 0, 2, 2));
    EXPECT_EQ(map.GetBlock(0, 1)->Value(), part[2].Value());
    EXPECT_EQ(map.readEntry(map.GetBlock(0, 1)->Address()), part[2].Value());
    map.Draw(3, 2, part, QRect(0, 0, 2, 2)); // only the top left cell lands on the map
    EXPECT_EQ(map.GetBlock(3, 2)->Value(), part[0].Value());
    EXPECT_EQ(contents(map.BitReader()).size(), before.size());

    // Palette and priority of a rectangle at the cursor, clipped at the edge.
    const uint16_t left[2] = {map.GetBlock(0, 1)->Value(), map.GetBlock(1, 1)->Value()};
    map.setCDPos(map.cellIndex(2, 1));
    map.ChangePal(4, 1, 5);
    map.ChangePrt(4, 1, true);
    for (int x = 0; x < 4; ++x) {
        const TBlock &b = *map.GetBlock(x, 1);
        if (x >= 2)
            EXPECT_TRUE(b.Pal() == 5 && b.P()) << x;
        else
            EXPECT_EQ(b.Value(), left[x]);
        EXPECT_EQ(map.readEntry(b.Address()), b.Value());
    }

    // Sizing resets every entry until the next load; a short stream grows, a long one stays.
    map.setWidth(8);
    for (int k = 0; k < map.count(); ++k) {
        const TBlock &b = map.Blocks()[size_t(k)];
        EXPECT_EQ(b.Value(), 0);
        EXPECT_EQ(b.Address(), k);
        EXPECT_EQ(b.X, k % 8);
        EXPECT_EQ(b.Y, k / 8);
    }
    EXPECT_EQ(map.BitReader().size(), 8 * 3 * 2);
    map.setWidth(2);
    EXPECT_EQ(map.BitReader().size(), 8 * 3 * 2);
    map.setMapFormat(mfGBC);
    EXPECT_EQ(map.PatternSize(), 1);

    // The document buffer is not owned and grows only through the size setters.
    TBitStream doc;
    fill(doc, QByteArray(10, '\0'));
    TMap rom(ctx, doc, 32, 30, mfSNES);
    EXPECT_FALSE(rom.ownsStream());
    EXPECT_EQ(doc.size(), 10);
    rom.setHeight(1);
    EXPECT_EQ(doc.size(), 64);

    // Page positions: the file page must leave room for the map before the extra tiles, the
    // scratch page starts at the file's end.
    EXPECT_TRUE(rom.setDataPosition(0x10000 + 100 - 64 - 1, 0x10000 + 100));
    EXPECT_FALSE(rom.setDataPosition(0x10000 + 100 - 64, 0x10000 + 100));
    EXPECT_EQ(rom.DataPosition(), 0x10000 + 100 - 64 - 1);
    EXPECT_FALSE(rom.setWorksSpacePosition(99, 100));
    EXPECT_TRUE(rom.setWorksSpacePosition(100, 100));
    EXPECT_EQ(rom.WorksSpacePosition(), 100);
}
