// The tile map window driven offscreen: scroll ranges and steps, pages, sizes, selection, formats,
// the raw value field, mirroring and priority, tool modes with the tile viewer, drags and undo.
#include "core/common.h"
#include "core/tile_map.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/map_state.h"
#include "session/sheet_state.h"
#include "support/program_fixture.h"
#include "ui/address_input.h"
#include "ui/map_view.h"
#include "ui/sheet_view.h"
#include "ui/status_panels.h"
#include "ui/tile_editor.h"
#include "ui/tile_map_window.h"
#include "ui/tile_viewer.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ktm;

namespace
{

class TileMapWindowTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        form = windows->dataform.get();
        form->show();
        view = form->mapView();
        scroll = form->findChild<QScrollBar *>(QStringLiteral("DataScroll"));
    }
    template <class T> T *child(const char *name) { return form->findChild<T *>(QString::fromLatin1(name)); }
    QToolButton *button(const char *name) { return child<QToolButton>(name); }
    TMap &map() { return session->maps().RomMap(); }
    void setFormat(int f) { child<QComboBox>("cbMapFormat")->setCurrentIndex(f); }
    QPoint cellPos(int col, int row) const
    {
        const QSize c = session->maps().cellSize();
        return QPoint(col * c.width() + c.width() / 2, row * c.height() + c.height() / 2);
    }
    void clickCell(int col, int row, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseClick(view, Qt::LeftButton, m, cellPos(col, row));
    }
    void activate()
    {
        form->activateWindow();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    // Makes the window active and types into its focused control, as the window system would.
    void type(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        activate();
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == form ? focus : form, key, m);
    }
    uint8_t byteAt(int64_t i) { return session->document().RomBuffer().constBytes()[i]; }

    Tdataform *form = nullptr;
    TMapView *view = nullptr;
    QScrollBar *scroll = nullptr;
};

} // namespace

TEST_F(TileMapWindowTest, ScrollRangeAndStepsFollowTheFormatAndDirection)
{
    open(QStringLiteral("map.nes"), QByteArray(0x4000, 0));
    const int64_t size = session->document().RomBuffer().size();
    EXPECT_EQ(scroll->maximum(), size - 960);
    EXPECT_EQ(scroll->pageStep(), 960);
    EXPECT_EQ(scroll->singleStep(), 32);
    setFormat(3); // SNES: two bytes an entry
    EXPECT_EQ(scroll->maximum(), size - 1920);
    EXPECT_EQ(scroll->pageStep(), 960);
    EXPECT_EQ(scroll->singleStep(), 32);

    struct Step {
        const char *button;
        bool vertical;
        int64_t delta;
    };
    const Step steps[] = {{"sbDown", false, 64},
                          {"sbDown", true, 2},
                          {"sbColumnRight", false, 2},
                          {"sbColumnRight", true, 60},
                          {"dRightBtn", false, 1}};
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.button) + (s.vertical ? " column-major" : " row-major"));
        if (map().IsVertical() != s.vertical) button("SwapXY")->click();
        scroll->setValue(0x100);
        button(s.button)->click();
        EXPECT_EQ(session->maps().RDatapos(), 0x100 + s.delta);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Карта тайлов - [") + hexPos(0x100 + s.delta, 8) +
                                           QStringLiteral(" / 00004000]"));
    }
}

TEST_F(TileMapWindowTest, PagesRememberTheirPositions)
{
    open(QStringLiteral("pages.nes"), QByteArray(0x20000, 0));
    scroll->setValue(0x1234);
    auto *page = child<QComboBox>("PageSelect");
    page->setCurrentIndex(1);
    EXPECT_EQ(session->maps().RDatapos(), 0x20000);
    scroll->setValue(0x20010);
    EXPECT_EQ(map().WorksSpacePosition(), 0x20010);
    page->setCurrentIndex(0);
    EXPECT_EQ(session->maps().RDatapos(), 0x1234);
    EXPECT_EQ(scroll->value(), 0x1234);

    // An empty file's second page starts at the scratch area, inside the buffer.
    open(QStringLiteral("empty.nes"), QByteArray());
    page->setCurrentIndex(1);
    EXPECT_EQ(session->maps().RDatapos(), 0);
    EXPECT_LE(session->maps().RDatapos() + session->maps().romMapBytes(),
              session->document().RomBuffer().size());
}

