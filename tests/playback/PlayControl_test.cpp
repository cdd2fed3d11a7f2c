// The speed strip: which button shows which speed, the codes the operator's clicks send, and the pop-up
// closing on a click elsewhere, driven by the X server's pointer.
#include <QButtonGroup>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "playback/Widget_Playback_PlayControl.h"
#include "support/XPointer.h"

using kxdev_test::waitFor;

namespace {

// Ties a button's object name to the code it sends and the image it shows. The codes run from 1 to
// 9 with normal speed in the middle at 5, and the table order is also the order on screen.
struct Speed
{
    const char *button;
    unsigned char code;
    const char *image;
};
// Left to right.
const Speed kSpeeds[] = {
    {"m_pBtnSlower_16", 1, "playback/slower_16"}, {"m_pBtnSlower_8", 2, "playback/slower_8"},
    {"m_pBtnSlower_4", 3, "playback/slower_4"},   {"m_pBtnSlower_2", 4, "playback/slower_2"},
    {"m_pBtnNormal", 5, "playback/faster_nor"},   {"m_pBtnFaster_2", 6, "playback/faster_2"},
    {"m_pBtnFaster_4", 7, "playback/faster_4"},   {"m_pBtnFaster_8", 8, "playback/faster_8"},
    {"m_pBtnFaster_16", 9, "playback/faster_16"},
};

class PlayControl : public ::testing::Test
{
protected:
    // Each test gets a new strip, which starts with normal speed checked.
    void SetUp() override { strip = std::make_unique<Widget_Playback_PlayControl>(); }

    SSToolButton *button(const char *name) const
    {
        // Null when no button has that name, which the first test checks for each entry of the
        // table.
        return strip->findChild<SSToolButton *>(QLatin1String(name));
    }
    /** The object names of the checked buttons. */
    QStringList checked() const
    {
        // Returning a list instead of one name lets a comparison fail both when no button is
        // checked and when two are.
        QStringList names;
        for (const Speed &s : kSpeeds)
            if (button(s.button)->isChecked())
                names << QLatin1String(s.button);
        return names;
    }
    bool showAt(QPoint at)
    {
        strip->move(at);
        strip->show();
        return QTest::qWaitForWindowExposed(strip.get());
    }

    std::unique_ptr<Widget_Playback_PlayControl> strip;
};

} // namespace

TEST_F(PlayControl, IsAPopupOfNineCheckableButtonsInOneRow)
{
    // The mask removes hint flags such as a frameless window and leaves the window type to
    // compare.
    EXPECT_EQ(strip->windowFlags() & Qt::WindowType_Mask, Qt::Popup);
    EXPECT_EQ(strip->objectName(), QStringLiteral("Widget_Playback_PlayControl"));
    EXPECT_EQ(strip->size(), QSize(286, 38));
    ASSERT_TRUE(showAt(QPoint(200, 200)));
    // Starts below 0 so that a first button at x 0 still counts as further right.
    int lastX = -1;
    for (const Speed &s : kSpeeds) {
        SCOPED_TRACE(s.button);
        SSToolButton *b = button(s.button);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isCheckable());
        EXPECT_TRUE(b->text().isEmpty());
        // Nine buttons of at least 30 pixels take 270 of the strip's 286, so there is little room
        // to make them wider.
        EXPECT_GE(b->width(), 30);
        EXPECT_GT(b->x(), lastX) << "left to right in code order";
        lastX = b->x();
        // A strip of four 48-pixel tiles: normal, hover, pressed or checked, disabled.
        const QPixmap strip(ResFun::GetPngResUrlByName(QLatin1String(s.image), true));
        EXPECT_EQ(strip.size(), QSize(192, 48));
    }
}

