// The record-type menu of each row: reached only through the timeline's zero-width row buttons.
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "playback/KxCheckBox.h"
#include "playback/KxToolButton.h"
#include "TimelineFixture.h"
#include "playback/Widget_Playback_TimeCtrl_Popup_Menu.h"

using kxtest::TimelineTest;

// Drives the record-type menu as a user would: a row button opens it for one window, clicks change
// three linked check boxes, and confirm emits RecTypeChanged with the window and a number for the
// chosen types. The fixture keeps a pointer to the timeline's own menu, so all steps of a test act
// on the same widget. Confirm stores the choice and leaves the menu open; cancel closes it. The
// table test relies on this: its cases share one timeline, and later ones start from what earlier
// ones stored.
class TimelineMenu : public TimelineTest
{
protected:
    void SetUp() override
    {
        makeTimeline(1000);
        m_menu = m_timeline->getPopupMenu();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test body at once, possibly with the menu open, but
        // TearDown() still runs. Hiding comes before the base teardown, while m_menu can still be
        // used.
        m_menu->hide();
        TimelineTest::TearDown();
    }

    void open(int window) { m_timeline->popupMenuResponse(m_timeline->menuButtons().at(window)); }
    // All, alarm, normal.
    std::vector<Qt::CheckState> boxes() const
    {
        return {m_menu->allBox()->checkState(), m_menu->alarmBox()->checkState(),
                m_menu->normalBox()->checkState()};
    }

    Widget_Playback_TimeCtrl_Popup_Menu *m_menu = nullptr;
};

TEST_F(TimelineMenu, RowButtonsAreHiddenAndHaveNoWidth)
{
    ASSERT_EQ(m_timeline->menuButtons().size(), 16);
    for (KxToolButton *button : m_timeline->menuButtons()) {
        EXPECT_TRUE(button->isHidden());
        EXPECT_EQ(button->width(), 0);
    }
    EXPECT_FALSE(m_menu->isVisible());
    EXPECT_EQ(m_menu->size(), QSize(165, 135));
}

TEST_F(TimelineMenu, PressOnARowButtonOpensItsWindowsChoice)
{
    // The press reaches the button even hidden; it must not go on to QToolButton.
    KxToolButton *button = m_timeline->menuButtons().at(2);
    // sendEvent() hands the press straight to the button without looking for a widget under the
    // mouse, which is how a hidden button of width 0 can get it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 0), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    ASSERT_TRUE(m_menu->isVisible());
    EXPECT_FALSE(button->isDown());
    QSignalSpy spy(m_menu, &Widget_Playback_TimeCtrl_Popup_Menu::RecTypeChanged);
    m_menu->confirmButton()->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    // No box was touched, so the initial choice of both types goes out as -1.
    EXPECT_EQ(spy.at(0).at(1).toInt(), -1);
    EXPECT_TRUE(m_menu->isVisible()) << "confirm leaves the menu open";
    m_menu->cancelButton()->click();
    EXPECT_FALSE(m_menu->isVisible());
}

TEST_F(TimelineMenu, ButtonOfAnotherTimelineIsIgnored)
{
    // The parent is the timeline, yet the button is not one of menuButtons(), so parentage alone
    // must not open the menu. As a local it is destroyed before TearDown() and leaves its parent's
    // child list then.
    KxToolButton stranger(m_timeline.get());
    m_timeline->popupMenuResponse(&stranger);
    EXPECT_FALSE(m_menu->isVisible());
    m_timeline->popupMenuResponse(nullptr);
    EXPECT_FALSE(m_menu->isVisible());
}

TEST_F(TimelineMenu, ChoicesAreKeptPerWindowAndPresetTheBoxes)
{
    using S = Qt::CheckState;
    const auto all = [this] { return m_menu->allBox(); };
    const auto alarm = [this] { return m_menu->alarmBox(); };
    const auto normal = [this] { return m_menu->normalBox(); };
    struct Case
    {
        const char *why;
        int window;
        std::vector<std::function<KxCheckBox *()>> clicks;
        std::vector<S> opened; // all, alarm, normal when the menu opens
        std::vector<S> before; // ... after the clicks
        // The number follows from the two type boxes: both checked -1, normal alone 1, alarm alone
        // 2, neither 0.
        int sent;
    };
    // Order matters. Window 1 runs through cases two to four: it stores 0, reopens as normal only
    // and sends 1, then goes back to -1. Window 0 stores 1 in the first case, and the fifth case
    // starts from that.
    const std::vector<Case> cases = {
        {"initial choice, alarm unchecked",
         0,
         {alarm},
         {S::Checked, S::Checked, S::Checked},
         {S::PartiallyChecked, S::Unchecked, S::Checked},
         1},
        {"both types unchecked",
         1,
         {alarm, normal},
         {S::Checked, S::Checked, S::Checked},
         {S::Unchecked, S::Unchecked, S::Unchecked},
         0},
        {"a stored 0 opens with the normal box",
         1,
         {},
         {S::PartiallyChecked, S::Unchecked, S::Checked},
         {S::PartiallyChecked, S::Unchecked, S::Checked},
         1},
        {"the all box while partial checks both",
         1,
         {all},
         {S::PartiallyChecked, S::Unchecked, S::Checked},
         {S::Checked, S::Checked, S::Checked},
         -1},
        {"window 0 kept its normal-only choice; alarm only",
         0,
         {alarm, normal},
         {S::PartiallyChecked, S::Unchecked, S::Checked},
         {S::PartiallyChecked, S::Checked, S::Unchecked},
         2},
        {"a stored alarm choice reopens as alarm only",
         0,
         {},
         {S::PartiallyChecked, S::Checked, S::Unchecked},
         {S::PartiallyChecked, S::Checked, S::Unchecked},
         2},
        {"unchecking all clears both",
         0,
         {all, all},
         {S::PartiallyChecked, S::Checked, S::Unchecked},
         {S::Unchecked, S::Unchecked, S::Unchecked},
         0},
    };
    QSignalSpy spy(m_menu, &Widget_Playback_TimeCtrl_Popup_Menu::RecTypeChanged);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        open(c.window);
        ASSERT_TRUE(m_menu->isVisible());
        EXPECT_EQ(boxes(), c.opened);
        for (const auto &box : c.clicks)
            box()->click();
        EXPECT_EQ(boxes(), c.before);
        // Without clearing, the count of 1 below would include the confirms of earlier cases.
        spy.clear();
        m_menu->confirmButton()->click();
        ASSERT_EQ(spy.count(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.window);
        EXPECT_EQ(spy.at(0).at(1).toInt(), c.sent);
        EXPECT_EQ(m_timeline->rectType(c.window), c.sent);
        // Confirm left the menu open. Closing it here makes the next open() a real reopening, and
        // the stored choice survives the cancel.
        m_menu->cancel();
    }
    EXPECT_EQ(m_timeline->rectType(2), -1) << "other windows keep the initial choice";
}
