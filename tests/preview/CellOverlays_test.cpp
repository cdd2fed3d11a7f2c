// The overlays the player draws into a live cell, found by colour in the cell's picture: devsim's motion
// reports (191) show the alarm icon and end it, the record state shows the record mark, the customer
// variant's icons stand along the bottom edge, video loss (189) pauses and resumes the cell, and a storm of
// alarms while cells start and stop leaves the sanitizers quiet. Every report takes the client's own road:
// the device entry's capability wrapper, the alarm distributor, the channel items of the group tree and the
// cell that shows them.
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "support/AlarmReports.h"
#include "support/CellFixture.h"
#include "support/EventSink.h"
#include "support/Pictures.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

constexpr int kMotion = 191;
constexpr int kVideoLoss = 189;
constexpr int kBarRows = stillBarRows(kCellHeight, 4);

// The pixels of a colour in part of a picture: how many, and the box around them.
struct Found
{
    int count = 0;
    QRect box;
};
Found findColour(const QImage &shot, const QRect &area, const std::function<bool(QRgb)> &matches)
{
    Found found;
    const QRect r = area.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (matches(shot.pixel(x, y))) {
                ++found.count;
                found.box |= QRect(x, y, 1, 1);
            }
    return found;
}

// The light grey strokes of the overlay figures (#d6dde0) over a dark bar: a grey no coloured bar has.
bool isFigureGrey(QRgb c)
{
    const int low = std::min({qRed(c), qGreen(c), qBlue(c)});
    const int high = std::max({qRed(c), qGreen(c), qBlue(c)});
    return low >= 90 && high - low <= 24 && high < 250;
}
// The red dot of the record mark and the red plate of the variant icons (#e43333).
bool isMarkRed(QRgb c)
{
    return std::abs(qRed(c) - 0xe4) <= 30 && qGreen(c) <= 0x50 && qBlue(c) <= 0x50;
}

bool within(const QRect &box, const QRect &place)
{
    return place.adjusted(-1, -1, 1, 1).contains(box);
}

// One alarm report of the device: kind, channel and state.
struct Alarm
{
    int kind;
    int ch;
    int state;
};

// The report as a device with per-channel alarm words sends it.
QByteArray reportBytes(const Alarm &alarm)
{
    const quint32 bit = 1u << alarm.ch;
    return kxdev_test::netAlarm(bit, alarm.state ? bit : 0);
}

