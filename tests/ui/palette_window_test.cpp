// The palette window driven offscreen: clicks pick the row and the tools' pixel values, a double click
// edits a colour, the picture shows the table with its markers, the buttons load and save palettes.
#include "session/session.h"
#include "session/sheet_state.h"
#include "core/palette.h"
#include "support/test_support.h"
#include "ui/color_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/palette_drawing.h"
#include "ui/palette_window.h"

#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

// Any pixel of the picture that differs from this colour belongs to a marker or to the frame.
const QRgb kSwatch = qRgb(200, 0, 0); // neither the markers' black and white nor the frame's white

// Each test gets a fresh temporary directory, a session whose settings file lives in it, and a
// palette window that is already shown.
class PaletteWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The session's settings path is inside the directory, so a failed directory stops the
        // test before anything is built on it.
        ASSERT_TRUE(dir.isValid());
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("ktm.ini")));
        form = std::make_unique<TPalForm>(*session);
        form->show();
    }
    // The dialog providers are emptied so that no lambda capturing this test's locals outlives it;
    // the window goes before the session because it was built on *session.
    void TearDown() override
    {
        setColorDialogProvider({});
        setFileDialogProvider({});
        form.reset();
        session.reset();
    }
    // Writes the bytes under the temporary directory and returns the full path, ready for OpenFile
    // or for a file dialog's answer.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }
    // Clicks on the picture are ignored until a file is open, and 64 zero bytes are enough for
    // that.
    void openFile() { session->OpenFile(file(QStringLiteral("game.nes"), QByteArray(64, '\0'))); }
    // The 256 x 256 picture widget, with sixteen squares of 16 pixels to a row and to a column.
    QWidget *image() { return form->findChild<QWidget *>(QStringLiteral("PalImage")); }
    TPaletteState &pal() { return session->Palette(); }
    // With every entry the same colour, a pixel of any other colour can only come from a marker or
    // the frame.
    void paintAll(QRgb c)
    {
        for (int i = 0; i < 256; ++i)
            pal().SetColor(i, colorWordFromQRgb(c));
    }
    // The alpha byte is forced to opaque so that the result compares equal to the opaque value
    // qRgb gives.
    QRgb at(int x, int y) { return form->picture().pixel(x, y) | 0xFF000000u; }

    QTemporaryDir dir;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TPalForm> form;
};

} // namespace

TEST_F(PaletteWindowTest, ControlsAndCaption)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Палитра"));
    EXPECT_EQ(form->height(), 127);
    ASSERT_NE(image(), nullptr);
    EXPECT_EQ(image()->size(), QSize(256, 256));
    EXPECT_NE(form->findChild<QScrollArea *>(QStringLiteral("scrlbx1")), nullptr);
    EXPECT_NE(form->findChild<QToolBar *>(QStringLiteral("tlb1")), nullptr);
    auto *open = form->findChild<QToolButton *>(QStringLiteral("tbOpenaPal"));
    auto *save = form->findChild<QToolButton *>(QStringLiteral("tbSavePal"));
    ASSERT_TRUE(open && save);
    EXPECT_EQ(open->text(), QStringLiteral("Открыть..."));
    EXPECT_EQ(save->text(), QStringLiteral("Загрузить..."));
}

