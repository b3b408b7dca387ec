// "ktm extract" and "ktm insert": the script round trip from the terminal, the messages and exit codes,
// and nothing written when the text does not fit or does not encode.
#include "cli/command_table.h"
#include "support/community_tables.h"
#include "support/test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace ktm;

namespace {

using test::runTool;

// Each test gets its own temporary directory with a 64-byte file, a table and a script path, so
// runs that rewrite the file in place cannot reach other tests.
class TextCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        rom = dir.filePath(QStringLiteral("game.bin"));
        table = dir.filePath(QStringLiteral("game.tbl"));
        script = dir.filePath(QStringLiteral("script.txt"));
        // 0x7F everywhere except seven bytes at 0x10: 01 02 FF 03 00 01 00, which decode as "A",
        // "Bo", a line break, the 0xC6 letter, an end code, "A" and another end code.
        QByteArray bytes(0x40, '\x7F');
        bytes.replace(0x10, 7, QByteArray("\x01\x02\xFF\x03\x00\x01\x00", 7));
        test::writeFile(rom, bytes);
        // The extraction below shows the FF line read as a line break and the 00 line as {END}
        // followed by an empty line; the script holds the same byte 0xC6 as the table.
        test::writeFile(table, "H10\r\n01=A\r\n02=Bo\r\n03=\xC6\r\n*FF\r\n/00\r\n");
    }
    QTemporaryDir dir;
    QString rom, table, script;
};

} // namespace

