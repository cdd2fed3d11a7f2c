// Talk to a whole device from the live-view page in device-login mode, with a devsim IP camera that echoes
// the talk: the toggle, a busy device, a logout while talking and a page closed while talking.
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "preview/KXPreview.h"
#include "widgets/SSToolButton.h"
#include "support/LiveViewToolsFixture.h"

namespace kxpreview_test {
namespace {

class LiveViewTalk : public LiveViewToolsTest
{
protected:
    void SetUp() override
    {
        LiveViewToolsTest::SetUp();
        // The talk opens the capture side of the sound: the tests' ALSA devices, no sound card.
        m_alsaConfig = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf");
    }
    void TearDown() override
    {
        LiveViewToolsTest::TearDown();
        KXPreview::s_bOpenDevTalk = false;
        qputenv("ALSA_CONFIG_PATH", m_alsaConfig);
    }
    // An IP camera offering device talk in full duplex (devsim echoes it), the page over it.
    void givenCamera(std::vector<std::string> options = {})
    {
        options.insert(options.end(), {"--kind", "ipc", "--channels", "1", "--devinfo", "185=01", "--devinfo",
                                       "462=02", "--talk-dump", dump().toStdString()});
        ASSERT_NE(givenDeviceLogin(options), nullptr);
        givenPage();
        ASSERT_TRUE(talkButton()->isVisible());
    }
    QString dump() const { return folder() + QStringLiteral("/talk.raw"); }
    qint64 dumped() const { return QFileInfo(dump()).size(); }
    SSToolButton *talkButton() const
    {
        return page->findChild<SSToolButton *>(QStringLiteral("m_pBtnDevTalk"));
    }
    bool showsTalkOn() const { return talkButton()->styleSheet().contains(QLatin1String("DevTalkOn")); }

private:
    QByteArray m_alsaConfig;
};

TEST_F(LiveViewTalk, ButtonOpensAndClosesTheDevicesTalk)
{
    givenCamera();
    EXPECT_FALSE(showsTalkOn());
    QTest::mouseClick(talkButton(), Qt::LeftButton);
    ASSERT_NE(devLogin->m_pTalkSession, nullptr);
    EXPECT_TRUE(KXPreview::s_bOpenDevTalk);
    EXPECT_TRUE(showsTalkOn());
    // The device takes the talk's audio.
    ASSERT_TRUE(kxdev_test::waitFor([this] { return dumped() > 0; }));

    QTest::mouseClick(talkButton(), Qt::LeftButton);
    EXPECT_EQ(devLogin->m_pTalkSession, nullptr);
    EXPECT_FALSE(KXPreview::s_bOpenDevTalk);
    EXPECT_FALSE(showsTalkOn());
    const qint64 closedAt = dumped();
    // Open again: a new session, the same device.
    QTest::mouseClick(talkButton(), Qt::LeftButton);
    ASSERT_NE(devLogin->m_pTalkSession, nullptr);
    ASSERT_TRUE(kxdev_test::waitFor([&] { return dumped() > closedAt; }));
    QTest::mouseClick(talkButton(), Qt::LeftButton);
    EXPECT_FALSE(KXPreview::s_bOpenDevTalk);
    EXPECT_TRUE(popupTexts().isEmpty());
}

TEST_F(LiveViewTalk, BusyDeviceResetsTheButtonWithoutAMessage)
{
    givenCamera({"--talk-busy"});
    QTest::mouseClick(talkButton(), Qt::LeftButton);
    ASSERT_TRUE(
        kxdev_test::waitFor([this] { return !KXPreview::s_bOpenDevTalk && !devLogin->m_pTalkSession; }));
    EXPECT_FALSE(showsTalkOn());
    EXPECT_TRUE(popupTexts().isEmpty());
}

TEST_F(LiveViewTalk, LogoutWhileTalkingClearsTheMark)
{
    givenCamera();
    QTest::mouseClick(talkButton(), Qt::LeftButton);
    ASSERT_TRUE(KXPreview::s_bOpenDevTalk);
    devLogin->logout();
    EXPECT_FALSE(KXPreview::s_bOpenDevTalk);
    EXPECT_FALSE(showsTalkOn());
    EXPECT_EQ(devLogin->m_pTalkSession, nullptr);
    // Without a device object the toggle opens nothing and says so.
    QTest::mouseClick(talkButton(), Qt::LeftButton);
    EXPECT_FALSE(KXPreview::s_bOpenDevTalk);
    EXPECT_EQ(popupTexts().size(), 1);
}

TEST_F(LiveViewTalk, PageClosedWhileTalkingStopsItsTalk)
{
    givenCamera();
    QTest::mouseClick(talkButton(), Qt::LeftButton);
    ASSERT_TRUE(kxdev_test::waitFor([this] { return dumped() > 0; }));
    page.reset();
    EXPECT_EQ(devLogin->m_pTalkSession, nullptr);
    EXPECT_FALSE(KXPreview::s_bOpenDevTalk);
    // Whatever the device still reports, up to its logout, reaches no page that was (ASan watches).
    devLogin->logout();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace kxpreview_test
