// The tile map window's full-colour view (tbShowGameMode): entries drawn with the tiles at the viewer's
// position in each entry's own sub-palette of the whole colour table, mirrored as their flags say.
#include "core/fixed_tile.h"
#include "core/palette.h"
#include "core/tile_map.h"
#include "support/program_fixture.h"
#include "ui/map_view.h"
#include "ui/tile_map_window.h"
#include "ui/workspace_window.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <random>

using namespace ktm;

namespace {
class FullColourView : public test::ProgramTest
{
};
} // namespace

TEST_F(FullColourView, EntriesShowInTheirSubPalettes)
{
    // A fixed seed makes the tile bytes the same on every run. The first 0x2000 bytes hold 256
    // tiles of 32 bytes each.
    std::mt19937 rng(12);
    QByteArray bytes(0x4000, '\0');
    for (int i = 0; i < 0x2000; ++i)
        bytes[i] = char(rng());
    // SNES entries at 0x2000: tile 1 in palette 1; tile 2 mirrored left-right in palette 2.
    const uint16_t e0 = 0x0401, e1 = 0x4802;
    bytes[0x2000] = char(e0 & 0xFF);
    bytes[0x2001] = char(e0 >> 8);
    bytes[0x2002] = char(e1 & 0xFF);
    bytes[0x2003] = char(e1 >> 8);
    open(QStringLiteral("screen.smc"), bytes);
    session->sheet().setTileType(tt4bitSNES);
    // Each of the 256 colours is distinct, so a pixel drawn from the wrong sub-palette or index
    // shows up.
    for (int i = 0; i < 256; ++i)
        session->Palette().SetColor(i, colorWord(i, 255 - i, (i * 7) & 0xFF));

    Tdataform *form = windows->dataform.get();
    form->show();
    form->findChild<QComboBox *>(QStringLiteral("cbMapFormat"))->setCurrentIndex(mfSNES);
    form->findChild<QScrollBar *>(QStringLiteral("DataScroll"))->setValue(0x2000);
    ASSERT_EQ(session->maps().RomMap().GetBlock(1, 0)->Value(), e1);
    TMapView *view = form->mapView();
    const QSize cell = view->cellSize();
    QToolButton *game = form->findChild<QToolButton *>(QStringLiteral("tbShowGameMode"));
    ASSERT_TRUE(game->isEnabled());
    QTest::mouseClick(game, Qt::LeftButton);
    ASSERT_TRUE(view->fullColour());

    const QImage shown = view->render(QRect(0, 0, 2 * cell.width(), cell.height()));
    struct Expect {
        int tile, first;
        bool xflip;
    };
    // The first colour of each entry is 16 times its palette number.
    const Expect cells[2] = {{1, 16, false}, {2, 32, true}};
    for (int c = 0; c < 2; ++c) {
        TTile4BPP_SNES tile;
        std::memcpy(tile.TileDataForWrite(), bytes.constData() + 32 * cells[c].tile, 32);
        uint8_t pix[64];
        // The reference indices come from drawing the tile directly, mirrored as the entry says.
        tile.BufDraw(pix, 8, cells[c].xflip, false);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Each tile pixel covers a 2/16 share of the cell in each direction, so the sample
                // sits at its middle; with a 16-pixel cell, x = 0 samples pixel 1.
                const QPoint at(c * cell.width() + (2 * x + 1) * cell.width() / 16, (2 * y + 1) * cell.height() / 16);
                const QRgb want = toQRgb(session->Palette().GetColor(cells[c].first + pix[y * 8 + x]));
                // Only the RGB bits are compared; alpha is masked out.
                ASSERT_EQ(shown.pixel(at) & 0xFFFFFF, want & 0xFFFFFF) << c << ": " << x << "," << y;
            }
    }

    // The workspace draws its own entries the same way.
    TWSForm *workspace = windows->WSForm.get();
    workspace->show();
    TMap &work = session->maps().WorkMap();
    work.GetBlock(0, 0)->setValue(e0);
    work.GetBlock(1, 0)->setValue(e1);
    QToolButton *workGame = workspace->findChild<QToolButton *>(QStringLiteral("tbShowGameMode"));
    ASSERT_TRUE(workGame->isEnabled());
    QTest::mouseClick(workGame, Qt::LeftButton);
    ASSERT_TRUE(workspace->mapView()->fullColour());
    EXPECT_EQ(workspace->mapView()->render(QRect(0, 0, 2 * cell.width(), cell.height())), shown);

    // A second click turns the view back off, and the picture then differs.
    QTest::mouseClick(game, Qt::LeftButton);
    EXPECT_FALSE(view->fullColour());
    EXPECT_NE(view->render(QRect(0, 0, 2 * cell.width(), cell.height())), shown);
}
