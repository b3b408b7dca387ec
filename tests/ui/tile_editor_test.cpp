// The tile editor driven offscreen: painting, filling, picking, whole-picture commands and clearing write
// the right bytes (checked against the pixel encoder on a copy of the document) and undo restores them.
#include "app/main_window.h"
#include "app/program_windows.h"
#include "core/palette.h"
#include "session/session.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/sheet_state.h"
#include "core/bit_stream.h"
#include "core/bitmap_utils.h"
#include "core/color_word.h"
#include "core/tile_codec.h"
#include "support/program_fixture.h"
#include "ui/color_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/sheet_view.h"
#include "ui/tile_editor.h"
#include "ui/tile_viewer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTransform>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <random>

using namespace ktm;

namespace {

// Bytes from a fixed seed, so each test sees the same document on every run; each byte is the low
// eight bits of one Mersenne Twister draw.
QByteArray randomBytes(int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    // Qt::Uninitialized skips zero filling, since the loop overwrites every byte.
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(rng());
    return b;
}

// Pixel values of an 8-bit picture, row by row.
std::vector<int> values(const QImage &img)
{
    // Comparing index values lets two pictures with different colour tables or origins compare
    // equal when their pixel values match.
    std::vector<int> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.push_back(img.pixelIndex(x, y));
    return out;
}

// Each test starts from ProgramTest::SetUp and then looks up the tile editor window, its picture
// widget "Tile" and the tile map's sheet view; the pointers come from the program's windows, not
// from the fixture.
class TileEditorTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        editor = windows->teditform.get();
        picture = editor->findChild<QWidget *>(QStringLiteral("Tile"));
        sheet = windows->tilemapform->findChild<TSheetView *>(QStringLiteral("TileMap"));
    }
    // Gives nullptr when no tool button has that object name; the first test asserts this for each
    // name before using it.
    QToolButton *button(const char *name) { return editor->findChild<QToolButton *>(QString::fromLatin1(name)); }
    // A stream holding `bytes`, for computing what the editor should have written.
    static std::unique_ptr<TBitStream> streamOf(const QByteArray &bytes)
    {
        // The bytes are copied into a freshly allocated block that the stream adopts, so encoding
        // into the stream leaves `bytes` and the document as they are.
        auto s = std::make_unique<TBitStream>();
        auto block = TBitStream::allocateBlock(bytes.size());
        std::memcpy(block.get(), bytes.constData(), size_t(bytes.size()));
        s->adoptBlock(std::move(block), bytes.size());
        return s;
    }
    static QByteArray bytesOf(const TBitStream &s)
    {
        // Wraps the stream's bytes in a QByteArray so the result can be compared with document().
        return QByteArray(reinterpret_cast<const char *>(s.constBytes()), qsizetype(s.size()));
    }
    // `before` with tile `slot` of the sheet at ROMpos replaced by the pixels of `tile`.
    QByteArray withTile(const QByteArray &before, int slot, const QImage &tile)
    {
        // Each pixel's index goes through the same EncodePixel the editor uses, at the sheet's
        // current format and ROMpos, so the expected bytes follow any tile size or type the test
        // has set.
        auto s = streamOf(before);
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x)
                EncodePixel(*s, session->sheet().tileFormat(), session->sheet().ROMpos(), slot, x, y, tile.pixelIndex(x, y));
        return bytesOf(*s);
    }
    QImage decoded(int slot)
    {
        // Reads the tile straight from the document buffer, not from the editor's picture, so it
        // shows what the editor actually wrote.
        const TTileFormat f = session->sheet().tileFormat();
        QImage img(f.tileWidth(), f.tileHeight(), QImage::Format_Indexed8);
        img.setColorTable(session->Palette().BuildSetPalette());
        // Filled with 0 first, so any pixel the decoder leaves unwritten reads as value 0.
        img.fill(0);
        DecodeTile(session->document().RomBuffer(), f, session->sheet().ROMpos(), slot, img, 0, 0);
        return img;
    }
    void clickSheetCell(int column, int row)
    {
        // The click lands one pixel inside the cell's top left corner, so it picks cell (column,
        // row) whatever the cell size.
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier,
                          QPoint(column * sheet->cellWidth() + 1, row * sheet->cellHeight() + 1));
    }
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // The event goes straight to the picture widget and is handled synchronously; this lets a
        // move event carry held buttons, which the stroke and ignored-click checks need.
        QMouseEvent e(type, QPointF(pos), picture->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(picture, &e);
    }
    // x lands at the middle of the editor pixel and y one screen pixel below its top; with zoom
    // 32, pixel (7, 7) gives (240, 225).
    QPoint at(int x, int y) const { return QPoint(x * editor->zoom() + editor->zoom() / 2, y * editor->zoom() + 1); }
    // A left press and release on editor pixel (x, y).
    void clickPixel(int x, int y, Qt::MouseButton b = Qt::LeftButton)
    {
        // The press names the button both as the one pressed and as held; the release holds none,
        // as a real release does.
        mouse(QEvent::MouseButtonPress, at(x, y), b, b);
        mouse(QEvent::MouseButtonRelease, at(x, y), b, Qt::NoButton);
    }
    void pressEditButton(int index)
    {
        // The tile map's "TileEditSize" box sets the block shape; the tests below use index 2 for
        // 4 x 4 tiles, 3 for 2 x 2, 4 for one 8 x 8 tile and 5 for 8 x 16.
        auto *box = windows->tilemapform->findChild<QComboBox *>(QStringLiteral("TileEditSize"));
        box->setCurrentIndex(index);
    }

    Tteditform *editor = nullptr;
    QWidget *picture = nullptr;
    TSheetView *sheet = nullptr;
};

