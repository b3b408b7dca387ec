// The forced-tiles dialog: scrolling the sheet, painting places for new tiles (not over reused tiles
// unless Ctrl gives them up), the free ranges made from the marks, the palette buttons, and the
// dialog's results.
#include "session/forced_tiles.h"
#include "ui/forced_tiles_dialog.h"
#include "ui/status_panels.h"
#include "ui/tiles_frame.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

// Empties the shared tile list and refills it with `count` fixed tiles of class `cls`, tile i
// getting i as its first data byte (wrapping past 255), then calls MakeArray. The tests call it
// again on the same state to give the sheet fewer tiles.
void fill(TForcedTilesState &state, const TNodeClass &cls, int count)
{
    state.SharedTileList.setTileClassAssign(true);
    state.SharedTileList.Clear();
    state.SharedTileList.setNodeClass(cls);
    for (int i = 0; i < count; ++i)
        state.SharedTileList.AddFixed(i)->TileDataForWrite()[0] = uint8_t(i);
    state.SharedTileList.MakeArray();
}

// A left-button drag over the cells' centres (picture pixels of 16 per cell), holding `mods`.
void drag(QWidget *image, const QList<QPoint> &cells, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Cells are 16 picture pixels square, so cell (5, 1) is pressed at (88, 24).
    auto at = [](QPoint c) { return QPoint(c.x() * 16 + 8, c.y() * 16 + 8); };
    QTest::mousePress(image, Qt::LeftButton, mods, at(cells.front()));
    for (const QPoint &c : cells) {
        for (int twice = 0; twice < 2; ++twice) { // the pointer moves within each cell
            // The move event carries no changed button but the left button held, as during a real
            // drag; its global position stays at the unshifted centre.
            QMouseEvent move(QEvent::MouseMove, QPointF(at(c) + QPoint(twice, 0)), QPointF(image->mapToGlobal(at(c))),
                             Qt::NoButton, Qt::LeftButton, mods);
            QApplication::sendEvent(image, &move);
        }
    }
    QTest::mouseRelease(image, Qt::LeftButton, mods, at(cells.back()));
}

TEST(ForcedTilesDialog, ScrollRangeAndPressesBelowTheLastTile)
{
    TForcedTilesState state;
    fill(state, TTile4BPP::ClassType(), 300);
    TForcedTilesDialog dialog(state);
    dialog.TilesFrame()->setTileList(&state.SharedTileList);
    // A sheet of 300 tiles has 16 per row, so it needs 19 rows (18.75 rounded up). With 16 rows
    // visible, the scroll maximum below is 19 − 16 = 3.
    EXPECT_EQ(dialog.TilesFrame()->TilesInRow(), 16);
    EXPECT_EQ(dialog.TilesFrame()->TilesInCol(), 16);
    EXPECT_EQ(dialog.TilesFrame()->ScrollBar()->maximum(), 3);
    EXPECT_TRUE(dialog.TilesFrame()->ScrollBar()->isEnabled());
    // 16 cells of 16 pixels give the 256-pixel square picture.
    EXPECT_EQ(dialog.TilesFrame()->Image()->picture().size(), QSize(256, 256));

    fill(state, TTile4BPP::ClassType(), 20);
    dialog.TilesFrame()->setTileList(&state.SharedTileList);
    EXPECT_FALSE(dialog.TilesFrame()->ScrollBar()->isEnabled());
    // With 20 tiles, the last one is 19 at (3, 1), so cells (5, 1) and (6, 1) are tiles 21 and 22.
    // They lie past the end, and dragging over them chooses nothing.
    drag(dialog.TilesFrame()->Image(), {QPoint(5, 1), QPoint(6, 1)});
    EXPECT_EQ(state.chosenCount(), 0);
    EXPECT_TRUE(state.SharedTileList.EmptyBlocks().empty());
}

