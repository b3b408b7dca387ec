// Raster utilities: quarter turns, mirroring and cyclic shifts against Qt's own transforms, grid line
// placement and raster modes, raw row copies and the refusals.
#include "core/bitmap_utils.h"
#include "core/error.h"

#include "core/raster_modes.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QTransform>
#include <cstring>
#include <random>

using namespace ktm;

namespace {

// An 8-bit picture whose every pixel differs (mod 256), with a small grey colour table.
QImage numbered(int w, int h, int seed = 0)
{
    // Indexed8 stores one byte per pixel, so scanLine(y)[x] is pixel x itself. With all 256 table
    // entries set, any byte value is a valid colour index.
    QImage img(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, 255 - i, (i * 7) & 0xFF);
    img.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.scanLine(y)[x] = uchar(y * w + x + seed);
    return img;
}

// Flattens the picture row by row. 8-bit pictures give raw indices and others give QRgb values, so
// two pictures only compare meaningfully when both have the same depth.
std::vector<int> pixels(const QImage &img)
{
    std::vector<int> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            out.push_back(img.depth() == 8 ? img.constScanLine(y)[x] : int(img.pixel(x, y)));
    return out;
}

// Runs f and returns the message of the KtmError it throws, or the text "no error" if it returns
// normally. Any other exception type passes through and fails the test.
std::string message(const std::function<void()> &f)
{
    try {
        f();
    } catch (const KtmError &e) {
        return e.message().toStdString();
    }
    return "no error";
}

// Only square sizes, odd and even, so a quarter turn keeps the size and can be checked pixel by
// pixel against Qt.
const QSize kSizes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {8, 8}, {16, 16}};

} // namespace

TEST(BitmapUtilsRotate, SquareTurnsMatchQtRotation)
{
    for (const QSize &s : kSizes)
        for (int angle : {0, 90, 180, 270, 360, 450, 720}) {
            SCOPED_TRACE(testing::Message() << s.width() << "x" << s.height() << " angle " << angle);
            QImage img = numbered(s.width(), s.height());
            // Qt's positive angle turns clockwise on screen; ours turns counter-clockwise.
            const QImage expected = img.transformed(QTransform().rotate(-(angle % 360)));
            Rotate90(angle, img);
            EXPECT_EQ(img.size(), s);
            EXPECT_EQ(pixels(img), pixels(expected));
            // The colour table must come through the turn unchanged; numbered(1, 1) rebuilds the
            // same table to compare against.
            EXPECT_EQ(img.colorTable(), numbered(1, 1).colorTable());
        }
}

TEST(BitmapUtilsRotate, TurnsUndoEachOther)
{
    for (const QSize &s : {QSize(3, 3), QSize(8, 8), QSize(5, 2), QSize(4, 6)}) {
        const QImage original = numbered(s.width(), s.height(), 3);
        QImage img = original;
        Rotate90(90, img);
        Rotate90(270, img);
        // Only squares get back their pixels after turning left and right, because the squeeze
        // loses rows on other shapes (see the 4 x 2 case below).
        if (s.width() == s.height()) {
            EXPECT_EQ(pixels(img), pixels(original)) << s.width();
            // Four quarter turns make one whole turn.
            for (int i = 0; i < 4; ++i)
                Rotate90(90, img);
            EXPECT_EQ(pixels(img), pixels(original)) << s.width();
        }
        // A half turn is the same as both mirrors, for any shape.
        QImage half = original, mirrored = original;
        Rotate90(180, half);
        FlipBitmap(mirrored, true, true);
        EXPECT_EQ(pixels(half), pixels(mirrored)) << s.width() << "x" << s.height();
    }
}

TEST(BitmapUtilsRotate, NonSquareBitmapIsSqueezedIntoItsOwnSize)
{
    // 4 x 2 with values 0..7 turned left gives a 2 x 4 picture (rows 3 7 / 2 6 / 1 5 / 0 4), stretched
    // back to 4 x 2 by taking every other row and doubling each column.
    QImage img = numbered(4, 2);
    Rotate90(90, img);
    ASSERT_EQ(img.size(), QSize(4, 2));
    // Turned rows 0 and 2 survive as 3 7 and 1 5, and each value fills two of the four columns.
    EXPECT_EQ(pixels(img), (std::vector<int>{3, 3, 7, 7, 1, 1, 5, 5}));
}