// The value a click picks is the entry index 16*row + column reduced modulo the format's colour
// count: for example 3*16 + 6 = 54 in 8-bit, 255 mod 16 = 15 in 4-bit, and 5 mod 2 = 1 in 1-bit.
TEST_F(PaletteWindowTest, ClickPicksRowAndToolValues)
{
    openFile();
    struct Case {
        TTileType type;
        Qt::MouseButton button;
        int row, column;
        int foreground, background; // -1: unchanged
    } cases[] = {
        {tt2bitNES, Qt::LeftButton, 3, 6, 2, -1},   // (3*16 + 6) mod 4
        {tt8bit, Qt::LeftButton, 3, 6, 54, -1},     //
        {tt4bit, Qt::LeftButton, 15, 15, 15, -1},   //
        {tt1bit, Qt::LeftButton, 0, 5, 1, -1},      //
        {tt2bitNES, Qt::RightButton, 3, 6, -1, 2},  //
        {tt3bitSNES, Qt::RightButton, 1, 3, -1, 3}, // 19 mod 8
        {tt8bit, Qt::MiddleButton, 7, 1, -1, 113},  //
    };
    for (const Case &c : cases) {
        session->sheet().setTileType(c.type);
        // Both values start at 9, which is none of the expected results, so an unchanged value
        // shows up as 9.
        pal().setForeground(9);
        pal().setBackground(9);
        QSignalSpy views(&pal(), &TPaletteState::tileViewsRedrawRequested);
        // Taken before the click because consecutive cases share row 3, and only a change of row
        // emits the redraw signal.
        const int oldRow = pal().BigPalSet();
        // The offsets +5 and +9 put the click well inside the square at that row and column.
        QTest::mouseClick(image(), c.button, {}, QPoint(16 * c.column + 5, 16 * c.row + 9));
        SCOPED_TRACE(testing::Message() << "type " << c.type << " row " << c.row << " column " << c.column);
        EXPECT_EQ(pal().BigPalSet(), c.row);
        EXPECT_EQ(pal().Foreground(), c.foreground < 0 ? 9 : c.foreground);
        EXPECT_EQ(pal().Background(), c.background < 0 ? 9 : c.background);
        EXPECT_EQ(views.count(), oldRow != c.row ? 1 : 0); // a new row redraws the tile views
    }
}

