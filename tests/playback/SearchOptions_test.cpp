// The search options the page reads: the record-type value of the check-box panel as the operator clicks
// its boxes, its header's three states, and the combo-box panel's kinds.
#include <QCheckBox>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include "widgets/KXXPComboBox.h"
#include "playback/Widget_Playback_CheckBox.h"
#include "playback/Widget_Playback_Option.h"
#include "playback/Widget_Playback_Optionl.h"

namespace {

// The values are the row numbers panel.box() takes. They must stay contiguous with Manual last,
// because the signal test loops from 0 to Manual to reach each box.
enum Row
{
    All = 0,
    Normal,
    IO,
    Motion,
    Alarm,
    Smart,
    PIR,
    Manual
};

// A click as the operator gives it, on the inner box.
void click(Widget_Playback_Option &panel, int row)
{
    QCheckBox *box = panel.box(row)->checkBox();
    // A mouse event goes through the widget's own click handling, which setChecked() would bypass,
    // so the header and the other boxes react as they do for the operator.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

// Both panels must start with the same answers, so a search gives the same result whichever panel
// supplies its options.
TEST(SearchOptions, DefaultsAskForEveryTypeOfTheMainStreamAllDay)
{
    Widget_Playback_Option panel;
    EXPECT_EQ(panel.getRecordType(false), 0xFFFFFFFFull);
    EXPECT_EQ(panel.getStreamType(), "main stream");
    EXPECT_EQ(panel.getStartTime(), "00:00:00");
    EXPECT_EQ(panel.getEndTime(), "23:59:59");

    Widget_Playback_Optionl combo;
    EXPECT_EQ(combo.getRecordType(false), 0xFFFFFFFFull);
    EXPECT_EQ(combo.getStreamType(), "main stream");
    EXPECT_EQ(combo.getStartTime(), "00:00:00");
    EXPECT_EQ(combo.getEndTime(), "23:59:59");
}

// The steps share one panel and build on each other: each starts from the boxes the previous one
// left, so their order matters.
TEST(SearchOptions, ClicksOnTheTypeBoxesSetTheValueAndTheHeader)
{
    Widget_Playback_Option panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    struct Step
    {
        const char *why;
        int row;
        Qt::CheckState header;
        // The expected mask. With everything checked it is 0xFFFFFFFF, not the sum of the boxes'
        // bits; with Motion off it is the sum, 0x573FB, which lacks bit 0x4. The later 0x2 for
        // Alarm alone also proves that clearing the header cleared the hidden boxes, whose bits
        // would otherwise show up here.
        quint64 value;
    };
    // The hidden boxes (Sensor and the four "In-" types) stay checked until the header clears them.
    const Step steps[] = {
        {"Motion off: partly checked", Motion, Qt::PartiallyChecked, 0x573FB},
        {"Motion on again: fully checked", Motion, Qt::Checked, 0xFFFFFFFF},
        {"the header cleared clears every box", All, Qt::Unchecked, 0},
        {"one box from nothing", Alarm, Qt::PartiallyChecked, 0x2},
        {"a partly checked header, clicked, checks all", All, Qt::Checked, 0xFFFFFFFF},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.why);
        click(panel, step.row);
        EXPECT_EQ(panel.box(All)->checkState(), step.header);
        EXPECT_EQ(panel.getRecordType(false), step.value);
    }
}

TEST(SearchOptions, SettingBoxesByProgramEmitsNothing)
{
    Widget_Playback_Option panel;
    int emitted = 0;
    // The header row is included, since it too must stay silent.
    for (int row = 0; row <= Manual; ++row) {
        QObject::connect(panel.box(row), &Widget_Playback_CheckBox::checked, [&] { ++emitted; });
        QObject::connect(panel.box(row), &Widget_Playback_CheckBox::checkAll, [&] { ++emitted; });
    }
    // Neither call may touch the header: it still reads Checked although Normal is the one box set
    // after the clearing.
    panel.CheckAll(false);
    panel.box(Normal)->setChecked(true);
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(panel.box(All)->checkState(), Qt::Checked) << "the header is not recomputed by a program";
}

// A kind is an item number, not a bit position: 4 gives 0x8, while 5 and 6 share 0x10. Kind 0 asks
// for all 32 bits, 19 for the lower 31, and 20 yields 0.
TEST(SearchOptions, ComboKindsMapToTheirTypeBits)
{
    struct Case
    {
        quint64 kind;
        quint64 value;
    };
    const Case cases[] = {{0, 0xFFFFFFFF}, {1, 0x1},  {4, 0x8},      {5, 0x10},        {6, 0x10},
                          {7, 0x20},       {9, 0x80}, {18, 0x10000}, {19, 0x7FFFFFFF}, {20, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(Widget_Playback_Optionl::GetRightRecordType(c.kind), c.value) << "kind " << c.kind;

    Widget_Playback_Optionl combo;
    KXXPComboBox *types = combo.recordCombo();
    // Looking the item up by its data keeps the test independent of the order of the combo's
    // entries.
    types->setCurrentIndex(types->findData(3));
    EXPECT_EQ(combo.getRecordType(false), 0x4u);
    QTimeEdit *end = combo.endEdit();
    end->setTime(QTime(12, 0));
    EXPECT_EQ(combo.getEndTime(), "12:00:00");
}

} // namespace