TEST_F(TileMapWindowTest, SizeChangesKeepTheMapInsideTheDocument)
{
    open(QStringLiteral("size.nes"), QByteArray(0x1000, 0));
    const int64_t size = session->document().RomBuffer().size();
    scroll->setValue(scroll->maximum()); // the last 960 bytes
    auto *width = child<QSpinBox>("WidthEdit");
    width->setValue(64);
    EXPECT_EQ(map().Width(), 64);
    EXPECT_LE(session->maps().RDatapos() + session->maps().romMapBytes(), size);
    EXPECT_EQ(session->document().RomBuffer().size(), size); // the document never grows for a map
    // A map larger than the whole document is refused.
    child<QSpinBox>("HeightEdit")->setValue(2048);
    EXPECT_EQ(map().Height(), 30);
    EXPECT_EQ(child<QSpinBox>("HeightEdit")->value(), 30);
    EXPECT_EQ(session->document().RomBuffer().size(), size);
}

TEST_F(TileMapWindowTest, SelectionSizeIsHalvedOnceWhenTooLarge)
{
    open(QStringLiteral("sel.nes"), QByteArray(0x4000, 0));
    child<QSpinBox>("WidthEdit")->setValue(10);
    auto *databox = child<QComboBox>("databox");
    databox->setCurrentIndex(0); // 16 x 16 on a map 10 wide
    EXPECT_EQ(session->maps().selectionSize(), QSize(8, 8));
    EXPECT_EQ(databox->currentText(), QStringLiteral("x4(64x64)"));
    EXPECT_EQ(session->editorBlock().EditorTilesWide(), 8);
    EXPECT_EQ(view->frame().size(), QSize(8, 8));
}

TEST_F(TileMapWindowTest, RawValueIsWrittenOnlyAtFullLength)
{
    open(QStringLiteral("hex.smc"), QByteArray(0x4000, 0));
    setFormat(3); // SNES, 2 bytes
    clickCell(1, 0);
    auto *hexed = child<QLineEdit>("hexed");
    hexed->setFocus();
    hexed->selectAll();
    QTest::keyClicks(hexed, QStringLiteral("12"));
    EXPECT_EQ(byteAt(2), 0);
    EXPECT_EQ(byteAt(3), 0);
    QTest::keyClicks(hexed, QStringLiteral("ab")); // lower case typed as capitals
    EXPECT_EQ(hexed->text(), QStringLiteral("12AB"));
    EXPECT_EQ(byteAt(2), 0xAB); // little-endian entry at 2
    EXPECT_EQ(byteAt(3), 0x12);
    EXPECT_TRUE(session->document().changeMark());
    // Characters outside the hex digits are swallowed when typed and become 0 when pasted.
    hexed->selectAll();
    QTest::keyClicks(hexed, QStringLiteral("x"));
    EXPECT_EQ(hexed->text(), QStringLiteral("12AB"));
    hexed->setText(QStringLiteral("1g2F")); // as a paste delivers it
    emit hexed->textEdited(hexed->text());
    EXPECT_EQ(hexed->text(), QStringLiteral("102F"));
    EXPECT_EQ(byteAt(2), 0x2F);
    // Undo brings the bytes back.
    session->document().UndoEdit();
    session->document().UndoEdit();
    EXPECT_EQ(byteAt(2), 0);
    EXPECT_EQ(byteAt(3), 0);
}

