// The block map window driven offscreen: showing and hiding resize the map windows' cells, a block
// picked on the sheet goes into the active map, the map windows draw their entries as blocks, and
// block editing writes definition entries into the document with the document's undo.
#include "core/common.h"
#include "core/tile_map.h"
#include "session/block_map.h"
#include "session/map_state.h"
#include "session/sheet_state.h"
#include "support/program_fixture.h"
#include "ui/block_map_window.h"
#include "ui/map_view.h"
#include "ui/status_panels.h"
#include "ui/tile_editor.h"
#include "ui/tile_map_window.h"
#include "ui/tile_viewer.h"
#include "ui/workspace_window.h"
#include "session/editor_block.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ktm;

namespace
{

class BlockMapWindowTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        QByteArray bytes(0x4000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        open(QStringLiteral("game.nes"), bytes);
        form = windows->f_metatiles.get();
        child<QSpinBox>("seWidth")->setValue(2);
        child<QSpinBox>("seHeight")->setValue(2);
        form->show();
    }
    template <class T> T *child(const char *name) { return form->findChild<T *>(QString::fromLatin1(name)); }
    TBlockMapState &blocks() { return session->blockMap(); }

    Tf_metatiles *form = nullptr;
};

} // namespace

TEST_F(BlockMapWindowTest, ShowingAndHidingSetTheMapCellSize)
{
    EXPECT_EQ(session->maps().cellSize(), QSize(32, 32));
    EXPECT_EQ(windows->dataform->mapView()->width(), 32 * 32);
    EXPECT_FALSE(windows->tilemapform->findChild<QWidget *>(QStringLiteral("TileMap"))->isEnabled());
    child<QCheckBox>("CheckBox1")->setChecked(true);
    EXPECT_TRUE(windows->tilemapform->findChild<QWidget *>(QStringLiteral("TileMap"))->isEnabled());
    form->hide();
    EXPECT_EQ(session->maps().cellSize(), QSize(16, 16));
    EXPECT_EQ(windows->dataform->mapView()->width(), 32 * 16);
    EXPECT_TRUE(windows->tilemapform->findChild<QWidget *>(QStringLiteral("TileMap"))->isEnabled());
}

TEST_F(BlockMapWindowTest, ScrollPositionCaptionAndRange)
{
    QScrollBar *scroll = child<QScrollBar>("MetaScroll");
    EXPECT_EQ(scroll->maximum(), session->document().RomBuffer().size() - 16 * 16 * 4);
    scroll->setValue(0x123);
    EXPECT_EQ(blocks().DataPosition(), 0x123);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Карта блоков 000123"));
    EXPECT_EQ(blocks().entries()[4].Address(), 0x123 + 4);
}

TEST_F(BlockMapWindowTest, PickedBlockGoesIntoTheActiveMapAndIsDrawnThere)
{
    Tdataform *tileMap = windows->dataform.get();
    tileMap->show();
    tileMap->activateWindow();
    QApplication::setActiveWindow(tileMap);
    ASSERT_TRUE(QTest::qWaitForWindowActive(tileMap));
    tileMap->findChild<QToolButton *>(QStringLiteral("sbStep"))->click(); // Replace
    TMap &rom = session->maps().RomMap();
    rom.setCDPos(0);
    // Block 3 sits at block column 3 of the sheet: 32 x 32 pixels a block.
    QTest::mouseClick(form->sheetView(), Qt::LeftButton, Qt::NoModifier, QPoint(3 * 32 + 5, 5));
    EXPECT_EQ(rom.Blocks()[0].Index(), 3);
    EXPECT_EQ(uint8_t(document()[0]), 3);
    EXPECT_EQ(session->sheet().Bank(), 3);
    // The tile editor shows the block's 2 x 2 entries.
    EXPECT_EQ(session->editorBlock().EditorTilesWide(), 2);
    EXPECT_EQ(session->editorBlock().EditorTiles()[1][1].tile, blocks().entries()[3 * 4 + 3].Index());
    // The tile map window's first cell shows block 3's picture at twice its size.
    const QImage shown = tileMap->mapView()->render(QRect(0, 0, 32, 32));
    const QImage &pic = blocks().picture();
    for (int y = 0; y < 32; y += 5)
        for (int x = 0; x < 32; x += 5)
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, pic.pixel(3 * 16 + x / 2, y / 2) & 0xFFFFFF) << x << "," << y;
}

