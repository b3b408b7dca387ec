// "ktm relsearch" and "ktm find": printed lines, every hit in offset order, and exit codes.
#include "cli/command_table.h"
#include "support/test_support.h"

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
