// The main window driven offscreen: start-up, the "Файл" menu, the title, questions and drops.
#include "app/main_window.h"
#include "app/program_windows.h"
#include "session/session.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/histories.h"
#include "session/sheet_state.h"
#include "core/ini_file.h"
#include "support/test_support.h"
#include "ui/color_dialog.h"
#include "ui/file_dialogs.h"
#include "ui/status_panels.h"
#include "hexview/hex_window.h"
#include "ui/palette_window.h"
#include "ui/tile_editor.h"
#include "ui/tile_map_window.h"
#include "ui/tile_viewer.h"
#include "ui/workspace_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

// Fixture that gives each test its own temporary directory and a session whose settings file lives
// in it. The windows are built only when a test calls start, so a test can first create files or
// install dialog providers.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An invalid temporary directory stops the test before a session exists, since every path
        // used below is taken from it.
        ASSERT_TRUE(dir.isValid());
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("ktm.ini")));
    }
    // Clearing the provider keeps a lambda that captures this test's locals from being called
    // after the test ends. The windows are reset before the session they were constructed from.
    void TearDown() override
    {
        setFileDialogProvider({});
        windows.reset();
        session.reset();
    }
    // Builds the windows from the session with the given command-line arguments and shows the main
    // window. After windows.reset(), a later call builds a fresh set.
    void start(const QStringList &args = {})
    {
        windows = std::make_unique<TProgramWindows>(*session, args);
        windows->QOR->show();
    }
    // Finds a menu action by object name and returns null if no action has that name. Callers
    // dereference the result at once, so the name must exist.
    QAction *action(const char *name) { return windows->QOR->findChild<QAction *>(QString::fromLatin1(name)); }
    // Writes the bytes to `name` inside the temporary directory and returns the full path, ready
    // to hand to a dialog provider or a drop.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }
    // Sends the drag-enter and drop pair the window system would deliver for one local file at (5,
    // 5). The enter event must be accepted, or a real drop would never arrive. A failing ASSERT
    // here returns only from drop, not from the test.
    void drop(QWidget *target, const QString &path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropEvent);
    }

    // Holds the ini file and every test file. Members are destroyed in reverse order and TearDown
    // resets the windows and session first, so the directory outlives both.
    QTemporaryDir dir;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TProgramWindows> windows;
};

} // namespace

