// Small button pictures drawn by the program itself: simple shapes at 16 x 16.
#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace ktm {

// Every glyph is drawn on a transparent 16 by 16 pixmap with antialiasing on, and is scaled only
// at the end when another size is asked for; pen and brush carry over from step to step within a
// case.
QPixmap glyphPixmap(TGlyph glyph, int size)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(0x30, 0x30, 0x38), accent(0x2A, 0x7A, 0xD0), warm(0xE0, 0x90, 0x20), red(0xC8, 0x30, 0x30);
    QPen pen(ink, 1.4);
    p.setPen(pen);
    // A curved stroke rises from the bottom corner, (12, 12) for left or (4, 12) for right, bends
    // toward the opposite side, and ends in a filled head that points left for Undo and right for
    // Redo.
    auto arrow = [&](bool left) {
        QPainterPath path;
        path.moveTo(left ? 12 : 4, 12);
        path.cubicTo(left ? 12 : 4, 5, left ? 8 : 8, 4, left ? 4 : 12, 6);
        p.setPen(QPen(accent, 2));
        p.drawPath(path);
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        if (left)
            p.drawPolygon(QPolygonF({QPointF(1, 6), QPointF(6, 2), QPointF(6, 10)}));
        else
            p.drawPolygon(QPolygonF({QPointF(15, 6), QPointF(10, 2), QPointF(10, 10)}));
    };
    // Draws a filled chip with an ink border and two white lines; each caller then adds its own
    // mark in the bottom right: a green plus, a warm down triangle or a warm bar.
    auto chip = [&](const QColor &c) {
        p.setBrush(c);
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(QPointF(5, 6), QPointF(11, 6));
        p.drawLine(QPointF(5, 9), QPointF(9, 9));
    };
    switch (glyph) {
    case TGlyph::Numbers: {
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        // Half-pixel coordinates let the 1-pixel antialiased frame cover whole pixels instead of
        // blurring across two.
        p.drawRect(QRectF(0.5, 0.5, 15, 15));
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("0F"));
        break;
    }
    case TGlyph::Grid:
        // Antialiasing is off so the lines at 1, 6 and 11 stay single, sharp pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 1; i < 16; i += 5) {
            p.drawLine(i, 1, i, 15);
            p.drawLine(1, i, 15, i);
        }
        break;
    case TGlyph::Select: {
        QPen dash(ink, 1, Qt::DashLine);
        p.setPen(dash);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawRect(2, 2, 11, 11);
        p.fillRect(5, 5, 6, 6, accent);
        break;
    }
    case TGlyph::OpenPicture:
    // RemovePicture draws the same picture and then adds a red cross over it.
    case TGlyph::RemovePicture:
        p.setBrush(QColor(0xD8, 0xEC, 0xFF));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(QColor(0x40, 0xA0, 0x40));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(7, 7), QPointF(10, 10), QPointF(12, 8), QPointF(14, 13)}));
        p.setBrush(warm);
        p.drawEllipse(QPointF(11, 5.5), 1.6, 1.6);
        if (glyph == TGlyph::RemovePicture) {
            p.setPen(QPen(red, 2));
            p.drawLine(3, 3, 13, 13);
            p.drawLine(13, 3, 3, 13);
        }
        break;
    case TGlyph::Undo:
        arrow(true);
        break;
    case TGlyph::Redo:
        arrow(false);
        break;
    case TGlyph::OpenExtra:
        chip(accent);
        p.setPen(QPen(QColor(0x20, 0x90, 0x30), 2));
        p.drawLine(QPointF(12, 9), QPointF(12, 15));
        p.drawLine(QPointF(9, 12), QPointF(15, 12));
        break;
    case TGlyph::SaveExtra:
        chip(accent);
        p.setBrush(warm);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(9, 11), QPointF(15, 11), QPointF(12, 15)}));
        break;
    case TGlyph::GoToExtra:
        chip(accent);
        p.setPen(QPen(warm, 2));
        p.drawLine(QPointF(8, 13), QPointF(15, 13));
        break;
    case TGlyph::Bookmark:
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(4, 1), QPointF(12, 1), QPointF(12, 15), QPointF(8, 11), QPointF(4, 15)}));
        break;
    case TGlyph::GoTo:
        p.setPen(QPen(accent, 2));
        p.drawLine(QPointF(2, 8), QPointF(12, 8));
        p.setBrush(accent);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(15, 8), QPointF(10, 3), QPointF(10, 13)}));
        break;
    case TGlyph::Placeholder:
        // Antialiasing is off so the grey square and its corner-to-corner cross stay one pixel
        // sharp.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(0, 0, 16, 16, QColor(0x50, 0x50, 0x50));
        p.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
        p.drawLine(0, 0, 15, 15);
        p.drawLine(15, 0, 0, 15);
        break;
    case TGlyph::LineBreak: {
        // A return arrow: down from the top right, then left.
        p.setPen(QPen(QColor(0x40, 0xD0, 0x40), 1.6));
        p.drawLine(QPointF(12, 2), QPointF(12, 10));
        p.drawLine(QPointF(12, 10), QPointF(4, 10));
        QPainterPath head;
        head.moveTo(2, 10);
        head.lineTo(6, 6.5);
        head.lineTo(6, 13.5);
        head.closeSubpath();
        p.fillPath(head, QColor(0x40, 0xD0, 0x40));
        break;
    }
    case TGlyph::TextEnd:
        // A red stop square with a white bar.
        p.fillRect(QRectF(2, 2, 12, 12), QColor(0xD0, 0x30, 0x30));
        p.fillRect(QRectF(5, 7, 6, 2), Qt::white);
        break;
    case TGlyph::ShiftLeft:
    case TGlyph::ShiftRight:
    case TGlyph::ShiftUp:
    case TGlyph::ShiftDown: {
        // A filled triangle pointing the way the pixels move, over a short bar at the edge they leave.
        p.save();
        // The triangle is drawn pointing right around the centre and turned in quarter steps; with
        // y pointing down, Qt's rotate turns clockwise on screen, so 1 turn points down, 2 left
        // and 3 up.
        p.translate(8, 8);
        const int turns = glyph == TGlyph::ShiftRight ? 0 : glyph == TGlyph::ShiftDown ? 1
                        : glyph == TGlyph::ShiftLeft  ? 2 : 3;
        p.rotate(90.0 * turns);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // The tip is at x = 6 and the base at x = -1; the bar from x = -7 to -4 sits at the edge
        // the pixels leave.
        p.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(-1, -6), QPointF(-1, 6)}));
        p.fillRect(QRectF(-7, -4, 3, 8), ink);
        p.restore();
        break;
    }
    case TGlyph::FlipHorizontal:
    case TGlyph::FlipVertical: {
        p.save();
        // The vertical flip is the horizontal picture turned 90 degrees about the centre (8, 8),
        // so its mirror line runs across instead of down.
        if (glyph == TGlyph::FlipVertical) {
            p.translate(8, 8);
            p.rotate(90);
            p.translate(-8, -8);
        }
        p.setPen(QPen(ink, 1, Qt::DashLine));
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPolygon(QPolygonF({QPointF(6.5, 3), QPointF(1, 12), QPointF(6.5, 12)}));
        p.setBrush(warm);
        p.drawPolygon(QPolygonF({QPointF(9.5, 3), QPointF(15, 12), QPointF(9.5, 12)}));
        p.restore();
        break;
    }
    case TGlyph::RotateLeft:
    case TGlyph::RotateRight: {
        // A circle open at the top with the arrow head at the end the turn runs to, pointing along it:
        // counter-clockwise for a left turn, clockwise for a right turn.
        const bool left = glyph == TGlyph::RotateLeft;
        const QPointF centre(8, 9);
        const qreal r = 5;
        // drawArc takes angles in sixteenths of a degree. A left turn sweeps from 135 to 435,
        // ending at 75; a right turn runs from 45 down to -255, the same place as 105. Either way
        // a 60-degree gap stays open near the top.
        const qreal start = left ? 135 : 45, span = left ? 300 : -300; // degrees, counter-clockwise positive
        const qreal end = qDegreesToRadians(start + span);
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), int(start * 16), int(span * 16));
        // On screen (y down) the end point and the direction of travel there.
        const QPointF tip(centre.x() + r * qCos(end), centre.y() - r * qSin(end));
        const qreal sign = left ? 1 : -1;
        // Differentiating (cos, -sin) gives (-sin, -cos), the counter-clockwise direction on
        // screen; the sign flips it for the clockwise turn, and across is that direction turned a
        // quarter.
        const QPointF along(-sign * qSin(end), -sign * qCos(end)), across(-along.y(), along.x());
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        // The head reaches 4 pixels past the arc's end, and its base, 1 pixel behind the end, is 7
        // pixels wide.
        p.drawPolygon(QPolygonF({tip + along * 4, tip - along * 1 + across * 3.5, tip - along * 1 - across * 3.5}));
        break;
    }
    case TGlyph::Clear:
        p.setBrush(Qt::white);
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(red, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
        break;
    case TGlyph::OpenBitmap:
    case TGlyph::SaveBitmap: {
        p.setRenderHint(QPainter::Antialiasing, false);
        // A 4 x 4 checker of pixels, then an arrow in or out.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                p.fillRect(1 + 3 * j, 1 + 3 * i, 3, 3, (i + j) % 2 ? accent : QColor(0xD8, 0xEC, 0xFF));
        // Antialiasing comes back on for the arrow's slanted edges.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(glyph == TGlyph::OpenBitmap ? QColor(0x20, 0x90, 0x30) : warm);
        // The arrow points down for opening and up for saving.
        if (glyph == TGlyph::OpenBitmap)
            p.drawPolygon(QPolygonF({QPointF(12, 15), QPointF(8, 10), QPointF(16, 10)}));
        else
            p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(8, 14), QPointF(16, 14)}));
        break;
    }
    case TGlyph::Pen:
        p.setPen(QPen(ink, 1));
        p.setBrush(warm);
        p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(4, 9), QPointF(12, 1), QPointF(15, 4), QPointF(7, 12)}));
        p.setBrush(ink);
        p.drawPolygon(QPolygonF({QPointF(3, 13), QPointF(3.6, 10.6), QPointF(5.4, 12.4)}));
        break;
    case TGlyph::Fill:
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(7, 2), QPointF(13, 8), QPointF(8, 13)}));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(12, 8), QPointF(8, 12)}));
        p.drawEllipse(QPointF(14, 13), 1.6, 2.2);
        break;
    case TGlyph::Dropper:
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0xD8, 0xEC, 0xFF));
        p.drawPolygon(QPolygonF({QPointF(2, 14), QPointF(2, 12), QPointF(9, 5), QPointF(11, 7), QPointF(4, 14)}));
        p.setBrush(ink);
        p.drawEllipse(QPointF(12, 4), 2.8, 2.8);
        break;
    }
    // The painter has to end before the pixmap is returned or scaled, because until then it is
    // still painting on it.
    p.end();
    // Size 16 returns the drawing unchanged; any other size is smoothly scaled and stays square.
    return size == 16 ? pm : pm.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QIcon glyphIcon(TGlyph glyph)
{
    // The icon holds only the 16-pixel drawing, and Qt scales it when another size is needed.
    return QIcon(glyphPixmap(glyph));
}

// Hexadecimal digit glyphs, 5 x 10 pixels each, white on a dark backing so they read on any tile.
const QImage &hexDigitGlyphs()
{
    // The image is built once, on the first call, and shared by every later call; the reference
    // returned stays valid for the rest of the program.
    static const QImage glyphs = [] {
        QImage img(16 * 5, 10, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        QFont f(QStringLiteral("monospace"));
        f.setPixelSize(9);
        f.setBold(true);
        // Antialiasing is off so the 9-pixel digits stay crisp at this small size.
        f.setStyleStrategy(QFont::NoAntialias);
        p.setFont(f);
        for (int d = 0; d < 16; ++d) {
            // Each digit gets its own partly transparent dark backing, 5 by 10 pixels, so digit
            // d's cell starts at x = 5d: A lies at x = 50.
            p.fillRect(d * 5, 0, 5, 10, QColor(0, 0, 0, 160));
            p.setPen(Qt::white);
            // QString::number writes the digits 10 to 15 in lowercase, so toUpper is needed.
            p.drawText(QRect(d * 5, 0, 5, 10), Qt::AlignCenter, QString::number(d, 16).toUpper());
        }
        return img;
    }();
    return glyphs;
}

} // namespace ktm