class CellOverlays : public CellTest
{
protected:
    void TearDown() override
    {
        if (KXAppSettings *settings = KXAppSettings::instance())
            settings->setFlag(PreviewVideo::kVariantOverlayFlag, false);
        CellTest::TearDown();
    }
    // devsim with four analogue channels (so video loss is reported for them) and per-channel alarm words,
    // whose reports after the login are the steps, step n sent once release(n) is called, and the storm's,
    // one every 10 ms from release(steps.size()) on.
    void givenDevice(const std::vector<Alarm> &steps, const std::vector<Alarm> &storm = {})
    {
        QFile script(QDir(folder()).filePath(QStringLiteral("reports.txt")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        for (size_t n = 0; n < steps.size(); ++n) {
            script.write("wait " + stepFile(int(n)).toUtf8() + '\n');
            script.write("0 " + QByteArray::number(steps[n].kind) + ' ' + reportBytes(steps[n]).toHex() +
                         '\n');
        }
        if (!storm.empty())
            script.write("wait " + stepFile(int(steps.size())).toUtf8() + '\n');
        for (const Alarm &alarm : storm)
            script.write("10 " + QByteArray::number(alarm.kind) + ' ' + reportBytes(alarm).toHex() + '\n');
        script.close();
        ASSERT_TRUE(givenDevsimEntry({"--channels", "4", "--devinfo", "245=04", "--devinfo", "247=04",
                                      "--reports", script.fileName().toStdString()}));
    }
    QString stepFile(int n) const { return QDir(folder()).filePath(QStringLiteral("step%1").arg(n)); }
    // Lets devsim send step n.
    void release(int n)
    {
        QFile file(stepFile(n));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Found grey(int index, const QRect &area) { return findColour(shotOf(cell(index)), area, isFigureGrey); }

    // Channel 0's blue and black bars on the right, under the alarm icon's place.
    const QRect m_darkBars{136, 0, kCellWidth - 136, kBarRows};
};

TEST_F(CellOverlays, AMotionReportShowsTheAlarmIconAtItsPlaceUntilItEnds)
{
    givenDevice({{kMotion, 0, 1}, {kMotion, 0, 0}});
    givenFrames(1, kCellWidth, kCellHeight);
    kxChannelData *channel = givenOpen(0, 0);
    EXPECT_EQ(grey(0, m_darkBars).count, 0) << "no icon before the alarm";

    release(0);
    Found icon;
    ASSERT_TRUE(waitFor([&] { return (icon = grey(0, m_darkBars)).count >= 10; }));
    EXPECT_TRUE(within(icon.box, edges(147, 5, 175, 31)))
        << icon.box.x() << "," << icon.box.y() << " " << icon.box.width() << "x" << icon.box.height();
    EXPECT_EQ(cell(0)->alarmIconBox(), edges(147, 5, 175, 31));
    EXPECT_EQ(channel->getAlarmList(), QList<int>{kMotion}) << "the tree's channel item was told on the way";

    release(1);
    EXPECT_TRUE(waitFor([&] { return grey(0, m_darkBars).count == 0; })) << "the icon ends with the alarm";
    EXPECT_FALSE(cell(0)->isAlarmOverlayShown());
    EXPECT_TRUE(channel->getAlarmList().isEmpty());
}

TEST_F(CellOverlays, TheRecordMarkFollowsTheRecordStateAndMakesRoomForTheAlarmIcon)
{
    givenDevice({{kMotion, 1, 1}, {kMotion, 1, 0}});
    givenFrames(1, kCellWidth, kCellHeight);
    // Channel 1's last three bars are blue, black and white: the mark's red dot shows on each.
    kxChannelData *channel = givenOpen(0, 1);
    const QRect rightHalf = edges(114, 0, kCellWidth - 1, kBarRows);
    const auto red = [&](const QRect &area) { return findColour(shotOf(cell(0)), area, isMarkRed); };
    EXPECT_EQ(red(rightHalf).count, 0);
    channel->synChnAndRecordStatus(kxChannelData::DeviceOnline, 1);
    cell(0)->refreshOverlay();
    Found mark;
    ASSERT_TRUE(waitFor([&] { return (mark = red(rightHalf)).count >= 20; }));
    EXPECT_TRUE(within(mark.box, edges(147, 5, 175, 31))) << "top right, 5 pixels from the edges";

    release(0);
    ASSERT_TRUE(waitFor([&] { return (mark = red(rightHalf)).count >= 20 && mark.box.right() <= 146; }));
    EXPECT_TRUE(within(mark.box, edges(117, 5, 145, 31))) << "the mark moves left of the alarm icon";

    release(1);
    channel->synChnAndRecordStatus(kxChannelData::DeviceOnline, 0);
    cell(0)->refreshOverlay();
    EXPECT_TRUE(waitFor([&] { return red(rightHalf).count == 0; }));
}

// The local recorder writing the channel's file shows the same mark, as soon as the channel says so.
TEST_F(CellOverlays, TheRecordMarkFollowsTheLocalRecorder)
{
    givenDevice({});
    givenFrames(1, kCellWidth, kCellHeight);
    kxChannelData *channel = givenOpen(0, 1);
    const QRect rightHalf = edges(114, 0, kCellWidth - 1, kBarRows);
    const auto red = [&] { return findColour(shotOf(cell(0)), rightHalf, isMarkRed).count; };
    EXPECT_EQ(red(), 0);
    channel->setLocalRecording(true);
    EXPECT_TRUE(waitFor([&] { return red() >= 20; }));
    channel->setLocalRecording(false);
    EXPECT_TRUE(waitFor([&] { return red() == 0; }));
}

TEST_F(CellOverlays, VariantIconsShowTheRecordStateAndTheDiskOnlyInChannelZero)
{
    givenDevice({});
    KXAppSettings::instance()->setFlag(PreviewVideo::kVariantOverlayFlag, true);
    givenFrames(2, kCellWidth, kCellHeight);
    kxChannelData *first = givenOpen(0, 0);
    kxChannelData *second = givenOpen(1, 1);
    // Motion and alarm-input recording (state 5) on both; the disk alarm reaches every cell of the device.
    for (kxChannelData *channel : {first, second})
        channel->synChnAndRecordStatus(kxChannelData::DeviceOnline, 5);
    emit entries.front()->m_pParamWrap->hddAlaramSig(2);
    for (int i = 0; i < 2; ++i)
        cell(i)->refreshOverlay();

    const auto redIn = [&](int index, int column) {
        const QRect place =
            PreviewVideo::variantIconRect(column, kCellWidth, kCellHeight).adjusted(3, 3, -3, -3);
        return findColour(shotOf(cell(index)), place, isMarkRed).count;
    };
    ASSERT_TRUE(waitFor([&] { return redIn(0, 0) > 50 && redIn(0, 1) > 50 && redIn(0, 4) > 50; }))
        << redIn(0, 0) << " " << redIn(0, 1) << " " << redIn(0, 4);
    ASSERT_TRUE(waitFor([&] { return redIn(1, 0) > 50 && redIn(1, 1) > 50; }));
    EXPECT_EQ(redIn(1, 4), 0) << "the disk icon only in channel 0's cell";
    EXPECT_EQ(redIn(0, 2), 0) << "no PIR recording";
    EXPECT_EQ(grey(0, m_darkBars).count, 0) << "the variant draws nothing else";
}

TEST_F(CellOverlays, VideoLossPausesTheCellAndItsReturnResumesIt)
{
    givenDevice({{kVideoLoss, 2, 1}, {kVideoLoss, 2, 0}});
    givenFrames(1, kCellWidth, kCellHeight);
    kxChannelData *channel = givenOpen(0, 2);
    release(0);
    ASSERT_TRUE(waitFor([&] { return !cell(0)->isPreviewing(); }));
    EXPECT_EQ(cell(0)->getChannel(), channel) << "paused, still bound";
    EXPECT_EQ(cell(0)->previewSession(), nullptr);
    EXPECT_NE(channel->getPreviewStatus(), kxChannelData::OnlineShown);

    release(1);
    ASSERT_TRUE(waitFor([&] { return cell(0)->isPreviewing(); }));
    EXPECT_TRUE(waitFor([&] { return cell(0)->isFramesArrived(); }));
    EXPECT_EQ(channel->getPreviewStatus(), kxChannelData::OnlineShown);
}

TEST_F(CellOverlays, AlarmsEveryTenMillisecondsWhileCellsStartAndStop)
{
    std::vector<Alarm> storm;
    for (int i = 0; i < 600; ++i)
        storm.push_back({i % 3 == 2 ? 192 : kMotion, i % 4, (i / 4) % 2});
    givenDevice({}, storm);
    givenFrames(4, kCellWidth, kCellHeight);
    std::vector<kxChannelData *> opened;
    for (int i = 0; i < 4; ++i)
        opened.push_back(givenOpen(i, i));
    int handed = 0;
    QObject::connect(entries.front()->m_pParamWrap, &KXDevParamWrap::updateChAlaram, [&] { ++handed; });
    // The page's own changes come every 10 ms as well: overlays switched and the disk value.
    int tick = 0;
    QTimer changes;
    QObject::connect(&changes, &QTimer::timeout, [&] {
        cell(tick % 4)->updatePreviewPic(187, tick % 2);
        cell((tick + 1) % 4)->drawHddAlarmPic(tick % 3);
        ++tick;
    });
    changes.start(10);
    release(0);
    for (int round = 0; round < 12; ++round) {
        const int i = round % 4;
        frames[size_t(i)]->stopPreview();
        frames[size_t(i)]->setChannel(opened[size_t(i)], true);
        EXPECT_TRUE(waitFor([&] { return cell(i)->isFramesArrived(); })) << "round " << round;
        if (round % 3 == 0)
            cell((i + 2) % 4)->pausePlayer();
        else
            cell((i + 2) % 4)->startPreview();
    }
    EXPECT_TRUE(waitFor([&] { return handed >= 100; })) << "the device's alarms came while the cells changed";
    changes.stop();
}

} // namespace
