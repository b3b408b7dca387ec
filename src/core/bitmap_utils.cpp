// Small raster utilities of the tile editor and the map windows: quarter turns, mirroring, cyclic shifts,
// grid lines and raw row copies.
#include "bitmap_utils.h"

#include "error.h"
#include "raster_modes.h"

#include <QPainter>
#include <algorithm>
#include <array>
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

// Runs `draw` on the image when it is 32-bit, or, for an 8-bit image, on a 32-bit copy whose colours
// are then mapped back to the image's colour table.
template <typename Draw>
void drawOn32Bit(QImage &image, Draw draw)
{
    if (image.isNull())
        return;
    const QImage::Format f = image.format();
    if (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32 && f != QImage::Format_ARGB32_Premultiplied) {
        if (f == QImage::Format_Indexed8 && image.colorTable().isEmpty())
            return; // no colours to map the lines back to
        QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        drawOn32Bit(rgb, draw);
        image = f == QImage::Format_Indexed8
                    ? rgb.convertToFormat(f, image.colorTable(), Qt::ThresholdDither)
                    : rgb.convertToFormat(f);
        return;
    }
    draw(image);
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

// A line at `v` of a set with step `step` (from the first multiple on; none for steps below 1).
inline bool onLine(int v, int step)
{
    return step > 0 && v >= step && v % step == 0;
}

} // namespace

void DrawGridLines(QImage &picture, std::span<const TGridLines> sets, int penMode)
{
    if (picture.isNull() || sets.empty())
        return;
    constexpr size_t kMaxSets = 8;
    std::array<TSolidRasterOp, kMaxSets> ops;
    bool direct = picture.depth() == 32 && sets.size() <= kMaxSets;
    for (size_t k = 0; direct && k < sets.size(); ++k) {
        const auto op = solidRasterOp(picture.format(), penMode, sets[k].color);
        direct = op.has_value();
        if (direct)
            ops[k] = *op;
    }
    if (!direct) {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(penModeComposition(penMode));
        for (const TGridLines &g : sets)
            gridLines(p, picture.size(), g.stepX, g.stepY, QColor(g.color));
        return;
    }
    // Pixel by pixel, each pixel takes the sets' operations in the order the painter would apply
    // them: a set's vertical line, then its horizontal line, then the next set's.
    const int w = picture.width(), h = picture.height();
    const size_t n = sets.size();
    std::vector<uint8_t> columnSets(size_t(w), 0); // bit k: set k has a vertical line in the column
    std::vector<int> lineColumns;
    for (int x = 0; x < w; ++x) {
        for (size_t k = 0; k < n; ++k)
            if (onLine(x, sets[k].stepX))
                columnSets[size_t(x)] |= uint8_t(1u << k);
        if (columnSets[size_t(x)])
            lineColumns.push_back(x);
    }
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<uint32_t *>(picture.scanLine(y));
        unsigned rowSets = 0;
        for (size_t k = 0; k < n; ++k)
            if (onLine(y, sets[k].stepY))
                rowSets |= 1u << k;
        if (rowSets == 0) {
            for (const int x : lineColumns) {
                uint32_t d = row[x];
                for (size_t k = 0; k < n; ++k)
                    if (columnSets[size_t(x)] & (1u << k))
                        d = ops[k](d);
                row[x] = d;
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            uint32_t d = row[x];
            const unsigned columns = columnSets[size_t(x)];
            for (size_t k = 0; k < n; ++k) {
                if (columns & (1u << k))
                    d = ops[k](d);
                if (rowSets & (1u << k))
                    d = ops[k](d);
            }
            row[x] = d;
        }
    }
}

bool ZoomIndexed8(const QImage &source, int zoomX, int zoomY, QImage &target)
{
    if (source.format() != QImage::Format_Indexed8 || source.colorCount() != 256 || zoomX < 1 || zoomY < 1 ||
        target.format() != QImage::Format_RGB32)
        return false;
    std::array<uint32_t, 256> colors;
    const QList<QRgb> table = source.colorTable();
    for (int i = 0; i < 256; ++i) {
        if (qAlpha(table[i]) != 255)
            return false; // blending with what lies below: left to the painter
        colors[size_t(i)] = table[i];
    }
    const int w = std::min(source.width(), (target.width() + zoomX - 1) / zoomX);
    const int h = std::min(source.height(), (target.height() + zoomY - 1) / zoomY);
    const int outW = std::min(w * zoomX, target.width());
    for (int y = 0; y < h; ++y) {
        const uchar *in = source.constScanLine(y);
        const int ty = y * zoomY;
        auto *out = reinterpret_cast<uint32_t *>(target.scanLine(ty));
        if (zoomX == 2 && outW == 2 * w) {
            for (int x = 0; x < w; ++x) {
                const uint64_t c = colors[in[x]];
                const uint64_t pair = c | c << 32;
                std::memcpy(out + 2 * x, &pair, sizeof pair);
            }
        } else {
            int o = 0;
            for (int x = 0; x < w && o < outW; ++x) {
                const uint32_t c = colors[in[x]];
                for (int i = 0; i < zoomX && o < outW; ++i)
                    out[o++] = c;
            }
        }
        for (int r = 1; r < zoomY && ty + r < target.height(); ++r)
            std::memcpy(target.scanLine(ty + r), out, size_t(outW) * 4);
    }
    return true;
}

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
    drawOn32Bit(picture, [&](QImage &rgb) {
        const TGridLines tiles{zoomX * tileWidth, zoomY * tileHeight, zoomX < 4 || zoomY < 4 ? color1 : color2};
        if (zoomX > 3 && zoomY > 3) {
            const TGridLines sets[] = {{zoomX, zoomY, color1}, tiles};
            DrawGridLines(rgb, sets, penMode);
        } else {
            DrawGridLines(rgb, std::span(&tiles, 1), penMode);
        }
    });
}

void DrawCellGrid(QImage &bitmap, int cellWidth, int cellHeight, QRgb color, int penMode)
{
    drawOn32Bit(bitmap, [&](QImage &rgb) {
        const TGridLines lines{cellWidth, cellHeight, color};
        DrawGridLines(rgb, std::span(&lines, 1), penMode);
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
