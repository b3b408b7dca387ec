// The hex editor window and its control driven as the user does: keys and clicks to the focused
// window, its dialogs answered through their controls, edits checked in the document and its maps.
#include "hexview/convert_dialog.h"
#include "hexview/custom_translation_dialog.h"
#include "hexview/find_dialog.h"
#include "hexview/hex_editor.h"
#include "hexview/hex_window.h"
#include "hexview/input_number_dialog.h"
#include "hexview/options_dialog.h"
#include "hexview/replace_dialog.h"
#include "support/program_fixture.h"
#include "ui/file_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QFileInfo>
#include <utility>

using namespace ktm;
using namespace ktm::test;

namespace {

// Runs `act` once on the first modal dialog (not a message box) that opens while `trigger` runs.
// Afterwards the window that was active gets the keyboard back, as a window manager gives it back
// (the offscreen platform leaves no window active once a dialog closes).
void withDialog(const std::function<void()> &trigger, const std::function<void(QWidget *)> &act)
{
    // The active window and the focused widget are taken before anything opens, to be restored
    // afterwards.
    QWidget *active = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    bool done = false;
    QTimer timer;
    timer.setInterval(10);
    // The 10 ms timer keeps firing inside the dialog's own event loop while trigger() blocks in
    // it. Message boxes, hidden widgets and every tick after the first dialog are skipped, so act
    // runs once.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (done || !w || !w->isVisible() || qobject_cast<QMessageBox *>(w)) return;
        done = true;
        act(w);
    });
    timer.start();
    trigger();
    timer.stop();
    EXPECT_TRUE(done) << "no dialog opened";
    // Activation is handed back only when nothing is active, so a window that ended up active
    // after the dialog is left as it is.
    if (!QApplication::activeWindow() && active) {
        QApplication::setActiveWindow(active);
        if (focus) focus->setFocus();
    }
}

// Answers message boxes as answerMessageBoxes does, then gives the keyboard back to the window that
// had it.
QStringList answerBoxes(const std::function<void()> &action, const QStringList &buttons)
{
    // Does the same restoring as withDialog around answerMessageBoxes, whose list of seen box
    // texts is returned unchanged.
    QWidget *active = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    const QStringList seen = answerMessageBoxes(action, buttons);
    if (!QApplication::activeWindow() && active) {
        QApplication::setActiveWindow(active);
        if (focus) focus->setFocus();
    }
    return seen;
}

// Replaces the text of the dialog's focused field by typing, then presses Enter in the dialog.
void typeAndEnter(QWidget *dialog, const QString &text)
{
    // Ctrl+A then Delete empties the field first, so the typed text replaces whatever the dialog
    // opened with. Return goes to the widget that has focus after the typing.
    QWidget *field = dialog->focusWidget();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Byte i is i*7+1 cut to 8 bits: 0→1, 1→8, 36→253, 37→260→4. Neighbouring bytes always differ, and
// with 7 odd the values repeat only every 256 bytes. A byte written in the wrong place, or data
// shifted by one, therefore shows up.
QByteArray pattern(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i) b[i] = char(i * 7 + 1);
    return b;
}

// Built on ProgramTest, which supplies the program's windows, session, temporary folder and the
// open(), document() and typeInto() helpers used here. hex is the hex editor window owned by those
// windows.
class HexWindowTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The window is only looked up here; showHex() opens it.
        hex = windows->fmMain.get();
    }
    // Opens the window from the main window's menu and gives the editor the keyboard.
    void showHex()
    {
        // The window is opened from the main window's menu, as a user would open it. It is then
        // made active and its editor focused, so that key clicks sent to the focused widget reach
        // the editor.
        windows->QOR->findChild<QAction *>(QStringLiteral("ShowHexEditor"))->trigger();
        QApplication::setActiveWindow(hex);
        hex->editor()->setFocus();
        QApplication::processEvents();
    }
    THexEditor *editor() const { return hex->editor(); }
    // Falls back to the window when nothing has focus, so key clicks always have a target.
    QWidget *focused() const { return QApplication::focusWidget() ? QApplication::focusWidget() : hex; }
    // A key or keys to the focused widget, then the idle moment that follows them.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // processEvents after each key lets the work the key queued run before the caller checks
        // the result.
        QTest::keyClick(focused(), Qt::Key(k), m);
        QApplication::processEvents();
    }
    void typeText(const QString &s)
    {
        QTest::keyClicks(focused(), s);
        QApplication::processEvents();
    }
    // Gives the editor data of its own (not a region of the document).
    void ownData(const QByteArray &bytes)
    {
        // acFileNew first detaches the editor from any document region, so the loaded bytes are
        // the editor's own and edits to them do not reach the document.
        hex->action(QStringLiteral("acFileNew"))->trigger();
        editor()->loadFromBuffer(bytes.constData(), bytes.size());
        QApplication::processEvents();
    }
    TfmMain *hex = nullptr;
};

TEST_F(HexWindowTest, TypedByteReachesTheDocumentItsMapAndItsUndo)
{
    open(QStringLiteral("rom.bin"), QByteArray(4096, 0));
    showHex();
    // The window opens on the tile-map region, and the editor's size equals the document buffer's.
    EXPECT_EQ(hex->regionBox()->currentText(), QStringLiteral("Карта тайлов"));
    EXPECT_EQ(editor()->DataSize(), session->document().RomBuffer().size());
    EXPECT_EQ(hex->panelText(5), QStringLiteral("OVW")); // a region's size is the document's
    editor()->setCursorPos(0x10);
    // Two hex digits make one byte: 0x41 lands at 0x10, and the cursor moves on to 0x11, which the
    // position panel shows. The document's copy is waited for rather than checked at once.
    typeText(QStringLiteral("41"));
    ASSERT_TRUE(waitFor([&] { return document()[0x10] == 0x41; }));
    // The document is marked changed, its title gains a "*", and the ROM map built on it reads the
    // new byte at the same index.
    EXPECT_TRUE(session->document().changeMark());
    EXPECT_TRUE(session->document().mainTitle().contains(u'*'));
    const TMap &map = session->maps().RomMap();
    EXPECT_EQ(map.GetBlockByIndex(0x10)->rawIndex(), 0x41);
    EXPECT_EQ(hex->panelText(0), QStringLiteral("Pos: 0x00011")); // the data with its scratch area: five digits
    EXPECT_EQ(hex->panelText(6), QStringLiteral("WIN"));

    // Undo from the main window takes the document back, and the editor follows it.
    session->document().UndoEdit();
    // The undo is done in the document alone. The editor is waited on to follow it, and it keeps
    // the document's size.
    ASSERT_TRUE(waitFor([&] { return editor()->byteAt(0x10) == 0; }));
    EXPECT_EQ(document()[0x10], 0);
    EXPECT_EQ(editor()->DataSize(), session->document().RomBuffer().size());
}

TEST_F(HexWindowTest, PasteLongerThanTheScreenIsCopiedBackWholeAndNeverGrowsTheDocument)
{
    open(QStringLiteral("rom.bin"), QByteArray(8192, 0));
    showHex();
    // The size is noted to prove that neither paste changes the document's length.
    const int64_t size = session->document().RomBuffer().size();
    const QByteArray block = pattern(5000);
    // The clipboard takes ownership of the QMimeData, so it is created with new and not deleted
    // here. The private bytes format carries raw bytes, not text.
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-korvel-hex-bytes"), block);
    QApplication::clipboard()->setMimeData(mime);
    editor()->setCursorPos(100);
    key(Qt::Key_V, Qt::ControlModifier);
    // 5000 bytes, more than a screen holds, must arrive whole at 100..5099.
    ASSERT_TRUE(waitFor([&] { return document().mid(100, 5000) == block; }));
    EXPECT_EQ(session->document().RomBuffer().size(), size);
    // At the end of the data a paste is cut at the end, with a message; nothing is written outside.
    editor()->setCursorPos(size - 10);
    // Only 10 bytes remain after size-10, so the paste is cut to "10 of 5000", as the status bar
    // says.
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return document().right(10) == block.left(10); }));
    EXPECT_EQ(session->document().RomBuffer().size(), size);
    EXPECT_TRUE(hex->statusBar()->currentMessage().contains(QStringLiteral("10 of 5000")));
    // Two undos take back the cut paste and then the long one, leaving 100..5099 zero again.
    session->document().UndoEdit();
    session->document().UndoEdit();
    EXPECT_EQ(document().mid(100, 5000), QByteArray(5000, 0));
}