// Fifteen tool buttons that follow whether a document is open: disabled with none, enabled after
// opening, disabled again after closing.
const char *const kDocumentButtons[] = {"MvLeftBtn", "MvRightBtn", "MvUpBtn",      "MvDownBtn",    "FlipBtn",
                                        "Flip2Btn",  "RotLeftBtn", "RotRightBtn",  "ClearBtn",     "tbOpenBitmap",
                                        "tbSaveBitmap", "tbShowGrid", "tbPen",     "tbFiller",     "tbEditDropper"};

} // namespace

// With no document open each listed button already exists with an icon, and both the buttons and
// the zoom box start disabled.
TEST_F(TileEditorTest, ControlsFollowTheDocumentAndTheBlockShape)
{
    for (const char *name : kDocumentButtons) {
        QToolButton *b = button(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->icon().isNull()) << name;
        EXPECT_FALSE(b->isEnabled()) << name;
    }
    EXPECT_EQ(button("MvLeftBtn")->toolTip(), QStringLiteral("Сдвинуть влево"));
    auto *zoom = editor->findChild<QComboBox *>(QStringLiteral("zoomx"));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->itemText(0), QStringLiteral("Zoom x2"));
    EXPECT_FALSE(zoom->isEnabled());

    // Opening 4096 zero bytes enables the buttons, selects the pen, and the title names tile 0 at
    // offset 0.
    open(QStringLiteral("a.nes"), QByteArray(4096, 0));
    for (const char *name : kDocumentButtons)
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    EXPECT_TRUE(button("tbPen")->isChecked());
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Тайл #0000 - [00000000]"));

    pressEditButton(5); // "x32(8x16)": a 1 x 2 block cannot be turned
    EXPECT_FALSE(button("RotLeftBtn")->isEnabled());
    EXPECT_FALSE(button("RotRightBtn")->isEnabled());
    EXPECT_EQ(editor->editorImage().size(), QSize(8, 16));
    pressEditButton(4); // "x32(8x8)"
    EXPECT_TRUE(button("RotLeftBtn")->isEnabled());
    // Tiles of 8 x 4 are not square, so rotation turns off; the height goes back to 8 so later
    // tests start from square tiles.
    session->sheet().setTileHeight(4); // tiles of 8 x 4 cannot be turned either
    EXPECT_FALSE(button("RotRightBtn")->isEnabled());
    session->sheet().setTileHeight(8);

    // The tile menu carries the clear command.
    const QList<QAction *> actions = windows->QOR->tilesMenu()->actions();
    EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](QAction *a) {
        return a->text() == QStringLiteral("Очистить выбранный тайл") &&
               a->shortcut() == QKeySequence(Qt::SHIFT | Qt::Key_Delete);
    }));

    // After closing, the picture is black: pixel (10, 10) is zero once the alpha byte is masked
    // off.
    session->document().CloseFile();
    for (const char *name : kDocumentButtons)
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(button("tbPen")->isChecked());
    EXPECT_EQ(editor->picture().pixel(10, 10) & 0xFFFFFF, 0u);
}

