// The tile viewer driven offscreen: stepping, go-to, scroll limits, copy and swap drags with undo.
#include "app/main_window.h"
#include "app/program_windows.h"
#include "core/palette.h"
#include "session/session.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/sheet_state.h"
#include "support/program_fixture.h"
#include "ui/address_input.h"
#include "ui/file_dialogs.h"
#include "ui/sheet_view.h"
#include "ui/status_panels.h"
#include "ui/tile_editor.h"
#include "ui/tile_viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>

using namespace ktm;

namespace {

class TileViewerTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that `windows` is set before the viewer pointer is read
        // from it.
        ProgramTest::SetUp();
        // A borrowed pointer: the window set keeps ownership of the tile viewer, and each test
        // reaches its child widgets through this pointer.
        viewer = windows->tilemapform.get();
    }
    // findChild returns nullptr when no QToolButton has that object name, so every name passed
    // here must match a tool button inside the viewer.
    QToolButton *button(const char *name) { return viewer->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // Answers the address input with `text`.
    void answerInput(const QString &text)
    {
        // A zero-delay single shot runs only once control is back in an event loop, which the
        // input window opened by the following click is expected to run; typing at once would fill
        // the box before it is shown.
        QTimer::singleShot(0, [this, text] {
            auto *input = windows->InputForm.get();
            // The address list is an editable combo box, so the text goes into its line edit
            // rather than into the list.
            auto *edit = input->findChild<QComboBox *>(QStringLiteral("addrlist"))->lineEdit();
            edit->setText(text);
            // Return submits the typed address, the same as pressing Enter in the input window.
            QTest::keyClick(edit, Qt::Key_Return);
        });
    }

    // Set in SetUp, never owned by the fixture.
    Ttilemapform *viewer = nullptr;
};

} // namespace

TEST_F(TileViewerTest, OpeningEnablesTheControlsAndShowsPositionZero)
{
    // With no file open, the grid and stepping buttons are disabled.
    EXPECT_FALSE(button("TileMapGrid")->isEnabled());
    EXPECT_FALSE(button("tbForward")->isEnabled());
    open(QStringLiteral("small.nes"), QByteArray(1000, '\x55'));
    EXPECT_TRUE(button("TileMapGrid")->isEnabled());
    EXPECT_TRUE(button("tbForward")->isEnabled());
    // Opening a file enables the viewer controls, but the extra-tiles save stays disabled.
    EXPECT_FALSE(button("tbSaveExtraTiles")->isEnabled());
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Тайлы 000000"));
    // The panel shows the position and then the file size in hex: 0003E8 is the 1000 bytes written
    // above.
    EXPECT_EQ(viewer->statusPanels()->panelText(0), QStringLiteral("Адрес : 000000 / 0003E8"));
    // The workspace area follows the file, so the whole sheet has data.
    EXPECT_EQ(session->sheet().MaxTileIndex(), 255);
    auto *scroll = viewer->findChild<QScrollBar *>(QStringLiteral("TMapScroll"));
    // The range covers the file plus 0x10000 bytes of workspace area, less 256: 1000 + 65536 - 256
    // = 66280.
    EXPECT_EQ(scroll->maximum(), 1000 + 0x10000 - 256);
}

TEST_F(TileViewerTest, StepsStayInsideTheFile)
{
    open(QStringLiteral("steps.nes"), QByteArray(4096, 0));
    button("tbForward")->click();
    // At the default format, Forward moves by one 16-byte tile.
    EXPECT_EQ(session->sheet().ROMpos(), 16);
    button("tb16Forward")->click();
    // The 16-step button moves by sixteen tiles of 16 bytes each, 256 bytes in all, so 16 + 256 =
    // 272.
    EXPECT_EQ(session->sheet().ROMpos(), 16 + 256);
    button("tbByteBack")->click();
    // Byte Back moves a single byte, from 272 to 271.
    EXPECT_EQ(session->sheet().ROMpos(), 16 + 255);
    button("tbStart")->click();
    EXPECT_EQ(session->sheet().ROMpos(), 0);
    button("tbByteBack")->click(); // never below 0
    EXPECT_EQ(session->sheet().ROMpos(), 0);
    button("tbEnd")->click();
    // End is measured from the buffer size, not from the 4096 bytes written, because the buffer
    // can be longer than the file (see the workspace area above).
    EXPECT_EQ(session->sheet().ROMpos(), session->document().RomBuffer().size() - 256);
    button("tb256Forward")->click(); // never past the maximum
    EXPECT_EQ(session->sheet().ROMpos(), session->document().RomBuffer().size() - 256);
    // The title tracks the position in the same hex form that hexPos produces.
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Тайлы ") + hexPos(session->sheet().ROMpos()));
}

