// The settings file: case-insensitive names, defaults, malformed lines, and keeping what it does not own.
#include "core/ini_file.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace ktm;

TEST(IniFile, ReadsWithDefaultsAndCaseInsensitiveNames)
{
    IniFile ini(QString{});
    ini.parse("; comment\r\n[KORVEL TILE MAPPER]\r\nGrid Color 1=255\r\nEnbable Animation = 1\r\n"
              "junk line without equals\r\n=novalue\r\n[File History]\nMRU_file0=/a/b.nes\nMost Recent File Count=$10\n"
              "Bad=12x\n");
    EXPECT_EQ(ini.readInteger(QStringLiteral("Korvel Tile Mapper"), QStringLiteral("grid color 1"), 7), 255);
    EXPECT_TRUE(ini.readBool(QStringLiteral("korvel tile mapper"), QStringLiteral("Enbable Animation"), false));
    EXPECT_EQ(ini.readString(QStringLiteral("File History"), QStringLiteral("MRU_File0")), QStringLiteral("/a/b.nes"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("File History"), QStringLiteral("Most Recent File Count"), 10), 16);
    EXPECT_EQ(ini.readInteger(QStringLiteral("File History"), QStringLiteral("Bad"), 10), 10);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Missing"), QStringLiteral("Key"), 42), 42);
    EXPECT_FALSE(ini.valueExists(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("junk line without equals")));
    EXPECT_EQ(ini.keys(QStringLiteral("korvel tile mapper")).size(), 2);
}

TEST(IniFile, RewriteKeepsCommentsUnknownKeysAndOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("k.ini"));
    test::writeFile(path, "; keep me\r\n[Other]\r\nx=1\r\n\r\n[KORVEL TILE MAPPER]\r\nMap Format=2\r\n; tail comment\r\n"
                          "not a setting\r\n");
    IniFile ini(path);
    ASSERT_TRUE(ini.writeBool(QStringLiteral("Korvel Tile Mapper"), QStringLiteral("Draw Tile Image"), true));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("korvel tile mapper"), QStringLiteral("map format"), 5));
    ASSERT_TRUE(ini.writeString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("C:\\path\\x y")));
    EXPECT_EQ(test::readFile(path),
              QByteArray("; keep me\r\n[Other]\r\nx=1\r\n\r\n[KORVEL TILE MAPPER]\r\nMap Format=5\r\nDraw Tile Image=1\r\n"
                         "; tail comment\r\nnot a setting\r\n[New]\r\nk=C:\\path\\x y\r\n"));
    IniFile again(path);
    EXPECT_EQ(again.readString(QStringLiteral("NEW"), QStringLiteral("K")), QStringLiteral("C:\\path\\x y"));
    EXPECT_TRUE(again.readBool(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Draw Tile Image"), false));
}

TEST(IniFile, MissingFileGivesDefaultsAndIsCreatedOnFirstWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.ini"));
    IniFile ini(path);
    EXPECT_EQ(ini.readInteger(QStringLiteral("File History"), QStringLiteral("Most Recent File Count"), 10), 10);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("File History"), QStringLiteral("Most Recent File Count"), 3));
    EXPECT_EQ(test::readFile(path), QByteArray("[File History]\r\nMost Recent File Count=3\r\n"));
    // An unwritable location reports the failure and keeps the value in memory.
    IniFile bad(dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    EXPECT_FALSE(bad.writeInteger(QStringLiteral("A"), QStringLiteral("b"), 1));
    EXPECT_FALSE(bad.lastError().isEmpty());
    EXPECT_EQ(bad.readInteger(QStringLiteral("A"), QStringLiteral("b"), 0), 1);
}

TEST(IniFile, SurvivesRandomAndTruncatedInput)
{
    std::mt19937 rng(5);
    const QByteArray sample("[A]\r\nk=v\r\n[B\r\n=\r\n[]\r\nx==y\r\n\xFF\xFE\x00[C]k\r\n");
    for (int round = 0; round < 300; ++round) {
        QByteArray junk = sample.left(int(rng() % (sample.size() + 1)));
        for (int i = 0; i < int(rng() % 64); ++i)
            junk.append(char(rng()));
        IniFile ini(QString{});
        ini.parse(junk);
        const QByteArray once = ini.serialize();
        ini.setValue(QStringLiteral("Z"), QStringLiteral("q"), QStringLiteral("1"));
        (void)ini.readInteger(QStringLiteral("A"), QStringLiteral("k"), 0);
        IniFile again(QString{});
        again.parse(once);
        EXPECT_EQ(again.serialize(), once); // a rewrite is stable
    }
}

