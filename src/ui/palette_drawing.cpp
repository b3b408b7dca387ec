// Drawing of the colour swatches over the colour table.
#include "palette_drawing.h"

#include "core/palette.h"

#include <QFontMetrics>
#include <QPainter>

namespace ktm {

namespace {

// Text with its top-left corner at (x, y), black on a white box.
void drawMarker(QPainter &p, int x, int y, const QString &text)
{
    const QFontMetrics fm(p.font());
    const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

// A one-pixel white outline exactly inside the rectangle (x, y, w, h).
void drawFrame(QPainter &p, int x, int y, int w, int h)
{
    p.setPen(QPen(Qt::white, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(x, y, w - 1, h - 1);
}

// Column of pixel value v on the picture, and row on the strip.
int markerCell(const TPaletteState &pal, int v)
{
    return pal.SmallPalSet() * pal.colorCount() + (v & 15);
}

} // namespace

void drawPalettePicture(QImage &picture, const TPaletteState &pal, const QFont &font)
{
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    for (int i = 0; i < TPaletteState::kEntries; ++i)
        p.fillRect(16 * (i % 16), 16 * (i / 16), 16, 16, QColor::fromRgb(toQRgb(pal.GetColor(i))));
    const int y = 16 * pal.BigPalSet();
    const int f = markerCell(pal, pal.Foreground());
    const int b = markerCell(pal, pal.Background());
    if (pal.Foreground() == pal.Background()) {
        drawMarker(p, 16 * f, y, QStringLiteral("BF"));
    } else {
        drawMarker(p, 16 * b + 2, y, QStringLiteral("B"));
        drawMarker(p, 16 * f + 2, y, QStringLiteral("F"));
    }
    drawFrame(p, 0, y, 256, 16);
}

void drawColorStrip(QImage &strip, const TPaletteState &pal, const QFont &font)
{
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    for (int i = 0; i < 16; ++i)
        p.fillRect(0, 16 * i, 30, 16, QColor::fromRgb(toQRgb(pal.GetColor(pal.BigPalSet() * 16 + i))));
    const int f = markerCell(pal, pal.Foreground());
    const int b = markerCell(pal, pal.Background());
    if (pal.Foreground() == pal.Background()) {
        drawMarker(p, 8, 16 * f, QStringLiteral("BF"));
    } else {
        drawMarker(p, 10, 16 * b, QStringLiteral("B"));
        drawMarker(p, 10, 16 * f, QStringLiteral("F"));
    }
    const int n = pal.colorCount();
    drawFrame(p, 0, 16 * pal.SmallPalSet() * n, 30, 16 * n);
}

void drawGridSwatches(QImage &image, const QColor &first, const QColor &second)
{
    QPainter p(&image);
    p.fillRect(0, 0, 16, 16, first);
    p.fillRect(16, 0, 32, 16, second);
}

} // namespace ktm
