/*
 * Checks how a layout divides its rows and columns into square views, both for the predefined
 * layouts of the shared manager and for layouts merged step by step with expandCell(). A layout is
 * read through dimension() and cellSize(), which gives a view's span at its top-left position and
 * 0 at the positions it covers. One helper turns that into text to compare the view order, the
 * other counts how often each position is covered. Together they catch wrong shapes as well as
 * gaps and overlaps.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "widgets/KXVideoScreenLayout.h"

namespace {

// The views of a layout in view order, each as "row,col:span".
QString viewOrder(const KXVideoScreenLayout &layout)
{
    int rows = 0, cols = 0;
    layout.dimension(rows, cols);
    QStringList views;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Covered positions give 0 and are skipped, so a view is listed once, at its top-left
            // corner. A 3 x 3 layout with a merged 2 x 2 corner starts "0,0:2 0,2:1 1,2:1".
            if (const int span = layout.cellSize(r, c))
                views << QStringLiteral("%1,%2:%3").arg(r).arg(c).arg(span);
        }
    }
    return views.join(' ');
}

// Every position covered exactly once, and each merged view's other positions hold 0.
void expectSquaresTileTheGrid(const KXVideoScreenLayout &layout)
{
    int rows = 0, cols = 0;
    layout.dimension(rows, cols);
    std::vector<int> cover(rows * cols, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int span = layout.cellSize(r, c);
            for (int i = 0; span && i < span; ++i) {
                for (int j = 0; j < span; ++j) {
                    // Must come before the increment: a failed assertion leaves this helper, so a
                    // view reaching past the edge never indexes outside the vector. The caller's
                    // loop still goes on.
                    ASSERT_LT(r + i, rows);
                    ASSERT_LT(c + j, cols);
                    ++cover[(r + i) * cols + c + j];
                }
            }
        }
    }
    // A count of 0 is a gap and 2 or more an overlap. The message turns the index back into a
    // position: 6 in 4 columns is "1,2".
    for (int k = 0; k < rows * cols; ++k)
        EXPECT_EQ(cover[k], 1) << "position " << k / cols << "," << k % cols;
}

} // namespace

TEST(Layouts, PredefinedLayoutsHaveTheirShapes)
{
    struct Case
    {
        int index, views, rows, cols;
        const char *firstRow; // views of row 0, in view order; null: not checked
    };
    // The number of views follows from the area: a 4 x 4 layout with one 3 x 3 view has 16 - 9 = 7
    // single views left, 8 in all.
    const Case cases[] = {
        {0, 1, 1, 1, "0,0:1"},
        {1, 4, 2, 2, nullptr},
        {2, 6, 3, 3, "0,0:2 0,2:1"},
        {3, 8, 4, 4, "0,0:3 0,3:1"},
        {4, 9, 3, 3, nullptr},
        {5, 10, 4, 4, "0,0:2 0,2:2"},
        {6, 10, 5, 5, "0,0:4 0,4:1"},
        {7, 13, 4, 4, nullptr},
        {8, 13, 5, 5, "0,0:2 0,2:2 0,4:1"},
        {9, 14, 5, 5, "0,0:3 0,3:2"},
        {10, 16, 4, 4, nullptr},
        {11, 17, 5, 5, nullptr},
        {12, 19, 5, 5, nullptr},
        {13, 22, 5, 5, nullptr},
        {14, 25, 5, 5, nullptr},
        {15, 32, 7, 7, nullptr},
        {16, 64, 8, 8, nullptr},
        {17, 128, 12, 12, nullptr},
        {18, 35, 5, 7, nullptr},
        {19, 56, 7, 8, nullptr},
    };
    KXVideoScreenLayoutManager *manager = KXVideoScreenLayoutManager::instance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, KXVideoScreenLayoutManager::instance());
    // The table has to list every predefined layout, so adding one to the manager means adding a
    // row here.
    ASSERT_EQ(manager->count(), int(std::size(cases)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const KXVideoScreenLayout *layout = manager->getLayout(c.index);
        EXPECT_EQ(layout->parent(), manager);
        EXPECT_EQ(layout->count(), c.views);
        int rows = 0, cols = 0;
        layout->dimension(rows, cols);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(cols, c.cols);
        expectSquaresTileTheGrid(*layout);
        if (c.firstRow) {
            EXPECT_TRUE(viewOrder(*layout).startsWith(QString::fromLatin1(c.firstRow)));
        }
    }
}

TEST(Layouts, ViewOrderFollowsTopLeftPositions)
{
    struct Case
    {
        int index;
        const char *order; // the first views, in view order
    };
    // The order goes row by row over top-left corners, not by size. In layout 7 the merged middle
    // view at 1,1 comes sixth, after the four views of row 0 and the one at 1,0.
    const Case cases[] = {
        {7, "0,0:1 0,1:1 0,2:1 0,3:1 1,0:1 1,1:2 1,3:1 2,0:1 2,3:1 3,0:1 3,1:1 3,2:1 3,3:1"},
        {15, "0,0:2 0,2:2 0,4:1 0,5:1 0,6:1 1,4:1 1,5:1 1,6:1 2,0:2 2,2:3 2,5:1 2,6:1 3,5:1"},
        {17, "0,0:3 0,3:3 0,6:1 0,7:1 0,8:1 0,9:1 0,10:1 0,11:1 1,6:1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        const QString order = viewOrder(*KXVideoScreenLayoutManager::instance()->getLayout(c.index));
        EXPECT_TRUE(order.startsWith(QString::fromLatin1(c.order))) << order.toStdString();
    }
}

TEST(Layouts, ExpandCellClaimsOnlySingleViews)
{
    struct Step
    {
        int row, col, span;
    };
    struct Case
    {
        const char *why;
        int rows, cols;
        std::vector<Step> steps;
        int views;
        const char *order;
    };
    // A merge succeeds completely or changes nothing. In the last case the square of 4 from 0,0
    // would run into the view at 2,2; although the ring for span 2 is free, 0,0 stays single and
    // 25 - 4 + 1 = 22 views remain.
    const Case cases[] = {
        {"a new layout is all single views", 3, 3, {}, 9, "0,0:1 0,1:1 0,2:1 1,0:1 1,1:1 1,2:1 2,0:1 2,1:1 2,2:1"},
        {"a merge over a covered corner changes nothing", 3, 3, {{0, 0, 2}, {0, 1, 2}}, 6,
         "0,0:2 0,2:1 1,2:1 2,0:1 2,1:1 2,2:1"},
        {"a second square beside the first", 4, 4, {{0, 0, 2}, {1, 2, 2}}, 10,
         "0,0:2 0,2:1 0,3:1 1,2:2 2,0:1 2,1:1 3,0:1 3,1:1 3,2:1 3,3:1"},
        {"a square starting on a covered position", 4, 4, {{0, 0, 2}, {1, 1, 2}}, 13, nullptr},
        {"a square overlapping another merged view", 4, 4, {{1, 1, 2}, {0, 0, 2}}, 13, nullptr},
        {"a square leaving the grid", 4, 4, {{2, 2, 3}}, 16, nullptr},
        {"a corner outside the grid", 4, 4, {{4, 0, 2}}, 16, nullptr},
        {"growing a merged view claims its new ring", 5, 5, {{0, 0, 2}, {0, 0, 3}}, 17, "0,0:3 0,3:1"},
        {"a merged view is never shrunk", 5, 5, {{0, 0, 3}, {0, 0, 2}}, 17, "0,0:3 0,3:1"},
        {"a span not above the present one", 3, 3, {{0, 0, 1}}, 9, nullptr},
        {"a blocked outer ring leaves the inner rings too", 5, 5, {{2, 2, 2}, {0, 0, 4}}, 22, "0,0:1 0,1:1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXVideoScreenLayout layout(c.rows, c.cols);
        // The steps build on one another, so their order is part of the case: swapping the two
        // steps of a growing view would turn it into the shrinking case.
        for (const Step &s : c.steps)
            layout.expandCell(s.row, s.col, s.span);
        EXPECT_EQ(layout.count(), c.views);
        if (c.order) {
            EXPECT_TRUE(viewOrder(layout).startsWith(QString::fromLatin1(c.order)))
                << viewOrder(layout).toStdString();
        }
        expectSquaresTileTheGrid(layout);
    }
    KXVideoScreenLayout small(3, 3);
    // Row 3 is the first one past a 3-row grid. Positions outside answer 0, the same as covered
    // ones.
    EXPECT_EQ(small.cellSize(3, 0), 0);
    EXPECT_EQ(small.cellSize(0, -1), 0);
}