TEST_F(TileEditorTest, PenWritesEncodedPixelsAndUndoRestoresThem)
{
    const QByteArray rom = randomBytes(4096, 7);
    open(QStringLiteral("pen.nes"), rom);
    const QByteArray before = document();
    // Before a tile is picked the picture ignores the mouse.
    clickPixel(1, 1);
    EXPECT_EQ(document(), before);

    // Cell 3 of row 0 picks tile 3; the title's offset 00000030 is 3 tiles of 16 bytes each, as a
    // 2-bit 8 x 8 tile takes 8 * 8 * 2 bits.
    clickSheetCell(3, 0);
    ASSERT_TRUE(editor->editorActive());
    EXPECT_EQ(session->sheet().Bank(), 3);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Тайл #0003 - [00000030]"));
    // A zoom of 32 means an 8-pixel tile fills 256 screen pixels; the grid test below finds 384 at
    // zoom 48.
    EXPECT_EQ(editor->zoom(), 32);
    EXPECT_EQ(editor->editorImage().pixelIndex(5, 6), decoded(3).pixelIndex(5, 6));

    // A stroke: press at (255, 255) paints pixel (7, 7), the drag paints (6, 7) and (5, 7).
    mouse(QEvent::MouseButtonPress, QPoint(255, 255), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(6 * 32 + 3, 7 * 32 + 3), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(5 * 32 + 3, 7 * 32 + 3), Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, QPoint(0, 0), Qt::NoButton, Qt::NoButton); // no button: nothing painted
    mouse(QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton);
    // The expected bytes encode the foreground value into the three stroked pixels of tile 3, at
    // ROMpos 0, on a copy of the document before the stroke.
    const int fg = session->Palette().Foreground();
    auto expected = streamOf(before);
    for (int x : {7, 6, 5})
        EncodePixel(*expected, session->sheet().tileFormat(), 0, 3, x, 7, fg);
    EXPECT_EQ(document(), bytesOf(*expected));
    EXPECT_NE(document(), before);
    EXPECT_TRUE(session->document().changeMark());
    EXPECT_EQ(editor->editorImage().pixelIndex(6, 7), fg);

    // A single UndoEdit restores all three pixels, so the stroke counts as one undo step.
    session->document().UndoEdit();
    EXPECT_EQ(document(), before);
}

TEST_F(TileEditorTest, WideBlockZoomsToFitAndIgnoresClicksPastTheImage)
{
    open(QStringLiteral("wide.nes"), QByteArray(4096, 0));
    clickSheetCell(0, 0);
    // A block of 3 x 1 tiles filled from sheet cell (0, 0) gives a 24 x 8 picture; 256 / 24 is 10
    // in integer division, hence zoom 10.
    session->editorBlock().setEditorBlock(3, 1);
    session->editorBlock().fillEditorTilesFromSheet(QPoint(0, 0));
    ASSERT_EQ(editor->editorImage().size(), QSize(24, 8));
    EXPECT_EQ(editor->zoom(), 10);
    const QByteArray before = document();
    // x = 245 maps to editor pixel 24, one past the last (23), so the click writes nothing.
    mouse(QEvent::MouseButtonPress, QPoint(245, 5), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(245, 5), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(document(), before);
    mouse(QEvent::MouseButtonPress, QPoint(235, 5), Qt::LeftButton, Qt::LeftButton); // pixel 23 = tile 2, x 7
    mouse(QEvent::MouseButtonRelease, QPoint(235, 5), Qt::LeftButton, Qt::NoButton);
    auto expected = streamOf(before);
    EncodePixel(*expected, session->sheet().tileFormat(), 0, 2, 7, 0, session->Palette().Foreground());
    EXPECT_EQ(document(), bytesOf(*expected));
}

TEST_F(TileEditorTest, FillPaintsTheConnectedAreaAndPickerReturnsToTheTool)
{
    // Tile 0: a vertical line of value 1 in column 3, one pixel of value 2 at (6, 2).
    auto s = streamOf(QByteArray(4096, 0));
    // Tile 0 is built with the 2-bit NES encoder at ROMpos 0 before opening; left(4096) keeps the
    // document at exactly 4096 bytes.
    const TTileFormat nes{tt2bitNES, 8, 8};
    for (int y = 0; y < 8; ++y)
        EncodePixel(*s, nes, 0, 0, 3, y, 1);
    EncodePixel(*s, nes, 0, 0, 6, 2, 2);
    open(QStringLiteral("fill.nes"), bytesOf(*s).left(4096));
    clickSheetCell(0, 0);
    const QByteArray before = document();

    button("tbFiller")->click();
    EXPECT_EQ(editor->currentTool(), Tteditform::etFill);
    // The fill at (0, 0) spreads over the zeros left of column 3; the column of 1s walls it off,
    // so columns 4 to 7 and the lone 2 keep their values.
    clickPixel(0, 0);
    QImage tile = decoded(0);
    const int fg = session->Palette().Foreground();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int want = x < 3 ? fg : x == 3 ? 1 : (x == 6 && y == 2) ? 2 : 0;
            ASSERT_EQ(tile.pixelIndex(x, y), want) << x << "," << y;
        }
    session->document().UndoEdit();
    EXPECT_EQ(document(), before);
    // The sheet is redrawn from the restored bytes before the picker reads from the picture.
    session->sheet().DrawTileMap();

    // The picker takes the value under it and goes back to the fill tool.
    button("tbEditDropper")->click();
    EXPECT_EQ(editor->currentTool(), Tteditform::etPicker);
    // The picker reads value 2 at (6, 2), writes nothing, and hands control back to the fill tool
    // that was active before it, with its button checked again.
    clickPixel(6, 2);
    EXPECT_EQ(session->Palette().Foreground(), 2);
    EXPECT_EQ(editor->currentTool(), Tteditform::etFill);
    EXPECT_TRUE(button("tbFiller")->isChecked());
    EXPECT_EQ(document(), before);
}