TEST(BitmapUtilsRotate, RefusesOtherDepthsAndAngles)
{
    QImage rgb(4, 4, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    // The expected messages are matched exactly, including the double space in the angle message.
    EXPECT_EQ(message([&] { Rotate90(90, rgb); }), "Can Rotate90 only 8-bit bitmap");
    QImage img = numbered(4, 4);
    const std::vector<int> before = pixels(img);
    for (int angle : {-90, 45, 91, -1})
        EXPECT_EQ(message([&] { Rotate90(angle, img); }), "Rotate90:  Angle not positive multiple of 90 degrees")
            << angle;
    // Every refused angle leaves the pixels as they were.
    EXPECT_EQ(pixels(img), before);
}

TEST(BitmapUtilsFlip, MatchesQtMirrorForOddAndEvenSizes)
{
    const QSize sizes[] = {{1, 1}, {1, 4}, {4, 1}, {3, 5}, {4, 4}, {7, 2}, {8, 16}};
    // Pixels of one, four and three bytes. RGB888 rows are padded to whole 32-bit words, so odd
    // widths check that the flip stays off the padding.
    for (QImage::Format format : {QImage::Format_Indexed8, QImage::Format_RGB32, QImage::Format_RGB888})
        for (const QSize &s : sizes)
            for (int flags = 0; flags < 4; ++flags) {
                // Bit 1 selects horizontal and bit 2 vertical, so flags 0 to 3 cover no mirror,
                // each one alone, and both.
                const bool h = flags & 1, v = flags & 2;
                QImage img = numbered(s.width(), s.height(), 11);
                if (format != QImage::Format_Indexed8)
                    img = img.convertToFormat(format);
                const QImage expected = img.mirrored(h, v);
                FlipBitmap(img, h, v);
                EXPECT_EQ(img, expected) << format << " " << s.width() << "x" << s.height() << " h" << h << " v" << v;
            }
}

TEST(BitmapUtilsFlip, RefusesPixelsSmallerThanAByte)
{
    QImage mono(8, 8, QImage::Format_Mono);
    // Format_Mono packs eight pixels into a byte. A horizontal flip must throw, whatever its text.
    EXPECT_NE(message([&] { FlipBitmap(mono, true, false); }), "no error");
    EXPECT_EQ(message([&] { FlipBitmap(mono, false, false); }), "no error"); // nothing to do, nothing checked
}

TEST(BitmapUtilsShift, MovesOnePixelCyclically)
{
    struct Case {
        int direction;
        int dx, dy; // where the pixel at (x, y) ends up
    };
    // sdUp moves the pixel at (x, y) to (x, y - 1), so row 0 wraps to the bottom row.
    const Case cases[] = {{sdUp, 0, -1}, {sdDown, 0, 1}, {sdLeft, -1, 0}, {sdRight, 1, 0}};
    // The 1x1 case checks that a shift of a single pixel leaves it in place; 5x2 checks a
    // non-square shape.
    for (const QSize &s : {QSize(1, 1), QSize(3, 5), QSize(8, 8), QSize(5, 2)})
        for (const Case &c : cases) {
            const QImage original = numbered(s.width(), s.height(), 5);
            QImage img = original;
            ShiftBitmap(img, c.direction);
            const int w = s.width(), h = s.height();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(img.pixelIndex((x + c.dx + w) % w, (y + c.dy + h) % h), original.pixelIndex(x, y))
                        << "direction " << c.direction << " size " << w << "x" << h << " at " << x << "," << y;
        }
}

TEST(BitmapUtilsShift, WholeTurnRestoresAndOppositesCancel)
{
    const QImage original = numbered(8, 6, 9);
    QImage img = original;
    // On a width of 8, eight single right shifts bring every pixel back to its own column.
    for (int i = 0; i < 8; ++i)
        ShiftBitmap(img, sdRight);
    EXPECT_EQ(img, original);
    ShiftBitmap(img, sdUp);
    ShiftBitmap(img, sdDown);
    ShiftBitmap(img, sdLeft);
    ShiftBitmap(img, sdRight);
    EXPECT_EQ(img, original);
    ShiftBitmap(img, 7); // no such direction
    EXPECT_EQ(img, original);
    // 32-bit pixels move as whole pixels.
    QImage rgb = original.convertToFormat(QImage::Format_RGB32);
    ShiftBitmap(rgb, sdLeft);
    // After a left shift, the pixel from column 0 wraps around to the last column, 7.
    EXPECT_EQ(rgb.pixel(7, 0), original.convertToFormat(QImage::Format_RGB32).pixel(0, 0));
}

TEST(BitmapUtilsGrid, EditorGridLinesAtZoomAndTileSteps)
{
    const QRgb c1 = qRgb(0x80, 0x80, 0x80), c2 = qRgb(0xFA, 0xFA, 0xFF);
    struct Case {
        int zoom;
        bool fine; // fine lines drawn
    };
    for (const Case &c : {Case{8, true}, Case{4, true}, Case{3, false}}) {
        QImage pic(100, 90, QImage::Format_RGB32);
        pic.fill(Qt::black);
        // The test expects tile lines every 4 * zoom columns and every 2 * zoom rows, with fine
        // lines every zoom pixels. Mode 4 copies the colour over what is there.
        DrawEditorGrid(pic, c.zoom, c.zoom, 2, 4, c1, c2, 4 /* copy */);
        const int tileX = c.zoom * 4, tileY = c.zoom * 2;
        // Below zoom 4, fine lines are absent and tile lines take c1; from zoom 4 up, tile lines
        // take c2 and fine lines c1.
        const QRgb tileColor = c.zoom < 4 ? c1 : c2;
        for (int x = 1; x < pic.width(); ++x) {
            // A tile line wins where both fall. At zoom 8, x = 32 is a multiple of both 8 and 32,
            // so it expects tileColor, while x = 8 expects c1.
            const QRgb expected = x % tileX == 0 ? tileColor : (c.fine && x % c.zoom == 0) ? c1 : qRgb(0, 0, 0);
            // Row 1 is not on a horizontal line for any of these zooms.
            ASSERT_EQ(pic.pixel(x, 1) & 0xFFFFFF, expected & 0xFFFFFF) << "zoom " << c.zoom << " x " << x;
        }
        for (int y = 1; y < pic.height(); ++y) {
            const QRgb expected = y % tileY == 0 ? tileColor : (c.fine && y % c.zoom == 0) ? c1 : qRgb(0, 0, 0);
            // Masking drops the alpha byte, which RGB32 keeps at 0xFF, so only the colour is
            // compared. At zoom 4, y = 4 expects c1 and y = 8 expects c2.
            ASSERT_EQ(pic.pixel(1, y) & 0xFFFFFF, expected & 0xFFFFFF) << "zoom " << c.zoom << " y " << y;
        }
        EXPECT_EQ(pic.pixel(0, 0) & 0xFFFFFF, 0u); // no line at 0
    }
}

TEST(BitmapUtilsGrid, CellGridUsesTheRasterMode)
{
    // "Not" inverts what is under the line; on an 8-bit picture the result maps back to the table.
    QImage rgb(16, 16, QImage::Format_RGB32);
    rgb.fill(qRgb(0x10, 0x20, 0x30));
    // Lines every 5th column and 7th row. Mode 3 complements each channel, so 0x10, 0x20, 0x30
    // becomes 0xEF, 0xDF, 0xCF.
    DrawCellGrid(rgb, 5, 7, qRgb(255, 0, 0), 3 /* not */);
    EXPECT_EQ(rgb.pixel(5, 2) & 0xFFFFFF, qRgb(0xEF, 0xDF, 0xCF) & 0xFFFFFF);
    EXPECT_EQ(rgb.pixel(2, 14) & 0xFFFFFF, qRgb(0xEF, 0xDF, 0xCF) & 0xFFFFFF);
    // (2, 14) sits on the row line at 2 * 7, while (2, 2) is on no line and keeps the fill.
    EXPECT_EQ(rgb.pixel(2, 2) & 0xFFFFFF, qRgb(0x10, 0x20, 0x30) & 0xFFFFFF);

    QImage indexed(16, 16, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(200, 0, 0)});
    indexed.fill(0);
    // The line colour is not in the table. The test expects the picture to stay Indexed8 and the
    // line to take index 2, the closest of the three entries.
    DrawCellGrid(indexed, 4, 0, qRgb(250, 10, 0), 4 /* copy */);
    EXPECT_EQ(indexed.format(), QImage::Format_Indexed8);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(indexed.pixelIndex(x, 3), x > 0 && x % 4 == 0 ? 2 : 0) << x;
}

