// "ktm sheet": rendered pixels and colours, numbers in three notations, the same sheet as the viewer's,
// files of any size read only where the sheet looks, and its failure codes.
#include "session/session.h"
#include "session/sheet_state.h"
#include "cli/sheet_command.h"
#include "core/palette.h"
#include "core/tile_codec.h"
#include "support/test_support.h"

#include <QFile>
#include <QImage>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <random>

using namespace ktm;

namespace {

// One in-process run of the sheet command: its exit code and all it printed to standard output and
// standard error.
struct CommandResult {
    int code;
    QString out, err;
};

// Runs the sheet command in this process with both streams captured into strings, so each test can
// check the exit code and the exact messages.
CommandResult run(const QStringList &args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = runSheetCommand(args, o, e);
    // QTextStream buffers what is written to it, so both streams are flushed before the strings
    // are copied out; without this the end of a message could be missing from the result.
    o.flush();
    e.flush();
    return {code, out, err};
}

QByteArray randomBytes(int n, uint32_t seed)
{
    // The fixed seed gives the same bytes on every run, so a failing case can be repeated; each
    // byte is the low eight bits of one generator output.
    std::mt19937 rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(rng());
    return b;
}

// Raw pixel values row by row.
QByteArray rawPixels(const QImage &img)
{
    QByteArray out;
    for (int y = 0; y < img.height(); ++y)
        out.append(reinterpret_cast<const char *>(img.constScanLine(y)), img.width());
    return out;
}

} // namespace

TEST(SheetCommand, RendersTheSheetWithTheSetPalette)
{
    QTemporaryDir dir;
    // A 2BPP NES tile takes 16 bytes, plane 0 in its first eight and plane 1 in the next eight, so
    // bytes 16 and 24 are row 0 of the file's second tile.
    QByteArray rom(64, 0);
    rom[16] = char(0x80); // tile 1 at offset 0: plane 0 of pixel (0, 0)
    rom[24] = char(0x80); // plane 1
    const QString romPath = dir.filePath(QStringLiteral("g.nes"));
    test::writeFile(romPath, rom);
    // A 768-byte palette file: entry i = (i, 255 - i, 7).
    QByteArray pal;
    // Every index has its own colour, so the colour found in the picture tells which palette entry
    // was chosen; row 2 and sub 0, for example, give base 32, and colour 3 must then be entry 35,
    // that is (35, 220, 7).
    for (int i = 0; i < 256; ++i)
        pal.append(char(i)).append(char(255 - i)).append(char(7));
    const QString palPath = dir.filePath(QStringLiteral("p.pal"));
    test::writeFile(palPath, pal);

    // One run: its extra arguments, the output name, where the decoded pixel should land and the
    // palette row and sub expected to pick the colours.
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
    // The first three cases spell the same offset 16 in decimal, 0x hex and H hex, so in each the
    // tile sits in slot 0 and pixel (0, 0) has value 3, both planes set.
    for (const Case &c : cases) {
        const QString out = dir.filePath(c.out);
        QStringList args{romPath, QStringLiteral("--format"), QStringLiteral("2BPP NES"), QStringLiteral("--palette"),
                         palPath, QStringLiteral("--out"), out};
        args << c.extra;
        const CommandResult r = run(args);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);
        QImage img(out);
        ASSERT_FALSE(img.isNull());
        // 128 by 128 pixels is 16 by 16 slots of 8 by 8 tiles, the size each of these runs gives
        // without --slots.
        EXPECT_EQ(img.size(), QSize(128, 128));
        // Both the BMP and the PNG read back with indexed pixels, so pixelIndex and color below
        // see palette indices and table entries, not converted colours.
        EXPECT_EQ(img.format(), QImage::Format_Indexed8) << qPrintable(c.out);
        EXPECT_EQ(img.pixelIndex(c.pixelX, 0), c.expectValue) << qPrintable(c.out);
        EXPECT_EQ(img.pixelIndex(c.pixelX + 1, 0), 0);
        // Worked case: row 0 and sub 1 give base 4, so index 3 must hold palette entry 7, (7, 248,
        // 7).
        const int base = c.sub * 4 + c.row * 16;
        EXPECT_EQ(img.color(3), qRgb(base + 3, 255 - (base + 3), 7)) << qPrintable(c.out);
    }
    // Sizes: 2048 slots of 16 x 16 tiles of a variable format.
    const QString big = dir.filePath(QStringLiteral("big.png"));
    // 2048 slots of 16 by 16 tiles at 16 tiles per row make 128 rows, so the picture is 256 pixels
    // wide and 128 times 16, that is 2048, high.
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
    // A valid format shared by the cases below, so each of them differs from a working command in
    // one argument.
    const QStringList f{QStringLiteral("--format"), QStringLiteral("gba")};
    // Each line is refused before anything is written: no format, an unknown format, a .gif
    // output, 300 slots, hex digits without a prefix, a 16x8 tile size for gba, row 16, and --out
    // with no value.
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
        // Exit code 2 marks a bad command line and always comes with the usage text; the read and
        // write failures below give 1 instead.
        EXPECT_EQ(r.code, 2) << qPrintable(args.join(QLatin1Char(' ')));
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: ktm sheet"))) << qPrintable(r.err);
    }
    // A missing input file gives exit code 1 and its name in the message.
    CommandResult r = run(QStringList{dir.filePath(QStringLiteral("missing.gba"))} + f + QStringList{QStringLiteral("--out"), out});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("missing.gba")));
    // A palette file that does not exist fails with the same code.
    r = run(QStringList{romPath} + f + QStringList{QStringLiteral("--palette"), dir.filePath(QStringLiteral("none.act")),
                                                   QStringLiteral("--out"), out});
    EXPECT_EQ(r.code, 1);
    // An output path in a directory that does not exist also gives 1.
    r = run(QStringList{romPath} + f + QStringList{QStringLiteral("--out"), dir.filePath(QStringLiteral("no/dir/o.bmp"))});
    EXPECT_EQ(r.code, 1);
    // A pipe named like a picture stays a pipe.
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    // A named pipe with a picture's extension; the command has to tell it from a regular file by
    // its type, since the name alone looks like a valid output.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    r = run(QStringList{romPath} + f + QStringList{QStringLiteral("--out"), fifo});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("not a regular file"))) << qPrintable(r.err);
    // The pipe is still there and still not a regular file, so it was neither replaced nor written
    // over.
    EXPECT_TRUE(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));
    // None of the failed runs above left the output picture behind.
    EXPECT_FALSE(QFile::exists(out));
    // --help alone is no usage error and exits with 0.
    EXPECT_EQ(run({QStringLiteral("--help")}).code, 0);
}

