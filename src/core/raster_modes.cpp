// The sixteen raster modes of grid lines and the selection frame look.
#include "raster_modes.h"

#include <algorithm>

namespace ktm {

const QStringList &penModeNames()
{
    static const QStringList names{
        QStringLiteral("Black"),       QStringLiteral("White"),      QStringLiteral("Nop"),
        QStringLiteral("Not"),         QStringLiteral("Copy"),       QStringLiteral("NotCopy"),
        QStringLiteral("MergePenNot"), QStringLiteral("MaskPenNot"), QStringLiteral("MergeNotPen"),
        QStringLiteral("MaskNotPen"),  QStringLiteral("Merge"),      QStringLiteral("NotMerge"),
        QStringLiteral("Mask"),        QStringLiteral("NotMask"),    QStringLiteral("XOR"),
        QStringLiteral("NotXor")};
    return names;
}

QPainter::CompositionMode penModeComposition(int index)
{
    using C = QPainter::CompositionMode;
    static const C modes[16] = {
        C::RasterOp_ClearDestination,          C::RasterOp_SetDestination,
        C::CompositionMode_Destination,        C::RasterOp_NotDestination,
        C::CompositionMode_Source,             C::RasterOp_NotSource,
        C::RasterOp_SourceOrNotDestination,    C::RasterOp_SourceAndNotDestination,
        C::RasterOp_NotSourceOrDestination,    C::RasterOp_NotSourceAndDestination,
        C::RasterOp_SourceOrDestination,       C::RasterOp_NotSourceAndNotDestination,
        C::RasterOp_SourceAndDestination,      C::RasterOp_NotSourceOrNotDestination,
        C::RasterOp_SourceXorDestination,      C::RasterOp_NotSourceXorDestination};
    return index >= 0 && index < 16 ? modes[index] : C::CompositionMode_Source;
}

void paintSelectionFrame(QPainter &painter, const QSize &size, bool animation, int dashOffset)
{
    const int w = size.width(), h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    if (animation) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(0, 0, w - 1, h - 1);
        QPen dashed(Qt::black, 1);
        dashed.setDashPattern({4, 4});
        dashed.setDashOffset(dashOffset);
        painter.setPen(dashed);
        painter.drawRect(0, 0, w - 1, h - 1);
    } else {
        const int p = std::min(w / 16, 2);
        const int width = std::max(p, 1);
        QPen white(Qt::white, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter.setPen(white);
        painter.drawRect(p / 2, p / 2, w - std::max(p, 1), h - std::max(p, 1));
        QPen black(Qt::black, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(black);
        painter.drawLine(p / 2, 0, p / 2, h - p);
        painter.drawLine(0, p / 2, w, p / 2);
    }
    painter.restore();
}

} // namespace ktm