TEST_F(TileMapWindowTest, MirrorPriorityAndPaletteWorkOnTheSelection)
{
    QByteArray rom(0x4000, 0);
    rom[0] = 1; // entry (0,0) tile 1; entry (1,0) tile 2
    rom[2] = 2;
    rom[1] = char(0x20); // SNES priority bit (13) on entry 0 only
    open(QStringLiteral("flip.smc"), rom);
    setFormat(3);
    child<QComboBox>("databox")->setCurrentIndex(6); // 2 x 1
    clickCell(0, 0);
    EXPECT_FALSE(button("Prt")->isChecked()); // only one of the two entries has priority
    // Alt+H mirrors the selection and leaves H pressed; a second Alt+H only releases it.
    type(Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(button("FlipX")->isChecked());
    EXPECT_EQ(map().GetBlock(0, 0)->Index(), 2);
    EXPECT_EQ(map().GetBlock(1, 0)->Index(), 1);
    EXPECT_TRUE(map().GetBlock(0, 0)->H());
    const QByteArray mirrored(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()),
                              4);
    type(Qt::Key_H, Qt::AltModifier);
    EXPECT_FALSE(button("FlipX")->isChecked());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()), 4),
              mirrored);
    // Alt+P sets priority on both; the palette list sets both palettes.
    type(Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(button("Prt")->isChecked());
    EXPECT_TRUE(map().GetBlock(1, 0)->P());
    auto *pal = child<QComboBox>("PalBox");
    EXPECT_EQ(pal->count(), 8);
    form->PalBoxChange(5);
    EXPECT_EQ(map().GetBlock(0, 0)->Pal(), 5);
    EXPECT_EQ(map().GetBlock(1, 0)->Pal(), 5);
    EXPECT_EQ((uint8_t(byteAt(3)) >> 2) & 7, 5);
}

TEST_F(TileMapWindowTest, SwapXYShowsTheSameBytesWithoutReading)
{
    QByteArray rom(0x4000, 0);
    for (int i = 0; i < 960; ++i)
        rom[i] = char(i & 0xFF);
    open(QStringLiteral("swap.nes"), rom);
    session->document().RomBuffer().bytesForWrite(0, 1)[0] = 0x77; // not read again by the swap
    button("SwapXY")->click();
    EXPECT_EQ(button("SwapXY")->text(), QStringLiteral("По вертикали"));
    EXPECT_EQ(map().GetBlock(0, 1)->Value(), 1); // entry 1 is now down the first column
    EXPECT_EQ(map().GetBlock(1, 0)->Value(), 30);
    EXPECT_EQ(map().GetBlock(0, 0)->Value(), 0);
}

TEST_F(TileMapWindowTest, ToolModesPlaceTheTilesPickedInTheViewer)
{
    open(QStringLiteral("tools.nes"), QByteArray(0x4000, 0));
    auto *sheet = windows->tilemapform->findChild<TSheetView *>(QStringLiteral("TileMap"));
    auto pickTile = [&](int slot) {
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier,
                          QPoint(slot % 16 * sheet->cellWidth() + 2, slot / 16 * sheet->cellHeight() + 2));
    };
    // Replace: the entry at the cursor takes the picked tile.
    clickCell(3, 2);
    button("sbStep")->click();
    pickTile(0x21);
    EXPECT_EQ(byteAt(2 * 32 + 3), 0x21);
    EXPECT_EQ(map().CDPos(), 2 * 32 + 3);
    // Type: each pick writes and moves the cursor on.
    button("sbType")->click();
    pickTile(0x05);
    pickTile(0x06);
    EXPECT_EQ(byteAt(2 * 32 + 3), 0x05);
    EXPECT_EQ(byteAt(2 * 32 + 4), 0x06);
    EXPECT_EQ(map().CDPos(), 2 * 32 + 5);
    // Draw: a click on the map draws the picked tile there.
    button("sbDraw")->click();
    pickTile(0x42);
    clickCell(10, 10);
    EXPECT_EQ(byteAt(10 * 32 + 10), 0x42);
    EXPECT_TRUE(session->document().changeMark());
    // Edit: a click picks the entry's tile for the viewer and the editor.
    button("sbEdit")->click();
    clickCell(3, 2);
    EXPECT_EQ(session->sheet().Bank(), 0x05);
    EXPECT_EQ(session->editorBlock().EditorTiles()[0][0].tile, 0x05);
    // Every write is one undo step, and Ctrl+Z typed in the map window takes it back.
    for (int i = 0; i < 4; ++i) {
        session->tmr1Timer(); // the heartbeat enables undo
        type(Qt::Key_Z, Qt::ControlModifier);
    }
    EXPECT_EQ(byteAt(2 * 32 + 3), 0);
    EXPECT_EQ(byteAt(10 * 32 + 10), 0);
}