TEST_F(HexWindowTest, InsertingIntoARegionIsRefusedWithAMessage)
{
    open(QStringLiteral("rom.bin"), pattern(1024));
    showHex();
    // Kept to show at the end that nothing in the region changed.
    const QByteArray before = document();
    editor()->setCursorPos(20);
    // Insert is refused in a region: the mode panel stays "OVW" and the status bar explains why.
    key(Qt::Key_Insert);
    EXPECT_EQ(hex->panelText(5), QStringLiteral("OVW"));
    EXPECT_TRUE(hex->statusBar()->currentMessage().startsWith(QStringLiteral("Insert mode is not available")));
    // Delete and the insert-nibble command would both change the region's size. Neither alters the
    // document, and the nibble command is disabled.
    key(Qt::Key_Delete);
    hex->action(QStringLiteral("acEditInsertNibble"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(document(), before);
    EXPECT_FALSE(hex->action(QStringLiteral("acEditInsertNibble"))->isEnabled());
    // The same keys on data of the editor's own do insert.
    ownData(QByteArray("abc"));
    editor()->setCursorPos(1);
    key(Qt::Key_Insert);
    EXPECT_EQ(hex->panelText(5), QStringLiteral("INS"));
    typeText(QStringLiteral("ff"));
    // The literal is split after "\xff" because a hex escape would otherwise swallow the following
    // "bc" as more digits. With the cursor at 1 in insert mode, "ff" puts one new byte before "b".
    EXPECT_EQ(editor()->data().bytes(0, 4), QByteArray("a\xff" "bc"));
    // The document is untouched, since the editor now holds data of its own.
    EXPECT_EQ(document(), before); // not the document's data any more
}

TEST_F(HexWindowTest, RegionsLoadTheirDataAtTheirPositions)
{
    open(QStringLiteral("rom.bin"), pattern(2048));
    showHex();
    QComboBox *box = hex->regionBox();
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice. The
    // signal is therefore emitted by hand, so the region loads as a user's pick would load it.
    auto choose = [&](int item) {
        box->setCurrentIndex(item);
        emit box->activated(item);
        QApplication::processEvents();
    };
    choose(TfmMain::rgExtraTiles); // no extra tiles: the end of the data
    EXPECT_EQ(editor()->GetCursorPos(), session->document().RomBuffer().size());
    choose(TfmMain::rgExtraArea);
    // The extra-area region puts the cursor at the ROM map's workspace position.
    EXPECT_EQ(editor()->GetCursorPos(), session->maps().RomMap().WorksSpacePosition());
    choose(TfmMain::rgWorkspace);
    // The workspace region holds as many bytes as the work map's BitReader(), and target() reports
    // which region is shown.
    EXPECT_EQ(editor()->DataSize(), session->maps().WorkMap().BitReader().size());
    EXPECT_EQ(hex->target(), int(TfmMain::rgWorkspace));
    // The block-map item is disabled in the box's model, so it cannot be chosen.
    EXPECT_FALSE(qobject_cast<QStandardItemModel *>(box->model())->item(TfmMain::rgBlockMap)->isEnabled());
}

// After "Закрыть файл..." a region holds nothing, so nothing typed then can reach the next file opened;
// the next file is shown as it is on disk and saved unchanged.
TEST_F(HexWindowTest, AfterClosingTheFileNothingTypedReachesTheNextOne)
{
    open(QStringLiteral("first.bin"), pattern(0x600));
    showHex();
    editor()->setCursorPos(0x120);
    // "ab" at 0x120 must reach the document before the file is closed.
    typeText(QStringLiteral("ab"));
    ASSERT_TRUE(waitFor([&] { return uint8_t(document()[0x120]) == 0xab; }));
    // FileClose asks about the changed file, and "No" closes it without saving.
    answerBoxes([&] { windows->QOR->findChild<QAction *>(QStringLiteral("FileClose"))->trigger(); }, {QStringLiteral("No")});
    ASSERT_FALSE(session->document().FileLoaded());
    QApplication::processEvents();
    // With no file loaded the editor holds nothing and the modified panel is blank.
    EXPECT_EQ(editor()->DataSize(), 0);
    EXPECT_EQ(hex->panelText(3), QStringLiteral(" "));
    // The window is made active and focused again so that the typing at 0x130 really reaches the
    // editor; it still adds nothing.
    QApplication::setActiveWindow(hex);
    editor()->setFocus();
    editor()->setCursorPos(0x130);
    typeText(QStringLiteral("cdcdcd"));
    EXPECT_EQ(editor()->DataSize(), 0);
    // Shown again with no document, it still holds nothing.
    hex->hide();
    // Hidden and shown again while no document is loaded, the editor stays empty, and typing "ef"
    // has nowhere to go.
    showHex();
    EXPECT_EQ(editor()->DataSize(), 0);
    typeText(QStringLiteral("ef"));

    const QByteArray second(0x700, '\x11');
    // If anything typed while no file was loaded had been kept, 0x130 would not read 0x11 and the
    // saved file would differ.
    open(QStringLiteral("second.bin"), second);
    QTest::qWait(50); // idle moments and heartbeats pass
    EXPECT_EQ(document().left(second.size()), second);
    EXPECT_EQ(editor()->DataSize(), session->document().RomBuffer().size());
    EXPECT_EQ(editor()->byteAt(0x130), 0x11);
    // F2 in the main window saves, and the file on disk must equal what was written there.
    typeInto(windows->QOR.get(), Qt::Key_F2);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("second.bin"))), second);
}

// Started with a file, the program opens it as the document: the hex window shows its region like any
// opened file, and what is typed there is the document's, saved with F2.
TEST_F(HexWindowTest, CommandLineFileIsTheDocumentTheHexWindowEdits)
{
    // The fixture's windows are destroyed before the session is replaced, since they were built on
    // the old one. They are then built anew with the file path as their command line and a
    // separate settings file.
    const QString p = dir.filePath(QStringLiteral("start.nes"));
    const QByteArray bytes = pattern(0x300);
    writeFile(p, bytes);
    windows.reset();
    session = std::make_unique<TSession>(dir.filePath(QStringLiteral("k2.ini")));
    windows = std::make_unique<TProgramWindows>(*session, QStringList{p});
    windows->QOR->show();
    hex = windows->fmMain.get();
    QApplication::processEvents();
    // The command-line file is the document, so its region is shown like any opened file's.
    ASSERT_TRUE(session->document().FileLoaded());
    EXPECT_EQ(session->document().CurrentFileName(), p);
    showHex();
    EXPECT_EQ(hex->target(), int(TfmMain::rgTileMap));
    EXPECT_EQ(hex->regionBox()->currentText(), QStringLiteral("Карта тайлов"));
    EXPECT_EQ(editor()->DataSize(), session->document().RomBuffer().size());
    editor()->setCursorPos(0x41);
    // "5a" at 0x41 changes the document, F2 saves it, and the file differs from the original only
    // at 0x41.
    typeText(QStringLiteral("5a"));
    ASSERT_TRUE(waitFor([&] { return document()[0x41] == 0x5a; }));
    EXPECT_TRUE(session->document().changeMark());
    typeInto(windows->QOR.get(), Qt::Key_F2);
    QByteArray expected = bytes;
    expected[0x41] = 0x5a;
    EXPECT_EQ(readFile(p), expected);
}

// Changed data of the editor's own (a file it opened) is asked for before choosing a region, opening
// another file or quitting drops it: Cancel keeps it, No drops it, Yes saves it.
TEST_F(HexWindowTest, ChangedDataOfTheEditorsOwnIsAskedForBeforeItIsDropped)
{
    open(QStringLiteral("rom.bin"), pattern(256));
    showHex();
    const QString own = dir.filePath(QStringLiteral("own.bin"));
    writeFile(own, QByteArray(64, 'o'));
    // Every file request returns own.bin, so Ctrl+O opens it without a real dialog.
    setFileDialogProvider([&](const FileDialogRequest &) { return own; });
    const QString question = QStringLiteral("Файл изменён! Сохранить?");
    // Opens own.bin, where target -1 means no region is shown. It switches to overwrite if insert
    // mode is on, so byte 3 becomes 0x41 without growing the data, then checks the "*". The
    // ASSERTs return only from this lambda.
    auto openOwnAndChange = [&] {
        key(Qt::Key_O, Qt::ControlModifier);
        ASSERT_EQ(hex->target(), -1);
        editor()->setFocus();
        editor()->setCursorPos(3);
        if (editor()->InsertMode()) key(Qt::Key_Insert);
        typeText(QStringLiteral("41"));
        ASSERT_EQ(hex->panelText(3), QStringLiteral("*"));
    };
    openOwnAndChange();
    QComboBox *box = hex->regionBox();
    const int shown = box->currentIndex();
    ASSERT_EQ(shown, int(TfmMain::rgTileMap));
    // Down in the focused region box moves to the next region, the workspace, which would drop the
    // editor's data, so the question comes first.
    box->setFocus();
    // Cancel: the data, its change and the item shown in the box all stay.
    EXPECT_EQ(answerBoxes([&] { key(Qt::Key_Down); }, {QStringLiteral("Cancel")}), QStringList{question});
    EXPECT_EQ(hex->target(), -1);
    EXPECT_EQ(editor()->byteAt(3), 0x41);
    EXPECT_EQ(box->currentIndex(), shown);
    // No: the workspace region is shown, and own.bin is left as it was on disk.
    EXPECT_EQ(answerBoxes([&] { key(Qt::Key_Down); }, {QStringLiteral("No")}), QStringList{question});
    EXPECT_EQ(hex->target(), int(TfmMain::rgWorkspace));
    EXPECT_EQ(readFile(own), QByteArray(64, 'o'));

    // Opening another file: Yes saves first.
    openOwnAndChange();
    // Ctrl+O with changed data again: Yes writes byte 3 before the file is reopened. The provider
    // hands back own.bin, so the saved copy is what gets loaded next.
    EXPECT_EQ(answerBoxes([&] { key(Qt::Key_O, Qt::ControlModifier); }, {QStringLiteral("Yes")}), QStringList{question});
    QByteArray saved(64, 'o');
    saved[3] = 0x41;
    EXPECT_EQ(readFile(own), saved);

    // Quitting: Cancel keeps the program running, No ends it without saving.
    editor()->setFocus();
    // A new change at 5, and closing the main window asks again. Cancel keeps the program open; No
    // closes it without saving, so the file keeps only the byte saved before.
    editor()->setCursorPos(5);
    typeText(QStringLiteral("42"));
    EXPECT_EQ(answerBoxes([&] { windows->QOR->close(); }, {QStringLiteral("Cancel")}), QStringList{question});
    EXPECT_TRUE(windows->QOR->isVisible());
    EXPECT_EQ(answerBoxes([&] { windows->QOR->close(); }, {QStringLiteral("No")}), QStringList{question});
    EXPECT_FALSE(windows->QOR->isVisible());
    EXPECT_EQ(readFile(own), saved);
}

