// The document lifecycle through the session: open, reload, save, save as, close, histories,
// formats by extension, the title mark and the reaction to other programs' writes.
#include "session/session.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/editor_block.h"
#include "session/histories.h"
#include "session/map_state.h"
#include "session/sheet_state.h"
#include "core/file_monitor.h"
#include "core/error.h"
#include "core/file_io.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ktm;

namespace {

// Each test gets a temporary folder as its current folder and a settings path inside it. Tests
// build their own TSession so they can write the settings file before the session starts, or end
// the session before reading the file back.
class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settings = dir.filePath(QStringLiteral("ktm.ini"));
        previousCwd = QDir::currentPath();
        QDir::setCurrent(dir.path()); // bookmark files are looked up in the current folder
    }
    void TearDown() override { QDir::setCurrent(previousCwd); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }

    QTemporaryDir dir;
    QString settings;
    QString previousCwd;
};

} // namespace

// Dialog and drop opens differ only for .ts8, .ts4, .an4 and .anm: the dialog maps these to tt8bit
// or tt4bit, while drops give tt2bitNES as for unknown names. Matching ignores case, uses only the
// last extension and ignores dots in folder names.
TEST(FormatForExtension, DialogAndDropVariants)
{
    using V = TSession::OpenVariant;
    struct Case {
        const char *name;
        int dialog;
        int drop;
    } cases[] = {
        {"game.nes", tt2bitNES, tt2bitNES},   {"Foo.Gba", tt4bit, tt4bit},           {"a.gb", tt2bitGBC, tt2bitGBC},
        {"a.GBC", tt2bitGBC, tt2bitGBC},       {"x.smc", tt4bitSNES, tt4bitSNES},     {"x.fig", tt4bitSNES, tt4bitSNES},
        {"x.pce", tt4bitSNES, tt4bitSNES},     {"s.bin", tt4bitMSX, tt4bitMSX},       {"s.gen", tt4bitMSX, tt4bitMSX},
        {"s.md", tt4bitMSX, tt4bitMSX},        {"m.sms", tt4bitSMS, tt4bitSMS},       {"m.gg", tt4bitSMS, tt4bitSMS},
        {"w.wsc", tt4bitSMS, tt4bitSMS},       {"v.vb", tt2bitVB, tt2bitVB},          {"n.ngc", tt2bitNGP, tt2bitNGP},
        {"rom.ts8", tt8bit, tt2bitNES},        {"r.ts4", tt4bit, tt2bitNES},          {"r.an4", tt4bit, tt2bitNES},
        {"r.anm", tt4bit, tt2bitNES},          {"noext", tt2bitNES, tt2bitNES},       {"/d.gba/noext", tt2bitNES, tt2bitNES},
        {"x.chr", tt2bitNES, tt2bitNES},       {"arch.tar.gb", tt2bitGBC, tt2bitGBC},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TSession::FormatForExtension(QString::fromUtf8(c.name), V::Dialog), c.dialog) << c.name;
        EXPECT_EQ(TSession::FormatForExtension(QString::fromUtf8(c.name), V::Drop), c.drop) << c.name;
        // Command-line opens are expected to follow the drop column.
        EXPECT_EQ(TSession::FormatForExtension(QString::fromUtf8(c.name), V::CommandLine), c.drop) << c.name;
    }
}