TEST_F(TileEditorTest, WholePictureCommandsWriteBackAndUndo)
{
    struct Case {
        const char *button;
        std::function<QImage(const QImage &)> expected;
    };
    // Shifts wrap around: a pixel pushed off one edge comes back at the other, e.g. dx = -1 sends
    // x = 0 to (0 - 1 + 8) % 8 = 7.
    auto shifted = [](int dx, int dy) {
        return [dx, dy](const QImage &t) {
            QImage out = t;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    out.setPixel((x + dx + 8) % 8, (y + dy + 8) % 8, t.pixelIndex(x, y));
            return out;
        };
    };
    // Each command is checked against the same change made to the decoded tile with QImage
    // mirroring, rotation or the wrapping shift.
    const Case cases[] = {
        {"FlipBtn", [](const QImage &t) { return t.mirrored(true, false); }},
        {"Flip2Btn", [](const QImage &t) { return t.mirrored(false, true); }},
        {"RotLeftBtn", [](const QImage &t) { return t.transformed(QTransform().rotate(-90)); }},
        {"RotRightBtn", [](const QImage &t) { return t.transformed(QTransform().rotate(90)); }},
        {"MvLeftBtn", shifted(-1, 0)},
        {"MvRightBtn", shifted(1, 0)},
        {"MvUpBtn", shifted(0, -1)},
        {"MvDownBtn", shifted(0, 1)},
    };
    open(QStringLiteral("cmd.nes"), randomBytes(4096, 21));
    // Sixteen cells to a row put cell (5, 1) at tile 1 * 16 + 5 = 21, which the assertion checks
    // through the bank.
    clickSheetCell(5, 1);
    ASSERT_EQ(session->sheet().Bank(), 21);
    const QByteArray before = document();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        const QImage original = decoded(21);
        button(c.button)->click();
        // The bytes must equal the encoded transformed tile, and the editor image must show
        // exactly what decoding the new bytes gives.
        EXPECT_EQ(document(), withTile(before, 21, c.expected(original)));
        EXPECT_EQ(values(decoded(21)), values(editor->editorImage()));
        // Undo and a redraw put the document and sheet back, so every case starts from the same
        // bytes.
        session->document().UndoEdit();
        EXPECT_EQ(document(), before);
        session->sheet().DrawTileMap();
    }
}