TEST(ForcedTilesDialog, PaintedPlacesBecomeFreeRanges)
{
    TForcedTilesState state;
    fill(state, TTile4BPP::ClassType(), 2048);
    // Tiles 2 and 3 are marked as used; these are the green cells the comments below speak of.
    state.UsedTileMarks[0][2] = state.UsedTileMarks[0][3] = true;
    TForcedTilesDialog dialog(state);
    dialog.TilesFrame()->setTileList(&state.SharedTileList);
    QWidget *image = dialog.TilesFrame()->Image();

    // Over the green cells 2 and 3 without Ctrl: they are not chosen.
    drag(image, {QPoint(1, 0), QPoint(2, 0), QPoint(3, 0), QPoint(4, 0), QPoint(5, 0)});
    // Of cells 1 to 5, only 1, 4 and 5 are chosen, which splits them into two ranges.
    EXPECT_EQ(state.SharedTileList.EmptyBlocks(), (TEmptyBlocks{{1, 1}, {4, 5}}));
    // With Ctrl, each green cell passed is given up once: it becomes plain and then chosen.
    state.TilesNeeded = 5;
    drag(image, {QPoint(2, 0), QPoint(3, 0)}, Qt::ControlModifier);
    // Each of the two cells given up adds one to the needed count: 5 + 2 = 7.
    EXPECT_EQ(state.TilesNeeded, 7);
    EXPECT_FALSE(state.UsedTileMarks[0][2] || state.UsedTileMarks[0][3]);
    EXPECT_EQ(state.SharedTileList.EmptyBlocks(), (TEmptyBlocks{{1, 5}}));
    // Alt takes places back; cells 3, 4, 5 and 9 give two ranges.
    drag(image, {QPoint(1, 0), QPoint(2, 0)}, Qt::AltModifier);
    drag(image, {QPoint(9, 0)});
    // After Alt removes 1 and 2, the chosen cells are 3, 4, 5 and 9. That is four tiles, which
    // matches the panel text below.
    EXPECT_EQ(state.SharedTileList.EmptyBlocks(), (TEmptyBlocks{{3, 5}, {9, 9}}));
    EXPECT_EQ(dialog.sbInfo()->panelText(1), QStringLiteral("Тайлов выделено: 4"));
    EXPECT_EQ(dialog.sbInfo()->panelText(0), QStringLiteral("Тайлов необходимо: 7"));

    // Ctrl+Z drops the chosen ranges until the next release.
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(state.SharedTileList.EmptyBlocks().empty());

    // The last tile number, at the bottom of the scrolled sheet.
    state.ChosenTileMarks = {};
    dialog.TilesFrame()->ScrollBar()->setValue(dialog.TilesFrame()->ScrollBar()->maximum());
    // 2048 tiles make 128 rows. At the bottom, 128 − 16 = 112 rows are scrolled past, so the first
    // tile is 1792 and cell (15, 15) is 1792 + 15 × 16 + 15 = 2047.
    EXPECT_EQ(dialog.TilesFrame()->FirstTile(), (128 - 16) * 16);
    drag(image, {QPoint(15, 15)});
    EXPECT_EQ(state.SharedTileList.EmptyBlocks(), (TEmptyBlocks{{2047, 2047}}));
}

TEST(ForcedTilesDialog, PaletteButtonsSetTheFirstColour)
{
    struct Case {
        const TNodeClass &cls;
        int item, first;
    };
    // In the first four cases the expected colour is (item − 1) times the class's colour count;
    // for example, 4BPP item 3 gives 2 × 16 = 32 and NES item 4 gives 3 × 4 = 12. The 8BPP and MSX
    // cases expect 0.
    const Case cases[] = {{TTile4BPP::ClassType(), 3, 32}, {TTile2BPP_NES::ClassType(), 4, 12},
                          {TTile1BPP::ClassType(), 2, 2},  {TTile3BPP::ClassType(), 2, 8},
                          {TTile8BPP::ClassType(), 4, 0},  {TTile2BPP_MSX::ClassType(), 3, 0}};
    for (const Case &c : cases) {
        TForcedTilesState state;
        fill(state, c.cls, 4);
        TForcedTilesDialog dialog(state);
        dialog.TilesFrame()->setTileList(&state.SharedTileList);
        auto *radio = dialog.findChild<QRadioButton *>(QStringLiteral("rg1Item%1").arg(c.item));
        // The click lands 4 pixels from the button's left edge, at mid-height.
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(4, radio->height() / 2));
        EXPECT_EQ(dialog.TilesFrame()->FirstColor(), c.first) << c.cls.ClassName().toStdString();
    }
}

TEST(ForcedTilesDialog, ResultsAndWhatStaysAfterwards)
{
    TForcedTilesState state;
    fill(state, TTile4BPP::ClassType(), 40);
    struct Case {
        std::function<void(QDialog *)> answer;
        int result;
    };
    // OK and Escape both give 1; the Cancel button and closing the window both give 2.
    const Case cases[] = {
        {[](QDialog *d) { QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("OKButton")), Qt::LeftButton); }, 1},
        {[](QDialog *d) { QTest::keyClick(d, Qt::Key_Escape); }, 1},
        {[](QDialog *d) { QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("btCancel")), Qt::LeftButton); }, 2},
        {[](QDialog *d) { d->close(); }, 2},
    };
    for (const Case &c : cases) {
        // Tiles 0 to 2 are added as existing again on each pass, because every call is expected to
        // leave the existing blocks empty.
        state.SharedTileList.AddExistBlock(0, 2);
        // The single shot fires inside the modal loop that ChooseForcedTiles runs. The captures by
        // reference stay valid because that call does not return until the dialog is answered.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Выберите тайлы"));
            auto *dialog = static_cast<TForcedTilesDialog *>(d);
            EXPECT_TRUE(state.UsedTileMarks[0][2]);
            // The dialog reports 6 tiles needed, the value of the last argument passed below.
            EXPECT_EQ(dialog->sbInfo()->panelText(0), QStringLiteral("Тайлов необходимо: 6"));
            drag(dialog->TilesFrame()->Image(), {QPoint(5, 1), QPoint(6, 1)});
            c.answer(d);
        });
        EXPECT_EQ(ChooseForcedTiles(state, {}, 0, &state.SharedTileList, 0, 6), c.result);
        EXPECT_TRUE(state.SharedTileList.ExistBlocks().empty());
        // Tiles 21 and 22, dragged in the dialog, stay as the free range whichever way the dialog
        // was closed.
        EXPECT_EQ(state.SharedTileList.EmptyBlocks(), (TEmptyBlocks{{21, 22}}));
    }
}

} // namespace
