// Small raster utilities of the tile editor and the map windows: quarter turns, mirroring, cyclic shifts,
// grid lines and raw row copies.
#pragma once

#include <QImage>
#include <QRgb>
#include <span>

namespace ktm {

// Quarter-turns an 8-bit bitmap in place by `angle` degrees counter-clockwise (90 turns left, 270
// right). The turned picture is stretched back into the bitmap's own width and height, so a non-square
// bitmap is squeezed, never resized; the colour table is kept. Throws KtmError for a bitmap that is not
// 8 bits per pixel and for an angle that is not a non-negative multiple of 90.
void Rotate90(int angle, QImage &bitmap);

// Mirrors the bitmap in place: top-bottom when `vertical`, then left-right when `horizontal`. Works on
// any whole-byte pixel size (8, 16, 24, 32 bits); throws KtmError for smaller pixels.
void FlipBitmap(QImage &bitmap, bool horizontal, bool vertical);

enum TShiftDirection { sdUp = 0, sdDown = 1, sdLeft = 2, sdRight = 3 };
// Shifts the bitmap cyclically by one pixel: the row or column pushed out at one edge comes in at the
// other. Whole-byte pixel sizes only, as FlipBitmap; other directions do nothing.
void ShiftBitmap(QImage &bitmap, int direction);

// One set of grid lines: a line every stepX pixels across and every stepY pixels down, from the first
// multiple on (not at 0); a step below 1 draws no lines in that direction.
struct TGridLines {
    int stepX = 0;
    int stepY = 0;
    QRgb color = 0; // opaque: its alpha is ignored
};
// Draws the sets of one-pixel lines in order on a 32-bit picture, each line crossing the whole picture
// in raster mode `penMode` (0..15): a set's vertical lines, then its horizontal lines, then the next
// set's; a crossing pixel takes each line's mode in turn. The bits are those QPainter gives for the
// same lines; where the mode is a bit operation (it is for every mode on RGB32 and premultiplied
// ARGB32) the pixels are changed directly, without the painter's per-span work.
void DrawGridLines(QImage &picture, std::span<const TGridLines> sets, int penMode);

// Draws an 8-bit picture enlarged zoomX x zoomY times (each pixel a block, nearest neighbour) into the
// RGB32 `target` with its top-left at (0, 0), clipped to the target, through the picture's colour
// table: the pixels QPainter::drawImage gives for that rectangle, without converting the picture
// first. Handles a picture with a 256-entry opaque colour table; returns false and draws nothing for
// any other picture or target.
bool ZoomIndexed8(const QImage &source, int zoomX, int zoomY, QImage &target);

// The editor's pixel grid over a zoomed picture: when both zooms are above 3, lines in `color1` at every
// zoom step; then the tile lines every zoom x tile size, in `color2` (in `color1` when either zoom is
// below 4). Lines cross the whole picture and are drawn in raster mode `penMode` (0..15). 8-bit
// pictures are drawn on a 32-bit copy and mapped back to their own colour table.
void DrawEditorGrid(QImage &picture, int zoomX, int zoomY, int tileHeight, int tileWidth, QRgb color1,
                    QRgb color2, int penMode);

// Lines in `color` at every multiple of the cell width and height (from the first, not at 0), crossing
// the whole bitmap, in raster mode `penMode`. Non-positive cell sizes draw no lines in that direction.
void DrawCellGrid(QImage &bitmap, int cellWidth, int cellHeight, QRgb color, int penMode);

// Copies raw pixel bytes row by row: min(heights) rows of min(widths) bytes, never more than either
// row holds. The pixel formats are not converted (an 8-bit source keeps its palette indexes).
void CopyPixelRows(const QImage &source, QImage &destination);

} // namespace ktm
