// Game text through the session: the string codec at the map cursor, typing into the map, the tile
// table's effect on the selected tile, and scripts extracted from and inserted into the document.
#include "session/text_tables.h"
#include "core/error.h"
#include "core/tile_map.h"
#include "session/document.h"
#include "session/map_state.h"
#include "session/session.h"
#include "session/sheet_state.h"
#include "support/community_tables.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cstring>
#include <functional>

using namespace ktm;

namespace {

class TextTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        session = std::make_unique<TSession>(dir.filePath(QStringLiteral("ktm.ini")));
    }
    void TearDown() override
    {
        session.reset();
        QDir::setCurrent(previousCwd);
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.filePath(name);
        test::writeFile(p, bytes);
        return p;
    }
    // Opens a file of `bytes` and loads the table text (windows-1251) into a prepared table.
    void open(const QByteArray &bytes, const QByteArray &table)
    {
        session->OpenFile(file(QStringLiteral("game.bin"), bytes));
        text().LoadCharTable(file(QStringLiteral("t.tbl"), table));
        text().InitDataEdit();
    }
    TTextTables &text() { return session->textTables(); }
    TMap &map() { return session->maps().RomMap(); }
    QByteArray bytes(int64_t from, int64_t count)
    {
        return QByteArray(reinterpret_cast<const char *>(session->document().RomBuffer().constBytes()) + from,
                          count);
    }

    QTemporaryDir dir;
    QString previousCwd;
    std::unique_ptr<TSession> session;
};

} // namespace

TEST_F(TextTablesTest, StringCodecReadsAndWritesAtTheCursor)
{
    open(QByteArray(64, '\0'), "0\r\n20=a\r\n21=ab\r\n22=b\r\n");
    // Normal mode: longest match; per-character mode: every code of each character.
    EXPECT_EQ(text().GetLength(QStringLiteral("abb")), 2);
    text().setMaxStringLength(10);
    EXPECT_EQ(text().PasteString(QStringLiteral("abbz")), 2);
    EXPECT_EQ(bytes(0, 3), QByteArray("\x21\x22\x00", 3));
    EXPECT_EQ(map().CDPos(), 2);
    EXPECT_TRUE(session->document().changeMark());
    text().setPerCharacter(true);
    EXPECT_EQ(text().shownLength(QStringLiteral("abb")), 3);
    EXPECT_EQ(text().PasteString(QStringLiteral("abb")), 3);
    EXPECT_EQ(bytes(2, 3), QByteArray("\x20\x22\x22"));
    text().setPerCharacter(false);

    // A limit of 2 writes two codes and leaves the cursor two entries on.
    map().setCDPos(10);
    text().setMaxStringLength(2);
    EXPECT_EQ(text().PasteString(QStringLiteral("aaaaa")), 2);
    EXPECT_EQ(map().CDPos(), 12);
    EXPECT_EQ(bytes(10, 3), QByteArray("\x20\x20\x00", 3));

    // Reading: exactly MaxStringLength entries; at the last entry it is read again.
    map().setCDPos(0);
    text().setMaxStringLength(3);
    EXPECT_EQ(text().GetString(), QStringLiteral("abba"));
    map().setCDPos(map().count() - 1);
    EXPECT_EQ(text().GetString(), QStringLiteral("{END}{END}{END}"));

    // One undo step per written string.
    session->document().UndoEdit();
    EXPECT_EQ(bytes(10, 2), QByteArray(2, '\0'));
    EXPECT_EQ(bytes(2, 3), QByteArray("\x20\x22\x22"));
}

// A string read and written back unmoved goes where it was read from; any placing of the cursor
// since (even onto the entry it stood on), a move of the map or another file sends it to the cursor.
TEST_F(TextTablesTest, StringGoesBackWhereItWasRead)
{
    QByteArray rom(64, '\0');
    rom.replace(8, 4, QByteArray("\x20\x21\x20\x00", 4));
    open(rom, "0\r\n20=a\r\n21=b\r\n");
    text().setMaxStringLength(3);
    map().setCDPos(8);
    EXPECT_EQ(text().GetString(), QStringLiteral("aba"));
    EXPECT_EQ(map().CDPos(), 11);
    EXPECT_EQ(text().writeAddress(), 8);
    EXPECT_EQ(text().PasteString(QStringLiteral("bbb")), 3);
    EXPECT_EQ(bytes(7, 6), QByteArray("\x00\x21\x21\x21\x00\x00", 6));
    EXPECT_EQ(map().CDPos(), 11);
    EXPECT_EQ(text().writeAddress(), 11); // a second string would follow the first

    struct Move {
        const char *what;
        std::function<void()> move;
    } moves[] = {
        {"the cursor placed on its own entry", [&] { map().setCDPos(map().CDPos()); }},
        {"the map moved", [&] { session->maps().setRDatapos(session->maps().RDatapos() + 1); }},
        {"the file opened again", [&] { session->OpenFile(dir.filePath(QStringLiteral("game.bin"))); }},
    };
    auto cursorAddress = [&] { return map().Blocks()[size_t(map().CDPos())].Address(); };
    for (const Move &m : moves) {
        map().setCDPos(12);
        const int64_t origin = cursorAddress();
        text().GetString();
        EXPECT_EQ(text().writeAddress(), origin) << m.what;
        m.move();
        EXPECT_EQ(text().writeAddress(), cursorAddress()) << m.what;
        EXPECT_NE(text().writeAddress(), origin) << m.what;
    }
}

