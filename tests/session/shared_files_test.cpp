// The files a session shares with the world: bookmarks and settings that two running copies both
// change, settings paths that name no ordinary file, and saving a read-only document.
#include "session/session.h"
#include "session/settings_keys.h"
#include "session/display_settings.h"
#include "session/document.h"
#include "session/histories.h"
#include "core/error.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ktm;

namespace {

// Fixture for every test here: each test gets a fresh temporary folder holding the settings path
// and a 64-byte ROM, and runs with that folder as the current one until TearDown switches back.
class SharedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only the path is fixed here; the file exists only once a test or a session writes it.
        settings = dir.filePath(QStringLiteral("ktm.ini"));
        // Saved before switching so TearDown can return to it; later tests would otherwise run
        // inside a folder the QTemporaryDir has already removed.
        previousCwd = QDir::currentPath();
        QDir::setCurrent(dir.path()); // bookmark files are looked up in the current folder
        // Sixty-four 'r' bytes, so after the save test puts 'W' at offset 0 the first two bytes
        // read back as "Wr".
        rom = file(QStringLiteral("game.nes"), QByteArray(64, 'r'));
    }
    void TearDown() override { QDir::setCurrent(previousCwd); }

    // Writes bytes under the temporary folder and returns the full path, ready for sessions or
    // checks to use.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }
    // The result of ::stat is not checked; when it fails, st stays zero-initialised, so the mode,
    // inode and size comparisons see zeros.
    static struct stat statOf(const QString &path)
    {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st;
    }

    QTemporaryDir dir;
    QString settings;
    QString previousCwd;
    QString rom;
};

} // namespace

// Both sessions open the same ROM, so both write to the same game.nes.jumplist. The second copy's
// list also shows "one", which the first copy added after the second had opened the file.
TEST_F(SharedFilesTest, TwoCopiesKeepEachOthersBookmarks)
{
    const QString jumpList = file(QStringLiteral("game.nes.jumplist"), "Start :000010\r\n");
    TSession first(settings);
    TSession second(settings);
    first.OpenFile(rom);
    second.OpenFile(rom);
    first.histories().addBookmark(QStringLiteral("one"), 0x20);
    second.histories().addBookmark(QStringLiteral("two"), 0x30);
    EXPECT_EQ(test::readFile(jumpList), QByteArray("Start :000010\r\none :000020\r\ntwo :000030\r\n"));
    EXPECT_EQ(second.histories().JumpList(), (QStringList{QStringLiteral("Start :000010"), QStringLiteral("one :000020"),
                                              QStringLiteral("two :000030")}));

    // The extra tiles' bookmark belongs to this run of the first copy: listed there, never written.
    first.document().OpenExtraTiles(file(QStringLiteral("x.chr"), QByteArray(32, 'x')));
    first.histories().addBookmark(QStringLiteral("three"), 0x40);
    EXPECT_EQ(test::readFile(jumpList),
              QByteArray("Start :000010\r\none :000020\r\ntwo :000030\r\nthree :000040\r\n"));
    EXPECT_EQ(first.histories().JumpList(), (QStringList{QStringLiteral("Start :000010"), QStringLiteral("one :000020"),
                                             QStringLiteral("two :000030"), QStringLiteral("three :000040"),
                                             QStringLiteral("EXTRA TILES [010040] :010040")}));
    // Index 2 counts from the start of the merged list, where the entry is "two :000030".
    EXPECT_EQ(first.histories().bookmarkAddressAt(2), 0x30);
}

TEST_F(SharedFilesTest, BookmarkFilesThatCannotBeReadAreLeftAlone)
{
    // A read-only bookmark file stays read-only when root adds to it.
    const QString jumpList = file(QStringLiteral("game.nes.jumplist"), "Start :000010\r\n");
    // 0444 gives everyone read access and nobody write access, so only a process running as root
    // can add to the file.
    ASSERT_EQ(::chmod(QFile::encodeName(jumpList).constData(), 0444), 0);
    TSession s(settings);
    s.OpenFile(rom);
    // Root ignores the permission bits, so for root the add must succeed. For anyone else it must
    // throw. Either way, the mode check after this branch must still see 0444.
    if (::geteuid() == 0) {
        s.histories().addBookmark(QStringLiteral("one"), 0x20);
        EXPECT_EQ(test::readFile(jumpList), QByteArray("Start :000010\r\none :000020\r\n"));
    } else {
        EXPECT_THROW(s.histories().addBookmark(QStringLiteral("one"), 0x20), KtmError);
    }
    // The & 0777 mask drops the file-type bits, leaving only the permission bits to compare.
    EXPECT_EQ(statOf(jumpList).st_mode & 0777, 0444u);

    // A pipe in its place is neither read (it would block) nor replaced; the bookmark stays listed.
    ASSERT_TRUE(QFile::remove(jumpList));
    // A named pipe now has the bookmark file's name. Reopening the ROM must return without
    // blocking and with an empty list.
    ASSERT_EQ(::mkfifo(QFile::encodeName(jumpList).constData(), 0644), 0);
    s.OpenFile(rom);
    EXPECT_TRUE(s.histories().JumpList().isEmpty());
    try {
        s.histories().addBookmark(QStringLiteral("two"), 0x30);
        ADD_FAILURE() << "no error";
    } catch (const KtmError &e) {
        EXPECT_TRUE(e.message().contains(jumpList)) << e.message().toStdString();
    }
    EXPECT_TRUE(S_ISFIFO(statOf(jumpList).st_mode));
    // The failed write still leaves the bookmark in the in-memory list, so it is the only entry
    // shown.
    EXPECT_EQ(s.histories().JumpList(), QStringList{QStringLiteral("two :000030")});
}

