// The playback page's record searches against devsim through the real device model: the messages of a
// Search press, the rows it fills, the calendar's marks, and searches that outlive their context or page.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "widgets/CXmlLanguage.h"
#include "widgets/KxCalendar.h"
#include "playback/Widget_Playback.h"
#include "playback/Widget_Playback_TimeCtrl.h"
#include "playback/Widget_Playback_Video.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"
#include "support/PlaybackPageSearchFixture.h"
#include "ui_Widget_Playback.h"

namespace kxtest {
namespace {

using Args = std::vector<std::string>;

// Recordings on the test day: channel 0 one hour, channel 1 two records with a gap, channel 2 one record
// from the evening before, channel 3 nothing.
const Args kDay{"--record",
                "0=2026-12-14T10:00:00..2026-12-14T11:00:00",
                "--record",
                "1=2026-12-14T08:00:00..2026-12-14T08:30:00",
                "--record",
                "1=2026-12-14T09:00:00..2026-12-14T09:30:00",
                "--record",
                "2=2026-12-13T23:00:00..2026-12-14T01:30:00",
                "--record-file-minutes",
                "600"};

Args with(Args base, const Args &more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

struct SearchCase
{
    const char *why;
    Args devsim;
    int channelCount;
    std::vector<int> ticks;
    bool markDay;                  ///< mark the test day by hand (the ticks' month searches give no mark)
    int timeScale;                 ///< divisor of the page's search time-out
    int messageId;                 ///< the string of the pop-up the search ends with; 0: none
    const char *prefix;            ///< what the pop-up holds before that string
    std::vector<QStringList> rows; ///< segments of windows 0, 1, ...
    bool playingFirst = false;     ///< an earlier search's first window plays when Search is pressed
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.why;
}

QString text(int id)
{
    return LoadStringFromID(id);
}

class PlaybackSearch : public PlaybackPageSearchTest, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(PlaybackSearch, EndsWithItsMessageAndRows)
{
    const SearchCase &c = GetParam();
    ASSERT_TRUE(givenDevsim(c.devsim, c.channelCount));
    givenPage();
    // With the day marked by hand the ticks' month searches are not waited for (a silent device never ends
    // them); the Search press stops them.
    for (int ch : c.ticks)
        ASSERT_TRUE(c.markDay ? tick(ch) : tickAndWaitForMarks(ch)) << ch;
    if (c.markDay)
        page->calendar()->setRecordFlag(testDay());
    if (c.playingFirst) {
        ASSERT_TRUE(search());
        Widget_Playback_Video *first = page->videoByIndex(0);
        first->play();
        ASSERT_TRUE(first->isPlaying());
    }
    kxcommon::setTimeScaleDivisor(uint32_t(c.timeScale));
    const int before = popupTexts().size();
    const bool ended = search();
    kxcommon::setTimeScaleDivisor(1);
    ASSERT_TRUE(ended);

    const QStringList shown = popupTexts().mid(before);
    if (c.messageId == 0)
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    else
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(c.prefix) + text(c.messageId)});
    for (size_t wnd = 0; wnd < c.rows.size(); ++wnd)
        EXPECT_EQ(rowSegments(int(wnd)), c.rows[wnd]) << "window " << wnd;
    // Every search has been stopped with its context; the button is back.
    EXPECT_EQ(page->pendingSearchCount(), 0u);
    EXPECT_TRUE(page->form()->m_pBtnSearch->isEnabled());
    EXPECT_FALSE(page->isWaiting());
    if (c.playingFirst) {
        EXPECT_TRUE(page->videoByIndex(0)->isPlaying()) << "the refused search leaves it playing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaybackSearch,
    ::testing::Values(
        SearchCase{"nothing ticked", kDay, 4, {}, true, 1, 285, "", {}},
        SearchCase{"no marked day", kDay, 4, {3}, false, 1, 825, "", {}},
        SearchCase{"no records", kDay, 4, {3}, true, 1, 155, "", {{}}},
        SearchCase{"records for some channels",
                   kDay,
                   4,
                   {0, 3, 1},
                   false,
                   1,
                   156,
                   "",
                   {{"10:00:00-11:00:00"}, {}, {"08:00:00-08:30:00", "09:00:00-09:30:00"}}},
        SearchCase{"every channel found",
                   kDay,
                   4,
                   {1, 0},
                   false,
                   1,
                   0,
                   "",
                   {{"08:00:00-08:30:00", "09:00:00-09:30:00"}, {"10:00:00-11:00:00"}}},
        SearchCase{
            "a record from the evening before", kDay, 4, {2}, false, 1, 0, "", {{"00:00:00-01:30:00"}}},
        SearchCase{"channels 0 and 2 refused",
                   with(kDay, {"--record-result", "0=50", "--record-result", "2=50"}),
                   4,
                   {0, 1, 2},
                   false,
                   1,
                   183,
                   "CH1,CH3,",
                   {{}, {"08:00:00-08:30:00", "09:00:00-09:30:00"}, {}}},
        SearchCase{"a silent device", with(kDay, {"--record-silent"}), 4, {0}, true, 1000, 155, "", {{}}},
        // The rows of the search that the playing window came from stay.
        SearchCase{"a window playing",
                   kDay,
                   4,
                   {1, 0},
                   false,
                   1,
                   826,
                   "",
                   {{"08:00:00-08:30:00", "09:00:00-09:30:00"}, {"10:00:00-11:00:00"}},
                   true}),
    [](const ::testing::TestParamInfo<SearchCase> &info) {
        std::string name = info.param.why;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST_F(PlaybackPageSearchTest, SeventeenTicksAreRefusedAtTheSeventeenth)
{
    ASSERT_TRUE(givenDevsim(kDay, 17));
    givenPage();
    for (int ch = 0; ch < 16; ++ch)
        ASSERT_TRUE(tickAndWaitForMarks(ch)) << ch;
    EXPECT_FALSE(tick(16));
    EXPECT_EQ(popupTexts().last(), text(285));
}

TEST_F(PlaybackPageSearchTest, MonthMarksAreTheUnionOfTheTickedChannels)
{
    ASSERT_TRUE(givenDevsim({"--record", "0=2026-12-03T10:00:00..2026-12-03T11:00:00", "--record",
                             "0=2026-12-05T10:00:00..2026-12-05T11:00:00", "--record",
                             "1=2026-12-05T12:00:00..2026-12-05T13:00:00", "--record",
                             "1=2026-12-09T10:00:00..2026-12-09T11:00:00"}));
    givenPage();
    ASSERT_TRUE(tickAndWaitForMarks(0));
    EXPECT_EQ(markedDays(), (QSet<int>{3, 5}));
    ASSERT_TRUE(tickAndWaitForMarks(1));
    EXPECT_EQ(markedDays(), (QSet<int>{3, 5, 9}));

    ASSERT_TRUE(tick(0, false));
    EXPECT_EQ(markedDays(), (QSet<int>{5, 9})) << "day 5 stays: channel 1 holds it too";
    ASSERT_TRUE(tick(1, false));
    EXPECT_TRUE(markedDays().isEmpty());

    // A change of month searches every ticked channel again, under the wait.
    ASSERT_TRUE(tickAndWaitForMarks(1));
    QSignalSpy ended(page.get(), &Widget_Playback::searchFinished);
    QTimer::singleShot(0, page->calendar(), &KxCalendar::backTOLastMonth);
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(markedDays().isEmpty()) << "November holds nothing";
    EXPECT_EQ(page->pendingSearchCount(), 0u);
}

TEST_F(PlaybackPageSearchTest, TwoChannelsTickedInTurnBothMarkWhileTheFirstStillRuns)
{
    // The first channel's answer comes after the second was ticked: its end must not cut the second short.
    ASSERT_TRUE(givenDevsim({"--record", "0=2026-12-03T10:00:00..2026-12-03T11:00:00", "--record",
                             "1=2026-12-09T10:00:00..2026-12-09T11:00:00", "--record-delay", "300"}));
    givenPage();
    QSignalSpy ended(page.get(), &Widget_Playback::searchFinished);
    ASSERT_TRUE(tick(0));
    ASSERT_TRUE(tick(1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return markedDays() == QSet<int>{3, 9};
        },
        60000))
        << markedDays().size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->pendingSearchCount() == 0; }, 60000));
}