// With no file open, neither a click nor a double click picks anything, asks for a colour or
// changes the table.
TEST_F(PaletteWindowTest, ClicksAreIgnoredWithoutAFile)
{
    int asked = 0;
    setColorDialogProvider([&](const QColor &) -> std::optional<QColor> {
        ++asked;
        return QColor(1, 2, 3);
    });
    const auto before = pal().FPalette();
    QTest::mouseClick(image(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseDClick(image(), Qt::LeftButton, {}, QPoint(100, 100));
    // Row 0 and Foreground 3 are the values the palette starts with.
    EXPECT_EQ(pal().BigPalSet(), 0);
    EXPECT_EQ(pal().Foreground(), 3);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(pal().FPalette(), before);
}

// The point (81, 33) lies in column 5 of row 2, so the edited entry is 2*16 + 5 = 0x25.
TEST_F(PaletteWindowTest, DoubleClickEditsTheClickedEntry)
{
    openFile();
    QColor offered;
    std::optional<QColor> answer = QColor(10, 20, 30);
    int asked = 0;
    // The provider records the colour the dialog starts from and then returns whatever `answer`
    // holds at that moment.
    setColorDialogProvider([&](const QColor &initial) {
        ++asked;
        offered = initial;
        return answer;
    });
    pal().SetColor(0x25, colorWord(90, 80, 70));
    QTest::mouseDClick(image(), Qt::LeftButton, {}, QPoint(16 * 5 + 1, 16 * 2 + 1));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(offered, QColor(90, 80, 70));
    EXPECT_EQ(pal().GetColor(0x25), colorWord(10, 20, 30));
    // The press that begins the double click also picks Foreground, here 37 mod 4 = 1.
    EXPECT_EQ(pal().Foreground(), 0x25 % 4);
    EXPECT_EQ(at(16 * 5 + 8, 16 * 2 + 12), qRgb(10, 20, 30)); // the picture follows at once

    answer.reset(); // cancelled: the colour stays, Foreground is still set
    // Foreground is cleared so that the next double click visibly sets it again, to 0x27 mod 4 =
    // 3.
    pal().setForeground(0);
    const TColorWord kept = pal().GetColor(0x27);
    QTest::mouseDClick(image(), Qt::LeftButton, {}, QPoint(16 * 7 + 1, 16 * 2 + 1));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(pal().GetColor(0x27), kept);
    EXPECT_EQ(pal().Foreground(), 0x27 % 4);

    QTest::mouseDClick(image(), Qt::RightButton, {}, QPoint(16 * 7 + 1, 16 * 2 + 1));
    EXPECT_EQ(asked, 2); // only the left button edits
}

// Row 2 with sub-palette 1 in a 2-bit format covers columns 4 to 7, so the "F" marker goes in
// column 7 and the "B" marker in column 5.
TEST_F(PaletteWindowTest, PictureShowsMarkersAndTheCurrentRow)
{
    paintAll(kSwatch);
    session->sheet().setTileType(tt2bitNES);
    pal().setBigPalSet(2);
    pal().setSmallPalSet(1);
    pal().setForeground(3); // column 4 + 3
    pal().setBackground(1); // column 4 + 1
    // Row 2 begins at 16 * 2 = 32 pixels.
    const int y = 32;
    EXPECT_NE(at(16 * 7 + 4, y + 5), kSwatch);
    EXPECT_NE(at(16 * 5 + 4, y + 5), kSwatch);
    // Column 6 carries no marker, and column 2 lies outside the sub-palette, so both still show
    // the plain colour.
    EXPECT_EQ(at(16 * 6 + 8, y + 8), kSwatch);
    EXPECT_EQ(at(16 * 2 + 8, y + 8), kSwatch);
    // The white frame round the row, one pixel inside its 256 x 16 rectangle.
    for (int x : {0, 100, 255}) {
        EXPECT_EQ(at(x, y), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(at(x, y + 15), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(at(x, y + 16), kSwatch) << x;
        EXPECT_EQ(at(x, y - 1), kSwatch) << x;
    }
    EXPECT_EQ(at(255, y + 8), qRgb(255, 255, 255));

    // Equal values collapse into one "BF" marker at the column's left edge.
    pal().setForeground(2);
    pal().setBackground(2);
    // The single marker starts further left, at x offset 3 in column 6, while columns 7 and 5 are
    // now empty.
    EXPECT_NE(at(16 * 6 + 3, y + 5), kSwatch);
    EXPECT_EQ(at(16 * 7 + 8, y + 8), kSwatch);
    EXPECT_EQ(at(16 * 5 + 8, y + 8), kSwatch);

    // A new row moves the frame and the markers.
    pal().setBigPalSet(9);
    EXPECT_EQ(at(100, y), kSwatch);
    EXPECT_EQ(at(16 * 6 + 8, y + 8), kSwatch);
    // The frame now starts at y = 16 * 9 = 144, and the merged marker moves with it.
    EXPECT_EQ(at(100, 16 * 9), qRgb(255, 255, 255));
    EXPECT_NE(at(16 * 6 + 3, 16 * 9 + 5), kSwatch);
}

TEST_F(PaletteWindowTest, PictureFollowsTheTable)
{
    // Entry 0xA3 is drawn in row 10, column 3.
    pal().SetColor(0xA3, colorWord(1, 2, 250));
    EXPECT_EQ(at(16 * 3 + 8, 16 * 10 + 8), qRgb(1, 2, 250));
    QByteArray act(768, '\0');
    // An ACT table holds three bytes per entry, so byte 3 * 0xB4 is the red of entry 0xB4, which
    // is drawn in row 11, column 4.
    act[3 * 0xB4] = char(77);
    pal().loadPaletteData(act, QStringLiteral("x.act"));
    EXPECT_EQ(at(16 * 4 + 8, 16 * 11 + 8), qRgb(77, 0, 0));
    // Loading replaces the whole table, so the earlier entry 0xA3 turns black like every other
    // entry left at zero.
    EXPECT_EQ(at(16 * 3 + 8, 16 * 10 + 8), qRgb(0, 0, 0));
}

TEST_F(PaletteWindowTest, ButtonsLoadAndSavePaletteFiles)
{
    QByteArray act(768, '\0');
    // Byte 0 is the red of entry 0, and byte 767 is the blue of entry 255.
    act[0] = char(11);
    act[767] = char(99);
    const QString actPath = file(QStringLiteral("pal.act"), act);
    QList<FileDialogRequest> requests;
    QString answer = actPath;
    setFileDialogProvider([&](const FileDialogRequest &r) {
        requests << r;
        return answer;
    });
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("tbOpenaPal")), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].defaultSuffix, QStringLiteral("act"));
    // The selected filter is an index into the list of filters separated by ";;", and it must
    // point at the catch-all entry.
    EXPECT_TRUE(qtFileFilter(requests[0].filter).split(QStringLiteral(";;")).value(requests[0].selectedFilter)
                    .startsWith(QStringLiteral("All Support Files")));
    EXPECT_EQ(pal().GetColor(0), colorWord(11, 0, 0));
    EXPECT_EQ(pal().GetColor(255), colorWord(0, 0, 99));

    answer = dir.filePath(QStringLiteral("out.pal"));
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("tbSavePal")), Qt::LeftButton);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[1].save);
    EXPECT_EQ(requests[1].title, QStringLiteral("Сохранение палитры"));
    EXPECT_EQ(requests[1].defaultSuffix, QStringLiteral("pal"));
    // The table saved as .pal comes out byte for byte the same as the ACT file that was loaded.
    EXPECT_EQ(test::readFile(answer), act);

    // An empty answer is how the provider reports a cancelled dialog.
    answer.clear(); // cancelled dialogs change nothing
    const auto before = pal().FPalette();
    QTest::mouseClick(form->findChild<QToolButton *>(QStringLiteral("tbOpenaPal")), Qt::LeftButton);
    EXPECT_EQ(pal().FPalette(), before);
}

