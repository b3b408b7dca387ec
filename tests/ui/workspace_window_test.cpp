// The workspace window driven offscreen: saving and loading workspace map files through its buttons
// (the 962-byte ".qor", the size message that keeps the workspace, the chosen filter), the fills, the
// size edits, Draw mode keeping flags where the tile map window replaces them, the shared mirroring
// keys, the picture, and its first placement beside the main window.
#include "core/common.h"
#include "core/palette.h"
#include "core/tile_map.h"
#include "session/editor_block.h"
#include "session/map_state.h"
#include "session/sheet_state.h"
#include "session/text_tables.h"
#include "support/program_fixture.h"
#include "ui/file_dialogs.h"
#include "ui/map_view.h"
#include "ui/status_panels.h"
#include "ui/tile_map_window.h"
#include "ui/workspace_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <random>

using namespace ktm;

namespace
{

class WorkspaceWindowTest : public test::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        open(QStringLiteral("game.nes"), QByteArray(0x4000, '\x11'));
        form = windows->WSForm.get();
        form->show();
        activate();
    }
    void activate()
    {
        form->activateWindow();
        QApplication::setActiveWindow(form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    template <class T> T *child(const char *name) { return form->findChild<T *>(QString::fromLatin1(name)); }
    QToolButton *button(const char *name) { return child<QToolButton>(name); }
    TMap &work() { return session->maps().WorkMap(); }
    void clickCell(int col, int row)
    {
        const QSize c = session->maps().cellSize();
        QTest::mouseClick(form->mapView(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(col * c.width() + c.width() / 2, row * c.height() + c.height() / 2));
    }
    void answer(const QString &path)
    {
        setFileDialogProvider([path](const FileDialogRequest &) { return path; });
    }

    TWSForm *form = nullptr;
};

} // namespace

TEST_F(WorkspaceWindowTest, QorSavedAndLoadedThroughTheButtons)
{
    session->maps().setMapFormat(mfSNES);
    for (int k = 0; k < work().count(); ++k)
        work().GetBlockByIndex(k)->setValue(uint16_t(0x300 + k));
    work().setModified(true);
    const QString qor = dir.filePath(QStringLiteral("screen.qor"));
    answer(qor);
    button("tbSaveMap")->click();
    const QByteArray file = test::readFile(qor);
    ASSERT_EQ(file.size(), 962);
    EXPECT_EQ(file.left(2), QByteArray("\x1F\x1D"));

    // Another size and format, then the file is loaded back.
    child<QSpinBox>("seWidth")->setValue(10);
    EXPECT_EQ(work().Width(), 10);
    button("tbOpenMap")->click();
    EXPECT_EQ(session->maps().MapFormat(), mfSingleByte);
    EXPECT_EQ(child<QSpinBox>("seWidth")->value(), 32);
    EXPECT_EQ(child<QSpinBox>("seHeight")->value(), 30);
    EXPECT_EQ(work().Blocks()[7].Value(), 7); // the low byte of 0x307
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Рабочая область - [00000000 / 000003C0]"));
    // The tile map window's format list shows the format the maps now have.
    EXPECT_EQ(windows->dataform->findChild<QComboBox *>(QStringLiteral("cbMapFormat"))->currentIndex(), 0);
}

TEST_F(WorkspaceWindowTest, WrongSizedQorShowsTheMessageAndKeepsTheWorkspace)
{
    for (int k = 0; k < work().count(); ++k)
        work().GetBlockByIndex(k)->setValue(uint16_t(k));
    work().setModified(true);
    QByteArray bad(961, '\0');
    bad[0] = 0x1F, bad[1] = 0x1D;
    const QString path = dir.filePath(QStringLiteral("bad.qor"));
    test::writeFile(path, bad);
    answer(path);
    const QStringList boxes = test::answerMessageBoxes([&] { button("tbOpenMap")->click(); }, {QString()});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Неверный размер карты!")));
    work().LoadMapFromPosition(0);
    EXPECT_EQ(work().Blocks()[100].Value(), 100);
}

TEST_F(WorkspaceWindowTest, SecondFilterWritesTheFormatsLayoutEvenForQorLikeNames)
{
    session->maps().setMapFormat(mfMSX);
    int shownFilter = -1;
    const QString path = dir.filePath(QStringLiteral("screen.map"));
    setFileDialogProvider([&](const FileDialogRequest &r) {
        shownFilter = r.selectedFilter;
        if (r.chosenFilter) *r.chosenFilter = 1;
        return path;
    });
    button("tbSaveMap")->click();
    EXPECT_EQ(shownFilter, 1); // "Any Map(*.*)" is preselected
    const QByteArray file = test::readFile(path);
    EXPECT_EQ(file.size(), 1924);
    EXPECT_EQ(file.left(4), QByteArray("\x00\x20\x00\x1E", 4));
    // The first filter writes the ".qor" layout whatever the name.
    setFileDialogProvider([&](const FileDialogRequest &r) {
        if (r.chosenFilter) *r.chosenFilter = 0;
        return path;
    });
    button("tbSaveMap")->click();
    EXPECT_EQ(test::readFile(path).size(), 962);
}

TEST_F(WorkspaceWindowTest, ClearedEntriesStayZeroAfterScrolling)
{
    button("sbInit")->click();
    EXPECT_EQ(work().Blocks()[17].Value(), session->sheet().sheetLayout().SheetCellSlot(1, 1));
    button("sbClear")->click();
    child<QSpinBox>("seHeight")->setValue(20); // a shorter map can scroll within the 960 bytes
    QScrollBar *scroll = child<QScrollBar>("DataScroll");
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(5);
    scroll->setValue(0);
    for (const TBlock &b : work().Blocks())
        ASSERT_EQ(b.Value(), 0);
}

TEST_F(WorkspaceWindowTest, DrawModeKeepsFlagsHereAndReplacesThemInTheTileMapWindow)
{
    session->maps().setMapFormat(mfSNES);
    // The tile editor holds tile 5 with no flags.
    session->editorBlock().setEditorBlock(1, 1);
    session->editorBlock().EditorTilesRef()[0][0] = TEditorCell{5, false, false, 5};
    for (TMap *m : {&work(), &session->maps().RomMap()}) {
        m->GetBlock(2, 1)->setValue(0xC000); // both flips
        m->setModified(true);
    }
    button("sbDraw")->click();
    session->editorBlock().setEditorBlock(1, 1);
    session->editorBlock().EditorTilesRef()[0][0] = TEditorCell{5, false, false, 5};
    clickCell(2, 1);
    EXPECT_EQ(work().GetBlock(2, 1)->Value(), 0xC005);

    Tdataform *tileMap = windows->dataform.get();
    tileMap->show();
    tileMap->activateWindow();
    QApplication::setActiveWindow(tileMap);
    ASSERT_TRUE(QTest::qWaitForWindowActive(tileMap));
    tileMap->findChild<QToolButton *>(QStringLiteral("sbDraw"))->click();
    session->editorBlock().setEditorBlock(1, 1);
    session->editorBlock().EditorTilesRef()[0][0] = TEditorCell{5, false, false, 5};
    const QSize c = session->maps().cellSize();
    QTest::mouseClick(tileMap->mapView(), Qt::LeftButton, Qt::NoModifier, QPoint(2 * c.width() + 1, c.height() + 1));
    EXPECT_EQ(session->maps().RomMap().GetBlock(2, 1)->Value(), 5);
}

TEST_F(WorkspaceWindowTest, SharedToolsActOnTheWorkspaceMap)
{
    session->maps().setMapFormat(mfSNES);
    work().GetBlock(0, 0)->setValue(1);
    work().GetBlock(1, 0)->setValue(2);
    work().setModified(true);
    child<QComboBox>("cbRectSize")->setCurrentIndex(6); // 2 x 1
    clickCell(0, 0);
    EXPECT_TRUE(form->statusPanels()->panelText(0).endsWith(QStringLiteral(" / 1920 байт")));
    const QByteArray romBefore = document();
    QTest::keyClick(form, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(work().GetBlock(0, 0)->Value(), 2 | 1 << 14);
    EXPECT_EQ(work().GetBlock(1, 0)->Value(), 1 | 1 << 14);
    EXPECT_TRUE(button("FlipX")->isChecked());
    EXPECT_EQ(document(), romBefore); // the document is not touched
    EXPECT_FALSE(session->document().changeMark());
    // The raw value field takes lower-case digits and writes the entry.
    QLineEdit *hexed = child<QLineEdit>("Hexed");
    hexed->setFocus();
    hexed->selectAll();
    QTest::keyClicks(hexed, QStringLiteral("12ab"));
    EXPECT_EQ(work().GetBlock(0, 0)->Value(), 0x12AB);
}

TEST_F(WorkspaceWindowTest, PictureIsSavedAsBmpOrPngByExtension)
{
    for (const char *name : {"shot.bmp", "shot.png"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        answer(path);
        button("SaveImage")->click();
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(picture.size(), QSize(32 * 8, 30 * 8));
        EXPECT_EQ(test::readFile(path).left(2), QByteArray(QByteArray(name).endsWith("png") ? "\x89P" : "BM"));
    }
}

TEST_F(WorkspaceWindowTest, FirstPlacementLeavesTheMainMenuBarFree)
{
    QMenuBar *bar = windows->QOR->menuBar();
    const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_FALSE(form->frameGeometry().intersects(barRect));
}

TEST_F(WorkspaceWindowTest, TextIsTypedIntoTheWorkspaceThroughTheCharacterTable)
{
    const QString table = dir.filePath(QStringLiteral("t.tbl"));
    test::writeFile(table, "41=A\r\n42=B\r\n");
    session->textTables().LoadCharTable(table);
    session->textTables().InitDataEdit();
    clickCell(3, 2);
    const QByteArray romBefore = document();
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClicks(focus && focus->window() == form ? focus : form, QStringLiteral("BA"));
    EXPECT_EQ(work().GetBlock(3, 2)->Value(), 0x42);
    EXPECT_EQ(work().GetBlock(4, 2)->Value(), 0x41);
    EXPECT_EQ(work().CDPos(), 2 * 32 + 5);
    EXPECT_EQ(document(), romBefore); // typed into the workspace, not the document
}

TEST_F(WorkspaceWindowTest, SizeNeverBelowTheSelectionAndTheStreamHoldsEveryEntry)
{
    child<QComboBox>("cbRectSize")->setCurrentIndex(2); // 4 x 4
    child<QSpinBox>("seWidth")->setValue(2);
    EXPECT_EQ(work().Width(), 4);
    EXPECT_EQ(child<QSpinBox>("seWidth")->value(), 4);
    child<QSpinBox>("seWidth")->setValue(40);
    child<QSpinBox>("seHeight")->setValue(50);
    EXPECT_EQ(work().count(), 2000);
    EXPECT_EQ(form->statusPanels()->panelText(0), QStringLiteral("Адрес : 000000 / 2000 байт"));
    // NDS entries take four bytes each: a format change lengthens the stream for all of them.
    session->maps().setMapFormat(mfNDS_TS);
    EXPECT_GE(work().BitReader().size(), 2000 * 4);
    EXPECT_EQ(child<QScrollBar>("DataScroll")->maximum(), work().BitReader().size() - 2000 * 2);
}

namespace
{

// Types a number into a spin edit as the user does: click, the old text selected, the digits, then
// the focus leaves the field (the size fields take digits and Backspace only).
void typeNumber(QSpinBox *edit, int value)
{
    QWidget *window = edit->window();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(value));
    edit->clearFocus();
}

} // namespace

// A workspace file's header holds sides up to 256 (".qor") or 255 (the one-byte formats' layout):
// larger workspaces are refused with a message naming the limit, and no file is written; a
// two-byte format's layout holds them and reads back as saved.
TEST_F(WorkspaceWindowTest, SizesTheHeaderCannotHoldAreRefusedTheRestReadBack)
{
    typeNumber(child<QSpinBox>("seWidth"), 300);
    ASSERT_EQ(work().Width(), 300);
    struct Case {
        TMapFormat format;
        int filter;
        int width;
        const char *name;
        int limit; // 0: saved
    };
    const Case cases[] = {{mfSingleByte, 0, 300, "big.map", 256},
                          {mfSNES, 1, 300, "big.qor", 256},
                          {mfSingleByte, 1, 256, "big.bin", 255},
                          {mfGBC, 1, 300, "big.bin", 255},
                          {mfSNES, 1, 300, "big.snes", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        session->maps().setMapFormat(c.format);
        typeNumber(child<QSpinBox>("seWidth"), c.width);
        ASSERT_EQ(work().Width(), c.width);
        for (int k = 0; k < work().count(); ++k)
            work().GetBlockByIndex(k)->setValue(uint16_t(k * 3 + 1));
        work().setModified(true);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        setFileDialogProvider([path, filter = c.filter](const FileDialogRequest &r) {
            if (r.chosenFilter) *r.chosenFilter = filter;
            return path;
        });
        const QStringList boxes = test::answerMessageBoxes([&] { button("tbSaveMap")->click(); }, {QStringLiteral("OK")});
        if (c.limit) {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_TRUE(boxes[0].contains(QString::number(c.limit))) << boxes[0].toStdString();
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
        typeNumber(child<QSpinBox>("seWidth"), 10);
        answer(path);
        button("tbOpenMap")->click();
        EXPECT_EQ(work().Width(), c.width);
        EXPECT_EQ(work().Height(), 30);
        for (int k = 0; k < work().count(); k += 97)
            ASSERT_EQ(work().Blocks()[size_t(k)].Value(), uint16_t(k * 3 + 1)) << k;
    }
}

// The saved picture has the colours of the full-colour view: 2-bit tiles in a map format with
// palettes, each entry in its own sub-palette and mirrored.
TEST_F(WorkspaceWindowTest, SavedPictureHasTheFullColourViewsColours)
{
    std::mt19937 rng(5);
    QByteArray bytes(0x4000, '\0');
    for (int i = 0; i < 0x1000; ++i)
        bytes[i] = char(rng());
    open(QStringLiteral("screen.smc"), bytes);
    form->show();
    activate();
    session->sheet().setTileType(tt2bit);
    for (int i = 0; i < 256; ++i)
        session->Palette().SetColor(i, colorWord(i, 255 - i, (i * 7) & 0xFF));
    session->maps().setMapFormat(mfSNES);
    const uint16_t values[] = {0x0401, 0x4C02, 0x8003, 0x1C05}; // palettes 1, 3, 0, 7; mirrored
    for (int k = 0; k < 4; ++k)
        work().GetBlock(k, 1)->setValue(values[k]);
    work().setModified(true);
    QTest::mouseClick(button("tbShowGameMode"), Qt::LeftButton);
    ASSERT_TRUE(form->mapView()->fullColour());
    const QSize cell = session->maps().cellSize();
    const QImage shown = form->mapView()->render(QRect(0, 0, 5 * cell.width(), 2 * cell.height()));

    const QString path = dir.filePath(QStringLiteral("shot.bmp"));
    answer(path);
    button("SaveImage")->click();
    const QImage saved(path);
    ASSERT_EQ(saved.size(), QSize(32 * 8, 30 * 8));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 40; ++x) {
            const QPoint at(x * cell.width() / 8 + cell.width() / 16, y * cell.height() / 8 + cell.height() / 16);
            ASSERT_EQ(saved.pixel(x, y) & 0xFFFFFF, shown.pixel(at) & 0xFFFFFF) << x << "," << y;
        }
}

// Quitting with workspace changes no file has asks "Рабочая область изменена! Сохранить?": Cancel
// (or Yes with the save dialog cancelled) keeps the program, Yes saves first; no changes, no question.
TEST_F(WorkspaceWindowTest, QuitAsksBeforeDroppingWorkspaceChanges)
{
    TQOR *main = windows->QOR.get();
    main->show();
    const QString question = QStringLiteral("Рабочая область изменена! Сохранить?");
    auto typeEntry = [&](const QString &digits) {
        activate();
        clickCell(4, 2);
        QLineEdit *hexed = child<QLineEdit>("Hexed");
        QTest::mouseClick(hexed, Qt::LeftButton);
        hexed->selectAll();
        QTest::keyClicks(hexed, digits);
    };
    // Nothing changed yet, or changed and changed back: no question.
    EXPECT_TRUE(test::answerMessageBoxes([&] { EXPECT_TRUE(session->maps().confirmWorkspaceChanges()); }, {}).isEmpty());
    typeEntry(QStringLiteral("5A"));
    ASSERT_EQ(work().GetBlock(4, 2)->Value(), 0x5A);
    typeEntry(QStringLiteral("00"));
    EXPECT_TRUE(test::answerMessageBoxes([&] { EXPECT_TRUE(session->maps().confirmWorkspaceChanges()); }, {}).isEmpty());

    typeEntry(QStringLiteral("5A"));
    EXPECT_EQ(test::answerMessageBoxes([&] { main->close(); }, {QStringLiteral("Cancel")}), QStringList{question});
    EXPECT_TRUE(main->isVisible());
    setFileDialogProvider([](const FileDialogRequest &) { return QString(); });
    EXPECT_EQ(test::answerMessageBoxes([&] { main->close(); }, {QStringLiteral("Yes")}), QStringList{question});
    EXPECT_TRUE(main->isVisible());
    // Saved through the button: nothing to ask until the next change.
    const QString path = dir.filePath(QStringLiteral("work.qor"));
    answer(path);
    button("tbSaveMap")->click();
    EXPECT_TRUE(test::answerMessageBoxes([&] { EXPECT_TRUE(session->maps().confirmWorkspaceChanges()); }, {}).isEmpty());
    typeEntry(QStringLiteral("6B"));
    EXPECT_EQ(test::answerMessageBoxes([&] { main->close(); }, {QStringLiteral("Yes")}), QStringList{question});
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(uint8_t(test::readFile(path).at(2 + 2 * 32 + 4)), 0x6B);
}

// A dropped file that is not a picture is ignored by the workspace (the tile map window opens it);
// Esc does not paste here; placing a block acts as a click on the map where it was placed.
TEST_F(WorkspaceWindowTest, DropsEscAndPlacingActAsInTheWorkspace)
{
    const QString current = session->document().CurrentFileName();
    const QString other = dir.filePath(QStringLiteral("other.nes"));
    test::writeFile(other, QByteArray(0x2000, '\x22'));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(other)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    const QStringList boxes = test::answerMessageBoxes([&] { QApplication::sendEvent(form, &drop); }, {QStringLiteral("No")});
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(session->document().CurrentFileName(), current);

    // Esc with a picture on the clipboard: nothing is pasted; Ctrl+V pastes.
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QApplication::clipboard()->setImage(picture);
    QWidget *block = form->mapView()->findChild<QWidget *>(QStringLiteral("Block"));
    ASSERT_NE(block, nullptr);
    activate();
    QTest::keyClick(form->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(block->isVisible());
    QTest::keyClick(form->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(block->isVisible());
    button("tbSelectTiles")->click(); // leaves select mode: the block goes
    ASSERT_FALSE(block->isVisible());

    // Cells (3, 2) and (4, 2) selected, placed with a right press on the second: the cursor and the
    // status go to that cell, as a click there does.
    for (int k = 0; k < work().count(); ++k)
        work().GetBlockByIndex(k)->setValue(uint16_t(k & 0xFF));
    work().setModified(true);
    clickCell(9, 9);
    button("tbSelectTiles")->click();
    const QSize c = session->maps().cellSize();
    const QPoint from(3 * c.width() + 2, 2 * c.height() + 2), to(4 * c.width() + 2, 2 * c.height() + 2);
    QTest::mousePress(form->mapView(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(form->mapView()->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->mapView(), &move);
    QTest::mouseRelease(form->mapView(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(block->isVisible());
    ASSERT_EQ(session->editorBlock().blockEntries(), (QList<uint16_t>{2 * 32 + 3, 2 * 32 + 4}));
    QTest::mouseClick(block, Qt::RightButton, {}, QPoint(c.width() + 3, 3));
    EXPECT_FALSE(block->isVisible());
    EXPECT_EQ(work().CDPosX(), 4);
    EXPECT_EQ(work().CDPosY(), 2);
    EXPECT_EQ(form->statusPanels()->panelText(2).left(6), hexPos(work().Address()));
    EXPECT_EQ(session->editorBlock().EditorTiles()[0][0].tile, 2 * 32 + 4); // Edit mode: the entry is picked
    EXPECT_FALSE(session->document().changeMark()); // the workspace is not the document
}