TEST_F(TileViewerTest, MsxStepsFollowGroupsOfFourTiles)
{
    open(QStringLiteral("msx.nes"), QByteArray(4096, 0));
    auto *box = viewer->findChild<QComboBox *>(QStringLiteral("Codecbox"));
    box->setCurrentIndex(tt2bitMSX);
    // CodecboxChange is also called directly after setting the box, so the viewer uses tt2bitMSX
    // from here on.
    viewer->CodecboxChange(tt2bitMSX);
    viewer->scrollTo(8);
    // From position 8, Back lands on 0 rather than below it.
    button("tbBack")->click();
    EXPECT_EQ(session->sheet().ROMpos(), 0);
    viewer->scrollTo(64);
    button("tbBack")->click();
    // In this codec, Back from 64 lands on 24 and Forward from 24 returns to 64, so a step is not
    // a fixed 16 bytes here.
    EXPECT_EQ(session->sheet().ROMpos(), 24);
    button("tbForward")->click();
    EXPECT_EQ(session->sheet().ROMpos(), 64);
}

TEST_F(TileViewerTest, GoToRejectsAddressesPastTheEnd)
{
    open(QStringLiteral("goto.nes"), QByteArray(4096, 0));
    // The H prefix marks a hex address, so "H100" is 0x100.
    answerInput(QStringLiteral("H100"));
    button("tbGoTo")->click();
    EXPECT_EQ(session->sheet().ROMpos(), 0x100);
    // answerMessageBoxes runs the lambda, answers each box it meets from the list, and returns the
    // box texts; one empty answer is given for the one box expected.
    const QStringList boxes = test::answerMessageBoxes(
        [&] {
            // The typed address equals the buffer size, one past the last byte, so it is refused.
            answerInput(QStringLiteral("H") + QString::number(session->document().RomBuffer().size(), 16));
            button("tbGoTo")->click();
        },
        {QString()});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Некорректный адрес")});
    // The refused address leaves the position where the first go-to put it.
    EXPECT_EQ(session->sheet().ROMpos(), 0x100);
}