TEST_F(PlaybackPageSearchTest, APageClosedDuringAMonthSearchGetsNoAnswer)
{
    ASSERT_TRUE(
        givenDevsim({"--record", "0=2026-12-03T10:00:00..2026-12-03T11:00:00", "--record-delay", "800"}));
    givenPage();
    ASSERT_TRUE(tick(0));
    EXPECT_EQ(page->pendingSearchCount(), 1u);
    page.reset();
    // The device answers after the page has gone; under the sanitizer a post to the gone page fails here.
    QTest::qWait(1500);
    QCoreApplication::sendPostedEvents();
    SUCCEED();
}

TEST_F(PlaybackPageSearchTest, ASecondSearchDropsTheAnswersOfTheFirst)
{
    // The first press's answers are late; a second press stops them, and only its own rows are drawn.
    ASSERT_TRUE(givenDevsim(kDay));
    givenPage();
    ASSERT_TRUE(tickAndWaitForMarks(0));
    ASSERT_TRUE(search());
    EXPECT_EQ(rowSegments(0), QStringList{"10:00:00-11:00:00"});
    ASSERT_TRUE(search());
    EXPECT_EQ(rowSegments(0), QStringList{"10:00:00-11:00:00"}) << "one search, one set of rows";
}

} // namespace
} // namespace kxtest
