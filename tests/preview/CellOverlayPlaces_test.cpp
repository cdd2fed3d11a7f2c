// Where the overlay pictures go in a cell of a given size, in the cell's own pixels (right and bottom are
// the edges' values), and which variant picture a column and colour take.
#include <gtest/gtest.h>

#include "preview/PreviewVideo.h"
#include "support/CellFixture.h"

using kxpreview_test::edges;

namespace {

TEST(CellOverlayPlaces, IconsSitAtTheTopRightAndScaleDownInSmallCells)
{
    struct Case
    {
        const char *why;
        // Holds the computed rectangle of either picture; the record mark cases use it too.
        QRect alarm;
        QRect expected;
    };
    // At 640 wide the icon's right edge is 640 - 5 = 635 and its left 635 - 32 = 603. The record
    // mark takes that alarm left edge as its last argument and ends 2 pixels before it: 603 - 2 =
    // 601, 601 - 32 = 569. An argument of 0 means no alarm icon, and the mark takes the corner
    // itself.
    const Case cases[] = {
        {"a 180 x 120 cell", PreviewVideo::alarmIconRect(180, 120), edges(147, 5, 175, 31)},
        {"a large cell", PreviewVideo::alarmIconRect(640, 360), edges(603, 5, 635, 37)},
        {"low but wide: only the height shrinks", PreviewVideo::alarmIconRect(640, 100),
         edges(603, 5, 635, 26)},
        {"record mark alone", PreviewVideo::recordMarkRect(640, 360, 0), edges(603, 5, 635, 37)},
        {"record mark left of the alarm icon", PreviewVideo::recordMarkRect(640, 360, 603),
         edges(569, 5, 601, 37)},
        {"record mark in a small cell", PreviewVideo::recordMarkRect(180, 120, 147), edges(117, 5, 145, 31)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.alarm, c.expected);
    }
}

TEST(CellOverlayPlaces, VariantIconsStandAlongTheBottomFromTheRight)
{
    // Columns count from the right and touch each other: column 4 starts at 603 - 4 * 32 = 475.
    EXPECT_EQ(PreviewVideo::variantIconRect(0, 640, 360), edges(603, 323, 635, 355));
    EXPECT_EQ(PreviewVideo::variantIconRect(4, 640, 360), edges(475, 323, 507, 355));
    EXPECT_EQ(PreviewVideo::variantIconRect(0, 180, 120), edges(147, 89, 175, 115));
    EXPECT_EQ(PreviewVideo::variantIconRect(1, 180, 120), edges(118, 89, 147, 115));
    // Wide but low: the widths stay unscaled.
    EXPECT_EQ(PreviewVideo::variantIconRect(1, 640, 100), edges(571, 74, 603, 95));
}

TEST(CellOverlayPlaces, ColumnsAndColoursPickTheirVariantPicture)
{
    struct Case
    {
        int column, colour, index;
    };
    // Colour 0 draws no picture, hence -1. Columns 0 to 2 have two colours each, at 2 * column +
    // colour - 1, so column 2 colour 2 gives 5. Columns 3 and 4 have colour 1 alone, at 6 and 7,
    // and the last two pairs fall back to 0.
    const Case cases[] = {{0, 0, -1}, {0, 1, 0}, {0, 2, 1}, {1, 1, 2}, {1, 2, 3}, {2, 1, 4},
                          {2, 2, 5},  {3, 1, 6}, {4, 1, 7}, {3, 2, 0}, {5, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " colour " << c.colour);
        EXPECT_EQ(PreviewVideo::variantPictureIndex(c.column, c.colour), c.index);
    }
}

} // namespace
