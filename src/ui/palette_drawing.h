// Drawing of the colour swatches: the palette window's picture, the editor's colour strip, grid colours.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>

namespace ktm {

class TPaletteState;

// The whole table as 16 rows of 16 squares of 16 x 16 pixels, the "F"/"B" markers (one "BF" when
// Foreground equals Background) on the current row and a white frame round that row. `picture`
// should be 256 x 256; what falls outside it is clipped.
void drawPalettePicture(QImage &picture, const TPaletteState &palette, const QFont &font = QFont());

// The current row as 16 stacked 30 x 16 swatches with the markers and a white frame round the
// current sub-palette. `strip` should be 30 x 256.
void drawColorStrip(QImage &strip, const TPaletteState &palette, const QFont &font = QFont());

// The two grid colours side by side: a 16 x 16 square, then a 32 x 16 rectangle from x 16.
void drawGridSwatches(QImage &image, const QColor &first, const QColor &second);

} // namespace ktm