TEST_F(PaletteWindowTest, AllSixteenColumnsShowWithoutScrolling)
{
    // In a 4-bit format the "F" marker of the default Foreground 15 sits in the last column.
    session->sheet().setTileType(tt4bit);
    ASSERT_EQ(pal().Foreground(), 15);
    auto *scroll = form->findChild<QScrollArea *>(QStringLiteral("scrlbx1"));
    // A viewport at least 256 pixels wide shows all sixteen columns, x 0 to 255, without a
    // horizontal scroll.
    EXPECT_GE(scroll->viewport()->width(), 256);
    auto *tools = form->findChild<QToolBar *>(QStringLiteral("tlb1"));
    EXPECT_GE(tools->x(), scroll->geometry().right() + 1); // the tool bar covers none of it
    // What the window shows of row 0, column 15 is the picture's square there, marker included.
    const QImage shown = form->grab().toImage();
    int differing = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 240; x < 256; ++x) {
            const QPoint at = image()->mapTo(form.get(), QPoint(x, y));
            if ((shown.pixel(at) & 0xFFFFFF) != (form->picture().pixel(x, y) & 0xFFFFFF))
                ++differing;
        }
    EXPECT_EQ(differing, 0);
}

// The vertical strip shows the sixteen entries of the current row top to bottom, and the red
// channel holds each entry's index so that the row can be read back from the pixels.
TEST(PaletteDrawing, ColorStripShowsTheRowMarkersAndSubPaletteFrame)
{
    TPaletteState pal;
    for (int i = 0; i < 256; ++i)
        pal.SetColor(i, colorWord(i, 100, 50));
    pal.setTileType(tt2bit);
    pal.setBigPalSet(2);
    pal.setSmallPalSet(1);
    pal.setForeground(2); // strip row 4 + 2
    pal.setBackground(0); // strip row 4 + 0
    QImage strip(30, 256, QImage::Format_RGB32);
    drawColorStrip(strip, pal);
    auto at = [&](int x, int y) { return strip.pixel(x, y) | 0xFF000000u; };
    for (int row : {0, 3, 9, 15})
        EXPECT_EQ(at(25, 16 * row + 8), qRgb(32 + row, 100, 50)) << row;
    EXPECT_NE(at(12, 16 * 6 + 5), qRgb(38, 100, 50)); // "F"
    EXPECT_NE(at(12, 16 * 4 + 5), qRgb(36, 100, 50)); // "B"
    // Strip row 5 holds neither value, so it shows only its colour.
    EXPECT_EQ(at(12, 16 * 5 + 8), qRgb(37, 100, 50));
    // White frame round the four rows of sub-palette 1: y 64 to 127.
    for (int x : {0, 15, 29}) {
        EXPECT_EQ(at(x, 64), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(at(x, 127), qRgb(255, 255, 255)) << x;
        // Row 8, the first below the frame, shows entry 40 in plain colour.
        EXPECT_EQ(at(x, 128), qRgb(40, 100, 50)) << x;
    }
    EXPECT_EQ(at(29, 100), qRgb(255, 255, 255));
    EXPECT_EQ(at(0, 100), qRgb(255, 255, 255));
}