TEST_F(BlockMapWindowTest, EditingWritesDefinitionsThroughTheDocumentsUndo)
{
    child<QCheckBox>("CheckBox1")->setChecked(true);
    child<QToolButton>("sbEdit")->click();
    // The tile cell (3, 1) in editing mode: block 1's bottom-right entry, byte 7.
    QTest::mouseClick(form->sheetView(), Qt::LeftButton, Qt::NoModifier, QPoint(3 * 16 + 4, 16 + 4));
    EXPECT_EQ(blocks().selectedEntry(), 7);
    QLineEdit *hexed = child<QLineEdit>("hexed");
    EXPECT_EQ(hexed->text(), hexPos(uint8_t(7 * 7), 2));
    const QByteArray before = document();
    hexed->selectAll();
    QTest::keyClicks(hexed, QStringLiteral("5A"));
    EXPECT_EQ(uint8_t(document()[7]), 0x5A);
    EXPECT_EQ(blocks().entries()[7].Value(), 0x5A);
    EXPECT_TRUE(session->document().changeMark());
    // Ctrl+Z in this window (after a click on the sheet) undoes the document's last edit.
    form->activateWindow();
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    session->tmr1Timer(); // the heartbeat enables undo
    QTest::mouseClick(form->sheetView(), Qt::LeftButton, Qt::NoModifier, QPoint(3 * 16 + 4, 16 + 4));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document(), before);
    // The refresh after the undo reads the table again.
    session->tmr1Timer();
    blocks().Timer1Timer();
    EXPECT_EQ(blocks().entries()[7].Value(), uint8_t(7 * 7));
    // In Draw mode a click writes the selected tile (Bank) into the entry under the pointer.
    child<QToolButton>("sbDraw")->click();
    session->sheet().setBank(0x21);
    QTest::mouseClick(form->sheetView(), Qt::LeftButton, Qt::NoModifier, QPoint(0 * 16 + 4, 0 + 4));
    EXPECT_EQ(uint8_t(document()[0]), 0x21);
}

TEST_F(BlockMapWindowTest, FormatListSetsTheEntryWidthAndPalettes)
{
    QComboBox *format = child<QComboBox>("cbMapFormat");
    format->setCurrentIndex(mfSNES);
    EXPECT_EQ(child<QComboBox>("PalBox")->count(), 8);
    EXPECT_TRUE(child<QToolButton>("FlipX")->isEnabled());
    EXPECT_EQ(child<QScrollBar>("MetaScroll")->maximum(), session->document().RomBuffer().size() - 16 * 16 * 4 * 2);
    EXPECT_EQ(blocks().entries()[1].Address(), 2);
    format->setCurrentIndex(mfPCE);
    EXPECT_FALSE(child<QToolButton>("FlipX")->isEnabled());
    EXPECT_TRUE(child<QComboBox>("PalBox")->isEnabled());
    format->setCurrentIndex(mfSingleByte);
    EXPECT_FALSE(child<QComboBox>("PalBox")->isEnabled());
    child<QComboBox>("cbDirection")->setCurrentIndex(1);
    EXPECT_EQ(blocks().entries()[1].X, 0);
    EXPECT_EQ(blocks().entries()[1].Y, 1);
}