TEST_F(TileViewerTest, CopyAndSwapDragsTakeAnUndoSnapshot)
{
    QByteArray rom(4096, 0);
    for (int t = 0; t < 4; ++t)
        rom.replace(t * 16, 16, QByteArray(16, char(t + 1))); // tiles 0..3 filled with 1..4
    open(QStringLiteral("drag.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    const int cw = sheet->cellWidth(), ch = sheet->cellHeight();
    auto cellPos = [&](int col, int row) { return QPoint(col * cw + cw / 2, row * ch + ch / 2); };

    // Shift-drag of tile 0 one cell right copies it over tile 1.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(0, 0));
    // The plain click before this press puts the frame on tile 0; the Shift press then grabs that
    // frame and drags it one cell right.
    QTest::mousePress(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(0, 0));
    QTest::mouseMove(sheet, cellPos(1, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(1, 0));
    // Byte 16 is the first byte of tile 1, which now holds tile 0's fill of 1; byte 0 keeps its
    // value.
    EXPECT_EQ(session->document().RomBuffer().constBytes()[16], 1);
    EXPECT_EQ(session->document().RomBuffer().constBytes()[0], 1);

    // Ctrl-drag from tile 2 to tile 3 exchanges them.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(2, 0));
    QTest::mousePress(sheet, Qt::LeftButton, Qt::ControlModifier, cellPos(2, 0));
    QTest::mouseMove(sheet, cellPos(3, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::ControlModifier, cellPos(3, 0));
    // Bytes 32 and 48 start tiles 2 and 3: after the swap, tile 2 holds tile 3's fill of 4 and
    // tile 3 holds 3.
    EXPECT_EQ(session->document().RomBuffer().constBytes()[32], 4);
    EXPECT_EQ(session->document().RomBuffer().constBytes()[48], 3);

    // Undo twice restores every byte.
    session->tmr1Timer();
    // tmr1Timer is run by hand first; the two Undo clicks then take back the swap and the copy in
    // turn.
    button("tbUndo")->click();
    button("tbUndo")->click();
    // Only the first 4096 bytes are compared, because the buffer can be longer than the file.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()), 4096), rom);
    EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Тайлы 000000"));
}

TEST_F(TileViewerTest, ClickSelectsTheSlotUnderTheMetatileLayout)
{
    open(QStringLiteral("meta.nes"), QByteArray(4096, 0));
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    // Metatiles of 2 x 2 with the flag on, which the check below shows puts slot 1 below slot 0.
    session->sheet().setMetatile(2, 2, true);
    // This point is the middle of column 0, row 1.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(sheet->cellWidth() / 2, sheet->cellHeight() * 3 / 2));
    EXPECT_EQ(session->sheet().Bank(), 1); // "V": slot 1 is below slot 0
    QTest::mouseMove(sheet, QPoint(sheet->cellWidth() * 3 / 2, sheet->cellHeight() / 2));
    // Under the same layout, the cell right of slot 0 is slot 2, so hovering over column 1, row 0
    // shows tile 2.
    EXPECT_EQ(viewer->statusPanels()->panelText(1), QStringLiteral("Тайл : 0002 = 2"));
}

TEST_F(TileViewerTest, SelectCopyAndPasteBlocksThroughTheClipboard)
{
    QByteArray rom(4096, 0);
    rom.replace(0, 16, QByteArray(8, char(0xFF)) + QByteArray(8, char(0xFF))); // tile 0: every pixel 3
    open(QStringLiteral("clip.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    const int cw = sheet->cellWidth(), ch = sheet->cellHeight();
    auto cellPos = [&](int col, int row) { return QPoint(col * cw + cw / 2, row * ch + ch / 2); };
    // Select mode makes a left drag draw a band instead of moving the frame.
    button("tbSelectTiles")->click();

    // A band over cells 0..1 of row 0 becomes the floating block; copying puts both formats on the clipboard.
    QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(0, 0));
    QTest::mouseMove(sheet, cellPos(1, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(1, 0));
    // ASSERT, because every later step works on the floating block.
    ASSERT_TRUE(viewer->blockVisible());
    // blockCells is in sheet cells as (x, y, width, height), so two cells wide and one high at the
    // origin.
    EXPECT_EQ(viewer->blockCells(), QRect(0, 0, 2, 1));
    EXPECT_EQ(session->editorBlock().blockEntries(), (QList<uint16_t>{0, 1}));
    // Copying takes the block off the sheet and leaves its tiles on the clipboard.
    viewer->BlockCopy();
    EXPECT_FALSE(viewer->blockVisible());
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime->hasImage());
    // Besides the image, the clipboard holds the block's slot list in the editor block's own
    // format, which decodes back to slots 0 and 1.
    EXPECT_EQ(TEditorBlock::decodeBlockEntries(mime->data(TEditorBlock::clipboardFormat())), (QList<uint16_t>{0, 1}));

    // Pasting shows the block again; dragging it to cells 4..5 and a right click writes the tiles there.
    viewer->BlockPaste();
    // Pasting from that clipboard brings the same two-cell block back.
    ASSERT_TRUE(viewer->blockVisible());
    // The press lands on the pasted block at cell 0, so the drag moves it four cells: 0..1 becomes
    // 4..5.
    QTest::mousePress(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(0, 0));
    QTest::mouseMove(sheet, cellPos(4, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(4, 0));
    EXPECT_EQ(viewer->blockCells(), QRect(4, 0, 2, 1));
    // A right press drops the block and writes its tiles into the data.
    QTest::mousePress(sheet, Qt::RightButton, Qt::NoModifier, cellPos(4, 0));
    EXPECT_FALSE(viewer->blockVisible());
    const auto *bytes = session->document().RomBuffer().constBytes();
    // Tile 4 starts at 4 x 16 = 64 and now matches tile 0; tile 5, at 80, got tile 1's zeros.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(bytes) + 64, 16), rom.left(16)); // tile 4 = tile 0
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(bytes) + 80, 16), QByteArray(16, 0));
    // One undo removes the whole paste.
    session->document().UndoEdit();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()), 4096), rom);

    // A picture larger than the sheet is refused in select mode.
    QImage huge(1024, 1024, QImage::Format_RGB32);
    huge.fill(Qt::white);
    QApplication::clipboard()->setImage(huge);
    // 1024 x 1024 pixels is larger than the sheet, so a box is shown and nothing is written.
    const QStringList boxes = test::answerMessageBoxes([&] { viewer->BlockPaste(); }, {QString()});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Вставляемое изображение превышает размеры области")});
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()), 4096), rom);
}

