// The sixteen two-operand raster modes that grid lines are drawn with, and the selection frame look.
#pragma once

#include <QImage>
#include <QPainter>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace ktm {

// The items of the raster-mode list, in order; the index is the mode.
const QStringList &penModeNames();
constexpr int kPenModeCopy = 4;

// The composition mode for a raster-mode index (0..15); out-of-range indexes give copy.
// Draw on an RGB32 image with antialiasing off for the raster result to be exact.
QPainter::CompositionMode penModeComposition(int index);

// What painting a solid colour in a raster mode does to one 32-bit pixel, as a bit operation:
// pixel' = (pixel & keep) ^ flip.
struct TSolidRasterOp {
    uint32_t keep = ~0u;
    uint32_t flip = 0;
    uint32_t operator()(uint32_t pixel) const { return (pixel & keep) ^ flip; }
};
// The operation QPainter performs when it fills with opaque `color` (its alpha is ignored, as
// QColor(QRgb) does) in raster mode `penMode` on an image of the 32-bit `format`, read from Qt's own
// result on sample pixels, so that loops over raw pixels give exactly the bits the painter would.
// Empty when the result is not such a bit operation of the pixel (then paint with QPainter).
std::optional<TSolidRasterOp> solidRasterOp(QImage::Format format, int penMode, QRgb color);

// Paints a selection frame of `size` into `painter`: with animation, a white outline and over it a
// black outline dashed 4 on, 4 off at `dashOffset`; without, a still frame whose pens grow to 2 pixels
// on frames 32 pixels wide or more.
void paintSelectionFrame(QPainter &painter, const QSize &size, bool animation, int dashOffset);

} // namespace ktm