// The picture is the tile viewer's sheet for the same file, format, size, slot count and position,
// also where the sheet reaches past the file into the workspace area and past the document's end.
TEST(SheetCommand, DrawsTheViewersSheet)
{
    QTemporaryDir dir;
    const QString romPath = dir.filePath(QStringLiteral("g.bin"));
    // 5000 random bytes give every tile format distinct pixels to compare.
    constexpr int kSize = 5000;
    test::writeFile(romPath, randomBytes(kSize, 3));
    // Each case sets the same values through the command line and through the viewer's sheet;
    // offsets near kSize put part of the sheet past the file's last byte.
    struct Case {
        TTileType type;
        int width, height, slotCount;
        int64_t offset;
    } cases[] = {
        {tt2bitNES, 8, 8, 256, 0},
        {tt2bitMSX, 8, 8, 512, 0x11},     // groups of four tiles
        {tt1bit, 3, 5, 256, kSize - 10},  // bit-packed tiles running into the workspace area
        {tt4bitMSX, 16, 16, 1024, 1},
        {tt8bit, 8, 8, 2048, 4000},       // more slots than the document holds tiles
        {tt3bitSNES, 8, 8, 256, kSize - 1},
        {tt4bitSMS, 8, 8, 256, 2047},
    };
    for (const Case &c : cases) {
        const QString what = QStringLiteral("%1 %2x%3 at %4").arg(tileTypeBoxText(c.type)).arg(c.width).arg(c.height).arg(c.offset);
        SCOPED_TRACE(what.toStdString());
        const QString out = dir.filePath(QStringLiteral("s.png"));
        QStringList args{romPath, QStringLiteral("--format"), tileTypeBoxText(c.type), QStringLiteral("--offset"),
                         QString::number(c.offset), QStringLiteral("--slots"), QString::number(c.slotCount),
                         QStringLiteral("--out"), out};
        // Only formats with a variable tile size take --tile-size; for the others the case lists
        // the fixed 8 by 8.
        if (usesVariableTileSize(c.type))
            args << QStringLiteral("--tile-size") << QStringLiteral("%1x%2").arg(c.width).arg(c.height);
        const CommandResult r = run(args);
        ASSERT_EQ(r.code, 0) << qPrintable(r.err);

        // A session whose settings file lies inside the temporary directory opens the same file
        // the command read.
        TSession viewer(dir.filePath(QStringLiteral("ktm.ini")));
        viewer.DragOpenFile(romPath);
        viewer.sheet().setTileType(c.type);
        viewer.sheet().setTileWidth(c.width);
        viewer.sheet().setTileHeight(c.height);
        viewer.sheet().setMaxTilesCount(c.slotCount);
        viewer.sheet().setROMpos(c.offset);
        // The sheet is drawn only once type, tile size, slot count and position are all set, and
        // sheetImage is read after that.
        viewer.sheet().DrawTileMap();
        const QImage drawn(out);
        // Sizes are compared first, since equal pixel bytes say nothing for pictures of different
        // shapes.
        ASSERT_EQ(drawn.size(), viewer.sheet().sheetImage().size());
        EXPECT_EQ(rawPixels(drawn), rawPixels(viewer.sheet().sheetImage()));
        // Standard output states how many tiles were drawn, and that must equal the viewer's last
        // tile index plus one, which differs from the slot count where the document holds fewer
        // tiles than slots.
        EXPECT_TRUE(r.out.contains(QStringLiteral(", %1 tiles from").arg(viewer.sheet().MaxTileIndex() + 1))) << qPrintable(r.out);
    }
}