TEST_F(TileEditorTest, ClearUsesTheBackgroundValueFromTheStrip)
{
    open(QStringLiteral("clear.nes"), randomBytes(4096, 3));
    clickSheetCell(2, 0);
    const QByteArray before = document();
    // A right click on strip row 1 makes value 1 the background (2-bit format: sub-palette 0).
    auto *strip = editor->findChild<QWidget *>(QStringLiteral("c16im"));
    QTest::mouseClick(strip, Qt::RightButton, Qt::NoModifier, QPoint(5, 16 + 3));
    // The background value, not zero, is what Clear writes, so the expected tile is all 1s.
    EXPECT_EQ(session->Palette().Background(), 1);
    QImage ones(8, 8, QImage::Format_Indexed8);
    ones.fill(1);
    button("ClearBtn")->click();
    EXPECT_EQ(document(), withTile(before, 2, ones));
    session->document().UndoEdit();
    EXPECT_EQ(document(), before);

    // The tile menu's command does the same.
    const QList<QAction *> actions = editor->menuActions();
    // The editor offers exactly one menu action; it is triggered on the restored document and must
    // write the same bytes as ClearBtn.
    ASSERT_EQ(actions.size(), 1);
    actions.front()->trigger();
    EXPECT_EQ(document(), withTile(before, 2, ones));
}

TEST_F(TileEditorTest, ClearOfSmallTilesTouchesOnlyTheirPixels)
{
    open(QStringLiteral("small.nes"), randomBytes(4096, 4));
    // With 4 x 4 tiles, withTile re-encodes only the 16 pixels of tile 1, so any bits shared with
    // neighbouring pixels must come out unchanged.
    session->sheet().setTileWidth(4);
    session->sheet().setTileHeight(4);
    session->sheet().DrawTileMap();
    clickSheetCell(1, 0);
    ASSERT_EQ(editor->editorImage().size(), QSize(4, 4));
    const QByteArray before = document();
    session->Palette().setBackground(0);
    button("ClearBtn")->click();
    QImage zeros(4, 4, QImage::Format_Indexed8);
    zeros.fill(0);
    EXPECT_EQ(document(), withTile(before, 1, zeros));
}

TEST_F(TileEditorTest, MirroredCellsShowAndWriteMirroredPixels)
{
    open(QStringLiteral("mirror.nes"), randomBytes(4096, 5));
    clickSheetCell(4, 0);
    // Flipping the block's only cell both ways makes editor pixel (x, y) show tile pixel (7 - x, 7
    // - y).
    session->editorBlock().EditorTilesRef()[0][0].hflip = true;
    session->editorBlock().EditorTilesRef()[0][0].vflip = true;
    session->editorBlock().requestEditorRedraw();
    const QImage tile = decoded(4);
    EXPECT_EQ(values(editor->editorImage()), values(tile.mirrored(true, true)));
    const QByteArray before = document();
    session->Palette().setForeground(2);
    clickPixel(0, 1); // shows tile pixel (7, 6)
    auto expected = streamOf(before);
    // The write goes through the same mirroring: editor pixel (0, 1) lands on tile pixel (7, 6) of
    // tile 4.
    EncodePixel(*expected, session->sheet().tileFormat(), 0, 4, 7, 6, 2);
    EXPECT_EQ(document(), bytesOf(*expected));
}