TEST_F(SessionTest, OpenLaysOutTheDocument)
{
    TSession s(settings);
    // A three-byte file is enough to show the layout: the file bytes, then 0x10000 zeroed
    // workspace bytes, with extra tiles starting after the workspace.
    const QString p = file(QStringLiteral("game.nes"), QByteArray("\x01\x02\x03", 3));
    QSignalSpy opened(&s.document(), &TDocument::fileOpened);
    s.OpenFile(p);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(s.document().FileLoaded());
    EXPECT_EQ(s.document().RomFileSize(), 3);
    EXPECT_EQ(s.document().RomBuffer().size(), 3 + 0x10000);
    EXPECT_EQ(s.document().RomBuffer().romSize(), 3);
    EXPECT_EQ(s.document().ExtraTilesOffset(), 3 + 0x10000);
    EXPECT_EQ(s.document().ExtraTilesSize(), 0);
    // Byte 2 is the last file byte; byte 3 is the first workspace byte and reads 0.
    EXPECT_EQ(s.document().RomBuffer().constBytes()[2], 3);
    EXPECT_EQ(s.document().RomBuffer().constBytes()[3], 0);
    EXPECT_FALSE(s.document().RomBuffer().Modified());
    EXPECT_EQ(s.document().mainTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1 - [game.nes]"));
    // The address line shows the current position and the file size, both in hex padded to six
    // digits.
    EXPECT_EQ(s.document().addressLine(), QStringLiteral("Адрес : 000000 / 000003"));
    ASSERT_NE(s.document().changeMonitor(), nullptr);
    EXPECT_EQ(s.sheet().TileType(), tt2bitNES);
}

TEST_F(SessionTest, ZeroByteAndLargeFilesShowTheirSizeInTheAddressLine)
{
    TSession s(settings);
    s.OpenFile(file(QStringLiteral("empty.bin"), QByteArray()));
    // An empty file still gets the full 0x10000-byte workspace, and .bin selects tt4bitMSX.
    EXPECT_EQ(s.document().RomBuffer().size(), 0x10000);
    EXPECT_EQ(s.document().addressLine(), QStringLiteral("Адрес : 000000 / 000000"));
    EXPECT_EQ(s.sheet().TileType(), tt4bitMSX);
    s.OpenFile(file(QStringLiteral("big.gba"), QByteArray(0x1000000, '\x11')));
    // The 16 MiB size, 0x1000000, needs seven digits and is shown beyond the six-digit padding.
    EXPECT_EQ(s.document().addressLine(), QStringLiteral("Адрес : 000000 / 1000000"));
    EXPECT_EQ(s.sheet().TileType(), tt4bit);
}

TEST_F(SessionTest, FailedOpenLeavesThePreviousDocumentIntact)
{
    TSession s(settings);
    const QString good = file(QStringLiteral("good.nes"), QByteArray("GOOD"));
    s.OpenFile(good);
    // The document is changed and given an undo step, so the test can show that no failed open
    // discards either of them.
    s.document().RomBuffer().bytesForWrite(0, 1)[0] = 'X';
    s.document().RomBuffer().CreateUndoBuffer(0, 2);
    const QString folder = dir.filePath(QStringLiteral("afolder.gba"));
    QDir().mkpath(folder);
    // A missing path, a folder and a device node each fail for all three kinds of open, and the
    // dialog open's error names the path.
    for (const QString &bad : {dir.filePath(QStringLiteral("missing.gba")), folder, QStringLiteral("/dev/null")}) {
        try {
            s.OpenFile(bad);
            ADD_FAILURE() << "opened " << qPrintable(bad);
        } catch (const KtmError &e) {
            EXPECT_TRUE(e.message().contains(bad)) << qPrintable(e.message());
        }
        EXPECT_THROW(s.DragOpenFile(bad), KtmError);
        EXPECT_THROW(s.CommandLineOpen(bad), KtmError);
    }
    EXPECT_EQ(s.document().CurrentFileName(), good);
    EXPECT_EQ(s.document().RomBuffer().constBytes()[0], 'X');
    EXPECT_TRUE(s.document().RomBuffer().CanUndo());
    EXPECT_EQ(s.sheet().TileType(), tt2bitNES);
    // Failed opens add nothing to the file history.
    EXPECT_EQ(s.histories().FileHistory(), QStringList{good});
}

TEST_F(SessionTest, FileHistoryOrderingAndPersistence)
{
    {
        // The session lives in this inner block, so it is gone before the settings file is read
        // back below.
        TSession s(settings);
        const QString a = file(QStringLiteral("a.nes"), "a");
        const QString b = file(QStringLiteral("b.nes"), "b");
        const QString upperA = file(QStringLiteral("A.nes"), "A");
        s.OpenFile(a);
        s.OpenFile(b);
        s.OpenFile(a);
        // Reopening a moves it to the front instead of adding a second entry.
        EXPECT_EQ(s.histories().FileHistory(), (QStringList{a, b}));
        s.OpenFile(upperA); // differs only in case: another entry
        EXPECT_EQ(s.histories().FileHistory(), (QStringList{upperA, a, b}));
        s.DragOpenFile(b); // drops and the command line do not touch the history
        s.CommandLineOpen(b);
        EXPECT_EQ(s.histories().FileHistory().first(), upperA);
    }
    IniFile ini(settings);
    // Entries are stored newest first from MRU_File0, and the tile type is stored as well,
    // tt2bitNES from the .nes files.
    EXPECT_EQ(ini.readString(QStringLiteral("File History"), QStringLiteral("MRU_File0")), dir.filePath(QStringLiteral("A.nes")));
    EXPECT_EQ(ini.readString(QStringLiteral("File History"), QStringLiteral("MRU_File2")), dir.filePath(QStringLiteral("b.nes")));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Korvel Tile Mapper"), QStringLiteral("Tile Type"), -1), tt2bitNES);
}

TEST_F(SessionTest, HistoriesReadOnlyUpToTheirCounts)
{
    // The file count of 3 limits reading to MRU_file0 to MRU_file2: the empty MRU_file1 is skipped
    // and MRU_file3 is ignored. The offset count of 2 likewise drops MRO_String2.
    test::writeFile(settings, "[File History]\r\nMost Recent File Count=3\r\nMRU_file0=/r/0.nes\r\nMRU_file1=\r\n"
                              "MRU_file2=/r/2.nes\r\nMRU_file3=/r/3.nes\r\n[Offset String History]\r\n"
                              "Most Recent Offset Count=2\r\nMRO_String0=H100\r\nMRO_String1=200\r\nMRO_String2=300\r\n");
    TSession s(settings);
    s.histories().loadHistories();
    EXPECT_EQ(s.histories().FileHistory(), (QStringList{QStringLiteral("/r/0.nes"), QStringLiteral("/r/2.nes")}));
    EXPECT_EQ(s.histories().OffsetHistory(), (QStringList{QStringLiteral("H100"), QStringLiteral("200")}));
}

TEST_F(SessionTest, SaveWritesInPlaceKeepsPermissionsAndUndo)
{
    TSession s(settings);
    const QString p = file(QStringLiteral("s.nes"), QByteArray("0123456789"));
    // Mode 0640 is set before opening so the test can check that the save keeps it.
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0640), 0);
    s.OpenFile(p);
    s.document().RomBuffer().CreateUndoBuffer(0, 4);
    memcpy(s.document().RomBuffer().bytesForWrite(0, 4), "ABCD", 4);
    s.document().RomBuffer().bytesForWrite(20, 1)[0] = 1; // workspace area: not saved
    // One heartbeat tick is needed before the change mark and the starred title appear.
    s.tmr1Timer();
    EXPECT_TRUE(s.document().changeMark());
    EXPECT_TRUE(s.document().mainTitle().endsWith(QStringLiteral("[s.nes]*")));
    s.document().SaveFile();
    // Only the file's ten bytes are written: the four edited ones and the six unchanged ones, with
    // nothing from the workspace.
    EXPECT_EQ(test::readFile(p), QByteArray("ABCD456789"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(p).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(s.document().RomBuffer().Modified());
    EXPECT_FALSE(s.document().changeMark());
    EXPECT_TRUE(s.document().RomBuffer().CanUndo()); // saving keeps the history
    // Only s.nes is left in the folder, so the save leaves no temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(QStringLiteral("s.nes")), QStringList{QStringLiteral("s.nes")});
}

TEST_F(SessionTest, FailedSaveKeepsDocumentAndOriginal)
{
    TSession s(settings);
    QDir().mkpath(dir.filePath(QStringLiteral("sub")));
    const QString p = dir.filePath(QStringLiteral("sub/f.nes"));
    test::writeFile(p, "orig");
    s.OpenFile(p);
    s.document().RomBuffer().bytesForWrite(0, 1)[0] = 'X';
    ASSERT_TRUE(s.document().RomBuffer().Modified());
    // The folder vanishes: the temporary file cannot be created.
    QDir(dir.filePath(QStringLiteral("sub"))).removeRecursively();
    EXPECT_THROW(s.document().SaveFile(), KtmError);
    EXPECT_TRUE(s.document().RomBuffer().Modified());
    EXPECT_EQ(s.document().RomBuffer().constBytes()[0], 'X');
    // A save as into a folder that does not exist fails and does not switch the current file name.
    EXPECT_THROW(s.document().SaveFileAs(dir.filePath(QStringLiteral("nope/x.nes"))), KtmError);
    EXPECT_EQ(s.document().CurrentFileName(), p);
    // Saving over a folder fails and leaves the folder alone.
    const QString folder = dir.filePath(QStringLiteral("taken"));
    QDir().mkpath(folder);
    EXPECT_THROW(s.document().SaveFileAs(folder), KtmError);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(SessionTest, SaveAsSwitchesFileAndMonitor)
{
    TSession s(settings);
    const QString p = file(QStringLiteral("one.nes"), "data");
    s.OpenFile(p);
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    const QString q = dir.filePath(QStringLiteral("other/two.gb"));
    s.document().RomBuffer().bytesForWrite(0, 1)[0] = 'D';
    // Save as writes the whole edited file under the new name and leaves the old file on disk as
    // it was.
    s.document().SaveFileAs(q);
    EXPECT_EQ(s.document().CurrentFileName(), q);
    EXPECT_EQ(test::readFile(q), QByteArray("Data"));
    EXPECT_EQ(test::readFile(p), QByteArray("data"));
    EXPECT_EQ(s.document().mainTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1 - [two.gb]"));
    // The change monitor now scans the new file's folder.
    EXPECT_EQ(s.document().changeMonitor()->ScannedDir(), dir.filePath(QStringLiteral("other")));
    // Save as adds nothing to the file history: only the opened p is listed.
    EXPECT_EQ(s.histories().FileHistory(), QStringList{p});

    QSignalSpy changed(&s.document(), &TDocument::fileChangedOnDisk);
    test::writeFile(p, "old file written by another program");
    // A write to the old file is given 200 ms and must raise no signal, since only the new file is
    // expected to be watched.
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 0);
    test::writeFile(q, "new file written by another program");
    EXPECT_TRUE(test::waitFor([&] { return changed.count() > 0; }));
}

TEST_F(SessionTest, ReloadReadsTheFileAgainAndClearsUndo)
{
    TSession s(settings);
    const QString p = file(QStringLiteral("r.nes"), "abcd");
    s.OpenFile(p);
    s.document().RomBuffer().CreateUndoBuffer(0, 2);
    s.document().RomBuffer().bytesForWrite(0, 1)[0] = 'Z';
    s.document().RomBuffer().bytesForWrite(10, 1)[0] = 'W'; // workspace content is lost on reload
    // The file on disk grows to 14 bytes before the reload.
    test::writeFile(p, "longer content");
    QSignalSpy reloaded(&s.document(), &TDocument::fileReloaded);
    s.ReloadFile();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(s.document().RomFileSize(), 14);
    EXPECT_EQ(s.document().RomBuffer().size(), 14 + 0x10000);
    EXPECT_EQ(s.document().RomBuffer().constBytes()[0], 'l');
    // Byte 14, now the first workspace byte, reads 0 again after the workspace is laid out anew.
    EXPECT_EQ(s.document().RomBuffer().constBytes()[14], 0);
    EXPECT_FALSE(s.document().RomBuffer().CanUndo());
    EXPECT_FALSE(s.document().RomBuffer().Modified());

    // A reload of a file that has gone does nothing.
    QFile::remove(p);
    // The file is gone, so the reload raises no signal and keeps the bytes already loaded.
    s.ReloadFile();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_TRUE(s.document().FileLoaded());
    EXPECT_EQ(s.document().RomBuffer().constBytes()[0], 'l');
}

TEST_F(SessionTest, CloseEndsTheDocument)
{
    TSession s(settings);
    s.OpenFile(file(QStringLiteral("c.nes"), "c"));
    QSignalSpy closed(&s.document(), &TDocument::fileClosed);
    s.document().CloseFile();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(s.document().FileLoaded());
    EXPECT_EQ(s.document().changeMonitor(), nullptr);
    EXPECT_EQ(s.document().mainTitle(), QStringLiteral("Korvel Tile Mapper 2.1.2.1"));
    s.tmr1Timer(); // idles without a file
    EXPECT_EQ(s.display().dashOffset(), 0);
}

TEST_F(SessionTest, HeartbeatMarksTheTitleAndAsksForRedraws)
{
    TSession s(settings);
    s.OpenFile(file(QStringLiteral("h.nes"), QByteArray(100, 'h')));
    QSignalSpy titles(&s.document(), &TDocument::titleChanged);
    QSignalSpy redraws(&s, &TSession::redrawRequested);
    QSignalSpy undo(&s.document(), &TDocument::undoStateChanged);
    // A tick with nothing changed emits no title.
    s.tmr1Timer();
    EXPECT_EQ(titles.count(), 0);
    s.document().RomBuffer().CreateUndoBuffer(0, 4);
    s.document().RomBuffer().bytesForWrite(5, 1)[0] = 0;
    // The write plus the pixel flag give the next tick its work: a title with the mark, one redraw
    // request and an undo-state signal carrying true.
    s.document().RomBuffer().setCanUpdatePixel(true);
    s.tmr1Timer();
    ASSERT_EQ(titles.count(), 1);
    EXPECT_EQ(titles.last().at(0).toString(), QStringLiteral("Korvel Tile Mapper 2.1.2.1 - [h.nes]*"));
    EXPECT_EQ(redraws.count(), 1);
    // The tick clears the pixel flag once it has asked for the redraw.
    EXPECT_FALSE(s.document().RomBuffer().CanUpdatePixel());
    ASSERT_EQ(undo.count(), 1);
    EXPECT_TRUE(undo.last().at(0).toBool());
    // Each tick with a file loaded moves the dash offset on by one, giving 2 after two ticks.
    EXPECT_EQ(s.display().dashOffset(), 2);
    for (int i = 0; i < 7; ++i)
        s.tmr1Timer();
    // Seven more ticks reach 9, which wraps to 1: the offset counts modulo 8.
    EXPECT_EQ(s.display().dashOffset(), 1);
}

TEST_F(SessionTest, JumpListIsLoadedFromTheCurrentFolder)
{
    TSession s(settings);
    QDir().mkpath(dir.filePath(QStringLiteral("roms")));
    const QString p = dir.filePath(QStringLiteral("roms/j.nes"));
    test::writeFile(p, "j");
    // Beside the current folder, not beside the file; in the configured code page.
    test::writeFile(dir.filePath(QStringLiteral("j.nes.jumplist")), "\xcd\xe0\xf7\xe0\xeb\xee:1F\r\nsecond:20\n");
    s.OpenFile(p);
    // The list file is named after the opened file plus .jumplist, and both CRLF and LF line ends
    // split entries.
    EXPECT_EQ(s.histories().JumpList(), (QStringList{QStringLiteral("Начало:1F"), QStringLiteral("second:20")}));
    s.document().CloseFile();
    // Closing the document empties the jump list.
    EXPECT_TRUE(s.histories().JumpList().isEmpty());
}

TEST_F(SessionTest, OtherProgramsWritesAskOnceOwnSavesNever)
{
    TSession s(settings);
    const QString p = file(QStringLiteral("w.nes"), "0000");
    const QString neighbour = file(QStringLiteral("n.nes"), "n");
    s.OpenFile(p);
    // Each step waits before counting, because the monitor's signal arrives later than the write
    // that causes it.
    QSignalSpy changed(&s.document(), &TDocument::fileChangedOnDisk);

    // Our own save (a new file renamed over the old one) raises nothing.
    s.document().RomBuffer().bytesForWrite(0, 1)[0] = '1';
    s.document().SaveFile();
    QTest::qWait(300);
    EXPECT_EQ(changed.count(), 0);

    // A neighbour's change is ignored.
    test::writeFile(neighbour, "changed");
    QTest::qWait(200);
    EXPECT_EQ(changed.count(), 0);

    // An in-place write by another program.
    QThread::msleep(20);
    test::writeFile(p, "in place");
    ASSERT_TRUE(test::waitFor([&] { return changed.count() > 0; }));
    // After the first signal the count is read only after a further wait, so late signals from the
    // same write are not credited to the next step.
    QTest::qWait(100);
    const int afterInPlace = changed.count();

    // A replace-by-rename save by another program, noticed after the old watch was lost.
    QThread::msleep(20);
    const QString tmp = dir.filePath(QStringLiteral("w.nes.tmp"));
    test::writeFile(tmp, "renamed over");
    // rename puts a new file in place of the watched one, and the monitor must still notice it.
    ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(p).constData()), 0);
    ASSERT_TRUE(test::waitFor([&] { return changed.count() > afterInPlace; }));

    // A second in-place write after the rename is still seen.
    QTest::qWait(100);
    const int afterRename = changed.count();
    QThread::msleep(20);
    // This second in-place write shows the monitor now follows the renamed-in file as well.
    test::writeFile(p, "again");
    EXPECT_TRUE(test::waitFor([&] { return changed.count() > afterRename; }));

    // While paused, notifications are dropped.
    QTest::qWait(100);
    const int beforePause = changed.count();
    s.document().changeMonitor()->setPause(true);
    QThread::msleep(20);
    test::writeFile(p, "paused");
    QTest::qWait(300);
    EXPECT_EQ(changed.count(), beforePause);
}

