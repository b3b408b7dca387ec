// Sheet geometry: metatile layouts, incomplete sheets, scroll rules, steps and tile numbers.
#include "core/sheet_layout.h"

#include <gtest/gtest.h>

using namespace ktm;

TEST(SheetLayout, MetatileLayouts)
{
    TSheetLayout l;
    EXPECT_EQ(l.SheetSlotCell(17), QPoint(1, 1)); // 1 x 1: row by row
    l.ChangeMap(2, 2, true, 256); // "V": slots run down the columns of a metatile
    EXPECT_EQ(l.SheetSlotCell(0), QPoint(0, 0));
    EXPECT_EQ(l.SheetSlotCell(1), QPoint(0, 1));
    EXPECT_EQ(l.SheetSlotCell(2), QPoint(1, 0));
    EXPECT_EQ(l.SheetSlotCell(3), QPoint(1, 1));
    EXPECT_EQ(l.SheetCellSlot(1, 1), 3);
    l.ChangeMap(2, 2, false, 256);
    EXPECT_EQ(l.SheetSlotCell(1), QPoint(1, 0));
    l.ChangeMap(3, 1, false, 256); // 15 columns used, the sixteenth stays empty
    EXPECT_EQ(l.SheetSlotCell(14), QPoint(14, 0));
    EXPECT_EQ(l.SheetSlotCell(15), QPoint(0, 1));
    EXPECT_FALSE(l.hasCell(15 * 16));
    l.ChangeMap(1, 3, false, 256); // 16 rows: 5 metatile rows, the last row empty
    EXPECT_EQ(l.rows(), 16);
    EXPECT_TRUE(l.hasCell(5 * 48 - 1));
    EXPECT_FALSE(l.hasCell(5 * 48));
    l.ChangeMap(1, 1, false, 2048);
    EXPECT_EQ(l.SheetSlotCell(2047), QPoint(15, 127));
}

TEST(SheetLayout, FillOfSheetsNearTheEnd)
{
    // A 1000-byte file: the 64 KiB workspace area follows, so the whole sheet is drawn.
    TSheetFill f = sheetFill(1000 + 0x10000, 0, 2, 8, 8, 256);
    EXPECT_EQ(f.tiles, 256);
    EXPECT_FALSE(f.incomplete);
    // 300 bytes before the end in a 2-bit format: 18 whole tiles, data in the first two rows.
    f = sheetFill(100000, 100000 - 300, 2, 8, 8, 256);
    EXPECT_EQ(f.tiles, 18);
    EXPECT_TRUE(f.incomplete);
    EXPECT_EQ(f.rowsWithData, 2);
    f = sheetFill(100, 200, 2, 8, 8, 256); // past the end
    EXPECT_EQ(f.tiles, 0);
}

TEST(SheetLayout, ScrollRangesAndSteps)
{
    TScrollRange r = formatScrollRange(0x20000, 2, 8, 1, 1);
    EXPECT_EQ(r.maximum, 0x20000 - 256);
    EXPECT_EQ(r.largeStep, 4096);
    EXPECT_EQ(r.smallStep, 256);
    r = formatScrollRange(100, 8, 16, 1, 1);
    EXPECT_EQ(r.maximum, 1024); // never below one row
    EXPECT_EQ(r.largeStep, 32767);
    r = sizeScrollRange(0x20000, 4, 16, 16); // a sheet row of 16 x 16 tiles is 2048 bytes
    EXPECT_EQ(r.smallStep, 2048);
    EXPECT_EQ(r.largeStep, 32768); // sixteen rows; not a multiple of 65536, so kept
    r = sizeScrollRange(0x20000, 8, 16, 16);
    EXPECT_EQ(r.largeStep, (32767 / 4096) * 4096); // 65536: replaced by steps below 32768

    struct Case {
        TSheetStep step;
        int64_t pos;
        bool msx;
        int64_t target;
    } cases[] = {{TSheetStep::Back1, 8, true, 0},          {TSheetStep::Back1, 64, true, 24},
                 {TSheetStep::Forward1, 24, true, 64},     {TSheetStep::Forward1, 0, false, 32},
                 {TSheetStep::Back16, 1000, false, 488},   {TSheetStep::Forward256, 0, false, 8192},
                 {TSheetStep::End, 5, false, 5000 - 512},  {TSheetStep::End, 24, true, 5000 - 640},
                 {TSheetStep::ByteBack, 0, false, -1},     {TSheetStep::Start, 77, true, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(sheetStepTarget(c.step, c.pos, c.msx ? 2 : 4, c.msx, 5000), c.target) << int(c.step) << " " << c.pos;
}

TEST(SheetLayout, TileNumbersWrapToTheMapFormat)
{
    EXPECT_EQ(tileNumberText(255, mfSingleByte), QStringLiteral("FF"));
    EXPECT_EQ(tileNumberText(256, mfGBC), QStringLiteral("00"));
    EXPECT_EQ(tileNumberText(1023, mfGBA), QStringLiteral("3FF"));
    EXPECT_EQ(tileNumberText(1024, mfSNES), QStringLiteral("000"));
    EXPECT_EQ(tileNumberText(600, mfSMS), QStringLiteral("058"));
    EXPECT_EQ(tileNumberText(2047, mfPCE), QStringLiteral("7FF"));
    EXPECT_TRUE(tileNumberText(5, mfNES).isEmpty());
}