TEST_F(TextCommandsTest, ExtractEditInsertFromTheTerminal)
{
    // 0x10 to H16 is inclusive, seven bytes, and the message reports "Extracted 7 bytes".
    test::ToolResult r = runTool({QStringLiteral("extract"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"),
                    QStringLiteral("0x10"), QStringLiteral("--end"), QStringLiteral("H16"), QStringLiteral("--out"),
                    script});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Извлечено 7 байт.\n"));
    EXPECT_EQ(test::readFile(script), QByteArray("ABo\r\n\xC6{END}\r\n\r\nA{END}\r\n\r\n"));

    // Unchanged text gives back the same bytes.
    const QByteArray original = test::readFile(rom);
    const QString copy = dir.filePath(QStringLiteral("copy.bin"));
    // Start 16 and end 22 are 0x10 and 0x16 in decimal, the range just extracted.
    const QStringList insert = {QStringLiteral("insert"), rom, QStringLiteral("--table"), table,
                                QStringLiteral("--start"), QStringLiteral("16"), QStringLiteral("--in"), script};
    // With --out the result goes to a copy and the original file is not touched.
    r = runTool(insert + QStringList{QStringLiteral("--end"), QStringLiteral("22"), QStringLiteral("--out"), copy});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(test::readFile(copy), original);
    // The range is filled exactly, so the reported free space is 0 bytes.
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
    // Neither failed insert changed the file.
    EXPECT_EQ(test::readFile(rom), original);

    // Shorter text in place (the file itself replaced), up to the file's end.
    test::writeFile(script, "Bo\xC6{END}\r\n\r\n");
    r = runTool(insert);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QByteArray expected = original;
    // Only the first three bytes of the range change; the old bytes after them stay, the free
    // space is not cleared.
    expected.replace(0x10, 3, QByteArray("\x02\x03\x00", 3));
    EXPECT_EQ(test::readFile(rom), expected);
    EXPECT_EQ(r.out, QStringLiteral("Записано 3 байт. Осталось свободно 45 байт.\n"));
}

// extract then insert, unedited, changes no byte of the file: ranges ending on a line break (the
// script closes with a line {END}), on an end code, on a break and an end code, on a letter; inserted
// with and without --end.
TEST_F(TextCommandsTest, UneditedRoundTripChangesNoByte)
{
    QByteArray bytes(0x40, '\x7F');
    // Bytes 4 to 11 are 01 02 FF 02 01 FF 00 03: "A", "Bo", break, "Bo", "A", break, end code, the
    // 0xC6 letter.
    bytes.replace(4, 8, QByteArray("\x01\x02\xFF\x02\x01\xFF\x00\x03", 8));
    test::writeFile(rom, bytes);
    struct Case {
        const char *start, *end;
    } cases[] = {{"4", "6"}, {"0x4", "0xA"}, {"H5", "H9"}, {"7", "11"}, {"4", "4"}, {"6", "6"}};
    for (const Case &c : cases) {
        const QStringList range = {QStringLiteral("--start"), QString::fromLatin1(c.start)};
        test::ToolResult r = runTool(QStringList{QStringLiteral("extract"), rom, QStringLiteral("--table"), table,
                                                 QStringLiteral("--end"), QString::fromLatin1(c.end),
                                                 QStringLiteral("--out"), script} +
                                     range);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        // Each script is inserted twice, first without and then with --end; both write into the
        // file itself, so a change made by the first would also fail the second check.
        for (const bool withEnd : {false, true}) {
            QStringList insert = QStringList{QStringLiteral("insert"), rom, QStringLiteral("--table"), table,
                                             QStringLiteral("--in"), script} +
                                 range;
            if (withEnd) insert += {QStringLiteral("--end"), QString::fromLatin1(c.end)};
            r = runTool(insert);
            ASSERT_EQ(r.code, 0) << c.start << " " << c.end << ": " << r.err.toStdString();
            EXPECT_EQ(test::readFile(rom), bytes) << c.start << ".." << c.end << (withEnd ? " with" : " without")
                                                  << " --end, script " << test::readFile(script).toStdString();
        }
    }
}

// A range past the file's end is cut at its last byte (also one whose count would overflow); table
// entries of more than 1024 characters are skipped and their lines reported, the rest of the table
// still serving.
TEST_F(TextCommandsTest, ExtractCutsTheRangeAndSkipsOverlongEntries)
{
    struct Start {
        const char *start;
        const char *message;
        QByteArray script;
    } starts[] = {
        {"0", "Извлечено 64 байт.\n",
         QByteArray(16 * 6, '?').replace("??????", "{007F}") + "ABo\r\n\xC6{END}\r\n\r\nA{END}\r\n\r\n" +
             QByteArray(41 * 6, '?').replace("??????", "{007F}") + "\r\n"},
        {"0x3C", "Извлечено 4 байт.\n", "{007F}{007F}{007F}{007F}\r\n"},
    };
    // From start 0 the script has 16 {007F} for bytes 0 to 0xF, the text of 0x10 to 0x16, then 41
    // more for 0x17 to 0x3F: a byte without a table entry appears as its code in four hex digits
    // in braces.
    for (const Start &s : starts) {
        const QStringList base = {QStringLiteral("extract"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"),
                                  QString::fromLatin1(s.start), QStringLiteral("--out"), script};
        // 0x3F is the last byte, 0x40 one past it, and the other three spell the largest 64-bit
        // value in three notations; from start 0 its inclusive count end - start + 1 would exceed
        // that value, yet all five give the same cut range.
        for (const char *end : {"0x3F", "0x40", "0x7fffffffffffffff", "9223372036854775807", "H7FFFFFFFFFFFFFFF"}) {
            // The old script is removed before each run so a stale one cannot pass the comparison.
            QFile::remove(script);
            const test::ToolResult r = runTool(base + QStringList{QStringLiteral("--end"), QString::fromLatin1(end)});
            ASSERT_EQ(r.code, 0) << s.start << ".." << end << ": " << r.err.toStdString();
            EXPECT_EQ(r.out, QString::fromUtf8(s.message)) << s.start << ".." << end;
            EXPECT_EQ(test::readFile(script), s.script) << s.start << ".." << end;
        }
    }

    test::writeFile(table, QByteArray("H10\r\n01=") + QByteArray(1025, 'a') + "\r\n02=Bo\r\n03=" +
                               QByteArray(5000, 'c') + "\r\n*FF\r\n/00\r\n");
    const test::ToolResult r =
        runTool({QStringLiteral("extract"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"),
                 QStringLiteral("0x10"), QStringLiteral("--end"), QStringLiteral("0x13"), QStringLiteral("--out"), script});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("skipped 2 entries longer than 1024 characters, on lines 2, 4")))
        << r.err.toStdString();
    // The bytes of the skipped entries come out as unmapped codes, like any byte with no entry.
    EXPECT_EQ(test::readFile(script), QByteArray("{0001}Bo\r\n{0003}\r\n"));
}

// The script is written as it is decoded: extracting an 8 MiB range whose bytes read as 16 letters
// each (a 128 MiB script) keeps the process's peak memory far below the sizes of range and script.
TEST_F(TextCommandsTest, ExtractTakesLittleMemoryForAnyRange)
{
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 8 MiB of zero bytes; the table maps 00 to sixteen letters, so each byte becomes 16
        // characters.
        ASSERT_TRUE(f.resize(int64_t(8) << 20)); // sparse: zeros
    }
    test::writeFile(table, "H0\r\n*FF\r\n/01\r\n00=abcdefghijklmnop\r\n");
    struct rusage before {};
    // ru_maxrss is the peak resident size of this process, in kilobytes on Linux, so the
    // difference is how far the peak rose during the run.
    getrusage(RUSAGE_SELF, &before);
    const test::ToolResult r =
        runTool({QStringLiteral("extract"), big, QStringLiteral("--table"), table, QStringLiteral("--start"),
                 QStringLiteral("0"), QStringLiteral("--end"), QStringLiteral("0x7FFFFF"), QStringLiteral("--out"),
                 script});
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // 8 MiB times 16 characters plus the 2 bytes of the closing line break: 134217730 bytes.
    EXPECT_EQ(QFileInfo(script).size(), (int64_t(8) << 20) * 16 + 2);
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer keeps freed memory in quarantine, so the peak says little there
    // 48 MiB is far less than the 128 MiB script, so the script cannot have been held whole in
    // memory.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 48 * 1024) << "KiB more at the peak";
#endif
    // The 128 MiB script is removed at once, not left until the temporary directory goes.
    QFile::remove(script);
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
    // A start after the end, a start that is no number, a range from 0x40 past the 64-byte file,
    // an insert with no --start and an unknown code page give 2; a missing table or input file
    // gives 1.
    for (const Case &c : cases) {
        const test::ToolResult r = runTool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        // Every failure explains itself on standard error.
        EXPECT_FALSE(r.err.isEmpty());
    }
    // None of the failed extracts wrote a script.
    EXPECT_FALSE(QFile::exists(script));
    EXPECT_EQ(runTool({QStringLiteral("insert"), QStringLiteral("--help")}).code, 0);
}

