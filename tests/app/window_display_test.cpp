// What the windows show around the document: the "Настройки" check marks, the start-up layout, the
// views after closing a file, the floating block's colours and Qt's own texts in Russian.
#include "app/application.h"
#include "support/program_fixture.h"
#include "ui/palette_window.h"
#include "ui/sheet_view.h"
#include "ui/status_panels.h"
#include "ui/tile_editor.h"
#include "ui/tile_map_window.h"
#include "ui/tile_viewer.h"
#include "ui/workspace_window.h"
#include "hexview/hex_window.h"
#include "ui/block_map_window.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

class WindowDisplayTest : public test::ProgramTest
{
protected:
    QAction *action(const char *name) { return windows->QOR->findChild<QAction *>(QString::fromLatin1(name)); }
    TSheetView *sheet() { return windows->tilemapform->findChild<TSheetView *>(QStringLiteral("TileMap")); }
    QPoint cellPos(int column, int row)
    {
        return QPoint(column * sheet()->cellWidth() + sheet()->cellWidth() / 2,
                      row * sheet()->cellHeight() + sheet()->cellHeight() / 2);
    }
    // Whether every pixel of `image` is black.
    static bool allBlack(const QImage &image)
    {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                if ((rgb.pixel(x, y) & 0xFFFFFF) != 0)
                    return false;
        return true;
    }
};

} // namespace