TEST_F(TextTablesTest, TypingIntoTheMap)
{
    open(QByteArray(64, '\0'), "0\r\n41=A\r\n42=B\r\n5F= \r\n*FE\r\n/FF\r\n");
    map().setWidth(8);
    map().setHeight(4);
    map().LoadMapFromPosition(0);
    map().setCDPos(2 + 8 * 1);
    EXPECT_TRUE(text().typeCharacter(map(), QChar(u'A')));
    EXPECT_TRUE(text().typeCharacter(map(), QChar(u'B')));
    EXPECT_FALSE(text().typeCharacter(map(), QChar(u'z'))); // not in the table's characters
    EXPECT_EQ(bytes(10, 3), QByteArray("\x41\x42\x00", 3));
    EXPECT_EQ(map().CDPos(), 12);
    EXPECT_TRUE(text().typeCharacter(map(), QChar(8))); // Backspace: a space one cell back
    EXPECT_EQ(bytes(11, 1), QByteArray("\x5F"));
    EXPECT_EQ(map().CDPos(), 11);
    // Enter at (3, 1) writes the line-break code and goes to (0, 2); End on the last row stays in it.
    EXPECT_TRUE(text().typeLineCode(map(), false));
    EXPECT_EQ(bytes(11, 1), QByteArray("\xFE"));
    EXPECT_EQ(map().CDPos(), 16);
    map().setCDPos(27);
    EXPECT_TRUE(text().typeLineCode(map(), true));
    EXPECT_EQ(bytes(27, 1), QByteArray("\xFF"));
    EXPECT_EQ(map().CDPos(), 24);
    session->document().UndoEdit();
    EXPECT_EQ(bytes(27, 1), QByteArray(1, '\0'));
}

TEST_F(TextTablesTest, TileTableTakesTheSelectedTile)
{
    open(QByteArray(64, '\x19'), "0\r\n");
    const QString path = file(QStringLiteral("tiles.tbl"), "H000010\r\n19=3F\r\n1A=40\r\n");
    EXPECT_EQ(text().OpenTileTable(path), 0x10);
    session->sheet().selectSlot(map().Index());
    EXPECT_EQ(session->sheet().Bank(), 0x3F);
    session->sheet().setBank(0x819); // only the low 11 bits are looked up
    EXPECT_EQ(session->sheet().Bank(), 0x3F);

    // A strict reload refuses a 4-digit line and keeps the table in force.
    test::writeFile(path, "0\r\n19=22\r\n0819=0123\r\n");
    int32_t position = 0;
    EXPECT_EQ(text().ReloadTileTable(position), TTextTables::Reload::FormatError);
    EXPECT_EQ(text().tileTable().tileFor(0x19), 0x3F);
    // Gone: written out as 65536 lines, the table unchanged.
    QFile::remove(path);
    EXPECT_EQ(text().ReloadTileTable(position), TTextTables::Reload::Written);
    EXPECT_EQ(test::readFile(path).count('\n'), 65536);

    text().CloseTileTable();
    session->sheet().setBank(0x19);
    EXPECT_EQ(session->sheet().Bank(), 0x19);
}