TEST_F(SessionTest, DisplaySettingsAreReadAtStartAndStoredOnChange)
{
    // The settings file uses an upper-case section and numbers grid colours from 1, so Grid Color
    // 1 becomes index 0. Enbable Animation is the key read for the animation switch.
    test::writeFile(settings, "[KORVEL TILE MAPPER]\r\nGrid Color 1=255\r\nEnbable Animation=1\r\n");
    TSession s(settings);
    s.display().loadGridColors();
    EXPECT_EQ(s.display().GridColor(0), 0xFFu);
    EXPECT_EQ(s.display().GridColor(1), 0xFAFAFFu); // default
    s.display().loadDisplaySettings();
    EXPECT_TRUE(s.display().Animation());
    // Draw Tile Image is absent from the file, so it starts false.
    EXPECT_FALSE(s.display().DrawTileImage());
    s.display().setDrawTileImage(true);
    s.display().setGridColor(0, 0x123456); // for this run only
    IniFile ini(settings);
    // The draw-tile-image switch is written to the file at once, while the grid colour change is
    // not, so the file still holds 255.
    EXPECT_TRUE(ini.readBool(QStringLiteral("Korvel Tile Mapper"), QStringLiteral("Draw Tile Image"), false));
    EXPECT_EQ(ini.readInteger(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Grid Color 1"), 0), 255);
}

TEST_F(SessionTest, ExtraTilesAreLaidOutBehindTheWorkspaceAndComeBackOnReload)
{
    TSession s(settings);
    const QString rom = file(QStringLiteral("x.nes"), QByteArray(100, 'r'));
    const QString extra = file(QStringLiteral("x.chr"), QByteArray("EXTRA"));
    s.OpenFile(rom);
    // Extra tiles are appended after the 100 file bytes and the 0x10000 workspace, at 0x10064, and
    // a bookmark with that address joins the jump list.
    s.document().OpenExtraTiles(extra);
    EXPECT_EQ(s.document().ExtraTilesSize(), 5);
    EXPECT_EQ(s.document().RomBuffer().size(), 100 + 0x10000 + 5);
    EXPECT_EQ(s.document().RomBuffer().constBytes()[100 + 0x10000], 'E');
    EXPECT_EQ(s.histories().JumpList().last(), QStringLiteral("EXTRA TILES [010064] :010064"));
    EXPECT_FALSE(s.document().RomBuffer().Modified()); // behind the file part
    // The address line still shows only the file size, 0x64, without the five extra bytes.
    EXPECT_EQ(s.document().addressLine(), QStringLiteral("Адрес : 000000 / 000064"));

    s.document().RomBuffer().bytesForWrite(100 + 0x10000, 1)[0] = 'e';
    const QString out = dir.filePath(QStringLiteral("out.chr"));
    // Only the extra tiles' bytes are saved, including the edit to their first byte.
    s.document().SaveExtraTiles(out);
    EXPECT_EQ(test::readFile(out), QByteArray("eXTRA"));

    s.ReloadFile(); // the same extra file again, with its bookmark once more
    EXPECT_EQ(s.document().RomBuffer().constBytes()[100 + 0x10000], 'E');
    EXPECT_EQ(s.histories().JumpList().count(QStringLiteral("EXTRA TILES [010064] :010064")), 2);
    // A failed extra open throws and keeps the five extra bytes already loaded.
    EXPECT_THROW(s.document().OpenExtraTiles(dir.filePath(QStringLiteral("none.chr"))), KtmError);
    EXPECT_EQ(s.document().ExtraTilesSize(), 5);
}

TEST_F(SessionTest, MapFormatSetsTheMapsAndTheSheetSize)
{
    TSession s(settings);
    s.maps().setMapFormat(mfGBA);
    EXPECT_EQ(s.maps().MapFormat(), mfGBA);
    EXPECT_EQ(s.maps().RomMap().MapFormat(), mfGBA);
    EXPECT_EQ(s.maps().WorkMap().MapFormat(), mfGBA);
    // The sheet's maximum tile count comes from the map format's layout, and the sheet lays those
    // tiles out in rows of 16.
    EXPECT_EQ(s.sheet().MaxTilesCount(), mapFormatLayout(mfGBA).maxTilesCount);
    EXPECT_EQ(s.sheet().sheetLayout().rows(), s.sheet().MaxTilesCount() / 16);
    s.maps().setMapFormat(42); // out of the list: single byte
    EXPECT_EQ(s.maps().MapFormat(), mfSingleByte);

    // The main map reads the document; the editor block follows the sheet cells.
    QByteArray rom(64, 0);
    rom[0] = 7;
    s.OpenFile(file(QStringLiteral("m.nes"), rom));
    // Format 42 fell back to single byte, so the file's first byte, 7, is the first block's index.
    EXPECT_EQ(s.maps().RomMap().GetBlockByIndex(0)->Index(), 7);
    s.editorBlock().setEditorBlock(2, 2);
    // A 2×2 editor block filled from sheet cell (15, 0) takes tiles 15 and 16 in its first row and
    // 31, that is 15 + 16, below, because the sheet is 16 cells wide.
    s.editorBlock().fillEditorTilesFromSheet(QPoint(15, 0));
    EXPECT_EQ(s.editorBlock().EditorTiles()[0][0].tile, 15);
    EXPECT_EQ(s.editorBlock().EditorTiles()[0][1].tile, 16); // past column 15: the next row
    EXPECT_EQ(s.editorBlock().EditorTiles()[1][0].tile, 31);
}

TEST_F(SessionTest, AFileThatShrinksWhileBeingReadIsNotOpened)
{
    TSession s(settings);
    const QString good = file(QStringLiteral("kept.nes"), QByteArray("KEPT"));
    s.OpenFile(good);
    // The kept document is changed, so the test can show that neither failed open replaces it.
    s.document().RomBuffer().bytesForWrite(0, 1)[0] = 'X';
    // Small files are read by one thread, large ones by two: both must notice the short read.
    for (const int64_t size : {int64_t(1000), int64_t(9) << 20}) {
        SCOPED_TRACE(size);
        const QString shrinking = file(QStringLiteral("shrinking.nes"), QByteArray(qsizetype(size), 'S'));
        // The hook runs once the file is open for reading and cuts it to 10 bytes, so the read
        // comes up short of the expected size.
        setReadWholeFileOpenedHook([](const QString &path) { QFile::resize(path, 10); });
        try {
            s.OpenFile(shrinking);
            ADD_FAILURE() << "a truncated read opened";
        } catch (const KtmError &e) {
            EXPECT_TRUE(e.message().contains(shrinking)) << qPrintable(e.message());
        }
        // The hook is cleared so later opens read normally.
        setReadWholeFileOpenedHook({});
    }
    EXPECT_EQ(s.document().CurrentFileName(), good);
    EXPECT_EQ(s.document().RomFileSize(), 4);
    EXPECT_EQ(s.document().RomBuffer().constBytes()[0], 'X');
}
