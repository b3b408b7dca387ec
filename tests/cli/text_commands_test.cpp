// "ktm extract" and "ktm insert": the script round trip from the terminal, the messages and exit codes,
// and nothing written when the text does not fit or does not encode.
#include "cli/command_table.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

using test::runTool;

class TextCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        rom = dir.filePath(QStringLiteral("game.bin"));
        table = dir.filePath(QStringLiteral("game.tbl"));
        script = dir.filePath(QStringLiteral("script.txt"));
        QByteArray bytes(0x40, '\x7F');
        bytes.replace(0x10, 7, QByteArray("\x01\x02\xFF\x03\x00\x01\x00", 7));
        test::writeFile(rom, bytes);
        test::writeFile(table, "H10\r\n01=A\r\n02=Bo\r\n03=\xC6\r\n*FF\r\n/00\r\n");
    }
    QTemporaryDir dir;
    QString rom, table, script;
};

} // namespace

TEST_F(TextCommandsTest, ExtractEditInsertFromTheTerminal)
{
    test::ToolResult r = runTool({QStringLiteral("extract"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"),
                    QStringLiteral("0x10"), QStringLiteral("--end"), QStringLiteral("H16"), QStringLiteral("--out"),
                    script});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Извлечено 7 байт.\n"));
    EXPECT_EQ(test::readFile(script), QByteArray("ABo\r\n\xC6{END}\r\n\r\nA{END}\r\n\r\n"));

    // Unchanged text gives back the same bytes.
    const QByteArray original = test::readFile(rom);
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    const QStringList insert = {QStringLiteral("insert"), rom, QStringLiteral("--table"), table,
                                QStringLiteral("--start"), QStringLiteral("16"), QStringLiteral("--in"), script};
    r = runTool(insert + QStringList{QStringLiteral("--end"), QStringLiteral("22"), QStringLiteral("--out"), copy});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(test::readFile(copy), original);
    EXPECT_EQ(r.out, QStringLiteral("Записано 7 байт. Осталось свободно 0 байт.\n"));

    // Edited: one byte too long for the range; then unknown characters; nothing is written.
    test::writeFile(script, "BoBoBo\r\n\xC6{END}\r\n\r\nA{END}\r\n\r\n");
    r = runTool(insert + QStringList{QStringLiteral("--end"), QStringLiteral("22")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("длиннее на 1 байт"))) << r.err.toStdString();
    test::writeFile(script, "AzA\r\n");
    r = runTool(insert);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("строка 1, столбец 2: «z»"))) << r.err.toStdString();
    EXPECT_EQ(test::readFile(rom), original);

    // Shorter text in place (the file itself replaced), up to the file's end.
    test::writeFile(script, "Bo\xC6{END}\r\n\r\n");
    r = runTool(insert);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QByteArray expected = original;
    expected.replace(0x10, 3, QByteArray("\x02\x03\x00", 3));
    EXPECT_EQ(test::readFile(rom), expected);
    EXPECT_EQ(r.out, QStringLiteral("Записано 3 байт. Осталось свободно 45 байт.\n"));
}

TEST_F(TextCommandsTest, ArgumentAndFileErrors)
{
    struct Case {
        QStringList args;
        int code;
    } cases[] = {
        {{QStringLiteral("extract"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"), QStringLiteral("5"),
          QStringLiteral("--end"), QStringLiteral("4"), QStringLiteral("--out"), script},
         2},
        {{QStringLiteral("extract"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"), QStringLiteral("x"),
          QStringLiteral("--end"), QStringLiteral("4"), QStringLiteral("--out"), script},
         2},
        {{QStringLiteral("extract"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"),
          QStringLiteral("0x40"), QStringLiteral("--end"), QStringLiteral("0x50"), QStringLiteral("--out"), script},
         2},
        {{QStringLiteral("extract"), rom, QStringLiteral("--table"), dir.filePath(QStringLiteral("none.tbl")),
          QStringLiteral("--start"), QStringLiteral("0"), QStringLiteral("--end"), QStringLiteral("1"),
          QStringLiteral("--out"), script},
         1},
        {{QStringLiteral("insert"), dir.filePath(QStringLiteral("none.bin")), QStringLiteral("--table"), table,
          QStringLiteral("--start"), QStringLiteral("0"), QStringLiteral("--in"), table},
         1},
        {{QStringLiteral("insert"), rom, QStringLiteral("--table"), table, QStringLiteral("--in"), table}, 2},
        {{QStringLiteral("insert"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"),
          QStringLiteral("0"), QStringLiteral("--in"), table, QStringLiteral("--code-page"), QStringLiteral("nope")},
         2},
    };
    for (const Case &c : cases) {
        const test::ToolResult r = runTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_EQ(runTool({QStringLiteral("insert"), QStringLiteral("--help")}).code, 0);
}
