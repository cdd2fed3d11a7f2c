// The page's split-screen layouts: which windows show in which cells of the grid, which window stays
// selected, and the timeline's rows, for layouts of the live view's numbering.
#include <QGridLayout>

#include <gtest/gtest.h>

#include "PageFixture.h"
#include "localplayback/Widget_LocalPlayback.h"
#include "localplayback/Widget_LocalPlayback_TimeCtrl.h"
#include "localplayback/Widget_LocalPlayback_Video.h"
#include "localplayback/Widget_LocalPlayback_Videos.h"

using namespace kxlocalplayback_test;

namespace {

// Both ends are included: range(0, 3) is 0, 1, 2, 3. A last below first gives an empty list.
QList<int> range(int first, int last)
{
    QList<int> out;
    for (int n = first; n <= last; ++n)
        out << n;
    return out;
}

using LocalPlaybackLayout = PageFixture;

// Every case starts from a new page, runs its steps in order and checks just the final state.
TEST_F(LocalPlaybackLayout, WindowsFillTheLayoutsCellsAndTheSelectionFollowsItsRule)
{
    struct Step
    {
        int select; // the window selected first (its list position), -1: none
        int layout;
    };
    struct Case
    {
        const char *why;
        QList<Step> steps;
        QList<int> shown;
        int selected;
        int layout;
        int timelineRows;
    };
    // The layout number is not the number of views: 1 shows four, 4 nine, 2 six, 10 sixteen and 0
    // one. Asking for the shown layout again is ignored, so window 5 stays selected though hidden;
    // layout 0 is the exception, as it follows the selection from window 6 to 9.
    const Case cases[] = {
        {"the page opens on four views", {}, range(0, 3), 0, 1, 4},
        {"nine views keep a selection up to the ninth", {{2, 4}}, range(0, 8), 2, 4, 1},
        {"nine views: a later window's selection goes to the first", {{9, 4}}, range(0, 8), 0, 4, 1},
        {"six views keep only the first window's selection", {{2, 2}}, range(0, 5), 0, 2, 1},
        {"back to four: a selection up to the fourth stays", {{-1, 4}, {3, 1}}, range(0, 3), 3, 1, 4},
        {"back to four: the fifth's selection goes to the first", {{-1, 4}, {5, 1}}, range(0, 3), 0, 1, 4},
        {"one view shows the selected window", {{6, 0}}, {6}, 6, 0, 1},
        {"one view is placed again around a newly selected window", {{6, 0}, {9, 0}}, {9}, 9, 0, 1},
        {"sixteen views", {{-1, 10}}, range(0, 15), 0, 10, 1},
        {"the layout shown already changes nothing", {{5, 1}}, range(0, 3), 5, 1, 4},
        {"a layout of more views than windows is not shown", {{-1, 16}}, range(0, 3), 0, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Widget_LocalPlayback *page = givenPage();
        for (const Step &step : c.steps) {
            // With -1 the step changes the layout under whatever selection the page already has.
            if (step.select >= 0)
                page->videos()[step.select]->setSelected(true);
            page->SetScreenLayout(step.layout);
        }
        // Collected by list position, so a wrong window is told apart from a wrong number of
        // windows.
        QList<int> shown;
        for (int n = 0; n < page->videos().size(); ++n) {
            if (page->videos()[n]->isVisible())
                shown << n;
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(page->videos().indexOf(page->m_pCurrentVideo), c.selected);
        EXPECT_EQ(page->currentLayout(), c.layout);
        EXPECT_EQ(page->timeCtrl()->rowsShown(), c.timelineRows);
        // Ends this page before the next case, so that no selection or layout carries over.
        m_page.reset();
    }
}

TEST_F(LocalPlaybackLayout, AMergedCellHoldsTheFirstWindow)
{
    Widget_LocalPlayback *page = givenPage();
    page->SetScreenLayout(2); // a 3 x 3 grid whose upper left 2 x 2 is one view
    auto *grid = qobject_cast<QGridLayout *>(page->videosGrid()->layout());
    ASSERT_NE(grid, nullptr);
    struct Cell
    {
        int row, col, span;
    };
    // Window 0 covers four of the nine cells; the other five go down the right column and then
    // along the bottom row.
    const Cell cells[] = {{0, 0, 2}, {0, 2, 1}, {1, 2, 1}, {2, 0, 1}, {2, 1, 1}, {2, 2, 1}};
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        // getItemPosition leaves these as they are for a window that is not in the layout, and -1
        // and 0 match no cell in the table.
        int row = -1, col = -1, rows = 0, cols = 0;
        grid->getItemPosition(grid->indexOf(page->videos()[n]), &row, &col, &rows, &cols);
        EXPECT_EQ(row, cells[n].row);
        EXPECT_EQ(col, cells[n].col);
        EXPECT_EQ(rows, cells[n].span);
        EXPECT_EQ(cols, cells[n].span);
    }
    // What the operator sees: the merged view is twice as wide and high as the others.
    grid->activate();
    // Sizes are read after activate, which lays the grid out at once instead of on a later event.
    // The 4 pixels allow for the gap the merged view spans and for rounding.
    EXPECT_NEAR(page->videos()[0]->width(), 2 * page->videos()[1]->width(), 4);
    EXPECT_NEAR(page->videos()[0]->height(), 2 * page->videos()[1]->height(), 4);
}

} // namespace