// In a region of the document Ctrl+S saves the document; the "*" follows the document, whichever window
// saved it; "Size" is the file's, not the buffer's with its scratch area.
TEST_F(HexWindowTest, CtrlSSavesTheDocumentAndTheMarkAndSizeFollowIt)
{
    // The size panel shows the file's own size, 0xa010, in five digits, and the modified panel
    // starts blank.
    const QByteArray bytes = pattern(0xA010);
    open(QStringLiteral("game.nes"), bytes);
    const QString path = dir.filePath(QStringLiteral("game.nes"));
    showHex();
    EXPECT_EQ(hex->panelText(1), QStringLiteral("Size: 0x0a010"));
    EXPECT_EQ(hex->panelText(3), QStringLiteral(" "));
    editor()->setCursorPos(0x9000);
    typeText(QStringLiteral("77"));
    ASSERT_TRUE(waitFor([&] { return document()[0x9000] == 0x77; }));
    EXPECT_EQ(hex->panelText(3), QStringLiteral("*"));
    // Ctrl+S while a document region is shown saves the document file. The mark clears, and the
    // status bar names the file.
    key(Qt::Key_S, Qt::ControlModifier);
    QByteArray expected = bytes;
    expected[0x9000] = 0x77;
    EXPECT_EQ(readFile(path), expected);
    EXPECT_EQ(hex->panelText(3), QStringLiteral(" "));
    EXPECT_EQ(hex->statusBar()->currentMessage(), QStringLiteral("Saved game.nes."));

    // Saved from the main window, the mark clears here too.
    QApplication::setActiveWindow(hex);
    // An edit here, then F2 in the main window: the mark in this window follows the document,
    // which is waited for.
    editor()->setFocus();
    editor()->setCursorPos(0x9001);
    typeText(QStringLiteral("66"));
    ASSERT_TRUE(waitFor([&] { return hex->panelText(3) == QStringLiteral("*"); }));
    typeInto(windows->QOR.get(), Qt::Key_F2);
    expected[0x9001] = 0x66;
    EXPECT_EQ(readFile(path), expected);
    EXPECT_TRUE(waitFor([&] { return hex->panelText(3) == QStringLiteral(" "); }));

    // The regions that reach behind the file show the whole buffer.
    QComboBox *box = hex->regionBox();
    // The extra area shows the whole buffer: 0x1a010 is the file's 0xa010 plus 0x10000 beyond it.
    box->setCurrentIndex(TfmMain::rgExtraArea);
    emit box->activated(TfmMain::rgExtraArea);
    QApplication::processEvents();
    EXPECT_EQ(hex->panelText(1), QStringLiteral("Size: 0x1a010"));
}

TEST_F(HexWindowTest, GotoReadsPrefixesAndRadixes)
{
    showHex();
    // 256 bytes of the editor's own, so every target below lies inside 0..256.
    ownData(QByteArray(256, 'x'));
    // Opens Goto with Ctrl+G, checks the title, types the text and returns the cursor position it
    // ends on.
    auto gotoVia = [&](const QString &text) {
        withDialog([&] { key(Qt::Key_G, Qt::ControlModifier); }, [&](QWidget *d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Goto"));
            typeAndEnter(d, text);
        });
        return editor()->GetCursorPos();
    };
    // The field opens with "h100", i.e. 0x100 = 256, the end of the data, and Enter alone goes
    // there.
    withDialog([&] { key(Qt::Key_G, Qt::ControlModifier); }, [&](QWidget *d) {
        EXPECT_EQ(d->findChild<QLineEdit *>()->text(), QStringLiteral("h100"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(editor()->GetCursorPos(), 256);
    // Traced from 256: "!10" gives 256−10 = 246; "-0x10" goes back 16 to 230; "+%11" goes forward
    // binary 11 = 3 to 233; and plain "12" is position 12 in decimal.
    EXPECT_EQ(gotoVia(QStringLiteral("!10")), 246);
    EXPECT_EQ(gotoVia(QStringLiteral("-0x10")), 230);
    EXPECT_EQ(gotoVia(QStringLiteral("+%11")), 233);
    EXPECT_EQ(gotoVia(QStringLiteral("12")), 12);
}

TEST_F(HexWindowTest, FindChecksUnitsAndSelectsHits)
{
    showHex();
    // "abcd" sits at 2 and 14, and "ABcd" at 8.
    ownData(QByteArray("..abcd..ABcd..abcd"));
    // Two bytes per unit, so a three-byte search is refused.
    editor()->setBytesPerUnit(2);
    auto find = [&](const QString &text, bool ignoreCase) {
        return answerBoxes(
            [&] {
                withDialog([&] { key(Qt::Key_F, Qt::ControlModifier); }, [&](QWidget *d) {
                    auto *noCase = d->findChild<QCheckBox *>(QStringLiteral("cbNoCase"));
                    // The no-case box is clicked only when its state differs from the one wanted,
                    // since a click toggles it.
                    if (noCase->isChecked() != ignoreCase) noCase->click();
                    // After a hex request the box opens unchecked: the text is said to be text.
                    if (ignoreCase) d->findChild<QCheckBox *>(QStringLiteral("cbText"))->setCheckState(Qt::Checked);
                    typeAndEnter(d, text);
                });
            },
            {QStringLiteral("OK")});
    };
    // "616263" is read as three hex bytes, which is not a multiple of 2, so only the message box
    // appears.
    EXPECT_EQ(find(QStringLiteral("616263"), false),
              QStringList{QStringLiteral("Size of data to search for must be a multiple of Bytes per unit")});
    editor()->setBytesPerUnit(1);
    // From 3, inside the first "abcd", the search finds the case-insensitive hit at 8 and selects
    // 8..11. F3 then moves to 14, and after that finds nothing.
    editor()->setCursorPos(3);
    EXPECT_TRUE(find(QStringLiteral("abcd"), true).isEmpty());
    EXPECT_EQ(editor()->GetCursorPos(), 8); // "ABcd" without case, cursor on its first byte
    EXPECT_EQ(editor()->selLow(), 8);
    EXPECT_EQ(editor()->selHigh(), 11);
    EXPECT_EQ(hex->panelText(2), QStringLiteral("Sel: 0x08-0x0b"));
    EXPECT_TRUE(answerBoxes([&] { key(Qt::Key_F3); }, {QStringLiteral("OK")}).isEmpty());
    EXPECT_EQ(editor()->GetCursorPos(), 14);
    EXPECT_EQ(answerBoxes([&] { key(Qt::Key_F3); }, {QStringLiteral("OK")}),
              QStringList{QStringLiteral("No match found.")});
}

TEST_F(HexWindowTest, ReplaceAllCountsHitsAndIsOneUndoStep)
{
    showHex();
    ownData(QByteArray("xy.xy.xy.xy."));
    // Ctrl+H opens Replace, and "xy" becomes "XYZ" in all four places, growing the 12 bytes to 16.
    const QStringList seen = answerBoxes(
        [&] {
            withDialog([&] { key(Qt::Key_H, Qt::ControlModifier); }, [&](QWidget *d) {
                QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("edFind")), QStringLiteral("xy"));
                QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("edReplace")), QStringLiteral("XYZ"));
                d->findChild<QPushButton *>(QStringLiteral("btnReplaceAll"))->click();
            });
        },
        {QStringLiteral("OK")});
    EXPECT_EQ(seen, QStringList{QStringLiteral("4 replacemets.")});
    EXPECT_EQ(editor()->data().bytes(0, 100), QByteArray("XYZ.XYZ.XYZ.XYZ."));
    // Panel 7 shows "-" once the replace is done.
    EXPECT_EQ(hex->panelText(7), QStringLiteral("-"));
    // The four replacements form one undo step named "Replace", so a single Ctrl+Z restores the
    // data.
    EXPECT_EQ(hex->action(QStringLiteral("acEditUndo"))->text(), QStringLiteral("Undo: Replace"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor()->data().bytes(0, 100), QByteArray("xy.xy.xy.xy."));
    // Nothing to replace: the error box.
    const QStringList none = answerBoxes(
        [&] {
            withDialog([&] { key(Qt::Key_H, Qt::ControlModifier); }, [&](QWidget *d) {
                auto *f = d->findChild<QLineEdit *>(QStringLiteral("edFind"));
                // selectAll first, so "qq" replaces whatever the find field opened with. "qq" does
                // not occur, so Replace reports no match.
                f->selectAll();
                QTest::keyClicks(f, QStringLiteral("qq"));
                d->findChild<QPushButton *>(QStringLiteral("btnReplace"))->click();
            });
        },
        {QStringLiteral("OK")});
    EXPECT_EQ(none, QStringList{QStringLiteral("No match found.")});
}

TEST_F(HexWindowTest, ReplaceAllThatGrowsTheDataLaysTheViewOutForItsNewSize)
{
    showHex();
    // Each of the 200 "xy" grows to "XYZW", two bytes longer: 600 + 400 = 1000.
    ownData(QByteArray("xy.").repeated(200)); // 600 bytes
    // The scroll bar's maximum is taken before the replace, to compare with the grown data
    // afterwards.
    const int rowsBefore = editor()->verticalScrollBar()->maximum();
    answerBoxes(
        [&] {
            withDialog([&] { key(Qt::Key_H, Qt::ControlModifier); },
                       [&](QWidget *d) {
                           QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("edFind")),
                                            QStringLiteral("xy"));
                           QTest::keyClicks(d->findChild<QLineEdit *>(QStringLiteral("edReplace")),
                                            QStringLiteral("XYZW"));
                           d->findChild<QPushButton *>(QStringLiteral("btnReplaceAll"))->click();
                       });
        },
        {QStringLiteral("OK")});
    ASSERT_EQ(editor()->DataSize(), 1000);
    // The rows added at the end can be scrolled to, and the cursor after the last hit is on screen.
    EXPECT_GT(editor()->verticalScrollBar()->maximum(), rowsBefore);
    // The cursor ends on the last byte, 999, after the last hit.
    EXPECT_EQ(editor()->GetCursorPos(), 1000 - 1);
    // Ctrl+End reaches the bar's maximum, so the grown range can be scrolled to.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(editor()->verticalScrollBar()->value(), editor()->verticalScrollBar()->maximum());
}

