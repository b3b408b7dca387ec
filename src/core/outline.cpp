// Outlines of marked cells, joined edge by edge into polygons.
#include "outline.h"

namespace ktm {

TListOfEdge MarkedCellEdges(const TTileMarks &marks, int topLine, int rows, int cellSize)
{
    TListOfEdge edges;
    // Positions outside the area (negative, past rows, past column 15 or past the last marks row)
    // count as unmarked, so a marked cell on the area's border still gives that side.
    auto marked = [&](int i, int j) {
        const int row = topLine + i;
        return i >= 0 && i < rows && j >= 0 && j < 16 && row >= 0 && row < int(marks.size()) &&
               marks[size_t(row)][size_t(j)];
    };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < 16; ++j) {
            if (!marked(i, j))
                continue;
            // For example, cellSize 8 and a lone marked cell (0,0) give (0,0)-(0,8), (8,0)-(8,8),
            // (0,0)-(8,0) and (0,8)-(8,8).
            const int x0 = cellSize * j, x1 = x0 + cellSize, y0 = cellSize * i, y1 = y0 + cellSize;
            if (!marked(i, j - 1))
                edges.push_back({QPoint(x0, y0), QPoint(x0, y1)});
            if (!marked(i, j + 1))
                edges.push_back({QPoint(x1, y0), QPoint(x1, y1)});
            if (!marked(i - 1, j))
                edges.push_back({QPoint(x0, y0), QPoint(x1, y0)});
            if (!marked(i + 1, j))
                edges.push_back({QPoint(x0, y1), QPoint(x1, y1)});
        }
    return edges;
}

std::vector<QPolygon> JoinEdges(TListOfEdge edges)
{
    // Starts with one empty polygon so that the loop always has a back() to grow.
    std::vector<QPolygon> polygons(1);
    while (!edges.empty()) {
        QPolygon &poly = polygons.back();
        if (poly.isEmpty()) {
            poly << edges.front().Point1 << edges.front().Point2;
            edges.erase(edges.begin());
        }
        const QPoint last = poly.back();
        bool found = false;
        for (auto it = edges.begin(); it != edges.end(); ++it) {
            if (it->Point1 == last || it->Point2 == last) {
                // Appends the edge's other end, so an edge is accepted in either direction. The
                // lone cell above closes as (0,0),(0,8),(8,8),(8,0),(0,0).
                poly << (it->Point1 == last ? it->Point2 : it->Point1);
                edges.erase(it);
                found = true;
                break;
            }
        }
        if (!found)
            polygons.emplace_back();
    }
    // Empty input, or a last edge that touches nothing, leaves a trailing empty polygon, which is
    // dropped here.
    if (polygons.back().isEmpty())
        polygons.pop_back();
    return polygons;
}

} // namespace ktm
