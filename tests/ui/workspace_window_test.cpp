// The workspace window driven offscreen: saving and loading workspace map files through its buttons
// (the 962-byte ".qor", the size message that keeps the workspace, the chosen filter), the fills, the
// size edits, Draw mode keeping flags where the tile map window replaces them, the shared mirroring
// keys, the picture, and its first placement beside the main window.
#include "core/common.h"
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
