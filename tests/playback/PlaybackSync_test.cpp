// Synchronous playback on the page: four windows of a devsim's channels in one group session (devsim's
// stream counters), its pause, resume, speed steps and seek, the mode switch refused while playing, a
// group that fails part-way (every member closed again in devsim) and a change of account that ends it.
#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "widgets/CXmlLanguage.h"
#include "shell/KXExtensionTable.h"
#include "widgets/KxCalendar.h"
#include "PlaybackPageFixture.h"
#include "widgets/SSToolButton.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "playback/Widget_Playback_Videos.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;

namespace {

template <typename T> T *part(const QObject *page, const char *name)
{
    T *found = page->findChild<T *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

bool allPlaying(const Widget_Playback *page, int count)
{
    for (int i = 0; i < count; ++i)
        if (!page->videoByIndex(i)->isPlaying())
            return false;
    return true;
}

} // namespace

class PlaybackSync : public kxtest::PlaybackPageTest
{
protected:
    void TearDown() override
    {
        KXExtensionTable::instance().usersHooks().userChange = {};
        kxtest::PlaybackPageTest::TearDown();
    }
    /** devsim (options added), the page in synchronous mode and four windows holding records. */
    void givenSyncPage(std::vector<std::string> extra = {})
    {
        ASSERT_TRUE(givenDevsim(std::move(extra)));
        givenPage();
        givenRecordsFound(4);
        page->changeRemotePlayBackWay(true);
        ASSERT_TRUE(page->isSyncMode());
    }
    /** The play button pressed, the group expected to stream its four members. */
    void whenPlayedInStep()
    {
        part<QAbstractButton>(page, "m_pBtnPlay")->click();
        ASSERT_NE(page->syncSession(), nullptr);
        ASSERT_TRUE(waitFor([&] { return streams().streaming == 4; }));
    }
};

TEST_F(PlaybackSync, FourWindowsPlayInOneGroupThatTheCommandsDrive)
{
    givenSyncPage();
    EXPECT_FALSE(part<QAbstractButton>(page, "m_pBtnPlayAll")->isEnabled());
    EXPECT_TRUE(page->videosGrid()->curPlayMode());
    QSignalSpy speeds(page, &Widget_Playback::updateSyncSpeed);
    whenPlayedInStep();

    const kxtest::PlaybackStreams opened = streams();
    EXPECT_EQ(opened.opens, 4u);
    ASSERT_EQ(page->syncSessions().size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->syncSessions().at(i), page->videoByIndex(i)->playSession()) << i;
    EXPECT_TRUE(allPlaying(page, 4));
    EXPECT_TRUE(page->syncTimer()->isActive());
    EXPECT_TRUE(page->timeCtrl()->isSyncPointerShown());
    EXPECT_FALSE(page->calendar()->isEnabled());
    EXPECT_EQ(page->m_nPlayState, 2);

    // Pause, then resume through the same button.
    part<QAbstractButton>(page, "m_pBtnPlay")->click();
    EXPECT_TRUE(page->m_bSyncPause);
    EXPECT_EQ(page->m_nPlayState, 1);
    part<QAbstractButton>(page, "m_pBtnPlay")->click();
    EXPECT_EQ(page->m_nPlayState, 2);
    ASSERT_FALSE(speeds.isEmpty());
    EXPECT_EQ(speeds.takeLast().at(0).toString(), QString());

    // The faster steps go round, every window shows the common speed.
    const char *expected[] = {">>2x", ">>4x", ">>8x", ">>16x", ">>2x"};
    for (const char *text : expected) {
        SCOPED_TRACE(text);
        page->fasterVideo();
        ASSERT_FALSE(speeds.isEmpty());
        EXPECT_EQ(speeds.takeLast().at(0).toString(), QLatin1String(text));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(page->videoByIndex(i)->speedText(), QLatin1String(text)) << i;
    }
    // The slower steps are their own; the speed strip sets a step without advancing it.
    page->slowerVideo();
    EXPECT_EQ(speeds.takeLast().at(0).toString(), QStringLiteral(">>1/2"));
    page->setVideoWndSpeed(3);
    EXPECT_EQ(speeds.takeLast().at(0).toString(), QStringLiteral(">>1/4"));
    page->slowerVideo();
    EXPECT_EQ(speeds.takeLast().at(0).toString(), QStringLiteral(">>1/4"));
    page->slowerVideo();
    EXPECT_EQ(speeds.takeLast().at(0).toString(), QStringLiteral(">>1/8"));
    page->setVideoWndSpeed(5);
    EXPECT_EQ(speeds.takeLast().at(0).toString(), QString());

    // A seek from any row moves every member and the common pointer.
    // A seek from any row reaches every member: each opens its stream again at the calendar's day and the
    // clicked time.
    const uint32_t before = streams().opens;
    page->changePlayPos(QTime(10, 40, 0), 3);
    kxtest::PlaybackStreams afterSeek;
    EXPECT_TRUE(waitFor([&] {
        afterSeek = streams();
        return afterSeek.opens >= before + 4 && afterSeek.openBegins.size() >= before + 4;
    }));
    for (size_t i = before; i < afterSeek.openBegins.size(); ++i)
        EXPECT_EQ(afterSeek.openBegins[i], QTime(10, 40, 0)) << i;

    // Stop ends the group and every stream in devsim; the steps start again.
    part<QAbstractButton>(page, "m_pBtnStop")->click();
    EXPECT_EQ(page->syncSession(), nullptr);
    EXPECT_TRUE(page->syncSessions().isEmpty());
    EXPECT_FALSE(page->syncTimer()->isActive());
    EXPECT_FALSE(page->timeCtrl()->isSyncPointerShown());
    EXPECT_TRUE(page->calendar()->isEnabled());
    EXPECT_FALSE(allPlaying(page, 1));
    EXPECT_TRUE(waitFor([&] { return streams().streaming == 0; }));
    EXPECT_EQ(page->m_nSyncSpeedState, 6);
    EXPECT_EQ(page->m_nSyncSpeedStep, 4);
}

TEST_F(PlaybackSync, TheModeStaysWhileAWindowPlays)
{
    givenSyncPage();
    whenPlayedInStep();
    page->changeRemotePlayBackWay(false);
    EXPECT_TRUE(popupTexts().contains(LoadStringFromID(823)))
        << popupTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(page->isSyncMode());
    EXPECT_TRUE(page->videosGrid()->curPlayMode());
    EXPECT_NE(page->syncSession(), nullptr);
    // Stop all leaves the group running in this mode.
    page->stopAll();
    EXPECT_NE(page->syncSession(), nullptr);
    EXPECT_EQ(streams().streaming, 4u);

    page->stopVideo();
    page->changeRemotePlayBackWay(false);
    EXPECT_FALSE(page->isSyncMode());
    EXPECT_TRUE(part<QAbstractButton>(page, "m_pBtnPlayAll")->isEnabled());
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(page->videoByIndex(i)->isSyncPlay()) << i;
}

TEST_F(PlaybackSync, AGroupRefusedAtItsThirdStreamLeavesNothingOpen)
{
    givenSyncPage({"--playback-refuse", "1@3"});
    part<QAbstractButton>(page, "m_pBtnPlay")->click();
    // The refusal arrives after the group started: the group ends as a whole.
    EXPECT_TRUE(waitFor([&] { return page->syncSession() == nullptr; }));
    EXPECT_TRUE(page->syncSessions().isEmpty());
    EXPECT_FALSE(allPlaying(page, 1));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->videoByIndex(i)->playSession(), nullptr) << i;
    EXPECT_TRUE(page->calendar()->isEnabled());
    kxtest::PlaybackStreams s;
    EXPECT_TRUE(waitFor([&] {
        s = streams();
        return s.answered && s.opens >= 3 && s.streaming == 0 && s.ended + 1 == s.opens;
    })) << s.opens
        << " opens, " << s.streaming << " streaming, " << s.ended << " ended";
}

TEST_F(PlaybackSync, AChangeOfAccountEndsTheGroupAndEmptiesTheTimeline)
{
    std::function<void()> accountChanged;
    KXExtensionTable::instance().usersHooks().userChange = [&accountChanged](QObject *,
                                                                             std::function<void()> callback) {
        accountChanged = std::move(callback);
    };
    givenSyncPage();
    ASSERT_TRUE(accountChanged);
    whenPlayedInStep();

    accountChanged();
    EXPECT_EQ(page->syncSession(), nullptr);
    EXPECT_FALSE(allPlaying(page, 1));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(page->timeCtrl()->getAllRecFilesCount(i), 0) << i;
    EXPECT_TRUE(waitFor([&] { return streams().streaming == 0; }));
}
