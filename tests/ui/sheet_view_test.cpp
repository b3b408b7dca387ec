// The tile sheet picture keeps its lower layers composed between paints: what it paints is checked
// bit for bit against the same layers painted with QPainter, for every grid mode, for sheets the
// direct enlargement takes and for pictures it leaves to the painter, and after each layer changes.
#include "core/raster_modes.h"
#include "ui/sheet_view.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <cstring>
#include <random>

using namespace ktm;

namespace {

struct Layers {
    QImage sheet, numbers;
    bool grid = false;
    QSize fine, coarse;
    QRgb color1 = 0, color2 = 0;
    int penMode = 4;
};

// The layers painted one over the other with QPainter at the view's picture size: black, the sheet
// stretched to the picture, the numbers, then the grid lines, fine then coarse.
QImage painted(const Layers &l, const QSize &size, QImage::Format format)
{
    QImage out(size, format);
    out.fill(0x12345678);
    QPainter p(&out);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    if (!l.sheet.isNull())
        p.drawImage(QRect(QPoint(0, 0), size), l.sheet);
    if (!l.numbers.isNull())
        p.drawImage(0, 0, l.numbers);
    if (l.grid) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(penModeComposition(l.penMode));
        auto lines = [&](const QSize &step, QRgb color) {
            p.setPen(QPen(QColor(color), 1));
            for (int x = step.width(); step.width() > 0 && x < size.width(); x += step.width())
                p.drawLine(x, 0, x, size.height() - 1);
            for (int y = step.height(); step.height() > 0 && y < size.height(); y += step.height())
                p.drawLine(0, y, size.width() - 1, y);
        };
        lines(l.fine, l.color1);
        lines(l.coarse, l.color2);
    }
    return out;
}

QImage rendered(TSheetView &view, QImage::Format format)
{
    QImage out(view.size(), format);
    out.fill(0x12345678);
    view.render(&out);
    return out;
}

bool sameBits(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0)
            return false;
    return true;
}

QImage randomSheet(int w, int h, std::mt19937 &rng, int translucentEntry = -1)
{
    QImage sheet(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << (0xFF000000u | rng());
    if (translucentEntry >= 0)
        table[translucentEntry] = qRgba(200, 100, 50, 90);
    sheet.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            sheet.scanLine(y)[x] = uchar(rng() & 0x1F);
    return sheet;
}

// Dark half-transparent boxes with white marks, as the tile numbers look, over transparency.
QImage numberLayer(const QSize &size, int cellW, int cellH)
{
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    for (int y = 0; y < size.height(); y += cellH)
        for (int x = 0; x < size.width(); x += cellW) {
            p.fillRect(x, y, 10, 10, QColor(0, 0, 0, 160));
            p.fillRect(x + 2, y + 2, 3, 6, Qt::white);
        }
    return layer;
}

void apply(TSheetView &view, const Layers &l)
{
    view.setSheetImage(l.sheet);
    view.setNumberLayer(l.numbers);
    view.setGrid(l.grid, l.fine, l.coarse, l.color1, l.color2, l.penMode);
}

} // namespace

TEST(SheetView, PaintsTheLayersAsThePainterWould)
{
    std::mt19937 rng(11);
    TSheetView view;
    view.setGeometryCells(16, 16, 8); // 8 x 8 tiles shown at twice their size: 256 x 128
    const QSize size = view.pictureSize();
    Layers l;
    l.sheet = randomSheet(128, 64, rng);
    l.numbers = numberLayer(size, 16, 16);
    l.fine = QSize(32, 16);
    l.coarse = QSize(128, 128);
    l.color1 = qRgb(0x80, 0x80, 0x80);
    l.color2 = qRgb(0xFA, 0xFA, 0xFF);
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        l.grid = false;
        apply(view, l);
        EXPECT_TRUE(sameBits(rendered(view, format), painted(l, size, format))) << "no grid";
        l.grid = true;
        for (int mode = 0; mode < 16; ++mode) {
            l.penMode = mode;
            apply(view, l);
            EXPECT_TRUE(sameBits(rendered(view, format), painted(l, size, format))) << "grid mode " << mode;
        }
    }

    // Each layer that changes shows at the next paint.
    l.sheet = randomSheet(128, 64, rng);
    view.setSheetImage(l.sheet);
    EXPECT_TRUE(sameBits(rendered(view, QImage::Format_RGB32), painted(l, size, QImage::Format_RGB32)));
    l.numbers = QImage();
    view.setNumberLayer(l.numbers);
    EXPECT_TRUE(sameBits(rendered(view, QImage::Format_RGB32), painted(l, size, QImage::Format_RGB32)));
    l.fine = QSize(16, 48);
    l.penMode = 14;
    view.setGrid(l.grid, l.fine, l.coarse, l.color1, l.color2, l.penMode);
    EXPECT_TRUE(sameBits(rendered(view, QImage::Format_RGB32), painted(l, size, QImage::Format_RGB32)));
    view.setGeometryCells(16, 16, 4);
    l.sheet = randomSheet(128, 32, rng);
    view.setSheetImage(l.sheet);
    EXPECT_TRUE(sameBits(rendered(view, QImage::Format_RGB32), painted(l, view.pictureSize(), QImage::Format_RGB32)));
}

// A picture shown in place of the sheet (any size and format) and a sheet whose colours blend are
// painted as before, by the painter.
TEST(SheetView, PicturesTheEnlargementLeavesAreStillPaintedAlike)
{
    std::mt19937 rng(12);
    TSheetView view;
    view.setGeometryCells(16, 16, 8);
    const QSize size = view.pictureSize();
    Layers l;
    l.grid = true;
    l.fine = QSize(16, 16);
    l.coarse = QSize(128, 128);
    l.color1 = qRgb(10, 200, 30);
    l.color2 = qRgb(250, 0, 90);
    l.penMode = 15;
    QImage picture(50, 30, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, rng());
    for (const QImage &sheet : {picture, randomSheet(128, 64, rng, 3), randomSheet(64, 64, rng)}) {
        l.sheet = sheet;
        l.numbers = numberLayer(size, 16, 16);
        apply(view, l);
        for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32})
            EXPECT_TRUE(sameBits(rendered(view, format), painted(l, size, format)))
                << sheet.width() << "x" << sheet.height() << " format " << int(sheet.format());
    }
}