TEST_F(TileViewerTest, PastingOutsideSelectModeWritesNearestValuesAtTheFrame)
{
    open(QStringLiteral("paste.nes"), QByteArray(4096, 0));
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    // x = two cell widths plus one is the left edge of column 2 in row 0, so the frame sits on
    // tile 2, bytes 32..47.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(sheet->cellWidth() * 2 + 1, 1)); // frame at cell 2
    // An 8 x 8 picture in the colour of pixel value 3 of the current sub-palette.
    QImage picture(8, 8, QImage::Format_RGB32);
    // BuildSetPalette()[3] is the colour of value 3, so every pixel maps back to value 3.
    picture.fill(QColor(session->Palette().BuildSetPalette()[3]));
    QApplication::clipboard()->setImage(picture);
    viewer->BlockPaste();
    const auto *bytes = session->document().RomBuffer().constBytes();
    // Value 3 sets both bit planes, so all 16 bytes of tile 2 become 0xFF.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(bytes) + 32, 16), QByteArray(16, char(0xFF)));
    // The 8 x 8 picture covers a single tile, so tile 3 at byte 48 stays 0.
    EXPECT_EQ(bytes[48], 0);
    // A trailing '*' in the main title marks the document as changed.
    EXPECT_TRUE(session->document().mainTitle().endsWith(QLatin1Char('*')));
    session->document().UndoEdit();
    EXPECT_EQ(session->document().RomBuffer().constBytes()[32], 0);
}

TEST_F(TileViewerTest, PictureModeShowsAPictureAndBlocksDecoding)
{
    open(QStringLiteral("pic.nes"), QByteArray(4096, 0x11));
    // A 4 x 2 indexed picture of value 7, smaller than the sheet.
    QImage picture(4, 2, QImage::Format_Indexed8);
    picture.setColorCount(256);
    picture.fill(7);
    const QString path = dir.filePath(QStringLiteral("p.bmp"));
    ASSERT_TRUE(picture.save(path));
    // The dialog provider answers the open dialog with the saved path; it is cleared after the
    // click so later dialogs are not answered by it.
    setFileDialogProvider([&](const FileDialogRequest &) { return path; });
    button("tbOpenPicture")->click();
    setFileDialogProvider({});
    EXPECT_TRUE(session->sheet().pictureMode());
    EXPECT_TRUE(button("tbRemovePicture")->isEnabled());
    EXPECT_EQ(session->sheet().sheetImage().pixelIndex(3, 1), 7);
    // Column 4 is outside the 4-pixel-wide picture, so it reads 0 there.
    EXPECT_EQ(session->sheet().sheetImage().pixelIndex(4, 1), 0);
    button("tbForward")->click(); // no decoding while the picture is shown
    EXPECT_EQ(session->sheet().sheetImage().pixelIndex(3, 1), 7);
    button("tbRemovePicture")->click();
    EXPECT_FALSE(session->sheet().pictureMode());
    // Once the picture is removed, the 0x11 data is decoded again and pixel (3, 1) no longer holds
    // 7.
    EXPECT_NE(session->sheet().sheetImage().pixelIndex(3, 1), 7);
}