// An offset at or past the end of the file is a bad argument: the message names the file's size and
// no picture is written.
TEST(SheetCommand, OffsetPastTheEndIsRefused)
{
    QTemporaryDir dir;
    const QString romPath = dir.filePath(QStringLiteral("g.gba"));
    test::writeFile(romPath, QByteArray(100, 1));
    const QString emptyPath = dir.filePath(QStringLiteral("empty.gba"));
    test::writeFile(emptyPath, QByteArray());
    const QString out = dir.filePath(QStringLiteral("o.bmp"));
    // The file, the offset as typed, the offset as the message prints it in 0x hex, and the file's
    // size.
    struct Case {
        QString file, offset, shown;
        int size;
    } cases[] = {
        {romPath, QStringLiteral("100"), QStringLiteral("0x64"), 100},
        {romPath, QStringLiteral("H65"), QStringLiteral("0x65"), 100},
        {romPath, QStringLiteral("0x7FFFFFFFFFFFFFFF"), QStringLiteral("0x7FFFFFFFFFFFFFFF"), 100},
        {emptyPath, QStringLiteral("0"), QStringLiteral("0x0"), 0},
    };
    // 100 equals the size of the 100-byte file, H65 is 101, the largest 64-bit value must not wrap
    // to a small one, and an empty file has no valid offset, not even 0.
    for (const Case &c : cases) {
        const CommandResult r = run({c.file, QStringLiteral("--format"), QStringLiteral("gba"), QStringLiteral("--offset"),
                                     c.offset, QStringLiteral("--out"), out});
        EXPECT_EQ(r.code, 2) << qPrintable(c.offset);
        // Whatever notation was typed, the message gives the offset in 0x form, then the path and
        // the size in decimal bytes.
        EXPECT_TRUE(r.err.contains(QStringLiteral("offset %1 is past the end of %2 (%3 bytes)").arg(c.shown, c.file).arg(c.size)))
            << qPrintable(r.err);
        // Nothing goes to standard output and the picture file is never created.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFile::exists(out));
    }
    // The last byte is still inside.
    EXPECT_EQ(run({romPath, QStringLiteral("--format"), QStringLiteral("gba"), QStringLiteral("--offset"), QStringLiteral("99"),
                   QStringLiteral("--out"), out})
                  .code,
              0);
}