TEST(IniFile, TextThatIsNotUtf8SurvivesARewrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("legacy.ini"));
    const QByteArray legacy("; \xea\xee\xec\xec\xe5\xed\xf2\xe0\xf0\xe8\xe9\r\n[File History]\r\nMRU_file0=C:\\\xc8\xe3\xf0\xfb\\a.nes\r\n");
    test::writeFile(path, legacy);
    IniFile ini(path);
    EXPECT_EQ(ini.readString(QStringLiteral("File History"), QStringLiteral("MRU_file0")), QStringLiteral("C:\\Игры\\a.nes"));
    ASSERT_TRUE(ini.writeBool(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Enbable Animation"), true));
    EXPECT_EQ(test::readFile(path), legacy + "[KORVEL TILE MAPPER]\r\nEnbable Animation=1\r\n");
}

// A legacy file whose rewrite would read back differently (the bytes become valid UTF-8 once the
// whitespace that made them invalid is trimmed, or a new value has characters the code page lacks) is
// written so that reading it again gives the same settings.
TEST(IniFile, WhatIsWrittenReadsBackAsTheSameSettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.ini"));
    const struct {
        QByteArray file;
        QString section, key, value; // set before the save
        QString oldSection, oldKey, oldValue; // read from the file as it was
    } cases[] = {
        {QByteArray("\xA0[\xC2\xA0[]]\r\nKey=1\r\n"), QStringLiteral("X"), QStringLiteral("K"), QStringLiteral("1"),
         QStringLiteral("\u0412\u00A0[]"), QStringLiteral("Key"), QStringLiteral("1")},
        {QByteArray("[\xC8\xE3\xF0\xFB]\r\nKey=\xE0\r\n"), QStringLiteral("File History"), QStringLiteral("MRU_file0"),
         QStringLiteral("/home/u/\u30B2\u30FC\u30E0.nes"), QStringLiteral("\u0418\u0433\u0440\u044B"),
         QStringLiteral("Key"), QStringLiteral("\u0430")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toHex().toStdString());
        test::writeFile(path, c.file);
        IniFile before(path);
        ASSERT_EQ(before.readString(c.oldSection, c.oldKey), c.oldValue);
        ASSERT_TRUE(before.writeString(c.section, c.key, c.value));
        const QByteArray written = test::readFile(path);
        IniFile after(path);
        EXPECT_EQ(after.serialize(), written);
        EXPECT_EQ(after.readString(c.section, c.key), c.value);
        EXPECT_EQ(after.readString(c.oldSection, c.oldKey), c.oldValue);
    }
}

TEST(IniFile, ByteOrderMarkIsNoPartOfTheFirstSectionAndIsKept)
{
    // As saved by editors that mark UTF-8; with text that is UTF-8 and with text that is not.
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray bodies[] = {
        "[KORVEL TILE MAPPER]\r\nMap Format=2\r\n; \xd0\xba\r\n[Other]\r\nx=1\r\n",
        "[KORVEL TILE MAPPER]\r\nMap Format=2\r\n; \xea\r\n[Other]\r\nx=1\r\n",
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bom.ini"));
    for (const QByteArray &body : bodies) {
        test::writeFile(path, bom + body);
        IniFile ini(path);
        EXPECT_EQ(ini.readInteger(QStringLiteral("Korvel Tile Mapper"), QStringLiteral("Map Format"), 0), 2);
        EXPECT_EQ(ini.sections(), (QStringList{QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Other")}));
        // The value changes in place: no second section, every other byte as it was.
        ASSERT_TRUE(ini.writeInteger(QStringLiteral("korvel tile mapper"), QStringLiteral("map format"), 5));
        QByteArray expected = bom + body;
        expected.replace("Map Format=2", "Map Format=5");
        EXPECT_EQ(test::readFile(path), expected);
        EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("KORVEL TILE MAPPER"), QStringLiteral("Map Format"), 0), 5);
    }
}

TEST(IniFile, TwoCopiesOnOneFileKeepEachOthersChanges)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shared.ini"));
    test::writeFile(path, "; mine\r\n[KORVEL TILE MAPPER]\r\nMap Format=2\r\nTile Type=1\r\n\r\n[Old]\r\ngone=1\r\n"
                          "[File History]\r\nMRU_File0=/a.nes\r\n");
    IniFile first(path);
    IniFile second(path);
    const QString main = QStringLiteral("KORVEL TILE MAPPER");
    ASSERT_TRUE(first.writeInteger(main, QStringLiteral("Map Format"), 7));
    ASSERT_TRUE(second.writeBool(main, QStringLiteral("Draw Tile Image"), true));
    ASSERT_TRUE(first.eraseSection(QStringLiteral("Old")));
    ASSERT_TRUE(second.deleteKey(main, QStringLiteral("Tile Type")));
    // Values set in memory and saved later are this copy's changes as well.
    first.setValue(QStringLiteral("File History"), QStringLiteral("MRU_File1"), QStringLiteral("/b.nes"));
    ASSERT_TRUE(first.save());
    EXPECT_EQ(test::readFile(path), QByteArray("; mine\r\n[KORVEL TILE MAPPER]\r\nMap Format=7\r\n"
                                               "Draw Tile Image=1\r\n\r\n[File History]\r\nMRU_File0=/a.nes\r\n"
                                               "MRU_File1=/b.nes\r\n"));
    // Each copy reads what the file held when it last saved, the other copy's changes included.
    EXPECT_EQ(second.readInteger(main, QStringLiteral("Map Format"), 0), 7);
    EXPECT_FALSE(second.sectionExists(QStringLiteral("Old")));
    EXPECT_TRUE(first.readBool(main, QStringLiteral("Draw Tile Image"), false));
    EXPECT_FALSE(first.valueExists(main, QStringLiteral("Tile Type")));
    // What was saved once is not written again: only the new change goes over the file as it is now.
    test::writeFile(path, "[KORVEL TILE MAPPER]\r\nMap Format=3\r\n");
    ASSERT_TRUE(first.writeInteger(main, QStringLiteral("Tile Type"), 4));
    EXPECT_EQ(test::readFile(path), QByteArray("[KORVEL TILE MAPPER]\r\nMap Format=3\r\nTile Type=4\r\n"));
}

TEST(IniFile, OnlyRegularFilesOfASaneSizeAreReadAndNothingElseIsWritten)
{
    QTemporaryDir dir;
    const QString main = QStringLiteral("KORVEL TILE MAPPER");
    // A pipe (opening it to read would wait for a writer for ever), a folder, and a file past the limit
    // that starts like a real settings file.
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = dir.filePath(QStringLiteral("huge.ini"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[KORVEL TILE MAPPER]\r\nMap Format=2\r\n;");
        ASSERT_TRUE(f.resize(kMaxSettingsFileSize + 1)); // sparse: quick to make
    }
    for (const QString &path : {fifo, folder, huge, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
        IniFile ini(path);
        EXPECT_TRUE(ini.readProblem().contains(path)) << ini.readProblem().toStdString();
        EXPECT_EQ(ini.readInteger(main, QStringLiteral("Map Format"), 0), 0); // the defaults
        if (path.startsWith(QLatin1String("/dev/")))
            continue; // never try to write there, whatever the outcome
        // Changes live in memory; the file is not replaced.
        EXPECT_FALSE(ini.writeInteger(main, QStringLiteral("Map Format"), 5));
        EXPECT_EQ(ini.lastError(), ini.readProblem());
        EXPECT_EQ(ini.readInteger(main, QStringLiteral("Map Format"), 0), 5);
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    // A file exactly at the limit is read.
    ASSERT_TRUE(QFile::resize(huge, kMaxSettingsFileSize));
    EXPECT_EQ(IniFile(huge).readInteger(main, QStringLiteral("Map Format"), 0), 2);
}
