// The alarm pop-up screen over devsim's channels: the grid that grows while channels alarm and keeps the
// tiles of the first ones, the tool tip of a channel alarming again, selection and the single view by
// mouse, the end of a channel's alarm and the signal of an empty screen; a channel the account may not
// watch live is named without video and without a stream.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "alarms/AlarmVideoScreen.h"
#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "emap/KXPreviewVideoForEmap.h"
#include "devices/KXUserRights.h"
#include "preview/KXVideoScreenLayout.h"
#include "preview/PreviewVideo.h"
#include "devices/kxChannelData.h"
#include "kxnet.h"
#include "support/CellFixture.h"
#include "support/DevsimSource.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/WithheldRights.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

const QDateTime kFirstTime(QDate(2026, 5, 6), QTime(7, 8, 9));
const QDateTime kLaterTime(QDate(2026, 5, 6), QTime(7, 9, 10));

KXVideoScreenLayout &layoutAt(int index)
{
    return *KXVideoScreenLayoutManager::instance()->getLayout(index);
}

// Live streams devsim has opened since its start (its live counters, over a session of the test's own that
// logs in on first use); -1 when it does not answer.
class DevsimLive
{
public:
    explicit DevsimLive(int port)
    {
        KXNetConnectionParam param{};
        param.ip_or_id = "127.0.0.1";
        param.port = uint32_t(port);
        param.user = "admin";
        param.password = "Secret-42";
        m_handle = KXNetConnectionStart(&param);
    }
    ~DevsimLive() { KXNetConnectionStop(&m_handle); }
    int streamsOpened() const
    {
        int opened = -1;
        waitFor([&] { return (opened = ask()) >= 0; });
        return opened;
    }

private:
    int ask() const
    {
        uint8_t answer[24] = {};
        KXNetReqControlParam request{};
        request.main_type = 65002;
        request.rsp_param = answer;
        request.rsp_param_size = sizeof answer;
        request.timeout = 5000;
        if (!m_handle || !KXNetReqControl(m_handle, &request))
            return -1;
        return int(answer[4] | answer[5] << 8 | answer[6] << 16 | uint32_t(answer[7]) << 24);
    }
    KXNetConnectionHandle m_handle = nullptr;
};

} // namespace

class AlarmPopup : public CellTest
{
protected:
    void TearDown() override
    {
        screen.reset();
        KXChannelRights::setRightsSource(nullptr);
        KXAppSettings::setLoginTypeSource(nullptr);
        CellTest::TearDown();
    }
    // An operator under account login whose account withholds the live view of the channels listed.
    void givenOperatorWithout(std::set<int> channelsWithheld)
    {
        KXAppSettings::setLoginTypeSource([] { return 0; });
        for (int ch : channelsWithheld)
            rights.denied.insert({int(KXChannelRight::Liveview), channels.at(size_t(ch))->getID()});
        KXChannelRights::setRightsSource([this]() -> const KXUserRights * { return &rights; });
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
    kxtest::Withheld rights;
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

TEST_F(AlarmPopup, AChannelWithoutTheLiveRightIsNamedWithoutVideoAndOpensNoStream)
{
    givenScreen(2);
    givenOperatorWithout({1});
    const DevsimLive live(dev.port());
    whenAlarms(1);
    whenAlarms(0);

    ASSERT_TRUE(waitFor([&] { return tile(1)->video()->isFramesArrived(); }));
    EXPECT_EQ(tile(1)->channel(), channels[0]) << "the permitted channel plays in the next place";
    EXPECT_EQ(tile(0)->channel(), nullptr);
    EXPECT_FALSE(tile(0)->video()->isPreviewing());
    EXPECT_TRUE(tile(0)->isHidden());
    QWidget *panel = screen->deniedPanel(0);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("alarmNoRightTitle"))->text(),
              channels[1]->itemName());
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("alarmNoRightText"))->text(), LoadStringFromID(183));
    EXPECT_EQ(panel->toolTip(), KXPreviewVideoForEmap::alarmToolTip(0, kFirstTime));
    EXPECT_EQ(live.streamsOpened(), 1) << "only the permitted channel's stream";

    // The operator sees the name and the text, legible, where the video would be; no picture under it.
    const kxtest::PageShot shot = kxtest::PageShot::take(screen.get());
    const QStringList faults =
        shot.check(folder(), QStringLiteral("popup_no_right"),
                   {QStringLiteral("alarmNoRightPanel"), QStringLiteral("alarmNoRightTitle"),
                    QStringLiteral("alarmNoRightText")},
                   kxtest::PageShot::Checks::ShownAndLegible);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    const QList<kxtest::ShotWidget> text = shot.named(QStringLiteral("alarmNoRightText"));
    ASSERT_EQ(text.size(), 1);
    const kxtest::TextContrast area = kxtest::textContrast(shot.region(text.first().globalRect));
    EXPECT_EQ(area.background, QColor(30, 30, 30)) << "the panel's own ground, not video";
    EXPECT_GE(area.inkRuns, 10) << "the no-permission text is drawn";

    // The same channel alarming again stays named; once its pop-up time ran out and the right is given, its
    // next alarm plays.
    whenAlarms(1, kLaterTime);
    EXPECT_EQ(screen->deniedPanel(0)->toolTip(), KXPreviewVideoForEmap::alarmToolTip(0, kLaterTime));
    screen->stopChPreview(channels[1]);
    EXPECT_EQ(screen->deniedPanel(0), nullptr);
    EXPECT_FALSE(panel->isVisible());
    rights.denied.clear();
    whenAlarms(1);
    EXPECT_EQ(tile(0)->channel(), channels[1]);
    EXPECT_FALSE(tile(0)->isHidden());
    EXPECT_TRUE(waitFor([&] { return tile(0)->video()->isFramesArrived(); }));
    EXPECT_EQ(live.streamsOpened(), 2);
}