TEST_F(TileEditorTest, BitmapImportChecksTheSizeAndExportKeepsTheValues)
{
    open(QStringLiteral("bmp.nes"), QByteArray(4096, 0));
    clickSheetCell(0, 0);
    const QList<QRgb> set = session->Palette().BuildSetPalette();
    // Writes an RGB32 BMP whose pixels take set colours (x + y) % 4, so importing can map each
    // colour back to its value.
    auto bitmap = [&](int w, int h, const QString &name) {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                img.setPixel(x, y, set[(x + y) % 4]);
        const QString path = dir.filePath(name);
        img.save(path, "BMP");
        return path;
    };
    const QString tooWide = bitmap(9, 8, QStringLiteral("wide.bmp"));
    const QString small = bitmap(4, 4, QStringLiteral("small.bmp"));
    const QByteArray before = document();

    // A 9 x 8 bitmap is wider than the 8 x 8 block: the import is refused with a message box and
    // no byte changes.
    setFileDialogProvider([&](const FileDialogRequest &) { return tooWide; });
    const QStringList boxes = test::answerMessageBoxes([&] { button("tbOpenBitmap")->click(); }, {QString()});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Импортируемое изображение превышает допустимые пределы!")});
    EXPECT_EQ(document(), before);

    // A 4 x 4 bitmap fits and lands in the top left corner; the rest of the tile keeps its zeros.
    setFileDialogProvider([&](const FileDialogRequest &) { return small; });
    button("tbOpenBitmap")->click();
    const QImage tile = decoded(0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(tile.pixelIndex(x, y), x < 4 && y < 4 ? (x + y) % 4 : 0) << x << "," << y;

    const QString out = dir.filePath(QStringLiteral("out.bmp"));
    setFileDialogProvider([&](const FileDialogRequest &r) {
        EXPECT_TRUE(r.save);
        return out;
    });
    // The export is an 8-bit 8 x 8 BMP whose first four colours are the set palette's and whose
    // pixel indexes equal the tile's values.
    button("tbSaveBitmap")->click();
    QImage saved(out);
    ASSERT_EQ(saved.format(), QImage::Format_Indexed8);
    EXPECT_EQ(saved.size(), QSize(8, 8));
    EXPECT_EQ(saved.colorTable().mid(0, 4), set.mid(0, 4));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(saved.pixelIndex(x, y), tile.pixelIndex(x, y));
}

TEST_F(TileEditorTest, StripClickChoosesSubPaletteAndValue)
{
    auto *strip = editor->findChild<QWidget *>(QStringLiteral("c16im"));
    struct Case {
        TTileType type;
        int smallPalSet, foreground;
    };
    // Strip rows are 16 pixels tall, so y = 88 is row 5; a 4-bit tile takes value 5 in sub-palette
    // 0, while a 2-bit tile groups rows by four, giving sub-palette 5 / 4 = 1 and value 5 % 4 = 1.
    for (const Case &c : {Case{tt4bit, 0, 5}, Case{tt2bit, 1, 1}}) {
        session->sheet().setTileType(c.type);
        QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5 * 16 + 8)); // row 5
        EXPECT_EQ(session->Palette().SmallPalSet(), c.smallPalSet) << c.type;
        EXPECT_EQ(session->Palette().Foreground(), c.foreground) << c.type;
    }
    // A double click changes only the colour of that value.
    const auto table = session->Palette().FPalette();
    setColorDialogProvider([](const QColor &) { return std::optional<QColor>(QColor(1, 2, 3)); });
    QTest::mouseDClick(strip, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5 * 16 + 8));
    const int entry = session->Palette().setBase() + 1;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(session->Palette().GetColor(i), i == entry ? colorWord(1, 2, 3) : table[size_t(i)]) << i;
}

TEST_F(TileEditorTest, GridAndZoomRedrawThePicture)
{
    open(QStringLiteral("grid.nes"), QByteArray(4096, 0));
    clickSheetCell(0, 0);
    // On a blank tile, columns 31 and 32 look alike without the grid; at zoom 32, column 32 is the
    // first pixel boundary, so the grid colours it with grid colour 0.
    EXPECT_EQ(editor->picture().pixel(32, 5) & 0xFFFFFF, editor->picture().pixel(31, 5) & 0xFFFFFF);
    button("tbShowGrid")->click();
    EXPECT_TRUE(editor->showGrid());
    EXPECT_EQ(editor->picture().pixel(32, 5) & 0xFFFFFF, colorWordToRgb(session->display().GridColor(0)) & 0xFFFFFF);
    auto *zoom = editor->findChild<QComboBox *>(QStringLiteral("zoomx"));
    // The zoom check runs only when the box offers a second entry; index 1 gives 48 screen pixels
    // per tile pixel, a 384 x 384 view.
    if (zoom->count() > 1) {
        editor->zoomxChange(1);
        EXPECT_EQ(editor->viewSize(), QSize(384, 384));
        EXPECT_EQ(editor->picture().size(), QSize(384, 384));
        EXPECT_EQ(editor->zoom(), 48);
    }
}

TEST_F(TileEditorTest, PlacesWithNoTileTakeNoPaint)
{
    open(QStringLiteral("holes.nes"), QByteArray(4096, 0)); // blank: any painted pixel changes a byte
    // 3 x 1 metatiles leave column 15 without a slot; a 2 x 2 block at column 14 has two empty places.
    session->sheet().setMetatile(3, 1, false);
    pressEditButton(3);
    clickSheetCell(14, 0);
    // The block's right-hand places hold tile -1, the mark for a place with no tile.
    EXPECT_EQ(session->editorBlock().EditorTiles()[0][1].tile, -1);
    EXPECT_EQ(session->editorBlock().EditorTiles()[1][1].tile, -1);
    const QByteArray before = document();
    // At 16 screen pixels per editor pixel, x = 9, 12 and 15 all fall in the right half at every
    // sampled y.
    for (int x : {9, 12, 15})
        for (int y : {1, 6, 9, 14})
            clickPixel(x, y); // the right half: no tile there
    EXPECT_EQ(document(), before);
    // The left half still paints its tiles.
    clickPixel(2, 2);
    EXPECT_NE(document(), before);
}

