// The block map's definition table: reading in both directions and every format, positions near the
// end of the buffer, the sheet picture, and definition edits through the document's undo.
#include "core/map_format.h"
#include "session/block_map.h"
#include "support/program_fixture.h"

#include <gtest/gtest.h>

using namespace ktm;

namespace
{

// Every test starts from a 0x400-byte document whose byte at offset i holds i cut to a char. In
// the single-byte format an entry's value is then the low byte of its own address, and multi-byte
// values can be worked out from the address alone.
class BlockMapTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        QByteArray bytes(0x400, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i);
        open(QStringLiteral("game.nes"), bytes);
    }
    TBlockMapState &blocks() { return session->blockMap(); }
    // Collects X and Y of entries first to first + count - 1; the caller must keep that range
    // inside entries().
    std::vector<QPoint> places(int first, int count)
    {
        std::vector<QPoint> out;
        for (int i = first; i < first + count; ++i)
            out.emplace_back(blocks().entries()[size_t(i)].X, blocks().entries()[size_t(i)].Y);
        return out;
    }
};

TEST_F(BlockMapTest, TwoByTwoBlocksInBothDirections)
{
    const int p = 0x10;
    // 16×16 blocks of 2×2 tiles give four one-byte entries per block, so block 1 covers entries 4
    // to 7 and starts at tile column 2.
    blocks().setSizes(QSize(16, 16), QSize(2, 2));
    blocks().setDataPosition(p);
    // Block 1 is bytes p + 4 .. p + 7.
    for (int e = 0; e < 4; ++e) {
        EXPECT_EQ(blocks().entries()[size_t(4 + e)].Address(), p + 4 + e);
        EXPECT_EQ(blocks().entries()[size_t(4 + e)].Value(), p + 4 + e);
    }
    EXPECT_EQ(places(4, 4), (std::vector<QPoint>{{2, 0}, {3, 0}, {2, 1}, {3, 1}}));
    // Horizontal order is row-major inside a block: tile (3, 0) is the second entry of block 1,
    // index 4 + 1 = 5.
    EXPECT_EQ(blocks().GetTilePos(3, 0), 5);
    blocks().setVertical(true);
    EXPECT_EQ(places(4, 4), (std::vector<QPoint>{{2, 0}, {2, 1}, {3, 0}, {3, 1}}));
    // Vertical order walks down each column first, so the same tile is now the third entry of the
    // block, 4 + 2 = 6.
    EXPECT_EQ(blocks().GetTilePos(3, 0), 6);
    EXPECT_EQ(blocks().entries()[5].Value(), p + 5); // the values were not read again
    // Block 17 sits at block column 1, row 1.
    EXPECT_EQ(places(17 * 4, 1), (std::vector<QPoint>{{2, 2}}));
    // Tile (99, 99) lies outside the 32×32-tile table (16 blocks of 2 tiles each way) and yields
    // 0.
    EXPECT_EQ(blocks().GetTilePos(99, 99), 0);
}

TEST_F(BlockMapTest, EntriesReadInTheTablesOwnFormat)
{
    struct Case {
        TMapFormat format;
        int64_t secondAddress;
        uint16_t secondValue;
    } cases[] = {
        {mfSingleByte, 0x21, 0x21},   {mfGBC, 0x21, 0x21},          {mfGBA, 0x22, 0x2322},
        {mfSNES, 0x22, 0x2322},       {mfPCE, 0x22, 0x2322},        {mfSMS, 0x22, 0x2322},
        {mfMSX, 0x22, 0x2223},        {mfNDS_TS, 0x24, 0x2524},
    };
    blocks().setSizes(QSize(4, 4), QSize(1, 1));
    const int programFormat = session->maps().MapFormat();
    for (const Case &c : cases) {
        blocks().setMapFormat(c.format);
        // At position 0x20, entry 1 starts one entry width further on: 0x21 for the one-byte
        // formats, 0x22 for the two-byte ones and 0x24 for the four-byte one.
        blocks().setDataPosition(0x20);
        EXPECT_EQ(blocks().entries()[1].Address(), c.secondAddress) << c.format;
        // Two-byte values are read low byte first from 0x22 and 0x23 as 0x2322, except MSX, which
        // reads them high byte first as 0x2223. The four-byte format's value is its low two bytes,
        // 0x2524.
        EXPECT_EQ(blocks().entries()[1].Value(), c.secondValue) << c.format;
        EXPECT_EQ(session->maps().MapFormat(), programFormat); // restored after reading
    }
    // The scroll maximum counts the table at the pattern size.
    blocks().setMapFormat(mfSNES);
    blocks().setSizes(QSize(16, 16), QSize(2, 2));
    // 16 × 16 blocks × 4 entries = 1024 entries of two bytes, or 2048 bytes. The last start that
    // still holds the whole table is therefore the buffer size minus 2048.
    EXPECT_EQ(blocks().scrollMaximum(), session->document().RomBuffer().size() - 2048);
    // 8 equals one block's bytes here: four entries of two bytes.
    EXPECT_EQ(blocks().largeStep(), 8);
}