TEST_F(TileViewerTest, CopiesShowTheirPictureInTheTileEditor)
{
    QByteArray rom(4096, 0);
    rom.replace(0, 16, QByteArray(16, char(0xFF)));
    open(QStringLiteral("show.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    // Point (2, 2) lies inside tile 0, which is all value 3.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    viewer->BlockCopy(); // the selected 8 x 8 tile, shown at twice its size over grey
    const QImage &editor = windows->teditform->picture();
    const QRgb three = session->Palette().BuildSetPalette()[3];
    // At twice the size, the 8 x 8 tile fills pixels 0..15, so (15, 15) is its last pixel and (20,
    // 20) is grey.
    EXPECT_EQ(editor.pixel(15, 15), three);
    EXPECT_EQ(editor.pixel(20, 20), qRgb(0x6B, 0x6B, 0x6B));
    // Ctrl+A outside select mode frames the whole sheet; a copy then shows it stretched to 256 x 256.
    viewer->BlockSelectAll();
    EXPECT_TRUE(session->sheet().CopyAll());
    viewer->BlockCopy();
    // The clipboard gets the whole sheet at the sheet image's own size; only the editor's view is
    // stretched.
    EXPECT_EQ(QApplication::clipboard()->image().size(), session->sheet().sheetImage().size());
    // At 256 x 256, pixel (200, 200) falls on a zero-filled tile, so it has colour 0.
    EXPECT_EQ(editor.pixel(200, 200), QColor(session->Palette().BuildSetPalette()[0]).rgb());
}

TEST_F(TileViewerTest, CellsWithoutASlotAndOversizedBlocksChangeNothing)
{
    QByteArray rom(4096, 0);
    // Tile 14 is all 0xFF, so a copy landing on column 15 would change bytes 240..255.
    rom.replace(14 * 16, 16, QByteArray(16, char(0xFF)));
    open(QStringLiteral("edge.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    const int cw = sheet->cellWidth(), ch = sheet->cellHeight();
    auto cellPos = [&](int col, int row) { return QPoint(col * cw + cw / 2, row * ch + ch / 2); };
    // 3 x 1 metatiles leave column 15 without a slot: copying onto it writes no tile.
    session->sheet().setMetatile(3, 1, false);
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(14, 0));
    QTest::mousePress(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(14, 0));
    QTest::mouseMove(sheet, cellPos(15, 0));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(15, 0));
    // document().left(4096) compares only the written file part and shows that no byte moved.
    EXPECT_EQ(document().left(4096), rom);
    EXPECT_EQ(session->sheet().sheetLayout().SheetCellSlot(15, 0), -1);

    // A picture wider than the sheet (16 tiles of 8 pixels) is refused in select mode.
    session->sheet().setMetatile(1, 1, false);
    button("tbSelectTiles")->click();
    // 200 pixels is wider than 16 tiles of 8 pixels, 128 pixels.
    QImage wide(200, 16, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QApplication::clipboard()->setImage(wide);
    const QStringList boxes = test::answerMessageBoxes([&] { viewer->BlockPaste(); }, {QString()});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Вставляемое изображение превышает размеры области")});
    EXPECT_FALSE(viewer->blockVisible());
}

TEST_F(TileViewerTest, FixedFormatsDrawWholeSheetsAfterACustomTileSize)
{
    open(QStringLiteral("a.nes"), QByteArray(4096, 0));
    // A tile width of 4 makes the sheet 16 x 4 = 64 pixels wide.
    viewer->findChild<QSpinBox *>(QStringLiteral("twidth"))->setValue(4);
    EXPECT_EQ(session->sheet().sheetImage().width(), 16 * 4);
    open(QStringLiteral("b.gba"), QByteArray(4096, 0));
    // Opening the .gba file gives a full 128 x 128 sheet; the width box goes back to 8 and is
    // disabled.
    EXPECT_EQ(session->sheet().sheetImage().size(), QSize(128, 128));
    EXPECT_EQ(viewer->findChild<QSpinBox *>(QStringLiteral("twidth"))->value(), 8);
    EXPECT_FALSE(viewer->findChild<QSpinBox *>(QStringLiteral("twidth"))->isEnabled());
}

namespace {

// A pixel value for pixel (x, y) of tile `slot` that differs between tiles and pixels.
int patternValue(int slot, int x, int y, int colours)
{
    // The slot * x * y term keeps tiles from being shifted copies of each other. Example: slot 1,
    // x 2, y 3 with 4 colours gives 7 + 6 + 15 + 6 = 34, and 34 mod 4 = 2.
    return (slot * 7 + x * 3 + y * 5 + (slot * x * y)) % colours;
}

// One layout to try: a trace name, the tile type, and the tile size in pixels.
struct MoveCase {
    const char *name;
    TTileType type;
    int width, height;
};

} // namespace

// Copies and swaps move whole tiles through each format's own tile addressing: the interleaved groups
// of four in "2BPP MSX" and bit-packed sizes that are not whole bytes.
TEST_F(TileViewerTest, CopyAndSwapMoveWholeTilesInEveryLayout)
{
    // 1bpp 3 x 3 is 9 bits per tile, and 5 x 3 and 7 x 5 are not whole bytes either, so a tile
    // does not start on a byte edge.
    const MoveCase cases[] = {{"MSX 2bpp", tt2bitMSX, 8, 8},
                              {"1bpp 3x3", tt1bit, 3, 3},
                              {"NES 5x3", tt2bitNES, 5, 3},
                              {"MSX 4bpp 7x5", tt4bitMSX, 7, 5}};
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reopens a zeroed file, so writes from earlier cases do not carry over.
        open(QStringLiteral("move.bin"), QByteArray(4096, 0));
        session->sheet().setTileType(c.type);
        session->sheet().setTileWidth(c.width);
        session->sheet().setTileHeight(c.height);
        const TTileFormat f = session->sheet().tileFormat();
        // ColorsPerTileType gives the number of pixel values, which patternValue uses as its
        // modulus.
        const int colours = ColorsPerTileType[c.type];
        // Slots 0..3 get distinct patterns, written pixel by pixel through EncodePixel with the
        // format's own addressing.
        for (int slot = 0; slot < 4; ++slot)
            for (int y = 0; y < f.tileHeight(); ++y)
                for (int x = 0; x < f.tileWidth(); ++x)
                    EncodePixel(session->document().RomBuffer(), f, 0, slot, x, y, patternValue(slot, x, y, colours));
        // tileMatches decodes one slot and checks each pixel against the pattern of slot
        // patternOf.
        auto tileMatches = [&](int slot, int patternOf) {
            QImage img(f.tileWidth(), f.tileHeight(), QImage::Format_Indexed8);
            img.fill(0);
            DecodeTile(session->document().RomBuffer(), f, 0, slot, img, 0, 0);
            for (int y = 0; y < f.tileHeight(); ++y)
                for (int x = 0; x < f.tileWidth(); ++x)
                    if (img.pixelIndex(x, y) != patternValue(patternOf, x, y, colours))
                        return false;
            return true;
        };
        // Swap slots 0 and 1: slots 0..3 then hold the tiles 1, 0, 2, 3.
        session->sheet().moveSheetTiles(QRect(0, 0, 1, 1), QPoint(1, 0), true);
        EXPECT_TRUE(tileMatches(0, 1));
        EXPECT_TRUE(tileMatches(1, 0));
        EXPECT_TRUE(tileMatches(2, 2));
        EXPECT_TRUE(tileMatches(3, 3));
        // Copy slot 2 onto slot 3; the others stay.
        session->sheet().moveSheetTiles(QRect(2, 0, 1, 1), QPoint(3, 0), false);
        EXPECT_TRUE(tileMatches(3, 2));
        EXPECT_TRUE(tileMatches(2, 2));
        EXPECT_TRUE(tileMatches(0, 1));
    }
}

TEST_F(TileViewerTest, ADraggedFrameKeepsTheCellItWasGrabbedBy)
{
    QByteArray rom(8192, 0);
    for (int t = 0; t < 256; ++t)
        rom.replace(t * 16, 16, QByteArray(16, char(t))); // every NES tile filled with its own number
    open(QStringLiteral("grab.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    const int cw = sheet->cellWidth(), ch = sheet->cellHeight();
    auto cellPos = [&](int col, int row) { return QPoint(col * cw + cw / 2, row * ch + ch / 2); };
    viewer->findChild<QComboBox *>(QStringLiteral("TileEditSize"))->setCurrentIndex(3); // 2 x 2
    // A click at (2, 2) puts the 2 x 2 frame over cells (2, 2) to (3, 3).
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, cellPos(2, 2));
    // Grabbed by its lower-right tile and dragged one cell right, the 2 x 2 frame copies to (3, 2).
    QTest::mousePress(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(3, 3));
    QTest::mouseMove(sheet, cellPos(4, 3));
    QTest::mouseRelease(sheet, Qt::LeftButton, Qt::ShiftModifier, cellPos(4, 3));
    // The slot at (col, row) is row * 16 + col, with 16 bytes per NES tile; its first byte is the
    // tile's original number.
    auto tileByte = [&](int col, int row) { return uint8_t(session->document().RomBuffer().constBytes()[(row * 16 + col) * 16]); };
    // (3, 2) now holds what was at (2, 2): 2 * 16 + 2 = 34.
    EXPECT_EQ(tileByte(3, 2), 2 * 16 + 2);
    EXPECT_EQ(tileByte(4, 2), 2 * 16 + 3);
    EXPECT_EQ(tileByte(3, 3), 3 * 16 + 2);
    EXPECT_EQ(tileByte(4, 3), 3 * 16 + 3);
    // Cell (5, 3) holds its own number, 53, so the copy went no further right.
    EXPECT_EQ(tileByte(5, 3), 3 * 16 + 5); // nothing landed a row or column further
    EXPECT_EQ(tileByte(4, 4), 4 * 16 + 4);
}

TEST_F(TileViewerTest, BlockSizeWrapsWithinTheRowAndCtrlCCopiesTheEditorPicture)
{
    QByteArray rom(8192, 0);
    for (int t = 0; t < 256; ++t)
        rom.replace(t * 16, 16, QByteArray(16, char(t % 4 == 0 ? 0xFF : t % 4 == 1 ? 0x0F : 0))); // distinct rows
    open(QStringLiteral("wrap.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    const int cw = sheet->cellWidth();
    // A click at column 15, row 0 selects slot 15.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(15 * cw + 1, 1));
    viewer->findChild<QComboBox *>(QStringLiteral("TileEditSize"))->setCurrentIndex(3); // 2 x 2
    // The block size box takes column (c + j) mod 16, row (r + i): slots 15, 0, 31, 16.
    const TEditorGrid &grid = session->editorBlock().EditorTiles();
    EXPECT_EQ(grid[0][0].tile, 15);
    EXPECT_EQ(grid[0][1].tile, 0);
    EXPECT_EQ(grid[1][0].tile, 31);
    EXPECT_EQ(grid[1][1].tile, 16);
    // A click continues on the next row: slots 15, 16, 31, 32.
    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, QPoint(15 * cw + 1, 1));
    EXPECT_EQ(grid[0][1].tile, 16);
    EXPECT_EQ(grid[1][1].tile, 32);
    // Ctrl+C, typed into the active tile viewer, puts exactly the editor's picture on the clipboard.
    viewer->activateWindow();
    QApplication::setActiveWindow(viewer);
    ASSERT_TRUE(QTest::qWaitForWindowActive(viewer));
    // Ctrl+C goes to the focused widget when there is one, else to the viewer itself.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : viewer;
    QTest::keyClick(focus, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QApplication::clipboard()->image();
    // The expected picture is indexed, so each index is mapped through the palette before
    // comparing.
    const QImage expected = session->editorBlock().composeEditorImage();
    ASSERT_EQ(copied.size(), expected.size());
    const QVector<QRgb> colours = session->Palette().BuildSetPalette();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(QColor(copied.pixel(x, y)).rgb(), QColor(colours[expected.pixelIndex(x, y)]).rgb())
                << x << "," << y;
}

TEST_F(TileViewerTest, ReloadOfAGrownFileReachesTheNewTail)
{
    open(QStringLiteral("grow.nes"), QByteArray(4096, 0));
    auto *scroll = viewer->findChild<QScrollBar *>(QStringLiteral("TMapScroll"));
    // The range before the reload is the baseline for the growth check.
    const int before = scroll->maximum();
    test::writeFile(session->document().CurrentFileName(), QByteArray(4096 + 0x8000, 0));
    session->ReloadFile();
    // The range grows by exactly the 0x8000 bytes added to the file.
    EXPECT_EQ(scroll->maximum(), before + 0x8000);
    viewer->scrollTo(4096 + 0x8000 + 0x100);
    // The new tail is reachable: the position equals the requested 0x100 bytes past the old data
    // end.
    EXPECT_EQ(session->sheet().ROMpos(), 4096 + 0x8000 + 0x100);
}

// The tile-number layer is kept while the sheet scrolls; whatever it depends on (how far the data
// reaches, the map format's number range, the metatile layout) still shows at once: the picture is
// the same as after the layer is drawn afresh by switching the numbers off and on.
TEST_F(TileViewerTest, TheNumberLayerFollowsEverythingItShows)
{
    QByteArray rom(8192, 0);
    for (int i = 0; i < rom.size(); ++i)
        rom[i] = char((i * 131 + (i >> 7) * 17) & 0xFF);
    open(QStringLiteral("numbers.nes"), rom);
    auto *sheet = viewer->findChild<TSheetView *>(QStringLiteral("TileMap"));
    button("tbShowHex")->setChecked(true);
    auto picture = [&] {
        QImage out(sheet->size(), QImage::Format_RGB32);
        sheet->render(&out);
        return out;
    };
    // Turning the numbers off and on redraws the layer from scratch, giving the reference picture.
    auto afresh = [&] {
        button("tbShowHex")->setChecked(false);
        button("tbShowHex")->setChecked(true);
        return picture();
    };
    struct Change {
        const char *what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"one row on", [&] { viewer->scrollTo(session->sheet().ROMpos() + 16 * 16); }},
        {"to the end of the data", [&] { viewer->step(Ttilemapform::StepEnd); }},
        {"back to the start", [&] { viewer->step(Ttilemapform::StepStart); }},
        {"map format", [&] { session->maps().setMapFormat(mfGBA); }},
        {"metatiles", [&] { viewer->findChild<QSpinBox *>(QStringLiteral("tlheight"))->setValue(2); }},
        {"end again", [&] { viewer->step(Ttilemapform::StepEnd); }},
    };
    QImage last = picture();
    for (const Change &c : changes) {
        c.apply();
        const QImage now = picture();
        // Each change must alter the picture; otherwise the equality check below would prove
        // nothing.
        EXPECT_NE(now, last) << c.what;
        // The kept layer must match a fresh redraw pixel for pixel.
        EXPECT_EQ(now, afresh()) << c.what;
        last = now;
    }
}
