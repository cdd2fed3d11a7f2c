// A reverse asked of a window whose device cannot play backwards is refused with one text that is true for
// every way a device lacks it: an ONVIF camera's channel (onvifsim, logged in through the real dispatch) and
// an own device whose login answer offers no reverse playback (devsim). The refusal changes nothing else.
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <functional>

#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "PlaybackPageFixture.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_Video.h"
#include "support/EventSink.h"
#include "ui_Widget_Playback.h"

using kxdev_test::waitFor;

namespace {

const QString kNotSupported = QStringLiteral("This function is not supported on this device.");

} // namespace

namespace kxtest {

class ReverseRefusal : public PlaybackPageTest
{
};

TEST_F(ReverseRefusal, SaysTheFunctionIsNotSupportedWhicheverWayTheDeviceLacksIt)
{
    ASSERT_TRUE(givenDevsim());
    ASSERT_TRUE(entry->m_pParamWrap && !entry->m_pParamWrap->isSupportRemotePlaybackReverse())
        << "devsim's login answer offers no reverse playback";
    ASSERT_TRUE(givenOnvifCamera());
    givenPage();
    givenRecordsFound(1);
    Widget_Playback_Video *recorder = page->videoByIndex(0);
    recorder->play();
    ASSERT_TRUE(recorder->isPlaying());
    Widget_Playback_Video *onvif = page->videoByIndex(1);
    onvif->setChannel(cameraChannel);

    struct Case
    {
        const char *why;
        Widget_Playback_Video *window;
        std::function<void()> ask;
    };
    const Case cases[] = {
        // The bar's reverse button is live only over a playing window; the page refuses before it looks.
        {"an ONVIF camera's channel", onvif, [this] { page->reverseVideo(); }},
        {"an own device without reverse playback", recorder,
         [this] {
             QAbstractButton *reverse = page->form()->m_pBtnReverse;
             ASSERT_TRUE(waitFor([reverse] { return reverse->isVisible() && reverse->isEnabled(); }));
             reverse->click();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        c.window->setSelected(true);
        const int shown = popupTexts().size();
        c.ask();
        ASSERT_TRUE(waitFor([shown] { return popupTexts().size() > shown; }));
        EXPECT_EQ(popupTexts().mid(shown).join(QStringLiteral(" | ")).toStdString(),
                  kNotSupported.toStdString());
        EXPECT_EQ(c.window->getReverseStep(), 0);
    }
    EXPECT_TRUE(recorder->isPlaying()) << "the refused window plays on";
    EXPECT_FALSE(onvif->isPlaying());
}

} // namespace kxtest
