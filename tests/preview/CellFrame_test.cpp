// The frame around a live cell: a channel is shown in one cell only, a channel already playing is not
// restarted, the live-view right is checked before a start, room is made for the control bar, and a cell
// is dragged onto another by number, a drop taken only from a frame of this process.
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

#include "devices/KXChannelRights.h"
#include "devices/KXUserRights.h"
#include "preview/PreviewMap.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "devices/kxChannelData.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

// An account that holds every right except live view on the channels it lists.
class NoLiveView : public KXUserRights
{
public:
    // Channel ids, not channel numbers; a test must give the channel the same id with setID.
    std::set<quint64> refused;
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    bool isPermissionChannel(KXChannelRight right, quint64 id) const override
    {
        // A right other than Liveview passes whatever the id, so a start refused under this
        // account can be blamed on live view alone.
        return right != KXChannelRight::Liveview || refused.count(id) == 0;
    }
};

class CellFrame : public CellTest
{
protected:
    void SetUp() override
    {
        CellTest::SetUp();
        // A fatal failure here makes googletest skip the test body, so channel() can rely on
        // entries having a first element.
        ASSERT_TRUE(givenDevsimEntry({"--channels", "4"}));
        givenFrames(2, 180, 120);
    }
    void TearDown() override
    {
        // The source outlives a test, while the lambda a test installs refers to an account on
        // that test's stack. It is cleared before the base class takes the cells down, so nothing
        // asks a destroyed object for rights.
        KXChannelRights::setRightsSource(nullptr);
        CellTest::TearDown();
    }
    kxChannelData *channel(int ch) { return newChannel(entries.front().get(), quint64(ch)); }
};

TEST_F(CellFrame, AChannelOpenedInAnotherCellLeavesTheFirst)
{
    kxChannelData *ch = channel(0);
    frames[0]->setChannel(ch, true);
    ASSERT_TRUE(cell(0)->isPreviewing());
    // The spy has to exist before the second cell takes the channel, since the stop is expected
    // within that setChannel call.
    QSignalSpy firstStopped(frames[0], &PreviewVideoFrame::previewStoped);

    frames[1]->setChannel(ch, true);
    EXPECT_EQ(firstStopped.count(), 1);
    EXPECT_FALSE(cell(0)->isPreviewing());
    EXPECT_EQ(cell(0)->getChannel(), nullptr);
    EXPECT_TRUE(cell(1)->isPreviewing());
    EXPECT_EQ(PreviewMap::getPreviewVideo(ch), cell(1));
    // The list is compared in order: the stop stands before the second start, so the device never
    // has two sessions of the channel from these cells at once.
    EXPECT_EQ(previewLog(), (QStringList{QStringLiteral("StartPreview:Device7-CH0"),
                                         QStringLiteral("StopPreview:Device7-CH0"),
                                         QStringLiteral("StartPreview:Device7-CH0")}));

    // The same channel again: only its status is refreshed, the session stays.
    const kx_session_handle session = cell(1)->previewSession();
    // The status is set back by hand, so the OnlineShown checked below can only come from the
    // second setChannel. An unchanged handle and a log still at three entries show that no restart
    // was hidden behind it.
    ch->setPreviewStatus(kxChannelData::Online, false);
    frames[1]->setChannel(ch, true);
    EXPECT_EQ(cell(1)->previewSession(), session);
    EXPECT_EQ(ch->getPreviewStatus(), kxChannelData::OnlineShown);
    EXPECT_EQ(previewLog().size(), 3);
}

TEST_F(CellFrame, OnlyChannelsTheUserMaySeeAndThatCanPlayAreStarted)
{
    NoLiveView rights;
    kxChannelData *refused = channel(1);
    refused->setID(41);
    rights.refused.insert(41);
    // The lambda hands out a pointer to a local, valid until this body ends; TearDown removes the
    // source after that.
    KXChannelRights::setRightsSource([&rights]() -> const KXUserRights * { return &rights; });

    frames[0]->setChannel(refused, true);
    EXPECT_FALSE(cell(0)->isPreviewing());
    EXPECT_EQ(cell(0)->getChannel(), refused) << "bound, not started";
    EXPECT_TRUE(popupTexts().contains(QStringLiteral("No permission.")));

    kxChannelData *offline = channel(2);
    // Channel 2 keeps its default id, which is not in the refused set, so being offline is the one
    // thing that holds it back. Once it is online, startPreview works on the channel already
    // bound, without another setChannel.
    offline->syncStatusWithDevice(kxChannelData::DeviceOffline);
    frames[1]->setChannel(offline, true);
    EXPECT_FALSE(cell(1)->isPreviewing());
    offline->syncStatusWithDevice(kxChannelData::DeviceOnline);
    frames[1]->startPreview();
    EXPECT_TRUE(cell(1)->isPreviewing());
    // A single entry also proves that neither the refused channel nor the offline attempt reached
    // the device.
    EXPECT_EQ(previewLog(), QStringList{QStringLiteral("StartPreview:Device7-CH2")});
}

