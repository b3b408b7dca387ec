// Small raster utilities of the tile editor and the map windows: quarter turns, mirroring, cyclic shifts,
// grid lines and raw row copies.
#include "bitmap_utils.h"

#include "error.h"
#include "raster_modes.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <vector>

namespace ktm {

namespace {

// Bytes per pixel of a whole-byte format; throws for 1- and 4-bit pixels.
int wholeBytesPerPixel(const QImage &bitmap, const char *who)
{
    const int depth = bitmap.depth();
    if (depth < 8 || depth % 8 != 0)
        throw KtmError(QStringLiteral("%1: bitmap pixels must be whole bytes").arg(QLatin1String(who)));
    return depth / 8;
}

// Runs `draw` with a painter on the image, or, for an 8-bit image, on a 32-bit copy whose colours are
// then mapped back to the image's colour table.
template <typename Draw>
void paintOn(QImage &image, Draw draw)
{
    if (image.isNull())
        return;
    const QImage::Format f = image.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) {
        if (f == QImage::Format_Indexed8 && image.colorTable().isEmpty())
            return; // no colours to map the lines back to
        QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        paintOn(rgb, draw);
        image = f == QImage::Format_Indexed8
                    ? rgb.convertToFormat(f, image.colorTable(), Qt::ThresholdDither)
                    : rgb.convertToFormat(f);
        return;
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p);
}

// One-pixel lines crossing the whole picture at every multiple of the steps, drawn as one-pixel-wide
// rectangles: the raster engine fills those with its span functions, many times faster than line
// drawing in a raster mode. A crossing pixel is drawn twice, as with lines.
void gridLines(QPainter &p, const QSize &size, int stepX, int stepY, const QColor &color)
{
    if (stepX > 0)
        for (int i = 1; i <= size.width() / stepX; ++i)
            p.fillRect(stepX * i, 0, 1, size.height(), color);
    if (stepY > 0)
        for (int i = 1; i <= size.height() / stepY; ++i)
            p.fillRect(0, stepY * i, size.width(), 1, color);
}

} // namespace

void Rotate90(int angle, QImage &bitmap)
{
    if (bitmap.depth() != 8)
        throw KtmError(QStringLiteral("Can Rotate90 only 8-bit bitmap"));
    if (angle < 0 || angle % 90 != 0)
        throw KtmError(QStringLiteral("Rotate90:  Angle not positive multiple of 90 degrees"));
    const int q = (angle / 90) % 4;
    const int w = bitmap.width(), h = bitmap.height();
    if (q == 0 || w == 0 || h == 0)
        return;
    // The turned picture: H x W for a quarter turn, W x H for a half turn.
    const int tw = q == 2 ? w : h, th = q == 2 ? h : w;
    std::vector<uint8_t> turned(size_t(tw) * size_t(th));
    for (int y = 0; y < h; ++y) {
        const uchar *row = bitmap.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            int tx, ty;
            switch (q) {
            case 1: tx = y; ty = w - 1 - x; break;         // counter-clockwise
            case 2: tx = w - 1 - x; ty = h - 1 - y; break; // half turn
            default: tx = h - 1 - y; ty = x; break;        // clockwise
            }
            turned[size_t(ty) * size_t(tw) + size_t(tx)] = row[x];
        }
    }
    // Stretched back into W x H, nearest pixel.
    for (int y = 0; y < h; ++y) {
        uchar *row = bitmap.scanLine(y);
        const int sy = int(int64_t(y) * th / h);
        for (int x = 0; x < w; ++x)
            row[x] = turned[size_t(sy) * size_t(tw) + size_t(int64_t(x) * tw / w)];
    }
}

void FlipBitmap(QImage &bitmap, bool horizontal, bool vertical)
{
    if (!horizontal && !vertical)
        return;
    const int bpp = wholeBytesPerPixel(bitmap, "FlipBitmap");
    const int w = bitmap.width(), h = bitmap.height();
    const size_t rowBytes = size_t(w) * size_t(bpp);
    if (vertical) {
        std::vector<uchar> tmp(rowBytes);
        for (int y = 0; y < h / 2; ++y) {
            uchar *a = bitmap.scanLine(y), *b = bitmap.scanLine(h - 1 - y);
            memcpy(tmp.data(), a, rowBytes);
            memcpy(a, b, rowBytes);
            memcpy(b, tmp.data(), rowBytes);
        }
    }
    if (horizontal) {
        for (int y = 0; y < h; ++y) {
            uchar *row = bitmap.scanLine(y);
            for (int x = 0; x < w / 2; ++x)
                std::swap_ranges(row + size_t(x) * bpp, row + size_t(x + 1) * bpp, row + size_t(w - 1 - x) * bpp);
        }
    }
}

void ShiftBitmap(QImage &bitmap, int direction)
{
    if (direction < sdUp || direction > sdRight)
        return;
    const int bpp = wholeBytesPerPixel(bitmap, "ShiftBitmap");
    const int w = bitmap.width(), h = bitmap.height();
    if (w == 0 || h == 0)
        return;
    const QImage copy = bitmap.copy(); // the pixels as they were before the shift
    const size_t rowBytes = size_t(w) * size_t(bpp);
    for (int y = 0; y < h; ++y) {
        uchar *dst = bitmap.scanLine(y);
        switch (direction) {
        case sdUp: memcpy(dst, copy.constScanLine((y + 1) % h), rowBytes); break;
        case sdDown: memcpy(dst, copy.constScanLine((y + h - 1) % h), rowBytes); break;
        case sdLeft: {
            const uchar *src = copy.constScanLine(y);
            memcpy(dst, src + bpp, rowBytes - size_t(bpp));
            memcpy(dst + rowBytes - size_t(bpp), src, size_t(bpp));
            break;
        }
        default: {
            const uchar *src = copy.constScanLine(y);
            memcpy(dst + bpp, src, rowBytes - size_t(bpp));
            memcpy(dst, src + rowBytes - size_t(bpp), size_t(bpp));
            break;
        }
        }
    }
}

void DrawEditorGrid(QImage &picture, int zoomX, int zoomY, int tileHeight, int tileWidth, QRgb color1,
                    QRgb color2, int penMode)
{
    paintOn(picture, [&](QPainter &p) {
        p.setCompositionMode(penModeComposition(penMode));
        const QSize size = picture.size();
        if (zoomX > 3 && zoomY > 3)
            gridLines(p, size, zoomX, zoomY, QColor(color1));
        gridLines(p, size, zoomX * tileWidth, zoomY * tileHeight, QColor(zoomX < 4 || zoomY < 4 ? color1 : color2));
    });
}

void DrawCellGrid(QImage &bitmap, int cellWidth, int cellHeight, QRgb color, int penMode)
{
    paintOn(bitmap, [&](QPainter &p) {
        p.setCompositionMode(penModeComposition(penMode));
        gridLines(p, bitmap.size(), cellWidth, cellHeight, QColor(color));
    });
}

void CopyPixelRows(const QImage &source, QImage &destination)
{
    if (source.isNull() || destination.isNull())
        return;
    const int rows = std::min(source.height(), destination.height());
    const qsizetype bytes = std::min<qsizetype>({source.width(), destination.width(), source.bytesPerLine(),
                                                 destination.bytesPerLine()});
    for (int y = 0; y < rows; ++y)
        memcpy(destination.scanLine(y), source.constScanLine(y), size_t(bytes));
}

} // namespace ktm
