// "ktm relsearch" and "ktm find": printed lines, every hit in offset order, and exit codes, also over
// files read in several pieces and files cut short while read.
#include "cli/command_table.h"
#include "core/file_io.h"
#include "text/byte_search.h"
#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

using test::runTool;

TEST(SearchCommands, RelsearchAndFindPrintEveryHit)
{
    QTemporaryDir dir;
    const QString rom = dir.filePath(QStringLiteral("game.bin"));
    // "ABC" at 0 (20 21 22) and at the last offset (41 42 43); AAA-style overlaps for find.
    test::writeFile(rom, QByteArray("\x20\x21\x22\x07\x07\x07\x41\x42\x43", 9));
    test::ToolResult r = runTool({QStringLiteral("relsearch"), rom, QStringLiteral("ABC")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("00000000 ABC=202122\n00000006 ABC=414243\n"));
    EXPECT_EQ(runTool({QStringLiteral("relsearch"), rom, QStringLiteral("AZ")}).code, 3);
    EXPECT_EQ(runTool({QStringLiteral("relsearch"), rom, QStringLiteral("A")}).code, 2);
    EXPECT_EQ(runTool({QStringLiteral("relsearch"), dir.filePath(QStringLiteral("no.bin")), QStringLiteral("AB")}).code, 1);

    r = runTool({QStringLiteral("find"), rom, QStringLiteral("707")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("00000003\n00000004\n"));
    EXPECT_EQ(runTool({QStringLiteral("find"), rom, QStringLiteral("4344")}).code, 3);
    EXPECT_EQ(runTool({QStringLiteral("find"), rom, QStringLiteral("4x")}).code, 2);
    EXPECT_EQ(runTool({QStringLiteral("find"), rom}).code, 2);
}

// Both commands read the file in pieces: hits across the pieces the tool reads and at the very end
// print as they did, and a file cut short while it is read ends the command with exit 1 and a message
// naming the file (the lines printed before stay).
TEST(SearchCommands, LargeFilesReadInPiecesAndAFileCutShortFails)
{
    QTemporaryDir dir;
    const QString rom = dir.filePath(QStringLiteral("big.bin"));
    QByteArray bytes(int(3 * kSearchPieceSize + 5), '\x07');
    for (int i = 0; i < bytes.size(); ++i)
        if (i % 3) bytes[i] = char(0x90 + i % 11);
    const int64_t straddle = kSearchPieceSize - 2, last = bytes.size() - 3;
    for (int64_t at : {straddle, 2 * kSearchPieceSize - 1, last}) {
        bytes[at] = '\x20';
        bytes[at + 1] = '\x21';
        bytes[at + 2] = '\x22';
    }
    test::writeFile(rom, bytes);
    auto hex8 = [](int64_t at) { return QString::number(at, 16).toUpper().rightJustified(8, u'0'); };
    test::ToolResult r = runTool({QStringLiteral("relsearch"), rom, QStringLiteral("ABC")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, hex8(straddle) + QStringLiteral(" ABC=202122\n") + hex8(2 * kSearchPieceSize - 1) +
                         QStringLiteral(" ABC=202122\n") + hex8(last) + QStringLiteral(" ABC=202122\n"));
    r = runTool({QStringLiteral("find"), rom, QStringLiteral("202122")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, hex8(straddle) + u'\n' + hex8(2 * kSearchPieceSize - 1) + u'\n' + hex8(last) + u'\n');

    // Cut once the third piece is to be read: the hit that ends in the second was printed, then the error.
    FilePieceReader::setBeforeReadHook([](const QString &path, int64_t position) {
        if (position >= 2 * kSearchPieceSize) QFile::resize(path, 2 * kSearchPieceSize + 100);
    });
    for (const QStringList &args : {QStringList{QStringLiteral("relsearch"), rom, QStringLiteral("ABC")},
                                    QStringList{QStringLiteral("find"), rom, QStringLiteral("202122")}}) {
        test::writeFile(rom, bytes);
        r = runTool(args);
        EXPECT_EQ(r.code, 1) << args[0].toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("ktm ") + args[0] + QStringLiteral(": Cannot read file \"") + rom +
                                     u'"'))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith(hex8(straddle))) << r.out.toStdString();
    }
    FilePieceReader::setBeforeReadHook({});
}
