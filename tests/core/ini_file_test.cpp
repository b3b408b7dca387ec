// The settings file: case-insensitive names, defaults, malformed lines, and keeping what it does not own.
#include "core/ini_file.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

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