TEST_F(BlockMapTest, TablesNearTheEndReadZerosAndAreNotWrittenPastIt)
{
    blocks().setMapFormat(mfNDS_TS);
    // Two 1×1 blocks of four-byte entries make an eight-byte table.
    blocks().setSizes(QSize(2, 1), QSize(1, 1));
    const int64_t size = session->document().RomBuffer().size();
    blocks().setDataPosition(size); // clamped to the last table position
    // size - 4 leaves room for the first four-byte entry only, not for the whole eight-byte table.
    EXPECT_EQ(blocks().DataPosition(), size - 4);
    // The second 4-byte slot lies past the end: it reads as zero and takes no write.
    EXPECT_EQ(blocks().entries()[1].Value(), 0);
    // editEntry returns false when the entry has no bytes inside the buffer, and the buffer is not
    // grown to hold it.
    EXPECT_FALSE(blocks().editEntry(1, [](TBlock &e) { e.setIndex(7); }));
    EXPECT_EQ(session->document().RomBuffer().size(), size);
}

TEST_F(BlockMapTest, DefinitionEditsAreUndoableAndMarkTheTitle)
{
    blocks().setMapFormat(mfSNES);
    blocks().setSizes(QSize(16, 16), QSize(2, 2));
    blocks().setDataPosition(0x100);
    const QByteArray before = document();
    ASSERT_TRUE(blocks().editEntry(3, [](TBlock &e) {
        e.setIndex(0x3FF);
        e.setH(true);
    }));
    // Entry 3 starts 3 × 2 bytes into the table. Its old bytes 0x06 and 0x07 read as 0x0706.
    const qsizetype a = 0x100 + 3 * 2;
    // Index 0x3FF fills the low ten bits and H sets bit 14: (0x0706 & 0xFC00) | 0x3FF | 0x4000 =
    // 0x47FF, stored low byte first as 0xFF, 0x47.
    const uint16_t expect = uint16_t((0x0706 & ~0x3FF) | 0x3FF | 1 << 14);
    EXPECT_EQ(uint8_t(document()[a]), expect & 0xFF);
    EXPECT_EQ(uint8_t(document()[a + 1]), expect >> 8);
    EXPECT_TRUE(session->document().changeMark());
    EXPECT_TRUE(session->document().mainTitle().contains(QLatin1Char('*')));
    // A single undo brings back every byte of the document, so the two entry bytes were one undo
    // step.
    session->document().UndoEdit();
    EXPECT_EQ(document(), before);
}

TEST_F(BlockMapTest, PictureDrawsEveryEntryFromTheSheet)
{
    // Two 2×1 blocks give four entries. From position 0 their one-byte values are 0 to 3, so entry
    // i names tile i and the picture is four tiles wide and one tile high.
    blocks().setSizes(QSize(2, 1), QSize(2, 1));
    blocks().setDataPosition(0);
    const int tw = session->sheet().tileWidth(), th = session->sheet().tileHeight();
    const QImage &pic = blocks().picture();
    ASSERT_EQ(pic.size(), QSize(4 * tw, th));
    // pixelIndex compares palette indexes, so the loop checks which tile was drawn, not the
    // colours it shows.
    const QImage &sheet = session->sheet().sheetImage();
    // Entry 2 (block 1, first tile) names tile 2: its pixels are tile 2's.
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
            ASSERT_EQ(pic.pixelIndex(2 * tw + x, y), sheet.pixelIndex(2 * tw + x, y)) << x << "," << y;
}

TEST_F(BlockMapTest, ShowingMakesMapCellsWholeBlocksAndHidingRestoresThem)
{
    blocks().setSizes(QSize(16, 16), QSize(2, 2));
    blocks().setShown(true);
    EXPECT_EQ(session->maps().cellSize(), QSize(32, 32));
    // The refresh timer runs only while the table is shown.
    EXPECT_TRUE(blocks().refreshTimer().isActive());
    blocks().setShown(false);
    EXPECT_EQ(session->maps().cellSize(), QSize(16, 16));
    EXPECT_FALSE(blocks().refreshTimer().isActive());
}

TEST_F(BlockMapTest, TileViewerPicksGoIntoTheSelectedDefinitionEntry)
{
    blocks().setSizes(QSize(16, 16), QSize(2, 2));
    blocks().setDataPosition(0x40);
    blocks().setShown(true);
    blocks().setEditing(true);
    blocks().setToolMode(TMapTool::Type);
    // Entry 1 of a one-byte table at 0x40 is the byte at 0x41, and the value set below as the
    // sheet's bank, 0x33, is written there.
    blocks().setSelectedEntry(1);
    session->sheet().setBank(0x33);
    EXPECT_TRUE(session->placePickedTilesInActiveMap());
    EXPECT_EQ(uint8_t(document()[0x41]), 0x33);
    EXPECT_EQ(blocks().selectedEntry(), 2); // Type moves on in table order
    blocks().setToolMode(TMapTool::Edit);
    // With the Edit tool the picked tile is not placed.
    EXPECT_FALSE(session->placePickedTilesInActiveMap());
}

} // namespace