TEST_F(TextTablesTest, ExtractEditInsertRoundTripIsOneUndoStep)
{
    QByteArray rom(256, '\x55');
    rom.replace(0x40, 8, QByteArray("\x41\x42\xFE\x43\x00\x41\x41\x00", 8));
    open(rom, "0\r\n41=A\r\n42=B\r\n43=\xC6\r\n44=D\r\n*FE\r\n/00\r\n");
    const QString script = dir.filePath(QStringLiteral("dump.txt"));
    text().TextStart = 0x40;
    text().TextEnd = 0x47;
    int64_t count = 0;
    ASSERT_TRUE(text().extractText(script, count));
    EXPECT_EQ(count, 8);
    EXPECT_EQ(test::readFile(script), QByteArray("AB\r\n\xC6{END}\r\n\r\nAA{END}\r\n\r\n"));

    // Edited in a text editor: one letter longer than the range.
    test::writeFile(script, "ABD\r\n\xC6{END}\r\n\r\nAA{END}\r\n\r\n");
    TTextTables::InsertResult r = text().insertText(script, false);
    EXPECT_FALSE(r.written);
    EXPECT_TRUE(r.message.contains(QStringLiteral("длиннее на 1 байт"))) << r.message.toStdString();
    EXPECT_EQ(bytes(0x40, 8), rom.mid(0x40, 8));
    test::writeFile(script, "D\r\n\xC6{END}\r\n\r\nA{END}\r\n\r\n");
    r = text().insertText(script, false);
    ASSERT_TRUE(r.written) << r.message.toStdString();
    EXPECT_EQ(r.message, QStringLiteral("Записано 6 байт. Осталось свободно 2 байт."));
    EXPECT_EQ(bytes(0x40, 8), QByteArray("\x44\xFE\x43\x00\x41\x00\x41\x00", 8));
    EXPECT_TRUE(session->document().changeMark());
    session->document().UndoEdit();
    EXPECT_EQ(bytes(0x40, 8), rom.mid(0x40, 8));

    // End before start: the file is left empty and nothing else happens.
    text().TextStart = 10;
    text().TextEnd = 5;
    EXPECT_FALSE(text().extractText(script, count));
    EXPECT_EQ(test::readFile(script), QByteArray());
    // An end beyond the file is cut at its last byte.
    text().TextStart = 250;
    text().TextEnd = 0x7FFFFFFF;
    ASSERT_TRUE(text().extractText(script, count));
    EXPECT_EQ(count, 6);
}

TEST_F(TextTablesTest, CharTableReloadWritesTheTableWhenTheFileHasGone)
{
    open(QByteArray(16, '\0'), "\xEF\xBB\xBFH10\r\n41=\xE3\x83\x86\r\n"); // UTF-8 with its mark
    EXPECT_TRUE(text().tableIsUtf8());
    EXPECT_EQ(text().charTable().entry(0x41), QStringLiteral("テ"));
    QFile::remove(text().CharTableFileName());
    EXPECT_EQ(text().ReloadCharTable(), 0); // the written file has no position line
    const QByteArray written = test::readFile(text().CharTableFileName());
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF" "0000={END}\r\n"));
    EXPECT_EQ(written.count('\n'), 65536);
    EXPECT_EQ(text().charTable().entry(0x41), QStringLiteral("テ"));
}

// Tables in the translators' forms through the session: the dump shows their labels, inserts back
// byte-identical, and the string field reads and writes byte sequences by longest match. A file with
// no table line is refused and the table in force stays.
TEST_F(TextTablesTest, CommunityTablesExtractInsertAndTheStringField)
{
    for (const test::CommunityTable &c : {test::italianTable(), test::japaneseTable(), test::russianTable()}) {
        QByteArray rom(0x80, '\x55');
        rom.replace(0x23, c.bytes.size(), c.bytes);
        open(rom, c.table);
        EXPECT_TRUE(text().tableIsUtf8()) << c.name;
        EXPECT_TRUE(text().charTable().malformedLines().isEmpty()) << c.name;
        const QString script = dir.filePath(QStringLiteral("dump.txt"));
        text().TextStart = 0x23;
        text().TextEnd = 0x23 + c.bytes.size() - 1;
        int64_t count = 0;
        ASSERT_TRUE(text().extractText(script, count));
        EXPECT_EQ(test::readFile(script), "\xEF\xBB\xBF" + c.dump) << c.name;
        // Written over other bytes, the unedited dump gives back the original bytes.
        std::memset(session->document().RomBuffer().bytesForWrite(0x23, c.bytes.size()), 0x55, size_t(c.bytes.size()));
        const TTextTables::InsertResult r = text().insertText(script, false);
        ASSERT_TRUE(r.written) << c.name << r.message.toStdString();
        EXPECT_EQ(bytes(0, 0x80).toHex(' '), rom.toHex(' ')) << c.name;
    }

    // The Japanese table's string field: F0 BF reads as one label and writes back as two bytes.
    QByteArray rom(0x40, '\x81');
    rom.replace(0x11, 3, QByteArray("\xF0\xBF\x82", 3));
    open(rom, test::japaneseTable().table);
    map().setCDPos(0x11);
    text().setMaxStringLength(4);
    EXPECT_EQ(text().GetString(), QStringLiteral("[KEY]いあ"));
    map().setCDPos(0x30);
    EXPECT_EQ(text().PasteString(QStringLiteral("い[NAME]")), 3);
    EXPECT_EQ(bytes(0x30, 4), QByteArray("\x82\xF0\xC0\x81", 4));

    const QString empty = file(QStringLiteral("empty.tbl"), "# nothing here\r\n\r\n");
    EXPECT_THROW(text().LoadCharTable(empty), KtmError);
    EXPECT_EQ(text().charTable().entry(0xF0), QStringLiteral("の"));
}
