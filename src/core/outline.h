// Outlines of marked cells: the sides of marked cells that border unmarked ones, joined into polygons.
#pragma once

#include <QPoint>
#include <QPolygon>
#include <array>
#include <vector>

namespace ktm {

// One side of a cell, between two cell corners.
struct TEdge {
    QPoint Point1;
    QPoint Point2;
    bool operator==(const TEdge &) const = default;
};
using TListOfEdge = std::vector<TEdge>;

// A mark per tile number 0..2047, sixteen per row: [n div 16][n mod 16].
using TTileMarks = std::array<std::array<bool, 16>, 128>;

// The sides of the marked cells of rows topLine .. topLine + rows - 1 (columns 0..15) that border no
// other marked cell of that area, in picture pixels: cell (i, j), i counted from topLine, covers
// cellSize * j .. cellSize * (j + 1) by cellSize * i .. cellSize * (i + 1). Cells are visited row by
// row; each gives its left, right, top and bottom side in that order.
TListOfEdge MarkedCellEdges(const TTileMarks &marks, int topLine, int rows, int cellSize);

// Joins edges into polygons: a polygon starts with the first remaining edge's two points and grows by
// the first remaining edge that touches its last point, until none does; then the next polygon starts.
// Closed outlines end on their first point again.
std::vector<QPolygon> JoinEdges(TListOfEdge edges);

} // namespace ktm
