// The flow layout: rows that wrap at the inclusive right edge, items at their size hints, the bounds of its
// item access and its size in an empty state.
#include <QStyle>
#include <QWidget>
#include <QWidgetItem>

#include <gtest/gtest.h>

#include "widgets/KXFlowlayout.h"

namespace {

// A widget whose size hint is fixed.
class Box : public QWidget
{
public:
    // The preferred and the minimum size are the same, so the expected geometry follows from this
    // one size.
    explicit Box(QSize hint) : m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }
    QSize minimumSizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// The area is 100 wide, so its last column is 99. Two items of 50 reach 50 + 50 = 100, one past
// it, and the second wraps. An item that starts a row stays there even when it is too wide.
TEST(FlowLayout, WrapsAtTheInclusiveRightEdge)
{
    struct Case
    {
        const char *why;
        std::vector<QSize> items;
        std::vector<QPoint> at;
        int height;
    };
    const Case cases[] = {
        {"two halves cross the last column", {{50, 10}, {50, 10}}, {{0, 0}, {0, 10}}, 20},
        {"one full-width item fits", {{100, 10}}, {{0, 0}}, 10},
        {"wider items each take a row at the left edge",
         {{150, 10}, {120, 20}, {30, 5}},
         {{0, 0}, {0, 10}, {0, 30}},
         35},
        {"a row is as high as its highest item",
         {{30, 10}, {30, 25}, {60, 5}},
         {{0, 0}, {30, 0}, {0, 25}},
         30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QWidget parent;
        auto *layout = new KXFlowlayout(&parent, 0, 0, 0);
        std::vector<Box *> boxes;
        for (const QSize &size : c.items) {
            // Adding the box to the layout makes it a child of parent, which deletes it at the end
            // of the pass.
            boxes.push_back(new Box(size));
            layout->addWidget(boxes.back());
        }
        layout->setGeometry(QRect(0, 0, 100, 200));
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i]->geometry(), QRect(c.at[i], c.items[i])) << i;
        }
        // The height worked out for a width must agree with the rows just placed: 10 + 20 + 5 = 35
        // for the wide items.
        EXPECT_EQ(layout->heightForWidth(100), c.height);
    }
}

TEST(FlowLayout, SpacingsAndMarginsMoveTheItems)
{
    QWidget parent;
    // The arguments are the margin 5, the horizontal gap 7 and the vertical gap 3.
    auto *layout = new KXFlowlayout(&parent, 5, 7, 3);
    auto *a = new Box({40, 10});
    auto *b = new Box({40, 10});
    auto *c = new Box({40, 10});
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addWidget(c);
    layout->setGeometry(QRect(0, 0, 100, 100));
    EXPECT_EQ(a->pos(), QPoint(5, 5));
    // 5 + 40 + 7 = 52. The box ends at 92, within the right edge of 99 - 5 = 94, so it stays in
    // the first row.
    EXPECT_EQ(b->pos(), QPoint(52, 5));
    EXPECT_EQ(c->pos(), QPoint(5, 18)) << "5 + 40 + 7 + 40 + 7 + 40 passes 94";
    EXPECT_EQ(layout->heightForWidth(100), 5 + 10 + 3 + 10 + 5);
    EXPECT_EQ(layout->horizontalSpacing(), 7);
    EXPECT_EQ(layout->verticalSpacing(), 3);
}

TEST(FlowLayout, EmptyLayoutAndItemBounds)
{
    QWidget parent;
    auto *layout = new KXFlowlayout(&parent, 4, -1, -1);
    EXPECT_EQ(layout->heightForWidth(300), 8) << "the top and bottom margins";
    // With no items the size is still the invalid -1 by -1, to which the margins of 4 on both
    // sides are added.
    EXPECT_EQ(layout->minimumSize(), QSize(-1 + 8, -1 + 8));
    EXPECT_EQ(layout->expandingDirections(), Qt::Orientations());
    EXPECT_TRUE(layout->hasHeightForWidth());
    // A gap given as -1 is taken from the parent's style.
    EXPECT_EQ(layout->horizontalSpacing(),
              parent.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &parent));

    layout->addWidget(new Box({10, 10}));
    EXPECT_EQ(layout->itemAt(-1), nullptr);
    EXPECT_EQ(layout->itemAt(1), nullptr);
    EXPECT_EQ(layout->takeAt(1), nullptr);
    EXPECT_EQ(layout->count(), 1);
    QLayoutItem *item = layout->takeAt(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(layout->count(), 0);
    // The layout has given the item up, and deleting a layout item does not delete its widget. The
    // widget goes first, while the item can still name it.
    delete item->widget();
    delete item;

    // Without a parent the gaps come from the items' own style.
    KXFlowlayout orphan(nullptr, 0, -1, -1);
    EXPECT_EQ(orphan.horizontalSpacing(), -1);
}

} // namespace
