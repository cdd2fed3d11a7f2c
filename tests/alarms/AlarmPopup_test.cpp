// The alarm pop-up screen over devsim's channels: the grid that grows while channels alarm and keeps the
// tiles of the first ones, the tool tip of a channel alarming again, selection and the single view by
// mouse, the end of a channel's alarm and the signal of an empty screen.
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "AlarmVideoScreen.h"
#include "KXPreviewVideoForEmap.h"
#include "KXVideoScreenLayout.h"
#include "PreviewVideo.h"
#include "kxChannelData.h"
#include "support/CellFixture.h"
#include "support/DevsimSource.h"
#include "support/EventSink.h"
#include "support/Pictures.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

const QDateTime kFirstTime(QDate(2026, 5, 6), QTime(7, 8, 9));
const QDateTime kLaterTime(QDate(2026, 5, 6), QTime(7, 9, 10));

KXVideoScreenLayout &layoutAt(int index)
{
    return *KXVideoScreenLayoutManager::instance()->getLayout(index);
}

} // namespace

class AlarmPopup : public CellTest
{
protected:
    void TearDown() override
    {
        screen.reset();
        CellTest::TearDown();
    }
    // A shown screen at four views, as the live model opens it, over devsim's count channels.
    void givenScreen(int count)
    {
        ASSERT_TRUE(
            givenDevsimEntry({"--channels", std::to_string(count), "--dump-source", folder().toStdString()}));
        for (int ch = 0; ch < count; ++ch) {
            channels.push_back(newChannel(entries.front().get(), quint64(ch)));
            channels.back()->setID(501 + quint64(ch));
        }
        screen = std::make_unique<AlarmVideoScreen>();
        screen->setLayout(layoutAt(1));
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    void whenAlarms(int ch, const QDateTime &time = kFirstTime)
    {
        screen->setChannlePreview(channels.at(size_t(ch)), 0, time);
    }
    KXPreviewVideoForEmap *tile(int index) const { return screen->tiles().at(index); }
    std::vector<int> visibleTiles() const
    {
        std::vector<int> shown;
        for (int i = 0; i < screen->tiles().size(); ++i)
            if (!tile(i)->isHidden())
                shown.push_back(i);
        return shown;
    }

    std::unique_ptr<AlarmVideoScreen> screen;
    std::vector<kxChannelData *> channels;
};

TEST_F(AlarmPopup, FiveChannelsGrowTheGridToNineAndKeepTheFirstFourTiles)
{
    givenScreen(5);
    EXPECT_EQ(screen->size(), QSize(704, 576));
    ASSERT_EQ(screen->tiles().size(), 4);
    for (int ch = 0; ch < 4; ++ch)
        whenAlarms(ch);
    EXPECT_EQ(screen->size(), QSize(704, 576)) << "four channels fit four views";
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(tile(ch)->channel(), channels[size_t(ch)]) << "tile " << ch;

    whenAlarms(4);
    EXPECT_EQ(screen->size(), QSize(750, 614));
    ASSERT_EQ(screen->tiles().size(), 9);
    EXPECT_EQ(visibleTiles(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (int ch = 0; ch < 5; ++ch) {
        SCOPED_TRACE(testing::Message() << "channel " << ch);
        EXPECT_EQ(tile(ch)->channel(), channels[size_t(ch)]);
        EXPECT_TRUE(waitFor([&] { return tile(ch)->video()->isFramesArrived(); }));
    }
    EXPECT_EQ(tile(5)->channel(), nullptr);

    // The first channel's tile shows devsim's picture of it.
    PreviewVideo *cell = tile(0)->video();
    const QImage source = kxemap_test::devsimSource(folder(), 0, cell->width(), cell->height());
    ASSERT_FALSE(source.isNull());
    const int rows = stillBarRows(cell->height(), 8);
    EXPECT_TRUE(waitFor([&] { return psnrOfRows(shotOf(cell), source, rows) >= 30; }))
        << "PSNR " << psnrOfRows(shotOf(cell), source, rows);
}

TEST_F(AlarmPopup, AChannelAlarmingAgainOnlyGetsTheNewerToolTip)
{
    givenScreen(2);
    whenAlarms(0, kFirstTime);
    whenAlarms(1, kFirstTime);
    const auto session = tile(0)->video()->previewSession();
    whenAlarms(0, kLaterTime);
    EXPECT_EQ(tile(0)->toolTip(), KXPreviewVideoForEmap::alarmToolTip(0, kLaterTime));
    EXPECT_EQ(tile(1)->toolTip(), KXPreviewVideoForEmap::alarmToolTip(0, kFirstTime));
    EXPECT_EQ(tile(0)->video()->previewSession(), session);
    EXPECT_EQ(tile(2)->channel(), nullptr) << "no second tile for the same channel";
    EXPECT_EQ(screen->tiles().size(), 4);
}

TEST_F(AlarmPopup, ADoubleClickShowsTheSelectedTileAloneAndBringsItsPageBack)
{
    givenScreen(5);
    for (int ch = 0; ch < 5; ++ch)
        whenAlarms(ch);

    QTest::mousePress(tile(4), Qt::LeftButton);
    QTest::mouseRelease(tile(4), Qt::LeftButton);
    EXPECT_EQ(screen->selectedVideo(), tile(4));
    EXPECT_TRUE(tile(4)->styleSheet().contains(QStringLiteral("rgb(255,255,0)")));
    QTest::mousePress(tile(1), Qt::LeftButton);
    EXPECT_EQ(screen->selectedVideo(), tile(1));
    EXPECT_TRUE(tile(4)->styleSheet().contains(QStringLiteral("rgb(0, 0, 0)")))
        << "the old selection's border";

    QTest::mouseDClick(tile(1), Qt::LeftButton);
    EXPECT_EQ(screen->currentLayout(), &layoutAt(0));
    EXPECT_EQ(visibleTiles(), std::vector<int>{1});
    EXPECT_TRUE(waitFor([&] { return tile(1)->width() > 700; })) << "the tile fills the screen";

    // Nothing more is shown while a tile fills the screen.
    screen->setChannlePreview(channels[0], 0, kLaterTime); // shown already: its tool tip
    EXPECT_EQ(tile(0)->toolTip(), KXPreviewVideoForEmap::alarmToolTip(0, kLaterTime));

    QTest::mouseDClick(tile(1), Qt::LeftButton);
    EXPECT_EQ(screen->currentLayout(), &layoutAt(4));
    EXPECT_EQ(screen->pageStart(), 0);
    EXPECT_EQ(visibleTiles().size(), 9u);

    QTest::mousePress(tile(7), Qt::LeftButton);
    QTest::mouseDClick(tile(7), Qt::LeftButton);
    EXPECT_EQ(screen->currentLayout(), &layoutAt(4)) << "a free tile is not maximised";
    EXPECT_EQ(visibleTiles().size(), 9u);
}

TEST_F(AlarmPopup, AnEndedChannelClosesItsTileAndTheLastOneSignalsTheEmptyScreen)
{
    givenScreen(3);
    QSignalSpy allStopped(screen.get(), &AlarmVideoScreen::allPreviewStop);
    whenAlarms(0);
    whenAlarms(1);
    whenAlarms(2);

    // A linkage ending: the tile destroys its cell; a new alarm of it finds a free tile again.
    emit screen->longOutClosedChannel(channels[2]);
    EXPECT_EQ(tile(2)->video(), nullptr);
    EXPECT_EQ(tile(2)->channel(), nullptr);
    EXPECT_NE(tile(1)->video(), nullptr);
    whenAlarms(2);
    ASSERT_NE(tile(2)->video(), nullptr);
    EXPECT_TRUE(waitFor([&] { return tile(2)->video()->isFramesArrived(); }));

    // The pop-up time of channel 1 runs out while its tile fills the screen: the grid comes back.
    QTest::mousePress(tile(0), Qt::LeftButton);
    QTest::mouseDClick(tile(0), Qt::LeftButton);
    ASSERT_EQ(screen->currentLayout(), &layoutAt(0));
    screen->stopChPreview(channels[0]);
    EXPECT_EQ(screen->currentLayout(), &layoutAt(1));
    EXPECT_EQ(tile(0)->channel(), nullptr);
    EXPECT_FALSE(tile(0)->video()->isPreviewing());
    EXPECT_EQ(allStopped.count(), 0);

    screen->stopChPreview(channels[1]);
    EXPECT_EQ(allStopped.count(), 0);
    screen->stopChPreview(channels[2]);
    EXPECT_EQ(allStopped.count(), 1) << "the last tile stopped";
    for (KXPreviewVideoForEmap *each : screen->tiles())
        EXPECT_EQ(each->channel(), nullptr);
}