TEST_F(BlockMapWindowTest, FirstPlacementLeavesTheMainMenuBarFree)
{
    QMenuBar *bar = windows->QOR->menuBar();
    EXPECT_FALSE(form->frameGeometry().intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
}

TEST_F(BlockMapWindowTest, MapEntriesPickAndDrawBlocksInBothMapWindows)
{
    // The tile map window in Edit mode: the entry's block is selected and shown by the tile editor.
    Tdataform *tileMap = windows->dataform.get();
    tileMap->show();
    TMap &rom = session->maps().RomMap();
    rom.GetBlock(1, 0)->setValue(5);
    rom.setModified(true);
    QTest::mouseClick(tileMap->mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(32 + 4, 4));
    EXPECT_EQ(blocks().selectedBlock(), 5);
    EXPECT_EQ(form->sheetView()->frame(), QRect(5 * 32, 0, 32, 32));
    EXPECT_EQ(session->editorBlock().EditorTiles()[0][1].tile, blocks().entries()[5 * 4 + 1].Index());

    // The workspace in Draw mode: the cursor entry takes the selected block number as its value.
    TWSForm *work = windows->WSForm.get();
    work->show();
    work->activateWindow();
    QApplication::setActiveWindow(work);
    ASSERT_TRUE(QTest::qWaitForWindowActive(work));
    work->findChild<QToolButton *>(QStringLiteral("sbDraw"))->click();
    session->sheet().setBank(9);
    QTest::mouseClick(work->mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(2 * 32 + 4, 32 + 4));
    EXPECT_EQ(session->maps().WorkMap().GetBlock(2, 1)->Value(), 9);
}

namespace
{

// Types a number into a spin edit as the user does: click, select all, the digits, Enter.
void typeNumber(QSpinBox *edit, int value)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::number(value));
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// The fields allow 100 x 100 blocks of 32 x 32 tiles; a sheet whose picture cannot be made is
// refused with a message naming the limit and the fields keep the sizes in force. The largest sheet
// that can be made is drawn, and the window paints only the part it shows.
TEST_F(BlockMapWindowTest, LargestSizesAreDrawnOrRefusedWithAMessage)
{
    struct Step {
        const char *field;
        int value;
        bool refused;
    };
    const Step steps[] = {{"seMapWidth", 100, false}, {"seMapHeight", 100, false}, {"seWidth", 32, true},
                          {"seHeight", 32, true},     {"seWidth", 10, false},      {"seHeight", 10, false},
                          {"seHeight", 11, true}};
    for (const Step &s : steps) {
        SCOPED_TRACE(QStringLiteral("%1 := %2").arg(QLatin1String(s.field)).arg(s.value).toStdString());
        QSpinBox *edit = child<QSpinBox>(s.field);
        const int before = edit->value();
        const QStringList boxes = test::answerMessageBoxes([&] { typeNumber(edit, s.value); }, {QStringLiteral("OK")});
        if (s.refused) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains(QString::number(TBlockMapState::kMaxPictureSide))) << boxes[0].toStdString();
            EXPECT_EQ(edit->value(), before);
        } else {
            EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(edit->value(), s.value);
        }
    }
    EXPECT_EQ(blocks().sheetWidth(), 100);
    EXPECT_EQ(blocks().blockSize(), QSize(10, 10));
    const QImage &pic = blocks().picture();
    ASSERT_EQ(pic.size(), QSize(8000, 8000));
    EXPECT_EQ(form->sheetView()->size(), QSize(16000, 16000));
    // The far corner as the window shows it: the picture at twice its size.
    const QRect corner(15900, 15940, 100, 60);
    const QImage shown = form->sheetView()->render(corner);
    for (int y = 0; y < corner.height(); y += 7)
        for (int x = 0; x < corner.width(); x += 7)
            ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF,
                      pic.pixel((corner.x() + x) / 2, (corner.y() + y) / 2) & 0xFFFFFF) << x << "," << y;

    // Tiles grown to 16 pixels would need a 16000-pixel picture: the sheet is left black and the
    // status says why; nothing else breaks.
    session->sheet().setTileWidth(16);
    blocks().DrawMetaTiles();
    EXPECT_LE(blocks().picture().width(), TBlockMapState::kMaxPictureSide);
    EXPECT_TRUE(form->statusPanels()->panelText(3).contains(QString::number(TBlockMapState::kMaxPictureSide)));
    windows->dataform->mapView()->render(QRect(0, 0, 64, 64));
    session->sheet().setTileWidth(8);
    blocks().DrawMetaTiles();
    EXPECT_EQ(blocks().picture().size(), QSize(8000, 8000));
    EXPECT_TRUE(form->statusPanels()->panelText(3).isEmpty());
}

// A block picked on the sheet: the tile editor shows the block's tiles, and its caption names the
// first of them (the tile it shows and paints at its top left), not the block's number.
TEST_F(BlockMapWindowTest, TileEditorCaptionNamesTheTileItShowsAfterAPick)
{
    QWidget *editor = windows->teditform.get();
    editor->show();
    for (int block : {3, 6}) {
        // Block k of 2 x 2 one-byte entries at 0: its first entry is byte 4k, holding 4k x 7.
        QTest::mouseClick(form->sheetView(), Qt::LeftButton, Qt::NoModifier, QPoint(block * 32 + 5, 5));
        EXPECT_EQ(session->sheet().Bank(), block);
        const int first = uint8_t(4 * block * 7);
        ASSERT_EQ(session->editorBlock().EditorTiles()[0][0].tile, first);
        const TTileFormat f = session->sheet().tileFormat();
        const qint64 address = session->sheet().ROMpos() + qint64(first) * f.tileWidth() * f.tileHeight() * f.bpp() / 8;
        EXPECT_EQ(editor->windowTitle(),
                  QStringLiteral("Тайл #") + hexPos(first, 4) + QStringLiteral(" - [") + hexPos(address, 8) +
                      QStringLiteral("]"));
    }
}