TEST_F(MainWindowTest, StartUpShowsTheToolWindowsWithNoDocument)
{
    start();
    EXPECT_EQ(windows->QOR->windowTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1"));
    EXPECT_TRUE(windows->tilemapform->isVisible());
    EXPECT_TRUE(windows->dataform->isVisible());
    EXPECT_FALSE(windows->WSForm->isVisible());
    // The controls take 559 x 117; the default layout at start widens the frame to the map window's width.
    EXPECT_EQ(windows->QOR->centralWidget()->size(), QSize(std::max(559, windows->dataform->width()), 117));
    // The four commands that need an open document start disabled; only opening is available.
    for (const char *name : {"FileClose", "ReloadFile", "SaveFile", "SaveFileAs"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(action("OpenFile")->isEnabled());
    EXPECT_EQ(action("OpenFile")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(action("SaveFile")->shortcut(), QKeySequence(Qt::Key_F2));
    EXPECT_TRUE(session->heartbeat().isActive());
}

TEST_F(MainWindowTest, OpenEditSaveAndCloseThroughTheMenu)
{
    start();
    const QString p = file(QStringLiteral("Game.nes"), QByteArray(32, '\x01'));
    setFileDialogProvider([&](const FileDialogRequest &r) {
        EXPECT_EQ(r.title, QStringLiteral("Загрузка ROMа"));
        return p;
    });
    action("OpenFile")->trigger();
    EXPECT_EQ(windows->QOR->windowTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1 - [Game.nes]"));
    EXPECT_TRUE(action("SaveFile")->isEnabled());
    // The file has 32 bytes, which is 0x20, so the panel shows the end address as 000020 in
    // hexadecimal.
    EXPECT_EQ(windows->tilemapform->statusPanels()->panelText(0), QStringLiteral("Адрес : 000000 / 000020"));
    ASSERT_EQ(windows->QOR->recentMenu()->actions().size(), 1);
    EXPECT_EQ(windows->QOR->recentMenu()->actions().first()->text(), p);

    // A change made through the session marks the title on the next tick.
    session->document().RomBuffer().bytesForWrite(3, 1)[0] = 0x42;
    // waitFor polls until the title gains its '*'. It is an ASSERT because the save check below
    // means nothing if the change was never noticed.
    ASSERT_TRUE(test::waitFor([&] { return windows->QOR->windowTitle().endsWith(QLatin1Char('*')); }));

    action("SaveFile")->trigger();
    // Byte 3 read back from disk is 0x42 rather than the 0x01 it was created with, so the save
    // wrote the edited buffer.
    EXPECT_EQ(test::readFile(p).at(3), 0x42);
    EXPECT_FALSE(windows->QOR->windowTitle().endsWith(QLatin1Char('*')));

    // Changed again: closing asks; Cancel keeps the document open, No closes without saving.
    session->document().RomBuffer().bytesForWrite(4, 1)[0] = 0x43;
    // answerMessageBoxes runs the action, answers each box that appears with the given button
    // texts in order, and returns the texts of the boxes it saw.
    QStringList asked = test::answerMessageBoxes([&] { action("FileClose")->trigger(); }, {QStringLiteral("Cancel")});
    EXPECT_EQ(asked, QStringList{QStringLiteral("Файл изменён! Сохранить?")});
    EXPECT_TRUE(session->document().FileLoaded());
    asked = test::answerMessageBoxes([&] { action("FileClose")->trigger(); }, {QStringLiteral("No")});
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(session->document().FileLoaded());
    // After answering No, byte 4 on disk still holds the 0x01 it was created with.
    EXPECT_EQ(test::readFile(p).at(4), 0x01);
    EXPECT_EQ(windows->QOR->windowTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1"));
    EXPECT_FALSE(action("SaveFile")->isEnabled());
}

TEST_F(MainWindowTest, CloseWithYesSavesFirst)
{
    start();
    const QString p = file(QStringLiteral("y.nes"), "yyyy");
    setFileDialogProvider([&](const FileDialogRequest &) { return p; });
    action("OpenFile")->trigger();
    session->document().RomBuffer().bytesForWrite(0, 1)[0] = 'Y';
    test::answerMessageBoxes([&] { action("FileClose")->trigger(); }, {QStringLiteral("Yes")});
    EXPECT_FALSE(session->document().FileLoaded());
    // Yes saves before closing, so the 'Y' written at offset 0 of "yyyy" gives "Yyyy" on disk.
    EXPECT_EQ(test::readFile(p), QByteArray("Yyyy"));
}

TEST_F(MainWindowTest, CommandLineOpensWithoutHistoryAndErrorsAreShown)
{
    const QString p = file(QStringLiteral("rom.ts8"), "cmd");
    // A path given as an argument is opened while the windows are constructed.
    start({p});
    EXPECT_TRUE(session->document().FileLoaded());
    EXPECT_EQ(session->sheet().TileType(), tt2bitNES); // .ts8 is known only to the dialog
    // Opening from the command line adds nothing to the file history.
    EXPECT_TRUE(session->histories().FileHistory().isEmpty());

    // The windows go before their session is replaced. The new session uses a second ini name, so
    // nothing stored by the first session carries over.
    windows.reset();
    session = std::make_unique<TSession>(dir.filePath(QStringLiteral("ktm2.ini")));
    const QString missing = dir.filePath(QStringLiteral("missing.nes"));
    // Exactly one answer is queued, for the single error box expected while start-up tries the
    // missing file.
    const QStringList boxes = test::answerMessageBoxes([&] { start({missing}); }, {QString()});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(missing));
    EXPECT_FALSE(session->document().FileLoaded());
}

TEST_F(MainWindowTest, DroppedFilesOpenWithTheirPathAsGiven)
{
    start();
    const QString p = file(QStringLiteral("Dropped.GB"), "drop");
    drop(windows->QOR.get(), p);
    EXPECT_EQ(session->document().CurrentFileName(), p);
    // The upper-case ".GB" extension still selects the GBC tile type.
    EXPECT_EQ(session->sheet().TileType(), tt2bitGBC);
    EXPECT_TRUE(session->histories().FileHistory().isEmpty());
    const QString q = file(QStringLiteral("second.nes"), "drop2");
    // A drop on the tile viewer opens the file as a drop on the main window does, replacing the
    // first document.
    drop(windows->tilemapform.get(), q);
    EXPECT_EQ(session->document().CurrentFileName(), q);
}

TEST_F(MainWindowTest, AnotherProgramsWriteAsksToReload)
{
    start();
    const QString p = file(QStringLiteral("ext.nes"), "before");
    setFileDialogProvider([&](const FileDialogRequest &) { return p; });
    action("OpenFile")->trigger();
    QThread::msleep(20);
    QStringList asked;
    asked = test::answerMessageBoxes(
        [&] {
            // The write happens inside the answered block so that the reload question it triggers
            // is caught. The wait ends once byte 0 reads 'a' from "after!", which shows the
            // document was reloaded after OK.
            test::writeFile(p, "after!");
            test::waitFor([&] { return session->document().RomBuffer().constBytes()[0] == 'a'; });
        },
        {QStringLiteral("OK")});
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.first().startsWith(QStringLiteral("Файл был изменён в другой программе!")));
    EXPECT_EQ(session->document().RomBuffer().constBytes()[0], 'a');
}

TEST_F(MainWindowTest, SaveAsUsesTheSaveDialog)
{
    start();
    const QString p = file(QStringLiteral("orig.nes"), "orig");
    const QString q = dir.filePath(QStringLiteral("copy.smc"));
    // r.save tells the two dialogs apart: the open dialog gets p and Save As gets q.
    setFileDialogProvider([&](const FileDialogRequest &r) { return r.save ? q : p; });
    action("OpenFile")->trigger();
    action("SaveFileAs")->trigger();
    EXPECT_EQ(test::readFile(q), QByteArray("orig"));
    // After Save As, the title names the new file rather than orig.nes.
    EXPECT_EQ(windows->QOR->windowTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1 - [copy.smc]"));
}

TEST(FileDialogs, FilterPairsBecomeQtFilters)
{
    // Each "description|pattern" pair becomes one Qt filter, "*.*" becomes "*", and pairs are
    // joined with ";;".
    EXPECT_EQ(qtFileFilter(QStringLiteral("NES ROM (*.nes)|*.nes|Все файлы (*.*)|*.*")),
              QStringLiteral("NES ROM (*.nes);;Все файлы (*)"));
    // A description with no pattern in parentheses gets one built from the list: the ';'-separated
    // patterns, with spaces dropped, become a space-separated list.
    EXPECT_EQ(qtFileFilter(QStringLiteral("Все форматы|*.nes; *.gb;*.gbc")), QStringLiteral("Все форматы (*.nes *.gb *.gbc)"));
}

TEST_F(MainWindowTest, SettingsMenuShowsAndHidesWindowsAndStoresDisplaySettings)
{
    start();
    auto *viewerCheck = action("ShowTileViewer");
    ASSERT_NE(viewerCheck, nullptr);
    // Each trigger toggles the tile viewer, so two triggers bring it back.
    viewerCheck->trigger();
    EXPECT_FALSE(windows->tilemapform->isVisible());
    viewerCheck->trigger();
    EXPECT_TRUE(windows->tilemapform->isVisible());
    action("ShowWorkspace")->trigger();
    EXPECT_TRUE(windows->WSForm->isVisible());
    EXPECT_TRUE(action("ShowWorkspace")->isChecked());
    // A window closed by the user loses its tick when the menu opens.
    windows->PalForm->close();
    // Emitting aboutToShow does what opening the menu does: the ticks are brought in line with
    // which windows are really visible.
    emit windows->QOR->settingsMenu()->aboutToShow();
    EXPECT_FALSE(action("ShowPalette")->isChecked());
    action("ShowHexEditor")->trigger();
    EXPECT_TRUE(windows->fmMain->isVisible());

    // Default layout: the tile viewer right of the main window, the map window below it.
    windows->tilemapform->move(500, 500);
    action("DefaultLayout")->trigger();
    EXPECT_EQ(windows->QOR->pos(), QPoint(10, 10));
    // Half the difference between outer and inner width is taken as one side's frame. For example,
    // an outer width of 820 and an inner width of 800 give d = 10.
    const int d = (windows->QOR->frameGeometry().width() - windows->QOR->width()) / 2; // frame thickness
    // The viewer's x is the main window's left (10), plus its outer width, plus one frame.
    EXPECT_EQ(windows->tilemapform->x(), 10 + windows->QOR->frameGeometry().width() + d);
    EXPECT_EQ(windows->dataform->y(), 10 + windows->QOR->frameGeometry().height() + d);
    EXPECT_EQ(windows->teditform->x(), windows->dataform->x() + windows->dataform->frameGeometry().width() + d);
    // The main window is as wide as the map window, so the viewer beside it covers none of the map window.
    EXPECT_EQ(windows->QOR->width(), windows->dataform->width());
    // right() is the last pixel column of the map window's frame, so an x beyond it means the
    // viewer covers none of it.
    EXPECT_GT(windows->tilemapform->x(), windows->dataform->frameGeometry().right());

    auto *animation = windows->QOR->findChild<QCheckBox *>(QStringLiteral("Animation"));
    animation->click();
    EXPECT_TRUE(session->display().Animation());
    // The value is read back from the ini file while the session is still running, so the click
    // stores it at once rather than on exit.
    EXPECT_TRUE(IniFile(dir.filePath(QStringLiteral("ktm.ini")))
                    .readBool(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Enbable Animation"), false));
    auto *penMode = windows->QOR->findChild<QComboBox *>(QStringLiteral("PenMode"));
    EXPECT_EQ(penMode->currentText(), QStringLiteral("Copy"));
    // Combo index 14 is stored as pen mode 14, so the list order matches the stored numbers.
    penMode->setCurrentIndex(14);
    EXPECT_EQ(session->display().PenMode(), 14);
}

TEST_F(MainWindowTest, DoubleClickOnASwatchEditsThatGridColour)
{
    start();
    auto *swatch = windows->QOR->findChild<QLabel *>(QStringLiteral("GridColor"));
    ASSERT_NE(swatch, nullptr);
    QColor offered;
    // Replaces the colour dialog: it records the colour offered and always returns 0x112233.
    setColorDialogProvider([&](const QColor &initial) -> std::optional<QColor> {
        offered = initial;
        return QColor(0x11, 0x22, 0x33);
    });
    // x = 15 and x = 16 fall on different grid colours (0 and 1), as their different initial
    // colours show.
    QTest::mouseDClick(swatch, Qt::LeftButton, Qt::NoModifier, QPoint(15, 8));
    EXPECT_EQ(offered, QColor(0x80, 0x80, 0x80));
    // QColor(0x11, 0x22, 0x33) is stored as 0x332211, with red in the low byte.
    EXPECT_EQ(session->display().GridColor(0), 0x332211u);
    QTest::mouseDClick(swatch, Qt::LeftButton, Qt::NoModifier, QPoint(16, 8));
    EXPECT_EQ(offered, QColor(0xFF, 0xFA, 0xFA));
    EXPECT_EQ(session->display().GridColor(1), 0x332211u);
    setColorDialogProvider({});
    // With the provider cleared, the swatch pixmap at x = 20 shows the colour just chosen for grid
    // colour 1.
    EXPECT_EQ(swatch->pixmap().toImage().pixel(20, 8), qRgb(0x11, 0x22, 0x33));
}

TEST_F(MainWindowTest, AFailedMenuCommandShowsTheErrorAndKeepsTheDocument)
{
    start();
    const QString good = file(QStringLiteral("good.nes"), "good");
    const QString missing = dir.filePath(QStringLiteral("gone.nes"));
    QString next = good;
    setFileDialogProvider([&](const FileDialogRequest &) { return next; });
    action("OpenFile")->trigger();
    next = missing;
    // Opening a missing file shows one error box naming its path. The earlier document, its name
    // and its title stay as they were.
    const QStringList boxes = test::answerMessageBoxes([&] { action("OpenFile")->trigger(); }, {QString()});
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(missing));
    EXPECT_EQ(session->document().CurrentFileName(), good);
    EXPECT_EQ(windows->QOR->windowTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1 - [good.nes]"));
}

namespace {

// Makes `window` the active window and types `key` into its focused widget, as the window system would.
void typeInto(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget *focus = QApplication::focusWidget();
    // The key goes to the focused widget only if that widget belongs to `window`; otherwise it
    // goes to the window itself, so shortcuts are always tried from that window.
    QTest::keyClick(focus && focus->window() == window ? focus : window, key, modifiers);
}

} // namespace

TEST_F(MainWindowTest, UnsavedChangesAreAskedForBeforeTheyCouldBeLost)
{
    start();
    const QString p = file(QStringLiteral("work.nes"), "abcd");
    const QString other = file(QStringLiteral("other.nes"), "zzzz");
    setFileDialogProvider([&](const FileDialogRequest &) { return p; });
    action("OpenFile")->trigger();
    const QString question = QStringLiteral("Файл изменён! Сохранить?");

    // Reload: Cancel keeps the change; quitting: Cancel keeps the program running.
    session->document().RomBuffer().bytesForWrite(0, 1)[0] = 'X';
    // A reload with unsaved changes asks once; Cancel keeps the edited 'X' in the buffer.
    EXPECT_EQ(test::answerMessageBoxes([&] { action("ReloadFile")->trigger(); }, {QStringLiteral("Cancel")}),
              QStringList{question});
    EXPECT_EQ(session->document().RomBuffer().constBytes()[0], 'X');
    // Closing with Cancel leaves the main window visible and the program running.
    EXPECT_EQ(test::answerMessageBoxes([&] { windows->QOR->close(); }, {QStringLiteral("Cancel")}),
              QStringList{question});
    EXPECT_TRUE(windows->QOR->isVisible());

    // Opening another file (dialog, recent list, drop): Cancel stops, No opens without saving.
    setFileDialogProvider([&](const FileDialogRequest &) { return other; });
    test::answerMessageBoxes([&] { action("OpenFile")->trigger(); }, {QStringLiteral("Cancel")});
    EXPECT_EQ(session->document().CurrentFileName(), p);
    test::answerMessageBoxes([&] { drop(windows->tilemapform.get(), other); }, {QStringLiteral("Cancel")});
    EXPECT_EQ(session->document().CurrentFileName(), p);
    // No opens the other file without saving, so p stays "abcd" on disk.
    test::answerMessageBoxes([&] { drop(windows->QOR.get(), other); }, {QStringLiteral("No")});
    EXPECT_EQ(session->document().CurrentFileName(), other);
    EXPECT_EQ(test::readFile(p), QByteArray("abcd"));

    // Yes saves before the program ends.
    session->document().RomBuffer().bytesForWrite(1, 1)[0] = 'Q';
    test::answerMessageBoxes([&] { windows->QOR->close(); }, {QStringLiteral("Yes")});
    EXPECT_FALSE(windows->QOR->isVisible());
    // Yes on quit saves the current document, other.nes, so the 'Q' written at offset 1 turns
    // "zzzz" into "zQzz".
    EXPECT_EQ(test::readFile(other), QByteArray("zQzz"));
}

TEST_F(MainWindowTest, MainMenuShortcutsWorkFromEveryToolWindow)
{
    start();
    const QString p = file(QStringLiteral("keys.nes"), "0000");
    setFileDialogProvider([&](const FileDialogRequest &) { return p; });
    action("OpenFile")->trigger();
    char next = 'a';
    // Each window in turn gets F2 after a different byte is written, so every press has to save
    // for the disk to match.
    for (QWidget *w : std::initializer_list<QWidget *>{windows->tilemapform.get(), windows->teditform.get(),
                                                       windows->PalForm.get(), windows->QOR.get()}) {
        SCOPED_TRACE(w->objectName().toStdString());
        session->document().RomBuffer().bytesForWrite(0, 1)[0] = next;
        typeInto(w, Qt::Key_F2); // Сохранить
        EXPECT_EQ(test::readFile(p).at(0), next);
        ++next;
    }
    // "Настройки": Ctrl+Alt+F typed in the tile editor hides the palette window and clears its tick.
    ASSERT_TRUE(windows->PalForm->isVisible());
    // Ctrl+Alt+F typed into the tile editor reaches the main window's menu shortcut.
    typeInto(windows->teditform.get(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(windows->PalForm->isVisible());
    EXPECT_FALSE(action("ShowPalette")->isChecked());
}

TEST_F(MainWindowTest, NoticesOfOneWriteAreMergedIntoOneReloadQuestion)
{
    start();
    const QString p = file(QStringLiteral("twice.nes"), "one");
    setFileDialogProvider([&](const FileDialogRequest &) { return p; });
    action("OpenFile")->trigger();
    // A second notice arrives while the question is open (a truncate, then a write).
    const QStringList asked = test::answerMessageBoxes(
        [&] {
            // The single-shot emits the second notice from the event loop while the first question
            // is still open. Two answers are queued, but only one box may appear.
            QTimer::singleShot(0, session.get(), [&] { emit session->document().fileChangedOnDisk(); });
            emit session->document().fileChangedOnDisk();
        },
        {QStringLiteral("Cancel"), QStringLiteral("Cancel")});
    EXPECT_EQ(asked.size(), 1);
}
