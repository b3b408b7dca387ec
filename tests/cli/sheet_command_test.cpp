// "ktm sheet": rendered pixels and colours, numbers in three notations, and its failure codes.
#include "cli/sheet_command.h"
#include "core/palette.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ktm;

namespace {

struct CommandResult {
    int code;
    QString out, err;
};

CommandResult run(const QStringList &args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = runSheetCommand(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

} // namespace

TEST(SheetCommand, RendersTheSheetWithTheSetPalette)
{
    QTemporaryDir dir;
    QByteArray rom(64, 0);
    rom[16] = char(0x80); // tile 1 at offset 0: plane 0 of pixel (0, 0)
    rom[24] = char(0x80); // plane 1
    const QString romPath = dir.filePath(QStringLiteral("g.nes"));
    test::writeFile(romPath, rom);
    // A 768-byte palette file: entry i = (i, 255 - i, 7).
    QByteArray pal;
    for (int i = 0; i < 256; ++i)
        pal.append(char(i)).append(char(255 - i)).append(char(7));
    const QString palPath = dir.filePath(QStringLiteral("p.pal"));
    test::writeFile(palPath, pal);

    struct Case {
        QStringList extra;
        QString out;
        int pixelX;    // where the decoded tile's first pixel lands
        int expectValue;
        int row, sub;  // expected set base = sub * 4 + row * 16
    } cases[] = {
        {{QStringLiteral("--offset"), QStringLiteral("16")}, QStringLiteral("a.bmp"), 0, 3, 0, 0},
        {{QStringLiteral("--offset"), QStringLiteral("0x10"), QStringLiteral("--row"), QStringLiteral("2")},
         QStringLiteral("b.png"), 0, 3, 2, 0},
        {{QStringLiteral("--offset"), QStringLiteral("H10"), QStringLiteral("--sub"), QStringLiteral("1")},
         QStringLiteral("c.png"), 0, 3, 0, 1},
        {{}, QStringLiteral("d.bmp"), 8, 3, 0, 0}, // from offset 0 the tile is slot 1
    };
    for (const Case &c : cases) {
        const QString out = dir.filePath(c.out);
        QStringList args{romPath, QStringLiteral("--format"), QStringLiteral("2BPP NES"), QStringLiteral("--palette"),
                         palPath, QStringLiteral("--out"), out};
        args << c.extra;
        const CommandResult r = run(args);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        QImage img(out);
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.size(), QSize(128, 128));
        EXPECT_EQ(img.format(), QImage::Format_Indexed8) << qPrintable(c.out);
        EXPECT_EQ(img.pixelIndex(c.pixelX, 0), c.expectValue) << qPrintable(c.out);
        EXPECT_EQ(img.pixelIndex(c.pixelX + 1, 0), 0);
        const int base = c.sub * 4 + c.row * 16;
        EXPECT_EQ(img.color(3), qRgb(base + 3, 255 - (base + 3), 7)) << qPrintable(c.out);
    }
    // Sizes: 2048 slots of 16 x 16 tiles of a variable format.
    const QString big = dir.filePath(QStringLiteral("big.png"));
    ASSERT_EQ(run({romPath, QStringLiteral("--format"), QStringLiteral("md"), QStringLiteral("--tile-size"),
                   QStringLiteral("16x16"), QStringLiteral("--slots"), QStringLiteral("2048"), QStringLiteral("--out"), big})
                  .code,
              0);
    EXPECT_EQ(QImage(big).size(), QSize(256, 128 * 16));
}

TEST(SheetCommand, BadArgumentsAndUnreadableFilesWriteNothing)
{
    QTemporaryDir dir;
    const QString romPath = dir.filePath(QStringLiteral("g.gba"));
    test::writeFile(romPath, QByteArray(100, 1));
    const QString out = dir.filePath(QStringLiteral("o.bmp"));
    const QStringList f{QStringLiteral("--format"), QStringLiteral("gba")};
    const QList<QStringList> usage = {
        {romPath, QStringLiteral("--out"), out},                                            // no format
        {romPath, QStringLiteral("--format"), QStringLiteral("9BPP"), QStringLiteral("--out"), out},
        QStringList{romPath} + f + QStringList{QStringLiteral("--out"), dir.filePath(QStringLiteral("o.gif"))},
        QStringList{romPath} + f + QStringList{QStringLiteral("--slots"), QStringLiteral("300"), QStringLiteral("--out"), out},
        QStringList{romPath} + f + QStringList{QStringLiteral("--offset"), QStringLiteral("1F"), QStringLiteral("--out"), out},
        QStringList{romPath} + f + QStringList{QStringLiteral("--tile-size"), QStringLiteral("16x8"), QStringLiteral("--out"), out},
        QStringList{romPath} + f + QStringList{QStringLiteral("--row"), QStringLiteral("16"), QStringLiteral("--out"), out},
        QStringList{romPath} + f + QStringList{QStringLiteral("--out")},
    };
    for (const QStringList &args : usage) {
        const CommandResult r = run(args);
        EXPECT_EQ(r.code, 2) << qPrintable(args.join(QLatin1Char(' ')));
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: ktm sheet"))) << qPrintable(r.err);
    }
    CommandResult r = run(QStringList{dir.filePath(QStringLiteral("missing.gba"))} + f + QStringList{QStringLiteral("--out"), out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("missing.gba")));
    r = run(QStringList{romPath} + f + QStringList{QStringLiteral("--palette"), dir.filePath(QStringLiteral("none.act")),
                                                   QStringLiteral("--out"), out});
    EXPECT_EQ(r.code, 1);
    r = run(QStringList{romPath} + f + QStringList{QStringLiteral("--out"), dir.filePath(QStringLiteral("no/dir/o.bmp"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(run({QStringLiteral("--help")}).code, 0);
}