namespace {

// A 32-bit picture of random raw pixels (alpha included).
QImage noise32(int w, int h, QImage::Format format, uint32_t seed)
{
    QImage img(w, h, format);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = format == QImage::Format_RGB32 ? 0xFF000000u | rng() : rng();
    }
    return img;
}

bool sameBits(const QImage &a, const QImage &b)
{
    // Size and format must match before any bytes are compared.
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * size_t(a.depth() / 8)) != 0)
            return false;
    return true;
}

} // namespace

// The direct grid gives the painter's bits for every raster mode, whether the painter draws lines (as
// the tile viewer did) or one-pixel rectangles, where sets cross each other and their own lines.
TEST(BitmapUtilsGrid, DirectLinesGiveThePaintersBitsInEveryMode)
{
    // Every line of the second set lies on a line of the first (6 is a multiple of 3, and 10 of
    // 5). The mode is therefore applied twice there, and again where rows cross columns.
    const TGridLines sets[] = {{3, 5, qRgb(0x33, 0xCC, 0x0F)}, {6, 10, qRgb(0xF0, 0x5A, 0x81)}};
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (int mode = 0; mode < 16; ++mode) {
            // Each mode gets its own seed, so the modes are tested on different backgrounds.
            const QImage before = noise32(37, 41, format, uint32_t(mode + 1));
            QImage lines = before.copy(), rects = before.copy(), direct = before.copy();
            {
                QPainter p(&lines);
                // Antialiasing is off so each one-pixel pen line covers whole pixels only,
                // matching the rectangles.
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setCompositionMode(penModeComposition(mode));
                for (const TGridLines &g : sets) {
                    p.setPen(QPen(QColor(g.color), 1));
                    for (int x = g.stepX; x < lines.width(); x += g.stepX)
                        p.drawLine(x, 0, x, lines.height() - 1);
                    for (int y = g.stepY; y < lines.height(); y += g.stepY)
                        p.drawLine(0, y, lines.width() - 1, y);
                }
            }
            {
                QPainter p(&rects);
                p.setCompositionMode(penModeComposition(mode));
                for (const TGridLines &g : sets) {
                    for (int x = g.stepX; x < rects.width(); x += g.stepX)
                        p.fillRect(x, 0, 1, rects.height(), QColor(g.color));
                    for (int y = g.stepY; y < rects.height(); y += g.stepY)
                        p.fillRect(0, y, rects.width(), 1, QColor(g.color));
                }
            }
            // The test requires a raster operation for every mode in both formats, so the result
            // compared below comes from the direct loop.
            ASSERT_TRUE(solidRasterOp(format, mode, sets[0].color).has_value()) << "mode " << mode;
            DrawGridLines(direct, sets, mode);
            EXPECT_TRUE(sameBits(direct, lines)) << "mode " << mode << " format " << int(format);
            EXPECT_TRUE(sameBits(direct, rects)) << "mode " << mode << " format " << int(format);
        }
    }
    // A format the direct loop does not take is painted: the result is still the painter's.
    QImage argb = noise32(20, 20, QImage::Format_ARGB32, 9), painted = argb.copy();
    // ARGB32 without premultiplication, in mode 14, is checked against the same one-pixel
    // rectangles.
    DrawGridLines(argb, sets, 14);
    {
        QPainter p(&painted);
        p.setCompositionMode(penModeComposition(14));
        for (const TGridLines &g : sets) {
            for (int x = g.stepX; x < painted.width(); x += g.stepX)
                p.fillRect(x, 0, 1, painted.height(), QColor(g.color));
            for (int y = g.stepY; y < painted.height(); y += g.stepY)
                p.fillRect(0, y, painted.width(), 1, QColor(g.color));
        }
    }
    EXPECT_TRUE(sameBits(argb, painted));
}