// A file far larger than any document (3 GiB, sparse) draws from its start and from its last bytes
// exactly as a small file holding only the bytes the sheet covers: nothing else of it is needed.
TEST(SheetCommand, HugeFilesAreReadOnlyWhereTheSheetLooks)
{
    QTemporaryDir dir;
    // The test writes large files, so the temporary directory must exist.
    ASSERT_TRUE(dir.isValid());
    // A sparse file takes no space; on a file system without holes keep it within the free space.
    const int64_t hugeSize = QStorageInfo(dir.path()).bytesAvailable() > (int64_t(5) << 30) ? int64_t(3) << 30
                                                                                             : int64_t(64) << 20;
    const QString huge = dir.filePath(QStringLiteral("huge.bin"));
    // head holds 24576 random bytes for the file's start and tail 100 for its end, random so that
    // a wrong placement shows.
    const QByteArray head = randomBytes(3 * 8192, 5), tail = randomBytes(100, 6);
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // resize extends the file without writing the bytes in between; on file systems with holes
        // this takes no space.
        ASSERT_TRUE(f.resize(hugeSize));
        ASSERT_EQ(f.write(head), head.size());
        // The tail is placed so its last byte is the file's last byte.
        ASSERT_TRUE(f.seek(hugeSize - tail.size()));
        ASSERT_EQ(f.write(tail), tail.size());
    }
    // The small files hold only the bytes the huge one has at its start and at its end, so the
    // same sheet drawn from both must give the same picture file.
    const QString headPath = dir.filePath(QStringLiteral("head.bin")), tailPath = dir.filePath(QStringLiteral("tail.bin"));
    test::writeFile(headPath, head);
    test::writeFile(tailPath, tail);

    // Each case gives the format, slot count and offset in the huge file and the matching small
    // file and offset: hugeSize - 1 in the huge file is byte 99 of tail.
    struct Case {
        QString format;
        int slotCount;
        int64_t hugeOffset;
        QString smallFile;
        int64_t smallOffset;
    } cases[] = {
        {QStringLiteral("gba"), 256, 0, headPath, 0},
        {QStringLiteral("msx2"), 2048, 8, headPath, 8},
        {QStringLiteral("gba8"), 2048, hugeSize - tail.size(), tailPath, 0}, // runs past the document's end
        {QStringLiteral("nes"), 256, hugeSize - 1, tailPath, tail.size() - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.format).arg(c.hugeOffset).toStdString());
        const QString hugeOut = dir.filePath(QStringLiteral("huge.png")), smallOut = dir.filePath(QStringLiteral("small.png"));
        const CommandResult fromHuge = run({huge, QStringLiteral("--format"), c.format, QStringLiteral("--slots"),
                                            QString::number(c.slotCount), QStringLiteral("--offset"),
                                            QString::number(c.hugeOffset), QStringLiteral("--out"), hugeOut});
        ASSERT_EQ(fromHuge.code, 0) << qPrintable(fromHuge.err);
        const CommandResult fromSmall = run({c.smallFile, QStringLiteral("--format"), c.format, QStringLiteral("--slots"),
                                             QString::number(c.slotCount), QStringLiteral("--offset"),
                                             QString::number(c.smallOffset), QStringLiteral("--out"), smallOut});
        ASSERT_EQ(fromSmall.code, 0) << qPrintable(fromSmall.err);
        // The whole picture files are compared byte for byte.
        EXPECT_EQ(test::readFile(hugeOut), test::readFile(smallOut));
        // Takes the text between the first comma and " from"; for a line with ", 256 tiles from"
        // it gives " 256 tiles".
        auto tileCount = [](const QString &out) { return out.section(QLatin1Char(','), 1, 1).section(QStringLiteral(" from"), 0, 0); };
        EXPECT_EQ(tileCount(fromHuge.out), tileCount(fromSmall.out)) << qPrintable(fromHuge.out);
    }
    // An offset equal to the size is refused with code 2, and the message gives the whole 64-bit
    // size, 3221225472 bytes when the 3 GiB file was made.
    const CommandResult past = run({huge, QStringLiteral("--format"), QStringLiteral("gba"), QStringLiteral("--offset"),
                                    QString::number(hugeSize), QStringLiteral("--out"), dir.filePath(QStringLiteral("p.png"))});
    EXPECT_EQ(past.code, 2);
    EXPECT_TRUE(past.err.contains(QStringLiteral("(%1 bytes)").arg(hugeSize))) << qPrintable(past.err);
}
