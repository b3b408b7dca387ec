// ktm convert and ktm render: pictures come back from their tiles, map and palette files in BMP and PNG,
// with and without map headers; fixed tiles come first; failures write nothing and say why.
#include "cli/command_table.h"
#include "core/map_image.h"
#include "support/test_support.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

using namespace ktm;

namespace {

// The exit code and both output streams of one ktm run.
struct Result {
    int code;
    QString out, err;
};

Result ktmRun(const QStringList &args)
{
    // Runs cli::runKtm in this process, with the streams writing into strings. Flushing both
    // before returning moves any buffered text into out and err.
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = cli::runKtm(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}

// A 4bpp picture of w x h cells: cells repeat mirrored, in sub-palettes 0 .. palettes - 1 (16 colours each).
QImage screen(int w, int h, uint32_t seed, int palettes = 4)
{
    // A fixed seed gives the same picture for the same arguments, so each case can be repeated.
    std::mt19937 rng(seed);
    QImage img(w * 8, h * 8, QImage::Format_Indexed8);
    // Red equals the index, so all 256 colour table entries differ; an index mix-up therefore also
    // shows up as a colour mismatch.
    QVector<QRgb> colors;
    for (int i = 0; i < 256; ++i)
        colors << qRgb(i, (i * 5) & 0xFF, (i * 11) & 0xFF);
    img.setColorTable(colors);
    // Three random 8 x 8 patterns of values 0 to 15, with all four corner pixels set to 0.
    std::vector<uint8_t> pats[3];
    for (auto &p : pats) {
        p.resize(64);
        for (auto &v : p)
            v = uint8_t(rng() & 15);
        p[0] = p[7] = p[56] = p[63] = 0;
    }
    for (int cy = 0; cy < h; ++cy)
        for (int cx = 0; cx < w; ++cx) {
            // Each cell picks a pattern, a flip mode from 0 to 3 and a sub-palette at random. Base
            // is the sub-palette times 16, so with palettes 2 the values stay below 32.
            const auto &p = pats[rng() % 3];
            const int mode = int(rng() % 4), base = int(rng() % uint32_t(palettes)) * 16;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Modes 2 and 3 mirror left to right, and modes 1 and 3 mirror top to bottom.
                    // Mode 3 reads pattern pixel (7 - x, 7 - y).
                    const int sx = mode >= 2 ? 7 - x : x, sy = (mode & 1) ? 7 - y : y;
                    img.scanLine(cy * 8 + y)[cx * 8 + x] = uint8_t(p[size_t(sy * 8 + sx)] + base);
                }
        }
    return img;
}

// Converting to 32-bit RGB lets pictures compare by colour, whatever format they were stored in.
QImage rgbOf(const QImage &img) { return img.convertToFormat(QImage::Format_RGB32); }

TEST(PictureCommands, ConvertThenRenderGivesThePictureBack)
{
    QTemporaryDir dir;
    auto path = [&](const QString &n) { return dir.filePath(n); };
    struct Case {
        const char *format, *mapFormat, *ext;
        bool noHeader;
        int palettes; // the map format numbers these sub-palettes of 16 colours
    };
    // The format names are written as ktm takes them, spaced and capitalised ones included. sms
    // uses only two sub-palettes.
    const Case cases[] = {{"gba", "snes", "png", false, 4},           {"snes", "gba", "bmp", false, 4},
                          {"md", "genesis", "png", true, 4},          {"4BPP SNES", "PC Engine Map", "bmp", false, 4},
                          {"sms", "sms", "png", false, 2},            {"gba8", "nds", "png", false, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        const QImage img = screen(32, 28, 1, c.palettes); // a 256 x 224 title screen
        const QString in = path(QStringLiteral("in.") + QLatin1String(c.ext));
        ASSERT_TRUE(img.save(in));
        QStringList conv{QStringLiteral("convert"), in, QStringLiteral("--format"), QLatin1String(c.format),
                         QStringLiteral("--map-format"), QLatin1String(c.mapFormat), QStringLiteral("--tiles"), path(QStringLiteral("t.bin")),
                         QStringLiteral("--map"), path(QStringLiteral("m.bin")), QStringLiteral("--palette"), path(QStringLiteral("p.pal"))};
        if (c.noHeader)
            conv << QStringLiteral("--no-header");
        const Result r = ktmRun(conv);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // Every case must write a 768-byte palette file.
        EXPECT_EQ(test::readFile(path(QStringLiteral("p.pal"))).size(), 768);

        const QString out = path(QStringLiteral("out.") + QLatin1String(c.ext));
        QStringList rend{QStringLiteral("render"), QStringLiteral("--tiles"), path(QStringLiteral("t.bin")), QStringLiteral("--map"),
                         path(QStringLiteral("m.bin")), QStringLiteral("--format"), QLatin1String(c.format), QStringLiteral("--map-format"),
                         QLatin1String(c.mapFormat), QStringLiteral("--palette"), path(QStringLiteral("p.pal")), QStringLiteral("--out"), out};
        // nds maps and maps written with --no-header carry no size, so render is told 32 x 28
        // cells.
        const bool headerless = c.noHeader || QLatin1String(c.mapFormat) == QLatin1String("nds");
        if (headerless)
            rend << QStringLiteral("--width") << QStringLiteral("32") << QStringLiteral("--height") << QStringLiteral("28");
        if (c.noHeader)
            rend << QStringLiteral("--no-header");
        const Result rr = ktmRun(rend);
        ASSERT_EQ(rr.code, 0) << rr.err.toStdString();
        const QImage back(out);
        ASSERT_EQ(back.format(), QImage::Format_Indexed8);
        ASSERT_EQ(back.size(), img.size());
        // Each row's index bytes are compared first, then the colour table. The round trip must
        // therefore keep both the pixel values and their colours.
        for (int y = 0; y < img.height(); ++y)
            ASSERT_EQ(std::memcmp(back.constScanLine(y), img.constScanLine(y), size_t(img.width())), 0) << "row " << y;
        EXPECT_EQ(back.colorTable(), img.colorTable());
    }
}

TEST(PictureCommands, TrueColourPicturesAndFixedTiles)
{
    QTemporaryDir dir;
    auto path = [&](const QString &n) { return dir.filePath(n); };
    // A true-colour picture of 4 x 2 cells, so convert has to pick the index values itself.
    const QImage rgb = rgbOf(screen(4, 2, 2));
    ASSERT_TRUE(rgb.save(path(QStringLiteral("rgb.png"))));
    // A fixed tile file of two tiles that the picture does not use: the new tiles follow them.
    QByteArray fixed(128, '\x5A');
    test::writeFile(path(QStringLiteral("fixed.bin")), fixed);
    // 8-bit tiles keep whatever values the colours were given.
    Result r = ktmRun({QStringLiteral("convert"), path(QStringLiteral("rgb.png")), QStringLiteral("--format"), QStringLiteral("gba8"),
                       QStringLiteral("--map-format"), QStringLiteral("gba"), QStringLiteral("--tiles"), path(QStringLiteral("t.bin")),
                       QStringLiteral("--map"), path(QStringLiteral("m.bin")), QStringLiteral("--palette"), path(QStringLiteral("p.pal")),
                       QStringLiteral("--fixed"), path(QStringLiteral("fixed.bin"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray tiles = test::readFile(path(QStringLiteral("t.bin")));
    // The tiles file must start with the fixed bytes unchanged and grow past them.
    EXPECT_TRUE(tiles.startsWith(fixed));
    EXPECT_GT(tiles.size(), 128);
    const QByteArray map = test::readFile(path(QStringLiteral("m.bin")));
    // The first map entry starts at byte 4. Its tile number is the low byte plus the low two bits
    // of the next byte, so bytes 02 00 give tile 2, the first one after the two fixed tiles.
    EXPECT_GE(uint8_t(map[4]) | (uint8_t(map[5]) & 3) << 8, 2) << "the first cell uses a new tile";

    r = ktmRun({QStringLiteral("render"), QStringLiteral("--tiles"), path(QStringLiteral("t.bin")), QStringLiteral("--map"),
                path(QStringLiteral("m.bin")), QStringLiteral("--format"), QStringLiteral("gba8"), QStringLiteral("--map-format"),
                QStringLiteral("gba"), QStringLiteral("--palette"), path(QStringLiteral("p.pal")), QStringLiteral("--out"),
                path(QStringLiteral("back.png"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The pixel values may differ from the input, but every pixel's colour must come back.
    EXPECT_EQ(rgbOf(QImage(path(QStringLiteral("back.png")))), rgb) << "the same colours in every pixel";
}

TEST(PictureCommands, FailuresWriteNothing)
{
    QTemporaryDir dir;
    auto path = [&](const QString &n) { return dir.filePath(n); };
    ASSERT_TRUE(screen(2, 2, 3).save(path(QStringLiteral("a.png"))));
    // The wide picture is 260 cells across. many.png holds 1024 different colours. cut.png is only
    // the first 60 bytes of a valid PNG.
    QImage wide = screen(260, 1, 4);
    ASSERT_TRUE(wide.save(path(QStringLiteral("wide.png"))));
    QImage many(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            many.setPixel(x, y, qRgb(x * 8, y * 8, 7));
    ASSERT_TRUE(many.save(path(QStringLiteral("many.png"))));
    test::writeFile(path(QStringLiteral("cut.png")), test::readFile(path(QStringLiteral("a.png"))).left(60));
    // These old contents, and the link to t.bin, let the checks below see that no failed run wrote
    // or replaced an output.
    test::writeFile(path(QStringLiteral("t.bin")), "old tiles");
    test::writeFile(path(QStringLiteral("m.bin")), "old map");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("t.bin")), path(QStringLiteral("link.bin"))));

    // Converts to nes tiles in the given map format, writing t.bin and m.bin, with any extra
    // arguments added at the end.
    auto convert = [&](const QString &picture, const QString &mapFormat, const QStringList &more = {}) {
        return ktmRun(QStringList{QStringLiteral("convert"), picture, QStringLiteral("--format"), QStringLiteral("nes"),
                                  QStringLiteral("--map-format"), mapFormat, QStringLiteral("--tiles"), path(QStringLiteral("t.bin")),
                                  QStringLiteral("--map"), path(QStringLiteral("m.bin"))} +
                      more);
    };
    struct Case {
        Result r;
        int code;
        const char *says;
    };
    // All runs happen while the table is built, before any check. In this table 1 marks a missing,
    // cut or unusable input, and 2 a bad command line.
    const Case cases[] = {
        {convert(path(QStringLiteral("missing.png")), QStringLiteral("nes")), 1, "does not exist"},
        {convert(path(QStringLiteral("cut.png")), QStringLiteral("nes")), 1, "cut.png"},
        {convert(path(QStringLiteral("wide.png")), QStringLiteral("byte")), 1, "255"},
        {convert(path(QStringLiteral("many.png")), QStringLiteral("nes")), 1, "256 colours"},
        {convert(path(QStringLiteral("a.png")), QStringLiteral("atari")), 2, "unknown map format"},
        {convert(path(QStringLiteral("a.png")), QStringLiteral("nes"), {QStringLiteral("--fixed")}), 2, "--fixed"},
        // One file named for two outputs, also through another name.
        {convert(path(QStringLiteral("a.png")), QStringLiteral("nes"), {QStringLiteral("--palette"), path(QStringLiteral("m.bin"))}),
         2, "--map and --palette name the same file"},
        {ktmRun({QStringLiteral("convert"), path(QStringLiteral("a.png")), QStringLiteral("--format"), QStringLiteral("nes"),
                 QStringLiteral("--map-format"), QStringLiteral("nes"), QStringLiteral("--tiles"), path(QStringLiteral("t.bin")),
                 QStringLiteral("--map"), path(QStringLiteral("link.bin"))}),
         2, "--tiles and --map name the same file"},
        {ktmRun({QStringLiteral("render"), QStringLiteral("--tiles"), path(QStringLiteral("t.bin")), QStringLiteral("--map"),
                 path(QStringLiteral("m.bin")), QStringLiteral("--format"), QStringLiteral("nes"), QStringLiteral("--map-format"),
                 QStringLiteral("nds"), QStringLiteral("--out"), path(QStringLiteral("o.png"))}),
         2, "--width"},
        {ktmRun({QStringLiteral("render"), QStringLiteral("--tiles"), path(QStringLiteral("t.bin")), QStringLiteral("--map"),
                 path(QStringLiteral("m.bin")), QStringLiteral("--format"), QStringLiteral("nes"), QStringLiteral("--map-format"),
                 QStringLiteral("gba"), QStringLiteral("--out"), path(QStringLiteral("o.png"))}),
         1, "m.bin"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.r.code, c.code) << c.r.err.toStdString();
        EXPECT_TRUE(c.r.err.contains(QLatin1String(c.says))) << c.r.err.toStdString();
    }
    // After every failure, t.bin and m.bin still hold their old text and o.png was never created.
    EXPECT_EQ(test::readFile(path(QStringLiteral("t.bin"))), QByteArray("old tiles"));
    EXPECT_EQ(test::readFile(path(QStringLiteral("m.bin"))), QByteArray("old map"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("o.png"))));

    // Without a header the wide picture converts; more tiles than one-byte entries number is a warning.
    const Result ok = convert(path(QStringLiteral("wide.png")), QStringLiteral("byte"), {QStringLiteral("--no-header")});
    // Only the exit code is checked; the warning on stderr is not.
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
}

} // namespace
