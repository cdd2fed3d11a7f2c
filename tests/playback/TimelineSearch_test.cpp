// Segments from a real day search: devsim's recordings, found through the device object and the vendor
// dispatch, drawn and clicked on the timeline.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "settings/KXEventTypes.h"
#include "shell/Model_ServiceLocator.h"
#include "TimelineFixture.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"

using kxtest::TimelineTest;

namespace {
// A record answer of the day search as the segment the timeline keeps: "time" holds two 19-character
// times joined by " - ".
_recfile_info_t segmentOfAnswer(const QJsonObject &record, const QColor &colour)
{
    const QString time = record.value(QStringLiteral("time")).toString();
    _recfile_info_t rec;
    rec.fileIndex = record.value(QStringLiteral("index")).toInt();
    rec.fillColor = colour;
    rec.detail.length = sizeof(RecordDetailRsp);
    // Each time has the form "2026-12-14 10:00:00", 19 characters. The separator fills positions
    // 19 to 21, so the second time starts at 22.
    rec.detail.begin = Model_ServiceLocator::getDateTime(time.mid(0, 19));
    rec.detail.end = Model_ServiceLocator::getDateTime(time.mid(22, 19));
    rec.detail.type = uint32_t(record.value(QStringLiteral("type")).toInt());
    rec.detail.size = uint32_t(record.value(QStringLiteral("size")).toInt());
    return rec;
}
} // namespace

// Adds no set-up of its own, so a test here has to call makeTimeline() before it touches
// m_timeline.
class TimelineSearch : public TimelineTest
{
};

TEST_F(TimelineSearch, RecordsOfADaySearchBecomeSegmentsOfTheirRow)
{
    kxdev_test::DevsimDevice dev;
    // Neither recording is longer than the 60-minute file length, so two segments are expected: an
    // hour of type 2 and half an hour of type 1.
    ASSERT_TRUE(dev.startDevsim({"--record-file-minutes", "60", "--record",
                                 "0=2026-12-14T10:00:00..2026-12-14T11:00:00:2", "--record",
                                 "0=2026-12-14T13:00:00..2026-12-14T13:30:00:1"}));
    ASSERT_TRUE(dev.login());
    kxdev_test::EventSink page;
    _Record_Params_ search;
    search.receiver = &page;
    search.user = &page;
    // The record type has all 32 bits set; under it both type 2 and type 1 are expected back.
    search.request = QStringLiteral(
        R"({"channel":0,"begin time":"2026-12-14 00:00:00","end time":"2026-12-14 23:59:59","record type":4294967295})");
    kx_session_handle session = dev.device->searchRecordByDay(search);
    ASSERT_NE(session, nullptr);
    // Records arrive one by one as events, and an answer without data marks the end of the list.
    // Going on earlier could miss records.
    ASSERT_TRUE(kxdev_test::waitFor([&] {
        const QList<kxdev_test::ReceivedEvent> answers = page.ofType(KXEvRecordSearchDay);
        return !answers.isEmpty() && answers.last().data.isEmpty();
    }));
    dev.device->stopRecordSearch(session);

    makeTimeline(1000);
    const QColor alarm(255, 0, 0), normal(0, 255, 0);
    for (const kxdev_test::ReceivedEvent &e : page.ofType(KXEvRecordSearchDay)) {
        // The end marker is among the collected answers and holds no record.
        if (e.data.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(e.data).object();
        m_timeline->AddWndRecTime(
            0, segmentOfAnswer(record, record.value(QStringLiteral("type")).toInt() == 2 ? alarm : normal));
    }
    // Asserted rather than expected, because at(0) below needs a first element.
    ASSERT_EQ(m_timeline->GetWndRecFileNum(0), 2);
    const _recfile_info_t &first = m_timeline->getAllRecFiles(0)->at(0);
    EXPECT_EQ(first.detail.begin.hour, 10);
    EXPECT_EQ(first.detail.end.hour, 11);
    EXPECT_EQ(first.detail.type, 2u);
    EXPECT_GT(first.detail.size, 0u);

    const QImage shot = grab();
    struct Place
    {
        const char *time;
        QColor want;
    };
    // The places keep ten minutes or more from the segment edges, over five pixels at this scale,
    // so rounding at an edge cannot change the colour found.
    const Place places[] = {
        {"09:50:00", kBarColour}, {"10:10:00", alarm},  {"10:50:00", alarm},
        {"12:00:00", kBarColour}, {"13:15:00", normal}, {"13:45:00", kBarColour},
    };
    for (const Place &p : places)
        EXPECT_EQ(shot.pixelColor(xOf(p.time), rowTop(0) + 10), p.want) << p.time;

    QSignalSpy spy(m_timeline.get(), &Widget_Playback_TimeCtrl::SendChangePos);
    click(QPoint(xOf("10:30:00"), 40));
    // 14:00 is past the last end, 13:30, so this click adds no signal to the count.
    click(QPoint(xOf("14:00:00"), 40));
    ASSERT_EQ(spy.count(), 1) << "a seek inside the recordings, none after them";
    const QTime seek = spy.at(0).at(0).toTime();
    // The integer quotient is 109 seconds, one pixel of the day view, which is as exact as a click
    // can be.
    EXPECT_LE(std::abs(seek.secsTo(QTime(10, 30))), 7200 / 66);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
    // Called by hand while page still exists: page was declared after dev, so at the end of the
    // scope the receiver would go first.
    dev.destroy();
}