// The direct enlargement gives the pixels QPainter::drawImage gives for the same rectangle, for
// every zoom and size, clipped to the target; pictures it does not handle are left alone.
TEST(BitmapUtilsZoom, EnlargementMatchesThePainter)
{
    std::mt19937 rng(7);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << (0xFF000000u | rng());
    struct Case {
        QSize picture;
        int zoomX, zoomY;
        QSize target;
    };
    // Some targets exceed the zoomed picture, such as 1x1 at zoom 1 into 3x3. Others cut it off:
    // 5x9 at 7x4 gives 35x36 into 30x30, and 9x9 at 4 gives 36x36 into 30x22.
    const Case cases[] = {{{1, 1}, 1, 1, {3, 3}},      {{7, 5}, 2, 2, {20, 12}},    {{16, 8}, 3, 2, {48, 16}},
                          {{128, 512}, 2, 2, {256, 1024}}, {{8, 8}, 32, 32, {256, 256}}, {{5, 9}, 7, 4, {30, 30}},
                          {{9, 9}, 4, 4, {30, 22}},    {{16, 16}, 16, 16, {256, 256}}};
    for (const Case &c : cases) {
        QImage picture(c.picture, QImage::Format_Indexed8);
        picture.setColorTable(table);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.scanLine(y)[x] = uchar(rng());
        const QImage background = noise32(c.target.width(), c.target.height(), QImage::Format_RGB32, 3);
        QImage direct = background.copy(), painted = background.copy();
        ASSERT_TRUE(ZoomIndexed8(picture, c.zoomX, c.zoomY, direct));
        {
            QPainter p(&painted);
            // The destination rectangle is exactly zoom times the picture size, so the painter
            // scales by whole factors.
            p.drawImage(QRect(0, 0, picture.width() * c.zoomX, picture.height() * c.zoomY), picture);
        }
        EXPECT_TRUE(sameBits(direct, painted)) << c.picture.width() << "x" << c.picture.height() << " zoom "
                                               << c.zoomX << "x" << c.zoomY;
    }
    // Colours that blend, short tables and other targets are the painter's business.
    QImage picture(4, 4, QImage::Format_Indexed8);
    picture.fill(1);
    QImage target = noise32(8, 8, QImage::Format_RGB32, 4);
    const QImage untouched = target.copy();
    QList<QRgb> translucent = table;
    // Alpha 128 would blend with the background, so ZoomIndexed8 must return false.
    translucent[1] = qRgba(10, 20, 30, 128);
    picture.setColorTable(translucent);
    EXPECT_FALSE(ZoomIndexed8(picture, 2, 2, target));
    // Refused even though every pixel, value 1, indexes within the 16 entries: the short table
    // alone rules it out.
    picture.setColorTable(table.mid(0, 16));
    EXPECT_FALSE(ZoomIndexed8(picture, 2, 2, target));
    picture.setColorTable(table);
    QImage argb = target.convertToFormat(QImage::Format_ARGB32);
    EXPECT_FALSE(ZoomIndexed8(picture, 2, 2, argb));
    // The refused calls on target leave its pixels unchanged.
    EXPECT_TRUE(sameBits(target, untouched));
}