TEST_F(HexWindowTest, ReplaceInARegionKeepsTheDocumentSize)
{
    open(QStringLiteral("rom.bin"), QByteArray("..ab..ab..") + QByteArray(100, 0));
    showHex();
    // Text "ab" replaced by text "xyz" in a region is refused, because the two differ in length
    // and the region's size is fixed.
    hex->replaceRec() = TReplaceRec{QStringLiteral("ab"), QStringLiteral("xyz"), {}, {}, false, true, true, true};
    EXPECT_EQ(answerBoxes([&] { hex->runReplace(); }, {QStringLiteral("OK")}).value(0),
              QStringLiteral("The replacement must be as long as the data searched for: the size of this data cannot change."));
    // "6869" read as hex is two bytes, as long as "ab", so both hits are replaced and the document
    // reads "..hi..hi..".
    hex->replaceRec().StrTextToReplace = QStringLiteral("6869");
    hex->replaceRec().BoolReplaceText = false;
    EXPECT_EQ(answerBoxes([&] { hex->runReplace(); }, {QStringLiteral("OK")}),
              QStringList{QStringLiteral("2 replacemets.")});
    ASSERT_TRUE(waitFor([&] { return document().left(10) == QByteArray("..hi..hi.."); }));
}

TEST_F(HexWindowTest, ConvertSelectionBetweenCodePages)
{
    showHex();
    // Three bytes, of which only the first two are selected, so the third must stay 0xC0.
    ownData(QByteArray("\xC0\xC1\xC0", 3));
    editor()->setSelection(0, 1);
    QApplication::processEvents();
    // With a selection, the command's text names the selection.
    EXPECT_EQ(hex->action(QStringLiteral("acEditConvert"))->text(), QStringLiteral("Convert Selection..."));
    withDialog([&] { hex->action(QStringLiteral("acEditConvert"))->trigger(); }, [&](QWidget *d) {
        auto *ok = d->findChild<QPushButton *>(QStringLiteral("btnOK"));
        EXPECT_FALSE(ok->isEnabled()); // both lists on the same kind
        auto *to = d->findChild<QComboBox *>(QStringLiteral("cbTo"));
        to->setFocus();
        QTest::keyClick(to, Qt::Key_Down); // "Dos 8 bits"
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    EXPECT_EQ(editor()->data().bytes(0, 3), QByteArray("\x80\x81\xC0", 3));
    EXPECT_EQ(editor()->Translation(), 0); // a selection keeps the view's translation
}

TEST_F(HexWindowTest, ViewCommandsShowTheirStates)
{
    showHex();
    ownData(QByteArray(300, 0));
    // Decimal offsets: the decimal action is checked, the hex one unchecked, and the size panel
    // reads 300 with no prefix.
    hex->action(QStringLiteral("acViewOffsetDec"))->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(hex->action(QStringLiteral("acViewOffsetDec"))->isChecked());
    EXPECT_FALSE(hex->action(QStringLiteral("acViewOffsetHex"))->isChecked());
    EXPECT_EQ(hex->panelText(1), QStringLiteral("Size: 300"));
    withDialog([&] { hex->action(QStringLiteral("acViewBytesPerRow"))->trigger(); }, [&](QWidget *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Change Bytes per row (0=AUTO)"));
        // 0 asks for automatic bytes per row, and the action's text then shows the count in use.
        typeAndEnter(d, QStringLiteral("0"));
    });
    QApplication::processEvents();
    EXPECT_TRUE(editor()->AutoBytesPerRow());
    EXPECT_EQ(hex->action(QStringLiteral("acViewBytesPerRow"))->text(),
              QStringLiteral("Bytes Per Row: AUTO (%1)").arg(editor()->BytesPerRow()));
    withDialog([&] { hex->action(QStringLiteral("acViewBytesPerUnit"))->trigger(); }, [&](QWidget *d) {
        // Bytes per unit is limited to 8.
        auto *spin = d->findChild<QSpinBox *>();
        EXPECT_EQ(spin->maximum(), 8);
        typeAndEnter(d, QStringLiteral("2"));
    });
    EXPECT_EQ(editor()->BytesPerUnit(), 2);
    EXPECT_FALSE(hex->action(QStringLiteral("acViewUnicode"))->isEnabled()); // one byte per column
    // 16 bytes per row with 2 bytes per column makes the Unicode view available. Turned on, it
    // shows "UCLE" in panel 6 and disables the translation choices.
    editor()->setBytesPerRow(16);
    editor()->setBytesPerColumn(2);
    QApplication::processEvents();
    hex->action(QStringLiteral("acViewUnicode"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(hex->panelText(6), QStringLiteral("UCLE"));
    EXPECT_FALSE(hex->action(QStringLiteral("acViewTranslation1"))->isEnabled());
    // A read-only view disables Replace.
    hex->action(QStringLiteral("acViewReadOnlyView"))->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(hex->action(QStringLiteral("acEditReplace"))->isEnabled());
}

TEST_F(HexWindowTest, SettingsAndBookmarksLiveInTheSettingsFile)
{
    showHex();
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    writeFile(file, pattern(512));
    // The provider answers Ctrl+O with data.bin.
    setFileDialogProvider([&](const FileDialogRequest &) { return file; });
    key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(editor()->DataSize(), 512);
    editor()->setCursorPos(0x40);
    // Ctrl+Shift+3 sets bookmark 3 at 0x40.
    key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    editor()->setBytesPerRow(8);
    // Closing the window writes both settings. The bookmark is stored under the file's absolute
    // path as "3:64:0", where 64 is 0x40 in decimal, and BytesPerRow as "8".
    hex->close();
    EXPECT_EQ(session->Config().readString(QStringLiteral("Bookmarks"), QFileInfo(file).absoluteFilePath()),
              QStringLiteral("3:64:0"));
    EXPECT_EQ(session->Config().readString(QStringLiteral("Editor"), QStringLiteral("BytesPerRow")), QStringLiteral("8"));
    // A new window reads both back; a malformed line in the section is ignored.
    session->Config().writeString(QStringLiteral("Editor"), QStringLiteral("ShowRuler"), QStringLiteral("perhaps"));
    // "perhaps" is no valid ShowRuler value. The new window still reads BytesPerRow 8 and shows
    // the ruler.
    TfmMain again(*session);
    EXPECT_EQ(again.editor()->BytesPerRow(), 8);
    EXPECT_TRUE(again.editor()->ShowRuler());
    // The new window asks through its own file asker, and reopening data.bin brings bookmark 3
    // back at 0x40.
    again.setFileAsker([&](QWidget *, const THexFileQuestion &) { return file; });
    again.action(QStringLiteral("acFileOpen"))->trigger();
    EXPECT_TRUE(again.editor()->bookmarks()[3].set);
    EXPECT_EQ(again.editor()->bookmarks()[3].position, 0x40);
}

// Runs `trigger` while watching for the window's progress box; when one shows, records its values
// and, with `cancel`, clicks its "Cancel" at the first progress it shows.
struct ProgressWatch {
    // Whether a progress box showed at all.
    bool seen = false;
    // The box's value at the last tick it was visible, or -1 if it never showed.
    int last = -1;
    // The box's label when it first showed.
    QString label;
};
ProgressWatch watchProgress(const std::function<void()> &trigger, bool cancel)
{
    QWidget *active = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    ProgressWatch w;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Only a visible QProgressDialog that is the active modal widget counts; every other
        // dialog is ignored.
        auto *box = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // last is updated on every tick while the box is up, so it ends as the final value seen.
        // The label and the cancel click happen on the first tick only.
        w.last = box->value();
        if (w.seen) return;
        w.seen = true;
        w.label = box->labelText();
        if (cancel) {
            QPushButton *button = box->findChild<QPushButton *>();
            EXPECT_EQ(button->text(), QStringLiteral("Cancel"));
            QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    timer.start();
    trigger();
    timer.stop();
    if (!QApplication::activeWindow() && active) {
        QApplication::setActiveWindow(active);
        if (focus) focus->setFocus();
    }
    return w;
}

TEST_F(HexWindowTest, BigFileLoadShowsProgressAndCancelKeepsThePreviousData)
{
    showHex();
    const QString small = dir.filePath(QStringLiteral("small.bin")), big = dir.filePath(QStringLiteral("big.bin"));
    writeFile(small, pattern(300));
    // Twice the size from which the window shows a progress box.
    QByteArray bigBytes(int(TfmMain::kProgressBoxMin * 2), 0);
    // Byte 0 of each 4096-byte block gets its block number, i>>12 (8192 gives 2). A load that
    // dropped or reordered blocks would then not compare equal.
    for (qsizetype i = 0; i < bigBytes.size(); i += 4096) bigBytes[i] = char(i >> 12);
    writeFile(big, bigBytes);
    QString chosen;
    setFileDialogProvider([&](const FileDialogRequest &) { return chosen; });
    chosen = small;
    // 300 bytes load without a progress box.
    key(Qt::Key_O, Qt::ControlModifier); // too small for a box
    ASSERT_EQ(editor()->data().bytes(0, 300), pattern(300));
    editor()->setCursorPos(7);

    chosen = big;
    // Cancelled at its first showing, the load stops before 100. The previous data, its file name
    // and cursor position 7 all stay.
    const ProgressWatch cancelled = watchProgress([&] { key(Qt::Key_O, Qt::ControlModifier); }, true);
    EXPECT_TRUE(cancelled.seen);
    EXPECT_EQ(cancelled.label, QStringLiteral("Loading big.bin..."));
    EXPECT_LT(cancelled.last, 100);
    EXPECT_EQ(editor()->DataSize(), 300);
    EXPECT_EQ(editor()->data().bytes(0, 300), pattern(300));
    EXPECT_EQ(editor()->FileName(), QFileInfo(small).absoluteFilePath());
    EXPECT_EQ(editor()->GetCursorPos(), 7);
    EXPECT_EQ(hex->panelText(7), QStringLiteral("-"));
    EXPECT_TRUE(hex->statusBar()->currentMessage().startsWith(QStringLiteral("Loading cancelled")));

    // Not cancelled, the box reaches 100, and the whole file is loaded.
    const ProgressWatch done = watchProgress([&] { key(Qt::Key_O, Qt::ControlModifier); }, false);
    EXPECT_TRUE(done.seen);
    EXPECT_EQ(done.last, 100);
    ASSERT_EQ(editor()->DataSize(), bigBytes.size());
    EXPECT_EQ(editor()->data().bytes(0, bigBytes.size()), bigBytes);
    EXPECT_EQ(hex->panelText(7), QStringLiteral("-"));
    EXPECT_EQ(hex->panelText(1), QStringLiteral("Size: %1").arg(editor()->offsetText(bigBytes.size())));
}

TEST_F(HexWindowTest, CancelledSaveLeavesTheFileOnDiskAndAFinishedOneKeepsPermissionsAndABackup)
{
    showHex();
    // A folder of its own, so the listing after a cancelled save can show any leftover temporary
    // file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("files")));
    const QString folder = dir.filePath(QStringLiteral("files"));
    const QString file = folder + QStringLiteral("/big.bin");
    const QByteArray original(int(TfmMain::kProgressBoxMin + 12345), 'o');
    writeFile(file, original);
    // Owner read/write and group read, set so the finished save can be checked to keep them.
    const QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(file, perms));
    setFileDialogProvider([&](const FileDialogRequest &) { return file; });
    EXPECT_TRUE(watchProgress([&] { key(Qt::Key_O, Qt::ControlModifier); }, false).seen);
    ASSERT_EQ(editor()->DataSize(), original.size());
    editor()->setCursorPos(0);
    typeText(QStringLiteral("ab")); // inserts a byte
    ASSERT_EQ(hex->panelText(3), QStringLiteral("*"));
    // What the finished save must write.
    const QByteArray edited = editor()->data().bytes(0, editor()->DataSize());

    // A save cancelled at its first progress leaves the file as it was, with no temporary file.
    // The "*" stays, and Save stays enabled.
    const ProgressWatch cancelled = watchProgress([&] { key(Qt::Key_S, Qt::ControlModifier); }, true);
    EXPECT_TRUE(cancelled.seen);
    EXPECT_EQ(cancelled.label, QStringLiteral("Saving big.bin..."));
    EXPECT_EQ(readFile(file), original);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("big.bin")}) << "no temporary left";
    EXPECT_EQ(hex->panelText(3), QStringLiteral("*"));
    EXPECT_EQ(hex->panelText(7), QStringLiteral("-"));
    EXPECT_TRUE(hex->statusBar()->currentMessage().startsWith(QStringLiteral("Saving cancelled")));
    EXPECT_TRUE(hex->action(QStringLiteral("acFileSave"))->isEnabled());

    const ProgressWatch done = watchProgress([&] { key(Qt::Key_S, Qt::ControlModifier); }, false);
    EXPECT_EQ(done.last, 100);
    EXPECT_EQ(readFile(file), edited);
    // Only the nine mode bits are compared: QFile::permissions also reports the current user's
    // bits, which depend on who runs the test.
    const QFileDevice::Permissions modeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & modeBits, perms);
    // The finished save leaves the previous contents in a ".bak" copy.
    EXPECT_EQ(readFile(file + QStringLiteral(".bak")), original);
    EXPECT_EQ(hex->panelText(3), QStringLiteral(" "));
    EXPECT_EQ(hex->panelText(7), QStringLiteral("-"));
}

TEST_F(HexWindowTest, OpenDialogsReadOnlyBoxMarksTheFileReadOnly)
{
    showHex();
    const QString file = dir.filePath(QStringLiteral("data.bin"));
    writeFile(file, pattern(64));
    // Ctrl+O opens the open dialog, which is answered through its own controls. The scope guard
    // runs however act ends, an early ASSERT return included. If the dialog is still open, the
    // guard rejects it through the queue so trigger() does not block.
    withDialog([&] { key(Qt::Key_O, Qt::ControlModifier); }, [&](QWidget *d) {
        // Whatever happens here, the dialog does not stay open.
        auto closeAfter = qScopeGuard([d] {
            if (d->isVisible()) {
                ADD_FAILURE() << "the open dialog did not accept the file";
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            }
        });
        auto *box = d->findChild<QCheckBox *>(QStringLiteral("ReadOnlyBox"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Open as read-only"));
        EXPECT_FALSE(box->isChecked());
        // The file chosen in the dialog, the box ticked with a click, then Open.
        // The whole path typed into its name field.
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QDir::toNativeSeparators(file));
        // Clicked near the box's left edge, on its indicator, so the click ticks it.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        // Accepted as its Open button does. (The button itself is enabled only once the dialog's folder
        // reader, a thread of its own, has listed the folder, which test processes running side by
        // side can hold up indefinitely.)
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    QApplication::processEvents();
    ASSERT_EQ(editor()->FileName(), QFileInfo(file).absoluteFilePath());
    // Opened read-only: the file is marked so, and panel 4 shows "R".
    EXPECT_TRUE(editor()->ReadOnlyFile());
    EXPECT_EQ(hex->panelText(4), QStringLiteral("R"));
    // A modified read-only file is not saved over: Save stays off.
    editor()->setCursorPos(0);
    // Editing still marks the data changed, but Save stays off.
    typeText(QStringLiteral("ff"));
    EXPECT_EQ(hex->panelText(3), QStringLiteral("*"));
    EXPECT_FALSE(hex->action(QStringLiteral("acFileSave"))->isEnabled());

    // Left unticked, the file is as writable as it is on disk.
    editor()->setModified(false);
    // The change is cleared first so that reopening does not ask about it. The request is expected
    // to carry readOnly set and the box's text. The file opened this way is not read-only, so
    // panel 4 is blank and typing enables Save.
    setFileDialogProvider([&](const FileDialogRequest &r) {
        EXPECT_TRUE(r.readOnly);
        EXPECT_EQ(r.readOnlyText, QStringLiteral("Open as read-only"));
        return file;
    });
    key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_FALSE(editor()->ReadOnlyFile());
    EXPECT_EQ(hex->panelText(4), QStringLiteral(" "));
    typeText(QStringLiteral("ff"));
    EXPECT_TRUE(hex->action(QStringLiteral("acFileSave"))->isEnabled());
}

TEST_F(HexWindowTest, ClosingClearsTheEditorsClipboardDataUnlessPreserved)
{
    struct Case {
        bool keep;
        bool ours;
        bool staysAfterClose;
    };
    // The editor's own clipboard data is removed on close, unless KeepClipboard is 1. Text put
    // there by someone else is never removed.
    const Case cases[] = {{false, true, false}, {true, true, true}, {false, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "keep " << c.keep << " ours " << c.ours);
        showHex();
        ownData(QByteArray("abcdef"));
        // KeepClipboard is set through the same text form the stored settings use.
        editor()->setPropertiesAsString(QStringLiteral("KeepClipboard=%1").arg(c.keep ? 1 : 0));
        editor()->setCursorPos(1);
        // Shift+Right from 1 selects bytes 1..2, which are copied as "bc" in the editor's byte
        // format.
        key(Qt::Key_Right, Qt::ShiftModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(QApplication::clipboard()->mimeData()->data(QStringLiteral("application/x-korvel-hex-bytes")),
                  QByteArray("bc"));
        // Replacing the clipboard with plain text makes its contents no longer the editor's.
        if (!c.ours) QApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
        // Alt+F4 closes the window.
        key(Qt::Key_F4, Qt::AltModifier);
        ASSERT_FALSE(hex->isVisible());
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        // Anything left counts as staying, whether the editor's bytes or any text.
        const bool stays = mime && (mime->hasFormat(QStringLiteral("application/x-korvel-hex-bytes")) || mime->hasText());
        EXPECT_EQ(stays, c.staysAfterClose);
        if (!c.ours) {
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("from elsewhere"));
        }
        // The setting is stored with the others.
        EXPECT_EQ(session->Config().readString(QStringLiteral("Editor"), QStringLiteral("KeepClipboard")),
                  c.keep ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

TEST(HexDialogs, FindDecidesTextOrHexFromTheField)
{
    // "12 ab" is only hex digits and spaces, so it is hex. "12 xy" has non-hex letters, so it is
    // text. Only spaces count as text, and mixed-case "0A0b" is hex.
    struct Case {
        const char *text;
        bool isText;
    } cases[] = {{"12 ab", false}, {"12 xy", true}, {"   ", true}, {"0A0b", false}};
    for (const Case &c : cases) {
        TFindRec rec;
        TdlgFind dlg(rec);
        // The text box starts partly checked, and Find stays disabled until something is typed.
        EXPECT_EQ(dlg.findChild<QCheckBox *>(QStringLiteral("cbText"))->checkState(), Qt::PartiallyChecked);
        auto *find = dlg.findChild<QPushButton *>(QStringLiteral("btnFind"));
        EXPECT_FALSE(find->isEnabled());
        QTest::keyClicks(dlg.findChild<QLineEdit *>(QStringLiteral("edFind")), QString::fromLatin1(c.text));
        EXPECT_TRUE(find->isEnabled());
        find->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(rec.BoolFindText, c.isText) << c.text;
        EXPECT_EQ(rec.StrText, QString::fromLatin1(c.text));
    }
    // A record that was a hex search opens with the box unchecked.
    TFindRec hexRequest{QStringLiteral("12"), "\x12", false, false};
    TdlgFind again(hexRequest);
    EXPECT_EQ(again.findChild<QCheckBox *>(QStringLiteral("cbText"))->checkState(), Qt::Unchecked);
}

TEST(HexDialogs, ReplaceButtonsFollowTheFindField)
{
    // The replace text "zz" is marked as text, so its box opens checked while the find box starts
    // partly checked.
    TReplaceRec rec;
    rec.StrTextToReplace = QStringLiteral("zz");
    rec.BoolReplaceText = true;
    TdlgReplace dlg(rec);
    auto *replace = dlg.findChild<QPushButton *>(QStringLiteral("btnReplace"));
    auto *all = dlg.findChild<QPushButton *>(QStringLiteral("btnReplaceAll"));
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_FALSE(all->isEnabled());
    EXPECT_EQ(dlg.findChild<QCheckBox *>(QStringLiteral("cbFindText"))->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(dlg.findChild<QCheckBox *>(QStringLiteral("cbReplaceText"))->checkState(), Qt::Checked);
    // "41 42" enables both buttons. Once Replace is clicked it counts as hex, and BoolReplaceAll
    // stays false for a single Replace.
    QTest::keyClicks(dlg.findChild<QLineEdit *>(QStringLiteral("edFind")), QStringLiteral("41 42"));
    EXPECT_TRUE(replace->isEnabled() && all->isEnabled());
    replace->click();
    EXPECT_FALSE(rec.BoolFindText);
    EXPECT_TRUE(rec.BoolReplaceText);
    EXPECT_FALSE(rec.BoolReplaceAll);
}

TEST(HexDialogs, CustomTranslationAutoCreateMarksDuplicatesAndFilesKeepIndexes)
{
    QTemporaryDir dir;
    // A default TCustomTranslation, checked below to auto-create into itself.
    TCustomTranslation identity;
    TdlgEditCustomTranslation dlg(identity);
    THexEditor *view = dlg.view();
    // 512 bytes, two per entry, with offsets shown in hex and no prefix.
    EXPECT_EQ(view->DataSize(), 512);
    EXPECT_EQ(view->offsetText(16), QStringLiteral("10"));
    // Auto-create on the identity gives the identity.
    EXPECT_TRUE(dlg.autoCreate().isEmpty());
    EXPECT_EQ(dlg.tables().ToAnsi, identity.ToAnsi);
    // Entry 0x42 typed as 0x41 in the view: reported, and both entries marked.
    view->setFocus();
    // Entry 0x42 starts at 2*0x42 = 0x84. Typing "41" writes 0x41 there and moves the cursor to
    // 0x85, shown as "85:00".
    view->setCursorPos(2 * 0x42);
    QTest::keyClicks(view, QStringLiteral("41"));
    EXPECT_EQ(dlg.autoCreate(), QStringLiteral("Byte 41 is used multiple times, so icannot do an 1:1 translation"));
    // The clash is marked at both entries' positions, 0x82 and 0x84.
    EXPECT_TRUE(view->data().isChanged(2 * 0x41));
    EXPECT_TRUE(view->data().isChanged(2 * 0x42));
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("pnPos"))->text(), QStringLiteral("85:00"));
    // The other tab shows the other table; the cursor keeps its place.
    dlg.findChild<QTabBar *>()->setCurrentIndex(1);
    // Switching to the second tab shows table 1 while the cursor keeps 0x85.
    EXPECT_EQ(dlg.currentTable(), 1);
    EXPECT_EQ(view->GetCursorPos(), 0x85);
    EXPECT_EQ(dlg.tables().FromAnsi[0x42], 0x41);
    // A file without key 0x41 in From_Ansi leaves that entry at its index.
    const QString file = dir.filePath(QStringLiteral("t.tbl"));
    // The file gives From_Ansi only 0x40. Entry 0x41 stays 0x41, and saving writes every entry,
    // 0x41 included.
    writeFile(file, "[From_Ansi]\r\n0x40=0x22\r\n[To_Ansi]\r\n");
    ASSERT_TRUE(dlg.loadFile(file));
    EXPECT_EQ(dlg.tables().FromAnsi[0x41], 0x41);
    EXPECT_EQ(dlg.tables().FromAnsi[0x40], 0x22);
    ASSERT_TRUE(dlg.saveFile(file));
    EXPECT_TRUE(readFile(file).contains("0x40=0x22\r\n0x41=0x41\r\n"));
}

TEST(HexDialogs, OptionsEditThePreviewAndLeaveTheWindowsOwnSettingsOut)
{
    THexProperties start;
    start.ShowGrid = true;
    // The dialog is built from the text form of properties with ShowGrid on.
    TdlgOptions dlg(start.toText());
    THexEditor *preview = dlg.preview();
    EXPECT_EQ(preview->DataSize(), 256);
    EXPECT_TRUE(preview->ReadOnlyView());
    EXPECT_TRUE(preview->bookmarks()[4].set);
    EXPECT_TRUE(preview->data().isChanged(1));
    auto *list = dlg.findChild<QTableWidget *>(QStringLiteral("vleProperties"));
    ASSERT_EQ(list->item(2, 0)->text(), QStringLiteral("Show grid"));
    // Row 2 edits Show grid through a combo box. activated is emitted by hand, as setCurrentText
    // does not send it.
    auto *grid = qobject_cast<QComboBox *>(list->cellWidget(2, 1));
    grid->setCurrentText(QStringLiteral("No"));
    emit grid->activated(0);
    EXPECT_FALSE(preview->properties().ShowGrid);
    const int undoRow = 11;
    ASSERT_EQ(list->item(undoRow, 0)->text(), QStringLiteral("Max. size of Undo buffer (Byte)"));
    // Clearing the undo size gives 0. "lots" raises a message and leaves it at 0.
    list->item(undoRow, 1)->setText(QString());
    EXPECT_EQ(preview->properties().MaxUndo, 0); // an empty value is 0
    EXPECT_EQ(answerBoxes([&] { list->item(undoRow, 1)->setText(QStringLiteral("lots")); }, {QStringLiteral("OK")}),
              QStringList{QStringLiteral("'lots' is not a valid integer value.")});
    EXPECT_EQ(preview->properties().MaxUndo, 0);
    auto *items = dlg.findChild<QComboBox *>(QStringLiteral("cbColors"));
    items->setCurrentIndex(7); // "Active Field Background": only a background
    EXPECT_FALSE(dlg.findChild<QComboBox *>(QStringLiteral("cbText"))->isEnabled());
    // Item 5 colours changed bytes, and text index 9, red, sets ChangedText to 0xFF0000.
    items->setCurrentIndex(5); // "Modified"
    auto *text = dlg.findChild<QComboBox *>(QStringLiteral("cbText"));
    text->setCurrentIndex(9); // Red
    emit text->activated(9);
    EXPECT_EQ(preview->properties().ChangedText, 0xFF0000u);
    // The result text holds ShowGrid=0 but none of the keys that belong to the window itself.
    const QStringList lines = dlg.result().split(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("ShowGrid=0")));
    for (const char *own : {"ReadOnlyView=", "AllowInsertMode=", "CaretKind=", "InsertMode="})
        EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) { return l.startsWith(QLatin1String(own)); }))
            << own;
}

TEST(HexEditorControl, KeysMoveSelectTypeAndUndo)
{
    // The editor sits in a plain window that is made active, so focus and key clicks reach it.
    QWidget window;
    auto *ed = new THexEditor(&window);
    ed->resize(700, 300);
    window.resize(700, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ed->setFocus();
    const QByteArray start("0123456789abcdefghij");
    ed->loadFromBuffer(start.constData(), start.size());
    // 8 bytes per row: Down from 0 goes to 8, and two Shift+Right select 8..10. End goes to 15,
    // the row's last byte, and Ctrl+Home goes to 0.
    ed->setBytesPerRow(8);
    QWidget *f = QApplication::focusWidget();
    ASSERT_EQ(f, ed);
    QTest::keyClick(f, Qt::Key_Down);
    EXPECT_EQ(ed->GetCursorPos(), 8);
    QTest::keyClick(f, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(f, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(ed->selLow(), 8);
    EXPECT_EQ(ed->selHigh(), 10);
    QTest::keyClick(f, Qt::Key_End);
    EXPECT_EQ(ed->GetCursorPos(), 15);
    QTest::keyClick(f, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ed->GetCursorPos(), 0);
    // Insert mode: a new byte per two digits.
    QTest::keyClicks(f, QStringLiteral("7e"));
    // The editor starts in insert mode here, so "7e" inserts 0x7E, '~', before "01".
    EXPECT_EQ(ed->data().bytes(0, 3), QByteArray("~01"));
    EXPECT_EQ(ed->UndoDescription(), QStringLiteral("Insert"));
    // The character column, overwrite mode.
    QTest::keyClick(f, Qt::Key_Insert);
    // Insert was pressed to switch to overwrite, and Tab moves to the character column. "XY" then
    // replaces the original '0' and '1'.
    QTest::keyClick(f, Qt::Key_Tab);
    EXPECT_TRUE(ed->InCharField());
    QTest::keyClicks(f, QStringLiteral("XY"));
    EXPECT_EQ(ed->data().bytes(0, 4), QByteArray("~XY2"));
    EXPECT_EQ(ed->UndoDescription(), QStringLiteral("Overwrite"));
    // Two undos remove both edits, and Ctrl+Shift+Z redoes the insert.
    QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ed->data().bytes(0, 3), start.left(3));
    QTest::keyClick(f, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(ed->data().bytes(0, 1), QByteArray("~"));
    // Copy as hex text, Backspace on a selection deletes it.
    THexProperties p = ed->properties();
    p.ClipboardAsHex = true;
    p.InsertMode = true;
    ed->setProperties(p);
    // Bytes 1..2 are '0' and '1', so the hex text is "30 31". Backspace then removes the
    // selection.
    ed->setSelection(1, 2);
    QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("30 31"));
    QTest::keyClick(f, Qt::Key_Backspace);
    EXPECT_EQ(ed->data().bytes(0, 3), QByteArray("~23"));
}

TEST(HexEditorControl, MouseClicksPlaceTheCursorAndDragsSelect)
{
    THexEditor ed;
    ed.resize(700, 300);
    ed.show();
    const QByteArray start(200, 'm');
    ed.loadFromBuffer(start.constData(), start.size());
    QWidget *view = ed.viewport();
    // byteRect(pos, false) is the byte's cell in the hex column, and true gives its character
    // cell. Clicking a cell's centre places the cursor there.
    QTest::mouseClick(view, Qt::LeftButton, {}, ed.byteRect(37, false).center());
    EXPECT_EQ(ed.GetCursorPos(), 37);
    EXPECT_FALSE(ed.InCharField());
    EXPECT_FALSE(ed.hasSelection());
    QTest::mouseClick(view, Qt::LeftButton, {}, ed.byteRect(5, true).center());
    EXPECT_EQ(ed.GetCursorPos(), 5);
    EXPECT_TRUE(ed.InCharField());
    // A drag from byte 20 to byte 52 selects both ends and what lies between.
    QTest::mousePress(view, Qt::LeftButton, {}, ed.byteRect(20, false).center());
    // The move carries the left button in its buttons state, as a real drag does.
    QMouseEvent move(QEvent::MouseMove, QPointF(ed.byteRect(52, false).center()), view->mapToGlobal(ed.byteRect(52, false).center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, {}, ed.byteRect(52, false).center());
    EXPECT_EQ(ed.selLow(), 20);
    EXPECT_EQ(ed.selHigh(), 52);
    // 33 bytes: 52 − 20 + 1.
    EXPECT_EQ(ed.SelCount(), 33);
    // Shift-click extends the selection from its far end.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, ed.byteRect(60, false).center());
    // Shift-click at 60 keeps 20 and extends the selection to 60.
    EXPECT_EQ(ed.selLow(), 20);
    EXPECT_EQ(ed.selHigh(), 60);
    // The wheel scrolls, or zooms when the settings say so.
    const QByteArray more(4000, 'w');
    ed.loadFromBuffer(more.constData(), more.size());
    const QPoint at = ed.byteRect(0, false).center();
    // −120 is one wheel notch down, which scrolls the first visible row forward.
    QWheelEvent down(at, view->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &down);
    EXPECT_GT(ed.firstVisibleRow(), 0);
    // With WheelZoom on, one notch up enlarges the font by one pixel.
    ed.setPropertiesAsString(QStringLiteral("WheelZoom=1"));
    const int pixels = ed.properties().FontPixels;
    QWheelEvent up(at, view->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &up);
    EXPECT_EQ(ed.properties().FontPixels, pixels + 1);
}

// Drags data over the editor and drops it at byte `pos`, as the window system delivers a drop from
// another program; returns whether the editor took it.
bool dropAt(THexEditor &ed, int64_t pos, QMimeData *mime, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The drag is aimed at the centre of byte pos in the hex column.
    const QPointF at = ed.byteRect(pos, false).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(ed.viewport(), &enter);
    // An ignored enter or move means the editor refuses the data, and no drop is sent.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(ed.viewport(), &move);
    if (!move.isAccepted()) return false;
    // While dragging, the editor marks pos; after the drop the marker is −1.
    EXPECT_EQ(ed.dropMarker(), pos);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, mods);
    QApplication::sendEvent(ed.viewport(), &drop);
    EXPECT_EQ(ed.dropMarker(), -1);
    return drop.isAccepted();
}

TEST(HexEditorControl, DropsFromOtherProgramsPutBytesAsAPasteWould)
{
    struct Case {
        const char *name;
        bool fixedSize, insert, hexText, dragDrop;
        const char *mimeType; // empty: plain text
        QByteArray payload;
        int64_t pos;
        bool taken;
        QByteArray result;
    };
    const QByteArray start("0123456789");
    // "AB" overwriting at 3 replaces '3' and '4'. Hex text "41 42" inserts AB at 0, and the
    // private bytes go in before '9'. In a region the insert setting is ignored: "XYZ" overwrites
    // at 8 and only two bytes fit. The byte literals carry explicit lengths because they hold a
    // zero, and "\x01" is split from "9" so the 9 is not read as another hex digit.
    const Case cases[] = {
        {"text inserted", false, true, false, true, "", "AB", 3, true, "012AB3456789"},
        {"text overwrites", false, false, false, true, "", "AB", 3, true, "012AB56789"},
        {"hex text", false, true, true, true, "", "41 42", 0, true, "AB0123456789"},
        {"our own bytes", false, true, false, true, "application/x-korvel-hex-bytes", QByteArray("\x00\x01", 2), 9, true,
         QByteArray("012345678\x00\x01" "9", 12)},
        {"region: overwrites, cut at the end", true, true, false, true, "", "XYZ", 8, true, "01234567XY"},
        {"setting off refuses", false, true, false, false, "", "AB", 3, false, start},
        {"pictures are not data", false, true, false, true, "image/png", "PNG", 3, false, start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THexEditor ed;
        ed.resize(700, 300);
        ed.show();
        ed.loadFromBuffer(start.constData(), start.size());
        THexProperties p = ed.properties();
        p.FixedFileSize = c.fixedSize;
        p.InsertMode = c.insert;
        p.ClipboardAsHex = c.hexText;
        p.OleDragDrop = c.dragDrop;
        ed.setProperties(p);
        EXPECT_EQ(ed.viewport()->acceptDrops(), c.dragDrop);
        auto mime = std::make_unique<QMimeData>();
        // An empty type means the payload goes in as plain text.
        if (*c.mimeType) mime->setData(QString::fromLatin1(c.mimeType), c.payload);
        else mime->setText(QString::fromLatin1(c.payload));
        EXPECT_EQ(dropAt(ed, c.pos, mime.get()), c.taken);
        EXPECT_EQ(ed.data().bytes(0, ed.DataSize()), c.result);
        if (c.taken) {
            // Each drop that is taken becomes one undo step named "Drop".
            EXPECT_EQ(ed.UndoDescription(), QStringLiteral("Drop"));
        }
    }
}

TEST(HexEditorControl, DraggingTheSelectionMovesItAndCtrlCopies)
{
    struct Case {
        const char *name;
        bool fixedSize;
        int64_t selFrom, selTo, target;
        bool copy;
        QByteArray result;
        int64_t newLow;
    };
    // Forward: removing "CD" leaves ABEFGH, and it goes back in before 'G', the original index 6,
    // landing at 4. Backward: "FG" goes in before 'B'. A target inside the selection changes
    // nothing. In a region, "AB" moved to 7 gives CDEFGABH, still 8 bytes. Ctrl copies "AB" before
    // 'E', growing the data to 10. Ctrl in a region overwrites 6..7 with "AB", cut at the end.
    const Case cases[] = {
        {"forward", false, 2, 3, 6, false, "ABEFCDGH", 4},
        {"backward", false, 5, 6, 1, false, "AFGBCDEH", 1},
        {"onto itself", false, 2, 4, 3, false, "ABCDEFGH", 2},
        {"in a region the size stays", true, 0, 1, 8 - 1, false, "CDEFGABH", 5},
        {"Ctrl copies", false, 0, 1, 4, true, "ABCDABEFGH", -1},
        {"Ctrl in a region overwrites", true, 0, 2, 6, true, "ABCDEFAB", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THexEditor ed;
        ed.loadFromBuffer("ABCDEFGH", 8);
        ed.setFixedFileSize(c.fixedSize);
        // The selection's ends are given to setSelection in reverse order.
        ed.setSelection(c.selTo, c.selFrom);
        const bool changed = ed.moveSelectionTo(c.target, c.copy);
        EXPECT_EQ(ed.data().bytes(0, ed.DataSize()), c.result);
        // changed must be reported exactly when the bytes differ.
        EXPECT_EQ(changed, c.result != QByteArray("ABCDEFGH"));
        if (c.newLow >= 0 && changed) {
            EXPECT_EQ(ed.selLow(), c.newLow); // the moved bytes stay selected
            EXPECT_EQ(ed.SelCount(), c.selTo - c.selFrom + 1);
        }
        if (changed) {
            EXPECT_EQ(ed.UndoDescription(), c.copy ? QStringLiteral("Drop") : QStringLiteral("Move"));
            // Undo restores the original 8 bytes.
            ed.Undo();
            EXPECT_EQ(ed.data().bytes(0, ed.DataSize()), QByteArray("ABCDEFGH"));
        }
    }
    // A press on the selection does not drop it; a click there without a drag places the cursor.
    THexEditor ed;
    ed.resize(700, 300);
    ed.show();
    ed.loadFromBuffer("ABCDEFGH", 8);
    ed.setSelection(2, 5);
    // A click on byte 4 inside the selection with no drag clears the selection and places the
    // cursor there.
    QTest::mouseClick(ed.viewport(), Qt::LeftButton, {}, ed.byteRect(4, false).center());
    EXPECT_FALSE(ed.hasSelection());
    EXPECT_EQ(ed.GetCursorPos(), 4);
}

TEST(HexEditorControl, CaretKindsShapeTheCursor)
{
    struct Case {
        int kind;
        bool insert;
        TCaretShape shape;
    };
    // Kind 0 follows the mode: a bar when inserting, a frame when overwriting. Kinds 1, 2 and 3
    // give a frame, a bar and an underline in the mode listed.
    const Case cases[] = {{0, true, TCaretShape::Bar},   {0, false, TCaretShape::Frame}, {1, true, TCaretShape::Frame},
                          {2, false, TCaretShape::Bar},  {3, true, TCaretShape::Underline}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " insert " << c.insert);
        THexEditor ed;
        ed.resize(700, 300);
        ed.show();
        ed.loadFromBuffer(QByteArray(64, 0).constData(), 64);
        // The grid is turned off so that its lines are not drawn on the cell edges that are
        // sampled.
        ed.setPropertiesAsString(QStringLiteral("CaretKind=%1\nInsertMode=%2\nShowGrid=0").arg(c.kind).arg(c.insert ? 1 : 0));
        ed.setCursorPos(20);
        EXPECT_EQ(ed.caretShape(), c.shape);
        // What is drawn: the bar is the cell's left edge, the underline its bottom edge, the frame both.
        const QImage img = ed.viewport()->grab().toImage();
        const QRect cell = ed.byteRect(20, false);
        // The colour is made opaque with 0xFF000000 to compare with the grabbed pixels. Whether
        // the editor has focus decides which caret colour applies.
        const QRgb frame = QColor(QRgb(0xFF000000u | (ed.hasFocus() ? ed.properties().CursorFrame
                                                                    : ed.properties().CursorFrameNoFocus))).rgb();
        const bool left = img.pixel(cell.left(), cell.center().y()) == frame;
        const bool bottom = img.pixel(cell.center().x(), cell.bottom()) == frame;
        const bool top = img.pixel(cell.center().x(), cell.top()) == frame;
        EXPECT_EQ(left, c.shape != TCaretShape::Underline);
        EXPECT_EQ(bottom, c.shape != TCaretShape::Bar);
        EXPECT_EQ(top, c.shape == TCaretShape::Frame);
    }
}

TEST(HexEditorControl, NibblesMoveTheRestByHalfAByte)
{
    THexEditor ed;
    const QByteArray start("\x12\x34\x56", 3);
    ed.loadFromBuffer(start.constData(), start.size());
    ed.setCursorPos(1);
    // A zero nibble goes in before byte 1's high nibble, and the rest moves half a byte: 12 34 56
    // becomes 12 03 45 60, one byte longer.
    ASSERT_TRUE(ed.InsertNibble());
    EXPECT_EQ(ed.data().bytes(0, 10), QByteArray("\x12\x03\x45\x60", 4));
    ed.Undo();
    // Deleting byte 1's high nibble pulls the rest half a byte left and pads with 0: 12 45 60,
    // still three bytes.
    ASSERT_TRUE(ed.DeleteNibble());
    EXPECT_EQ(ed.data().bytes(0, 10), QByteArray("\x12\x45\x60", 3));
    ed.Undo();
    // A lambda run at once passes a copy of the properties with FixedFileSize set.
    ed.setProperties([&] {
        THexProperties p = ed.properties();
        p.FixedFileSize = true;
        return p;
    }());
    // With a fixed size the insert is refused.
    EXPECT_FALSE(ed.InsertNibble());
    EXPECT_TRUE(ed.DeleteNibble()); // keeps the size
    EXPECT_EQ(ed.DataSize(), 3);
}

} // namespace
