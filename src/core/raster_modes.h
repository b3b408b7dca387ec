// The sixteen two-operand raster modes that grid lines are drawn with, and the selection frame look.
#pragma once

#include <QPainter>
#include <QStringList>

namespace ktm {

// The items of the raster-mode list, in order; the index is the mode.
const QStringList &penModeNames();
constexpr int kPenModeCopy = 4;

// The composition mode for a raster-mode index (0..15); out-of-range indexes give copy.
// Draw on an RGB32 image with antialiasing off for the raster result to be exact.
QPainter::CompositionMode penModeComposition(int index);

// Paints a selection frame of `size` into `painter`: with animation, a white outline and over it a
// black outline dashed 4 on, 4 off at `dashOffset`; without, a still frame whose pens grow to 2 pixels
// on frames 32 pixels wide or more.
void paintSelectionFrame(QPainter &painter, const QSize &size, bool animation, int dashOffset);

} // namespace ktm