TEST_F(SharedFilesTest, TwoCopiesKeepEachOthersSettings)
{
    // The comment line and the count key are written by neither session; the checks below require
    // both to survive the other sessions' writes.
    test::writeFile(settings, "; my notes\r\n[Offset String History]\r\nMost Recent Offset Count=5\r\n");
    TSession first(settings);
    TSession second(settings);
    first.histories().addOffsetHistory(QStringLiteral("H100"));
    second.display().setAnimation(true);
    first.display().setDrawTileImage(true);
    second.OpenFile(rom); // the file history
    // First set animation to false after second set it to true, and first's write is the one the
    // file must end with.
    first.display().setAnimation(false);
    const IniFile now(settings);
    EXPECT_EQ(now.readString(cfg::kOffsetHistory, QStringLiteral("MRO_String0")), QStringLiteral("H100"));
    EXPECT_EQ(now.readInteger(cfg::kOffsetHistory, QStringLiteral("Most Recent Offset Count"), 0), 5);
    EXPECT_TRUE(now.readBool(cfg::kMain, QStringLiteral("Draw Tile Image"), false));
    // The default here is true, so a missing key also fails this check; only a stored false
    // passes.
    EXPECT_FALSE(now.readBool(cfg::kMain, QStringLiteral("Enbable Animation"), true));
    EXPECT_EQ(now.readString(cfg::kFileHistory, QStringLiteral("MRU_File0")), rom);
    EXPECT_TRUE(test::readFile(settings).startsWith("; my notes\r\n"));
}

TEST_F(SharedFilesTest, SettingsThatAreNoOrdinaryFileGiveDefaultsAndStayAsTheyAre)
{
    const QString fifo = dir.filePath(QStringLiteral("pipe.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString huge = dir.filePath(QStringLiteral("huge.ini"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Offset String History]\r\nMRO_String0=H10\r\n;");
        // resize pads the file with zero bytes until it is 4096 bytes over kMaxSettingsFileSize.
        ASSERT_TRUE(f.resize(kMaxSettingsFileSize + 4096));
    }
    for (const QString &path : {fifo, huge}) {
        SCOPED_TRACE(path.toStdString());
        const struct stat before = statOf(path);
        TSession s(path); // a pipe must not hang the start
        EXPECT_TRUE(s.Config().readProblem().contains(path));
        s.histories().loadHistories();
        EXPECT_TRUE(s.histories().OffsetHistory().isEmpty());
        // The session runs on; its settings changes are not written over the file.
        s.display().setAnimation(true);
        s.histories().addOffsetHistory(QStringLiteral("H20"));
        s.OpenFile(rom);
        EXPECT_TRUE(s.display().Animation());
        EXPECT_EQ(s.histories().OffsetHistory(), QStringList{QStringLiteral("H20")});
        const struct stat after = statOf(path);
        // Same inode, mode and size: the file was neither replaced by a new one nor written to.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    EXPECT_TRUE(test::readFile(huge).startsWith("[Offset String History]\r\nMRO_String0=H10\r\n;"));
}

TEST_F(SharedFilesTest, SavingAReadOnlyDocumentKeepsItReadOnly)
{
    ASSERT_EQ(::chmod(QFile::encodeName(rom).constData(), 0444), 0);
    TSession s(settings);
    s.OpenFile(rom);
    // This changes only the first byte of the in-memory buffer; the file on disk stays unchanged
    // until SaveFile.
    s.document().RomBuffer().bytesForWrite(0, 1)[0] = 'W';
    if (::geteuid() == 0) {
        s.document().SaveFile(); // root may write it: the save goes ahead
        EXPECT_EQ(test::readFile(rom).left(2), QByteArray("Wr"));
    } else {
        EXPECT_THROW(s.document().SaveFile(), KtmError);
    }
    // The 07777 mask also covers the setuid, setgid and sticky bits, so the save may not add any
    // of them either.
    EXPECT_EQ(statOf(rom).st_mode & 07777, 0444u);
}