TEST(BitmapUtilsCopy, CopiesTheCommonRowsAndBytesOnly)
{
    struct Case {
        QSize source, destination;
    };
    // Source smaller than, larger than and equal to the destination.
    for (const Case &c : {Case{{5, 3}, {8, 8}}, Case{{8, 8}, {5, 3}}, Case{{7, 9}, {7, 9}}}) {
        const QImage src = numbered(c.source.width(), c.source.height(), 1);
        QImage dst(c.destination, QImage::Format_Indexed8);
        // 0xEE marks the bytes the copy must leave alone.
        dst.fill(0xEE);
        CopyPixelRows(src, dst);
        for (int y = 0; y < dst.height(); ++y)
            for (int x = 0; x < dst.width(); ++x) {
                const bool inside = x < src.width() && y < src.height();
                ASSERT_EQ(dst.pixelIndex(x, y), inside ? src.pixelIndex(x, y) : 0xEE) << x << "," << y;
            }
    }
    // A 1-bit source holds fewer bytes per row than pixels: only its bytes are copied.
    QImage mono(64, 2, QImage::Format_Mono);
    // At width 64 a Mono row holds 8 bytes, which is already 32-bit aligned, and fill(1) sets them
    // all to 0xFF.
    mono.fill(1);
    QImage dst(64, 2, QImage::Format_Indexed8);
    dst.fill(0);
    CopyPixelRows(mono, dst);
    EXPECT_EQ(dst.pixelIndex(mono.bytesPerLine() - 1, 0), 0xFF);
    // Byte 7 is the last copied byte; byte 8 and beyond keep their 0.
    EXPECT_EQ(dst.pixelIndex(mono.bytesPerLine(), 0), 0);
}