TEST_F(PlayControl, ShowsTheSpeedInForceWithoutSendingIt)
{
    EXPECT_EQ(checked(), QStringList{QStringLiteral("m_pBtnNormal")}) << "a new strip shows normal speed";
    QSignalSpy sent(strip.get(), &Widget_Playback_PlayControl::updatePlaySpeed);
    struct Case
    {
        unsigned char code;
        const char *shown;
    };
    // No case shows the same button as the one before it, so the check has to move each time. The
    // codes 0, 10 and 255 lie outside 1 to 9 and fall back to normal speed.
    const Case cases[] = {{7, "m_pBtnFaster_4"}, {1, "m_pBtnSlower_16"}, {9, "m_pBtnFaster_16"},
                          {0, "m_pBtnNormal"},   {4, "m_pBtnSlower_2"},  {10, "m_pBtnNormal"},
                          {3, "m_pBtnSlower_4"}, {255, "m_pBtnNormal"},  {2, "m_pBtnSlower_8"},
                          {6, "m_pBtnFaster_2"}, {8, "m_pBtnFaster_8"},  {5, "m_pBtnNormal"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.code));
        strip->SetCurPlaySpeed(c.code);
        EXPECT_EQ(checked(), QStringList{QLatin1String(c.shown)}) << "exactly one button checked";
    }
    // Setting the speed from code must stay silent. Otherwise showing the speed in force would
    // send it out again as if the operator had chosen it.
    EXPECT_EQ(sent.count(), 0);
}

TEST_F(PlayControl, PointerClicksSendTheButtonsCodes)
{
    ASSERT_TRUE(showAt(QPoint(300, 300)));
    QSignalSpy sent(strip.get(), &Widget_Playback_PlayControl::updatePlaySpeed);
    kxtest::XPointer pointer;
    for (const Speed &s : kSpeeds) {
        SCOPED_TRACE(s.button);
        // Remembering the count lets the wait look for exactly one more signal. A click that sent
        // its code twice could go past that number.
        const int before = sent.count();
        ASSERT_TRUE(pointer.click(button(s.button)));
        ASSERT_TRUE(waitFor([&] { return sent.count() == before + 1; }, 10000));
        EXPECT_EQ(sent.last().at(0).value<unsigned char>(), s.code);
        EXPECT_EQ(checked(), QStringList{QLatin1String(s.button)}) << "the check follows the click";
        EXPECT_TRUE(strip->isVisible()) << "a click inside leaves the strip open";
    }
    // The checked button again: its code once more, and it stays checked.
    ASSERT_TRUE(pointer.click(button("m_pBtnFaster_16")));
    // Nine clicks in the loop and this one make 10. The button is already checked, so the code has
    // to follow the click and not a change of the check.
    ASSERT_TRUE(waitFor([&] { return sent.count() == 10; }, 10000));
    EXPECT_EQ(sent.last().at(0).value<unsigned char>(), 9);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("m_pBtnFaster_16")});

    // A click elsewhere closes the pop-up and sends nothing.
    ASSERT_TRUE(pointer.clickAt(strip->mapToGlobal(QPoint(strip->width() / 2, strip->height() + 150))));
    // The click lands in the middle of the width and 150 pixels below the lower edge, well outside
    // the strip. It comes through the X server, so the closing has to be waited for.
    EXPECT_TRUE(waitFor([&] { return !strip->isVisible(); }, 10000));
    EXPECT_EQ(sent.count(), 10);
}

TEST_F(PlayControl, OnlyItsToolButtonsSendACode)
{
    QSignalSpy sent(strip.get(), &Widget_Playback_PlayControl::updatePlaySpeed);
    // Called as a plain function, the slot has no sender to take a speed from, and it must return
    // without sending.
    strip->onBtnClicked(); // no sender
    EXPECT_EQ(sent.count(), 0);
    // A tool button of the strip that is none of the nine sends normal speed.
    auto *stray = new SSToolButton(strip.get());
    QObject::connect(stray, &QAbstractButton::clicked, strip.get(),
                     &Widget_Playback_PlayControl::onBtnClicked);
    stray->click();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.last().at(0).value<unsigned char>(), 5);
}

TEST_F(PlayControl, TheCheckedButtonLooksChecked)
{
    ASSERT_TRUE(showAt(QPoint(100, 100)));
    SSToolButton *normal = button("m_pBtnNormal");
    const QImage whileChecked = normal->grab().toImage();
    // Choosing another speed unchecks the normal button, so the second grab shows the same button
    // unchecked.
    strip->SetCurPlaySpeed(9);
    const QImage afterwards = normal->grab().toImage();
    EXPECT_NE(whileChecked, afterwards) << "the checked tile differs from the normal one";
    // Not blank either: the drawing lies on the tile.
    int lit = 0;
    // Each comparison adds 0 or 1, so lit counts the pixels with a grey value above 150 out of
    // 255. An evenly dark tile would give 0.
    for (int y = 0; y < afterwards.height(); ++y)
        for (int x = 0; x < afterwards.width(); ++x)
            lit += qGray(afterwards.pixel(x, y)) > 150;
    EXPECT_GT(lit, 10);
}