TEST_F(WindowDisplayTest, HidingAToolWindowClearsItsCheckMarkAtOnce)
{
    struct Case {
        const char *check;
        QWidget *window;
    };
    const Case cases[] = {{"ShowTileViewer", windows->tilemapform.get()},
                          {"ShowTileEditor", windows->teditform.get()},
                          {"ShowTileMap", windows->dataform.get()},
                          {"ShowPalette", windows->PalForm.get()},
                          {"ShowWorkspace", windows->WSForm.get()},
                          {"ShowBlockMap", windows->f_metatiles.get()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.check);
        QAction *check = action(c.check);
        if (!c.window->isVisible())
            check->trigger();
        ASSERT_TRUE(c.window->isVisible());
        EXPECT_TRUE(check->isChecked());
        // Closed by the user (its close box): the tick goes without the menu being opened.
        c.window->close();
        EXPECT_FALSE(check->isChecked());
        // So the very next toggle shows the window again.
        check->trigger();
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_TRUE(check->isChecked());
    }

    // The palette's shortcut pressed in the main window, as the window system delivers it.
    windows->PalForm->close();
    windows->QOR->activateWindow();
    ASSERT_TRUE(test::waitFor([&] { return QGuiApplication::focusWindow() == windows->QOR->windowHandle(); }));
    QTest::keyClick(windows->QOR->windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(windows->PalForm->isVisible());
    EXPECT_TRUE(action("ShowPalette")->isChecked());
}

TEST_F(WindowDisplayTest, StartUpPlacesTheWindowsAsTheDefaultLayoutCommandDoes)
{
    QCoreApplication::processEvents();
    QWidget *placed[] = {windows->QOR.get(), windows->tilemapform.get(), windows->dataform.get(),
                         windows->teditform.get(), windows->PalForm.get()};
    std::vector<QPoint> atStart;
    for (QWidget *w : placed)
        atStart.push_back(w->pos());
    action("DefaultLayout")->trigger();
    for (size_t i = 0; i < std::size(placed); ++i)
        EXPECT_EQ(placed[i]->pos(), atStart[i]) << placed[i]->objectName().toStdString();
    // The editor and the palette sit right below the tile viewer, not where its unsized height put them.
    const int d = (windows->QOR->frameGeometry().width() - windows->QOR->width()) / 2;
    EXPECT_EQ(windows->teditform->y(), windows->tilemapform->y() + windows->tilemapform->frameGeometry().height() + d);
}

TEST_F(WindowDisplayTest, ClosingTheFileLeavesNothingOfItInTheViews)
{
    QByteArray rom(4096, '\0');
    for (int i = 0; i < rom.size(); ++i)
        rom[i] = char(i * 37 + 11); // tiles of many pixel values
    open(QStringLiteral("shown.nes"), rom);
    auto *viewer = windows->tilemapform.get();
    auto *editor = windows->teditform.get();
    // A 2 x 2 block picked at cell (5, 3), tile numbers on, the mouse over a cell, "copy all" framed.
    viewer->findChild<QComboBox *>(QStringLiteral("TileEditSize"))->setCurrentIndex(3);
    QTest::mouseClick(sheet(), Qt::LeftButton, Qt::NoModifier, cellPos(5, 3));
    viewer->findChild<QToolButton *>(QStringLiteral("tbShowHex"))->click();
    QTest::mouseMove(sheet(), cellPos(7, 2));
    viewer->BlockSelectAll();
    ASSERT_NE(editor->windowTitle(), QStringLiteral("Редактор выбранного тайла"));
    ASSERT_NE(viewer->statusPanels()->panelText(1), QStringLiteral("Тайл : "));
    ASSERT_FALSE(allBlack(sheet()->grab().toImage()));

    action("FileClose")->trigger();
    ASSERT_FALSE(session->document().FileLoaded());
    auto expectNothingShown = [&] {
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Редактор выбранного тайла"));
        EXPECT_TRUE(allBlack(editor->picture()));
        EXPECT_EQ(viewer->windowTitle(), QStringLiteral("Тайлы"));
        EXPECT_EQ(viewer->statusPanels()->panelText(0), QStringLiteral("Адрес : 000000 / 000000"));
        EXPECT_EQ(viewer->statusPanels()->panelText(1), QStringLiteral("Тайл : "));
        EXPECT_FALSE(session->sheet().CopyAll());
        EXPECT_TRUE(allBlack(sheet()->grab().toImage())); // no tiles, numbers, selection or copy frame
    };
    expectNothingShown();
    // A palette change without a file (the palette window and strip work then) brings nothing back.
    session->Palette().SetColor(session->Palette().setBase() + 1, 0x0000FF);
    session->Palette().setSmallPalSet(1);
    expectNothingShown();
}

TEST_F(WindowDisplayTest, APictureShownWhenTheFileClosesCanStillBeTakenAway)
{
    open(QStringLiteral("first.nes"), QByteArray(4096, '\0'));
    QImage picture(64, 64, QImage::Format_Indexed8);
    picture.setColorCount(256);
    picture.fill(2);
    session->sheet().showPicture(picture);
    action("FileClose")->trigger();
    auto *remove = windows->tilemapform->findChild<QToolButton *>(QStringLiteral("tbRemovePicture"));
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_FALSE(session->sheet().pictureMode());
    EXPECT_FALSE(remove->isEnabled());
    // The next file's tiles are drawn again.
    open(QStringLiteral("second.nes"), QByteArray(4096, '\xFF')); // every pixel value 3
    EXPECT_FALSE(allBlack(sheet()->grab().toImage()));
}

TEST_F(WindowDisplayTest, TheFloatingBlockTakesTheNewColours)
{
    open(QStringLiteral("block.nes"), QByteArray(4096, '\0')); // every pixel value 0
    auto *viewer = windows->tilemapform.get();
    viewer->findChild<QToolButton *>(QStringLiteral("tbSelectTiles"))->click();
    QTest::mousePress(sheet(), Qt::LeftButton, Qt::NoModifier, cellPos(2, 2));
    QTest::mouseMove(sheet(), cellPos(4, 4));
    QTest::mouseRelease(sheet(), Qt::LeftButton, Qt::NoModifier, cellPos(4, 4));
    ASSERT_TRUE(viewer->blockVisible());
    const QPoint inside = cellPos(3, 3); // well inside the block, away from its outline

    TPaletteState &pal = session->Palette();
    pal.SetColor(pal.setBase(), 0x0000FF); // pixel value 0 becomes pure red (colour words are 0x00BBGGRR)
    EXPECT_EQ(session->editorBlock().blockImage().color(0) & 0xFFFFFF, 0xFF0000u);
    // Drawn darkened by half: red at about half strength, no green or blue.
    const QColor shown = sheet()->grab().toImage().pixelColor(inside);
    EXPECT_NEAR(shown.red(), 127, 2);
    EXPECT_EQ(shown.green(), 0);
    EXPECT_EQ(shown.blue(), 0);

    // Picking another sub-palette recolours it too.
    pal.SetColor(pal.setBase() + 4, 0x00FF00); // green, the first colour of sub-palette 1
    pal.setSmallPalSet(1);
    EXPECT_NEAR(sheet()->grab().toImage().pixelColor(inside).green(), 127, 2);
    EXPECT_EQ(sheet()->grab().toImage().pixelColor(inside).red(), 0);
}

TEST(QtTranslation, StandardButtonsSpeakRussianWhenTheTranslationIsInstalled)
{
    auto *app = qobject_cast<KtmApplication *>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    if (!app->qtTranslationLoaded())
        GTEST_SKIP() << "Qt's Russian translation (qt6-translations-l10n) is not installed here";
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvel Tile Mapper"), QStringLiteral("Файл изменён! Сохранить?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Отмена"));
    // The program's own texts stay as they are.
    EXPECT_EQ(box.text(), QStringLiteral("Файл изменён! Сохранить?"));
}
