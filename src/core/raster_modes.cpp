// The sixteen raster modes of grid lines and the selection frame look.
#include "raster_modes.h"

#include <algorithm>
#include <iterator>

namespace ktm {

// Entry for entry, the order matches penModeComposition's table: index 4, "Copy", is kPenModeCopy
// and maps to CompositionMode_Source.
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

// Index 2, "Nop", uses CompositionMode_Destination, which leaves pixels as they are.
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

// Instead of deriving the operation from the mode, this paints the real colour over sample pixels
// and reads the bits back. Filling 0 gives flip, since (0 & keep) ^ flip = flip, and filling
// all-ones gives keep ^ flip. For example, if 0 becomes 0xFF000000 and all-ones stays 0xFFFFFFFF,
// then keep = 0x00FFFFFF and flip = 0xFF000000.
std::optional<TSolidRasterOp> solidRasterOp(QImage::Format format, int penMode, QRgb color)
{
    // All-zero and all-one pixels give the operation; the others check that it is one.
    static constexpr uint32_t kSamples[] = {0x00000000u, 0xFFFFFFFFu, 0xFF5A3C96u, 0xFFA5C369u, 0x80112233u,
                                            0x00FF00FFu, 0x7FEDCBA9u, 0xFF0F0F0Fu, 0xC3F0E1D2u, 0xFF000000u};
    constexpr int n = int(std::size(kSamples));
    QImage probe(n, 1, format);
    // The bit form works on 32-bit words, so formats that cannot be created or have another depth
    // give no operation.
    if (probe.isNull() || probe.depth() != 32)
        return std::nullopt;
    auto *row = reinterpret_cast<uint32_t *>(probe.scanLine(0));
    std::copy(std::begin(kSamples), std::end(kSamples), row);
    {
        QPainter p(&probe);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setCompositionMode(penModeComposition(penMode));
        p.fillRect(0, 0, n, 1, QColor(color));
    }
    const auto *out = reinterpret_cast<const uint32_t *>(probe.constScanLine(0));
    const TSolidRasterOp op{out[0] ^ out[1], out[0]};
    // Every sample has to match; a mode whose result is not of the form (pixel & keep) ^ flip on
    // some sample comes out empty.
    for (int i = 0; i < n; ++i)
        if (op(kSamples[i]) != out[i])
            return std::nullopt;
    return op;
}

// The painter state is saved and restored, so pen, brush and antialiasing changes never reach the
// caller.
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
        // p is 0 below 16 pixels wide, 1 from 16 and 2 from 32, and the drawn width is at least 1.
        // For w = 40, p = 2: the white square is inset by 1 and spans 38, and the black lines run
        // only along the left and top edges.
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