TEST_F(CellFrame, TheControlBarTakesItsHeightFromACellWithAChannel)
{
    frames[0]->controlBarEnter(true, 30);
    EXPECT_EQ(cell(0)->geometry(), QRect(1, 1, 180, 120)) << "an empty frame keeps its whole cell";
    frames[0]->setChannel(channel(0), true);
    frames[0]->controlBarEnter(true, 30);
    // The bar's 30 rows come off the bottom: 120 - 30 = 90, with the top left corner still at 1,
    // 1. Leaving gives them back.
    EXPECT_EQ(cell(0)->geometry(), QRect(1, 1, 180, 90));
    frames[0]->controlBarEnter(false, 30);
    EXPECT_EQ(cell(0)->geometry(), QRect(1, 1, 180, 120));
}

TEST_F(CellFrame, CellDragsCarryNumbersAndComeOnlyFromFramesOfThisProcess)
{
    struct Case
    {
        const char *why;
        QByteArray data;
        bool valid;
    };
    // The number and the index are 8 and 4 bytes wide, so left(11) is one byte less than both
    // together and the appended "x" one byte more than a full payload.
    const Case cases[] = {
        {"a frame and its cell", PreviewVideoFrame::encodeDrag(7, 3), true},
        {"short", PreviewVideoFrame::encodeDrag(7, 3).left(11), false},
        {"long", PreviewVideoFrame::encodeDrag(7, 3) + "x", false},
        {"an address of 8 bytes", QByteArray(8, '\x11'), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Starting values differ from the encoded 7 and 3, so a decode that returns true without
        // writing its outputs is noticed.
        quint64 number = 0;
        qint32 index = -1;
        EXPECT_EQ(PreviewVideoFrame::decodeDrag(c.data, &number, &index), c.valid);
        if (c.valid) {
            EXPECT_EQ(number, 7u);
            EXPECT_EQ(index, 3);
        }
    }

    // A drop with a live frame's number but no drag of this process behind it is refused.
    frames[0]->setChannel(channel(0), true);
    // The payload is well formed and names a frame that exists and has a channel, which leaves the
    // missing drag source as the reason for a refusal. An event built by hand has no QDrag
    // running, so its source() is null.
    QSignalSpy switched(frames[1], &PreviewVideoFrame::switchVideoFrame);
    QMimeData foreign;
    foreign.setData(QString::fromLatin1(PreviewVideoFrame::kDragFormat),
                    PreviewVideoFrame::encodeDrag(frames[0]->frameNumber(), 0));
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frames[1], &drop);
    EXPECT_EQ(switched.count(), 0);
}

TEST_F(CellFrame, DraggingACellOntoAnotherAsksToSwapThem)
{
    frames[0]->setChannel(channel(0), true);
    frames[0]->setDragArmed(true);
    QSignalSpy switched(frames[1], &PreviewVideoFrame::switchVideoFrame);
    // The dragged frame is watched as well: the pointer first moves inside it, and that must not
    // count as a drop on itself.
    QSignalSpy selfDrop(frames[0], &PreviewVideoFrame::switchVideoFrame);
    const QPoint from = frames[0]->mapToGlobal(QPoint(90, 60));
    const QPoint to = frames[1]->mapToGlobal(QPoint(90, 60));
    // The X server's pointer, so the drag runs through the platform's own drag and drop.
    QProcess xdotool;
    // xdotool runs beside the test because this thread has to keep handling events during the
    // drag. The first move of 20 pixels with the button down exceeds Qt's usual start distance,
    // and the sleeps leave time for the press, the drag's start and the entry into the target
    // before the release.
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                   QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
                   QStringLiteral("0.2"), QStringLiteral("mousemove"), QString::number(from.x() + 20),
                   QString::number(from.y()), QStringLiteral("sleep"), QStringLiteral("0.2"),
                   QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                   QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mouseup"),
                   QStringLiteral("1")});
    // This wait also ends when xdotool exits, or at once if it could not start; the drop may still
    // be queued then, so the next wait decides.
    ASSERT_TRUE(
        waitFor([&] { return switched.count() == 1 || xdotool.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(waitFor([&] { return switched.count() == 1; }, 10000));
    // The signal names the dragged frame first and the frame it was dropped on second.
    EXPECT_EQ(switched.first().at(0).value<PreviewVideoFrame *>(), frames[0]);
    EXPECT_EQ(switched.first().at(1).value<PreviewVideoFrame *>(), frames[1]);
    EXPECT_EQ(selfDrop.count(), 0);
    xdotool.waitForFinished(10000);
}

} // namespace
