// Outlines of marked cells: which sides are edges, and how edges join into closed polygons.
#include "core/outline.h"

#include <gtest/gtest.h>

using namespace ktm;

TEST(Outline, BlocksOfMarkedCellsJoinIntoClosedPolygons)
{
    TTileMarks marks{};
    // A 2 x 2 block at cells 1-2 of rows 0-1, and a single cell at row 3, column 7.
    marks[0][1] = marks[0][2] = marks[1][1] = marks[1][2] = true;
    marks[3][7] = true;
    const TListOfEdge edges = MarkedCellEdges(marks, 0, 16, 16);
    ASSERT_EQ(edges.size(), 8u + 4u);
    const std::vector<QPolygon> polys = JoinEdges(edges);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(polys[0].size(), 9); // eight edges, back to the first corner
    EXPECT_EQ(polys[0].front(), polys[0].back());
    EXPECT_EQ(polys[0].boundingRect(), QRect(QPoint(16, 0), QPoint(48, 32)));
    EXPECT_EQ(polys[1].size(), 5);
    EXPECT_EQ(polys[1].boundingRect(), QRect(QPoint(112, 48), QPoint(128, 64)));

    // Rows above the visible area do not count as neighbours: the block's lower half gets a top side.
    const TListOfEdge lower = MarkedCellEdges(marks, 1, 16, 16);
    EXPECT_EQ(lower.size(), 6u + 4u);
    EXPECT_EQ(lower[0], (TEdge{QPoint(16, 0), QPoint(16, 16)}));
    EXPECT_TRUE(JoinEdges({}).empty());
}