// The translators' table forms from the terminal: the dump shows their labels, inserts back
// byte-identical; skipped lines are named on standard error, and a file with no table line is refused.
TEST_F(TextCommandsTest, CommunityTablesRoundTripAndReportSkippedLines)
{
    // For each table its bytes are placed at 0x31 of a 0x60-byte file of 0x7F and extracted over
    // exactly their length.
    for (const test::CommunityTable &c : {test::italianTable(), test::japaneseTable(), test::russianTable()}) {
        QByteArray bytes(0x60, '\x7F');
        bytes.replace(0x31, c.bytes.size(), c.bytes);
        test::writeFile(rom, bytes);
        test::writeFile(table, c.table);
        // The end is given in decimal: 0x31 + size - 1, the last of the placed bytes.
        const QString end = QString::number(0x31 + c.bytes.size() - 1);
        test::ToolResult r = runTool({QStringLiteral("extract"), rom, QStringLiteral("--table"), table,
                                      QStringLiteral("--start"), QStringLiteral("0x31"), QStringLiteral("--end"), end,
                                      QStringLiteral("--out"), script});
        ASSERT_EQ(r.code, 0) << c.name << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << c.name << r.err.toStdString();
        // The script opens with the UTF-8 byte order mark EF BB BF before the expected dump.
        EXPECT_EQ(test::readFile(script), "\xEF\xBB\xBF" + c.dump) << c.name;
        // The file is reset to 0x7F so the insert has to rebuild every byte; comparing hex text
        // makes a mismatch readable.
        test::writeFile(rom, QByteArray(0x60, '\x7F'));
        r = runTool({QStringLiteral("insert"), rom, QStringLiteral("--table"), table, QStringLiteral("--start"),
                     QStringLiteral("0x31"), QStringLiteral("--end"), end, QStringLiteral("--in"), script});
        ASSERT_EQ(r.code, 0) << c.name << r.err.toStdString();
        EXPECT_EQ(test::readFile(rom).toHex(' '), bytes.toHex(' ')) << c.name;
    }

    test::writeFile(table, "# kept\r\n41=A\r\nZZ=B\r\n\r\n42\r\n");
    const QStringList extract = {QStringLiteral("extract"), rom, QStringLiteral("--table"), table,
                                 QStringLiteral("--start"), QStringLiteral("0"), QStringLiteral("--end"),
                                 QStringLiteral("1"), QStringLiteral("--out"), script};
    test::ToolResult r = runTool(extract);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("skipped 2 malformed lines: 3, 5"))) << r.err.toStdString();
    // A table holding only a comment has no entry and is refused with code 1.
    test::writeFile(table, "# nothing\r\n");
    r = runTool(extract);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("no table line"))) << r.err.toStdString();
}
