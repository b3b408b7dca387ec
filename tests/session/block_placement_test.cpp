// Placing a picture on the tile map: reused tiles keep their numbers (mirrored where the format
// allows), new tiles go where the chooser says, entries carry palettes and flags, and the whole
// placement is one undo step; a cancelled choice writes nothing.
#include "core/fixed_tile.h"
#include "core/map_image.h"
#include "core/tile_map.h"
#include "session/block_placement.h"
#include "session/forced_tiles.h"
#include "support/program_fixture.h"

#include <random>

using namespace ktm;

namespace {

class BlockPlacementTest : public test::ProgramTest
{
protected:
    // A 2bpp NES file: 256 tiles of random bytes, then a SNES map at 0x3000.
    void SetUp() override
    {
        ProgramTest::SetUp();
        std::mt19937 rng(8);
        QByteArray bytes(0x4000, '\0');
        for (int i = 0; i < 0x1000; ++i)
            bytes[i] = char(rng());
        open(QStringLiteral("scene.nes"), bytes);
        session->sheet().setTileType(tt2bitNES);
        session->sheet().DrawTileMap();
        session->maps().setMapFormat(mfSNES);
        map().setPosition(0x3000);
        map().LoadMapFromPosition(0x3000);
    }
    TMap &map() { return session->maps().RomMap(); }
    // The pixel values of slot `n`'s tile.
    std::vector<uint8_t> tilePixels(int n)
    {
        TTile2BPP_NES t;
        std::memcpy(t.TileDataForWrite(), document().constData() + romPos + 16 * n, 16);
        std::vector<uint8_t> pix(64);
        t.BufDraw(pix.data(), 8);
        return pix;
    }
    static void putCell(QImage &img, int cx, const std::vector<uint8_t> &pix, bool xflip, int base)
    {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                img.scanLine(y)[cx * 8 + x] = uint8_t(base + pix[size_t(y * 8 + (xflip ? 7 - x : x))]);
    }
    QImage scene()
    {
        // Tile 3 in palette 1, tile 7 mirrored in palette 2, and a tile the sheet does not have.
        QImage img(24, 8, QImage::Format_Indexed8);
        std::vector<uint8_t> c(64);
        for (int i = 0; i < 64; ++i)
            c[size_t(i)] = uint8_t((i * 7 + i / 8) & 3);
        c[0] = 0;
        putCell(img, 0, tilePixels(3), false, 16);
        putCell(img, 1, tilePixels(7), true, 32);
        putCell(img, 2, c, false, 16);
        newTile = c;
        return img;
    }
    QVector<QRgb> colors()
    {
        QVector<QRgb> t;
        for (int i = 0; i < 256; ++i)
            t << qRgb(i, i, i);
        return t;
    }

    TForcedTilesState state;
    std::vector<uint8_t> newTile;
    int64_t romPos = 0; // the tile viewer's position, where slot 0 is
};

} // namespace

TEST_F(BlockPlacementTest, ReusedAndNewTilesBecomeEntriesInOneUndoStep)
{
    // With the viewer at the file's start and further in; with exactly the slot needed chosen, and with
    // more slots chosen than the picture needs (those keep their bytes).
    const struct {
        int64_t romPos;
        TEmptyBlocks chosen;
        int slot; // where the new tile lands
    } cases[] = {
        {0, {{200, 200}}, 200},
        {0x400, {{150, 152}, {160, 160}}, 150},
        {0x800, {{20, 22}, {30, 30}}, 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.romPos);
        session->sheet().setROMpos(c.romPos);
        session->sheet().DrawTileMap();
        romPos = c.romPos;
        const QByteArray before = document();
        QImage img = scene();
        int asked = 0;
        const TPlacementResult r = placePictureBlock(*session, state, map(), 4, 2, img, colors(),
                                                     [&](TMapImage &conv, uint8_t, int needed) {
                                                         ++asked;
                                                         EXPECT_EQ(needed, 1);
                                                         EXPECT_EQ(conv.TileList().TilesCount(),
                                                                   session->sheet().MaxTileIndex() + 2);
                                                         state.SharedTileList.setEmptyBlocks(c.chosen);
                                                         return true;
                                                     });
        ASSERT_TRUE(r.placed);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(r.newTiles, 1);
        EXPECT_TRUE(state.SharedTileList.EmptyBlocks().empty());
        // Palettes from the cells' first pixel values by the format's rule, mirroring in bit 14.
        const auto value = [&](int cell) { return map().GetBlock(4 + cell, 2)->Value(); };
        const int pal0 = paletteNumberFor(mfSNES, uint8_t(16 + tilePixels(3)[0]));
        EXPECT_EQ(value(0), 3 | pal0 << 10);
        EXPECT_EQ(value(1) & 0x43FF, 7 | 0x4000);
        EXPECT_EQ(value(2) & 0x3FF, c.slot);
        EXPECT_EQ(tilePixels(c.slot), newTile);
        // The new tile's 16 bytes and the three entries changed; every other byte is as it was.
        const QByteArray after = document();
        const int entry = 0x3000 + (2 * 32 + 4) * 2;
        EXPECT_EQ(uint8_t(after[entry]) | uint8_t(after[entry + 1]) << 8, value(0));
        const int64_t tile = c.romPos + 16 * c.slot;
        EXPECT_EQ(after.left(tile), before.left(tile));
        EXPECT_EQ(after.mid(tile + 16, entry - tile - 16), before.mid(tile + 16, entry - tile - 16));
        EXPECT_EQ(after.mid(entry + 6), before.mid(entry + 6));

        session->document().UndoEdit();
        EXPECT_EQ(document(), before);
        map().LoadMapFromPosition(0x3000);
    }
}

TEST_F(BlockPlacementTest, CancelledChoiceWritesNothing)
{
    const QByteArray before = document();
    const bool couldUndo = session->document().RomBuffer().CanUndo();
    const TPlacementResult r = placePictureBlock(*session, state, map(), 0, 0, scene(), colors(),
                                                 [&](TMapImage &, uint8_t, int) {
                                                     state.SharedTileList.setEmptyBlocks({{100, 120}});
                                                     return false;
                                                 });
    EXPECT_FALSE(r.placed);
    EXPECT_EQ(document(), before);
    EXPECT_EQ(session->document().RomBuffer().CanUndo(), couldUndo);
    EXPECT_TRUE(state.SharedTileList.EmptyBlocks().empty());
}