TEST_F(TileMapWindowTest, TilePickedInTheViewerAndLetGoOverTheEditorGoesIntoTheMap)
{
    open(QStringLiteral("drop.nes"), QByteArray(0x4000, 0));
    setFormat(3); // two-byte entries: the flips and palette stay
    auto *sheet = windows->tilemapform->findChild<TSheetView *>(QStringLiteral("TileMap"));
    Tteditform *editor = windows->teditform.get();
    windows->tilemapform->show();
    editor->show();
    QWidget *picture = editor->findChild<QWidget *>(QStringLiteral("Tile"));
    ASSERT_NE(picture, nullptr);
    child<QComboBox>("databox")->setCurrentIndex(3); // the editor shows the 2 x 2 entries at the cursor
    clickCell(2, 1);
    map().setCDPosX(2);
    map().setCDPosY(1);
    const int64_t target = ((1 + 1) * 32 + 2 + 1) * 2; // the entry one right and one down of the cursor
    session->document().RomBuffer().bytesForWrite(target + 1, 1)[0] = 0x0C; // both flips set
    map().LoadMapFromPosition(map().Position());

    // The press picks tile 0x17 in the viewer; it is let go over the editor's second tile of the second row.
    const QPoint pickAt(0x17 % 16 * sheet->cellWidth() + 2, 0x17 / 16 * sheet->cellHeight() + 2);
    const int zoom = editor->picture().width() / (session->editorBlock().EditorTilesWide() * 8);
    ASSERT_GT(zoom, 0);
    QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, pickAt);
    QApplication::processEvents(); // the editor lays out its new picture while the button is held
    editor->move(sheet->mapToGlobal(QPoint(sheet->width() + 100, 0)));
    const QPoint overEditor = picture->mapToGlobal(QPoint(8 * zoom + 3, 8 * zoom + 3)) - sheet->mapToGlobal(QPoint(0, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, overEditor);
    EXPECT_EQ(byteAt(target), 0x17);
    EXPECT_EQ(byteAt(target + 1), 0x0C);
    EXPECT_EQ(map().CDPosX(), 3); // the map selects the entry it wrote
    EXPECT_EQ(map().CDPosY(), 2);
    EXPECT_TRUE(session->document().changeMark());

    // Let go over the viewer itself or outside both, nothing is written; the write is one undo step.
    QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, pickAt);
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, pickAt + QPoint(20, 0));
    QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, pickAt);
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(-5000, -5000));
    EXPECT_EQ(byteAt(2 * (2 * 32 + 4)), 0);
    session->tmr1Timer();
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(byteAt(target), 0);
    EXPECT_EQ(byteAt(target + 1), 0x0C);
}

TEST_F(TileMapWindowTest, ShiftDragCopiesTheFrameByItsGrabbedCell)
{
    QByteArray rom(0x4000, 0);
    rom[0] = 9;
    rom[1] = 8;
    open(QStringLiteral("drag.nes"), rom);
    child<QComboBox>("databox")->setCurrentIndex(6); // 2 x 1
    clickCell(0, 0);
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, cellPos(1, 0));
    QTest::mouseMove(view, cellPos(5, 3));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, cellPos(5, 3));
    EXPECT_EQ(byteAt(3 * 32 + 4), 9);
    EXPECT_EQ(byteAt(3 * 32 + 5), 8);
    EXPECT_EQ(byteAt(0), 9); // a copy leaves the source
    EXPECT_EQ(map().CDPosX(), 4);
    EXPECT_EQ(map().CDPosY(), 3);
}

