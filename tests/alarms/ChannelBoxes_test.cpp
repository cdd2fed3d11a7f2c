// The per-device channel check boxes: their grid (one column up to 16 channels, 16 columns beyond) and
// the "all" box that ticks them and follows them.
#include <QCheckBox>
#include <QGridLayout>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "alarms/CreatChkBoxForDevWidget.h"
#include "devices/DeviceIteminfo.h"

namespace {

// The tests give the widget a device, then look at the boxes it made, either at their place in the
// grid or at how clicks pass between them. The "all" box takes the first cell and the channel
// boxes follow it, so a channel's cell is shifted by one. cellOf() asks the grid layout for a
// box's position and returns it as a point with the column as x and the row as y.
QPoint cellOf(const CreatChkBoxForDevWidget &widget, QWidget *box)
{
    // A box that is not in the layout leaves these values as they are, so the result is (-1, -1),
    // which matches no expected cell.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    widget.gridLayout()->getItemPosition(widget.gridLayout()->indexOf(box), &row, &column, &rowSpan,
                                         &columnSpan);
    return {column, row};
}

TEST(ChannelBoxes, LayOutOneColumnUpToSixteenChannels)
{
    struct Case
    {
        int channels;
        int box; // zero-based position of the box looked at
        QPoint cell;
    };
    // With 16 channels, box n is in column 0, row n + 1. With 17 there are 16 columns, and box n
    // goes to column (n + 1) % 16, row (n + 1) / 16: box 14 gives (15, 0), box 15 gives (0, 1) and
    // box 16 gives (1, 1).
    const Case cases[] = {
        {16, 0, {0, 1}},   {16, 15, {0, 16}}, {17, 0, {1, 0}},
        {17, 14, {15, 0}}, {17, 15, {0, 1}},  {17, 16, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, box " << c.box);
        DeviceIteminfo device(false);
        device.m_nChannelNum = c.channels;
        CreatChkBoxForDevWidget widget;
        widget.setDev(&device);
        // Checked first because the lines below index into the list.
        ASSERT_EQ(widget.channelBoxes().size(), c.channels);
        EXPECT_EQ(cellOf(widget, widget.allBox()), QPoint(0, 0));
        EXPECT_EQ(widget.allBox()->text(), LoadStringFromID(230));
        EXPECT_EQ(widget.channelBoxes().at(c.box)->text(), QStringLiteral("CH%1").arg(c.box + 1));
        EXPECT_EQ(cellOf(widget, widget.channelBoxes().at(c.box)), c.cell);
    }
    // A device whose channel count is left unset gives no channel boxes, but the "all" box is
    // still made.
    DeviceIteminfo none(false);
    CreatChkBoxForDevWidget empty;
    empty.setDev(&none);
    EXPECT_NE(empty.allBox(), nullptr);
    EXPECT_TRUE(empty.channelBoxes().isEmpty());
}

TEST(ChannelBoxes, TheAllBoxTicksAndFollowsTheChannels)
{
    DeviceIteminfo device(false);
    device.m_nChannelNum = 3;
    CreatChkBoxForDevWidget widget;
    widget.setDev(&device);
    // Box 1 belongs to the second channel; getChNo() reports it as 1, counting from 0.
    widget.channelBoxes().at(1)->click();
    EXPECT_EQ(widget.allBox()->checkState(), Qt::PartiallyChecked);
    QList<int> ticked;
    widget.getChNo(ticked);
    EXPECT_EQ(ticked, QList<int>({1}));

    // One click on the partly ticked box must lead to fully ticked, adding channels 0 and 2 to the
    // one already on.
    widget.allBox()->click();
    EXPECT_EQ(widget.allBox()->checkState(), Qt::Checked);
    // Emptied so that the earlier result cannot mix with the new one.
    ticked.clear();
    widget.getChNo(ticked);
    EXPECT_EQ(ticked, QList<int>({0, 1, 2}));

    widget.channelBoxes().at(0)->click();
    EXPECT_EQ(widget.allBox()->checkState(), Qt::PartiallyChecked);
    // Box 0 is already off, so these clicks untick the last two, and only then may the "all" box
    // become unticked.
    for (QCheckBox *box : {widget.channelBoxes().at(1), widget.channelBoxes().at(2)})
        box->click();
    EXPECT_EQ(widget.allBox()->checkState(), Qt::Unchecked);
}

} // namespace