TEST_F(TileEditorTest, UndoAndRedoKeysWorkWhereTheUserPaints)
{
    const QByteArray rom = randomBytes(4096, 5);
    open(QStringLiteral("keys.nes"), rom);
    clickSheetCell(1, 0);
    const QByteArray before = document();
    clickPixel(3, 3); // one stroke, one undo step
    const QByteArray painted = document();
    ASSERT_NE(painted, before);
    // Called again before Ctrl+Y so redo is enabled the same way.
    session->tmr1Timer(); // the heartbeat enables undo
    editor->activateWindow();
    QApplication::setActiveWindow(editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    // The keys go to whatever widget holds focus in the editor window, so undo and redo must work
    // from the window the user paints in.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : editor;
    ASSERT_EQ(focus->window(), editor);
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(document(), before);
    session->tmr1Timer();
    QTest::keyClick(focus, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(document(), painted);
}

// The picture is the editor image enlarged as QPainter draws it (with the grid over it when shown),
// and it follows the bytes under its tiles, the colours and the zoom, while a scroll over the same
// bytes leaves it as it is.
TEST_F(TileEditorTest, ThePictureFollowsTheTilesBytesColoursAndZoom)
{
    QByteArray rom = randomBytes(8192, 21);
    // The repeated bytes make a small scroll keep the same bytes under the editor's tiles, so the
    // picture must stay as it is.
    rom.replace(0, 2048, QByteArray(2048, '\x5A')); // the first eight rows of the sheet alike
    open(QStringLiteral("picture.nes"), rom);
    pressEditButton(2); // 4 x 4 tiles
    clickSheetCell(1, 0);
    // The reference is built independently: black, the editor image scaled by QPainter to zoom
    // times its size, then DrawEditorGrid with the display's grid colours and pen mode when the
    // grid shows.
    auto expected = [&] {
        const int z = editor->zoom();
        QImage out(editor->viewSize(), QImage::Format_RGB32);
        out.fill(Qt::black);
        {
            QPainter p(&out);
            p.drawImage(QRect(0, 0, editor->editorImage().width() * z, editor->editorImage().height() * z),
                        editor->editorImage());
        }
        if (editor->showGrid())
            DrawEditorGrid(out, z, z, session->sheet().tileHeight(), session->sheet().tileWidth(),
                           colorWordToRgb(session->display().GridColor(0)),
                           colorWordToRgb(session->display().GridColor(1)), session->display().PenMode());
        return out;
    };
    struct Change {
        const char *what;
        std::function<void()> apply;
        bool changesPicture;
    };
    auto *zoom = editor->findChild<QComboBox *>(QStringLiteral("zoomx"));
    const Change changes[] = {
        {"a scroll over the same bytes", [&] { windows->tilemapform->scrollTo(16); }, false},
        {"a scroll onto other bytes", [&] { windows->tilemapform->scrollTo(4096); }, true},
        {"a colour", [&] { session->Palette().SetCol(1, colorWordFromQRgb(qRgb(1, 2, 3))); }, true},
        {"the grid", [&] { button("tbShowGrid")->click(); }, true},
        {"the zoom", [&] { editor->zoomxChange(zoom->count() > 1 ? 1 : 0); }, zoom->count() > 1},
        {"the document's bytes", [&] {
             // One byte in the region scrolled to is inverted through the write buffer, and the
             // sheet is redrawn so the editor sees the new bytes.
             session->document().RomBuffer().bytesForWrite(4096 + 16 * 2, 1)[0] ^= 0xFF;
             session->sheet().DrawTileMap();
         }, true},
    };
    QImage last = editor->picture().copy();
    EXPECT_EQ(last, expected());
    for (const Change &c : changes) {
        c.apply();
        // Each change is checked two ways: the picture equals the reference, and it differs from
        // the last picture exactly when the change should alter it.
        EXPECT_EQ(editor->picture(), expected()) << c.what;
        EXPECT_EQ(editor->picture() != last, c.changesPicture) << c.what;
        // copy() detaches the stored picture, so the next comparison is against the pixels as they
        // were, not the editor's live image.
        last = editor->picture().copy();
    }
}