TEST_F(TileMapWindowTest, GoToFromTheMenuKeyRefusesAddressesPastTheEnd)
{
    open(QStringLiteral("goto.nes"), QByteArray(0x4000, 0));
    activate(); // before the answer is queued: waiting for the window runs queued calls
    // Answers the address input once it is open.
    auto answer = [&](const QString &text) {
        auto *timer = new QTimer(form);
        QObject::connect(timer, &QTimer::timeout, [this, text, timer] {
            if (!windows->InputForm->isVisible()) return;
            timer->deleteLater();
            timer->stop();
            auto *edit = windows->InputForm->findChild<QComboBox *>(QStringLiteral("addrlist"))->lineEdit();
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
        });
        timer->start(10);
    };
    answer(QStringLiteral("H200"));
    type(Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(session->maps().RDatapos(), 0x200);
    const QStringList boxes = test::answerMessageBoxes(
        [&] {
            answer(QStringLiteral("H80000"));
            type(Qt::Key_T, Qt::ControlModifier);
        },
        {QString()});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Некорректный адрес")});
    EXPECT_EQ(session->maps().RDatapos(), 0x200);
}

TEST_F(TileMapWindowTest, MirrorButtonsKeepTheStateTheUserGaveThem)
{
    QByteArray rom(0x4000, 0);
    rom[0] = 1;
    rom[2] = 2;
    rom[3] = char(0x40); // SNES: entry (1,0) already mirrored horizontally (bit 14)
    open(QStringLiteral("hflag.smc"), rom);
    setFormat(3);
    child<QComboBox>("databox")->setCurrentIndex(6); // 2 x 1
    clickCell(0, 0);
    EXPECT_FALSE(button("FlipX")->isChecked());
    // The mirrored entry lands at the cursor, but the button shows the user's press.
    type(Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(button("FlipX")->isChecked());
    const QByteArray once(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()), 4);
    type(Qt::Key_H, Qt::AltModifier);
    EXPECT_FALSE(button("FlipX")->isChecked());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()), 4),
              once);
    // A click on a selection whose entries all have priority shows P pressed.
    type(Qt::Key_P, Qt::AltModifier);
    clickCell(5, 5);
    EXPECT_FALSE(button("Prt")->isChecked());
    clickCell(0, 0);
    EXPECT_TRUE(button("Prt")->isChecked());
}

TEST_F(TileMapWindowTest, EditsAreUndoneWholeInFourByteEntriesAndTheMapFollowsFormatChanges)
{
    open(QStringLiteral("nds.bin"), QByteArray(0x4000, 0));
    scroll->setValue(scroll->maximum()); // the last 960 bytes in single-byte entries
    setFormat(2);                        // GBA: two bytes an entry, the old position is past the new range
    EXPECT_EQ(session->maps().RDatapos(), scroll->value());
    EXPECT_LE(session->maps().RDatapos() + session->maps().romMapBytes(),
              session->document().RomBuffer().size());
    scroll->setValue(0);
    setFormat(7);      // NDS: 4-byte entry slots
    clickCell(31, 29); // the last entry
    auto *hexed = child<QLineEdit>("hexed");
    hexed->setText(QStringLiteral("ABCD"));
    emit hexed->textEdited(hexed->text());
    const int64_t at = map().Address();
    EXPECT_EQ(at, (29 * 32 + 31) * 4);
    EXPECT_EQ(byteAt(at), 0xCD);
    session->document().UndoEdit();
    EXPECT_EQ(byteAt(at), 0);
    EXPECT_EQ(byteAt(at + 1), 0);
}
