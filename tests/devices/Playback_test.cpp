// Remote playback through the device object: month search, two channels played in step, and the
// channels held while they play.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <memory>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/Pictures.h"

using namespace kxdev_test;

TEST(Playback, MonthDaysThenTwoChannelsInStepUntilTheirStop)
{
    DevsimDevice dev;
    std::vector<std::string> args{"--kind", "nvr", "--channels", "4"};
    for (int ch : {0, 1})
        args.insert(args.end(),
                    {"--record", std::to_string(ch) + "=2016-02-10T10:00:00..2016-02-10T10:00:40"});
    // February 10 is recorded on both channels and must come out once; the 29th exists because
    // 2016 is a leap year, giving {10, 29} below.
    args.insert(args.end(), {"--record", "1=2016-02-29T22:00:00..2016-02-29T23:00:00"});
    ASSERT_TRUE(dev.startDevsim(args));
    ASSERT_TRUE(dev.login());

    EventSink page;
    _Record_Params_ month;
    month.receiver = &page;
    month.user = &page;
    month.request = QStringLiteral(R"({"time":"2016-2","channel":"0 1","record type":4294967295})");
    kx_session_handle monthSearch = dev.device->searchRecordByMonth(month);
    ASSERT_NE(monthSearch, nullptr);
    // An event without data ends the search, so once it is the last one the list of days is
    // complete.
    ASSERT_TRUE(waitFor([&] {
        const QList<ReceivedEvent> days = page.ofType(KXEvRecordSearchMonth);
        return !days.isEmpty() && days.last().data.isEmpty();
    }));
    QList<int> days;
    for (const ReceivedEvent &e : page.ofType(KXEvRecordSearchMonth))
        if (!e.data.isEmpty())
            days.append(QJsonDocument::fromJson(e.data).object().value(QStringLiteral("day")).toInt());
    EXPECT_EQ(days, (QList<int>{10, 29}));
    dev.device->stopRecordSearch(monthSearch);

    std::unique_ptr<QWidget> left(makeVideoWindow(320, 180));
    std::unique_ptr<QWidget> right(makeVideoWindow(320, 180));
    EventSink cells;
    QList<kx_session_handle> members;
    for (int ch : {0, 1}) {
        _Stream_Params_ member;
        member.receiver = &cells;
        member.user = &cells;
        member.request =
            QStringLiteral(
                R"({"channel":%1,"begin time":"2016-2-10 10:0:0","end time":"2016-2-10 10:0:40","sync play":true})")
                .arg(ch);
        member.window = reinterpret_cast<void *>((ch ? right : left)->winId());
        members.append(dev.device->startRemotePlay(member));
        ASSERT_NE(members.last(), nullptr);
    }
    // delChannel reports through its argument whether the channels are still held; it starts false
    // so that a true can only come from the call.
    bool used = false;
    dev.device->delChannel(used);
    EXPECT_TRUE(used) << "a playback holds the device's channels";

    EventSink group;
    _Stream_Params_ step;
    step.receiver = &group;
    step.user = &group;
    // The members must already be sessions of their own, since the group is built from their
    // handles.
    kx_session_handle sync = dev.device->startSyncPlayback(members, step);
    ASSERT_NE(sync, nullptr);
    quint64 before = 0;
    // 0 stands for no play time yet. The lambda stores the first other value, and the next wait
    // then asks for a later one, so a position that stands still fails.
    ASSERT_TRUE(
        waitFor([&] { return (before = dev.device->getRemotePlayTimeMillisecond(members[0])) != 0; }));
    EXPECT_TRUE(waitFor([&] { return dev.device->getRemotePlayTimeMillisecond(members[0]) > before; }))
        << "the group plays its members on";
    EXPECT_TRUE(waitFor([&] { return cells.count(KXEvRemotePlaybackStatus) >= 1; }))
        << "members report as 1006";
    for (const ReceivedEvent &e : cells.ofType(KXEvRemotePlaybackStatus))
        EXPECT_EQ(e.user, &cells);
    // The second member's first picture may come later than the first's on a loaded machine.
    char now[64] = {};
    // A return of 0 is success here; the buffer starts zeroed, so it reads as empty text until a
    // call fills it.
    EXPECT_TRUE(waitFor([&] { return dev.device->getRemotePlayTime(members[1], now, sizeof now) == 0; }));
    EXPECT_TRUE(QByteArray(now).startsWith("2016-")) << now;

    // The group goes first while its members still exist, then each member gets its own stop; only
    // after all of these are the channels expected to be free.
    dev.device->stopRemotePlay(sync);
    for (kx_session_handle member : members)
        dev.device->stopRemotePlay(member);
    used = false;
    dev.device->delChannel(used);
    EXPECT_FALSE(used);
    // Events posted before the stops are delivered here and become part of the count, so a
    // difference after the drain can only come from something sent later.
    QCoreApplication::sendPostedEvents();
    const int after = cells.count(KXEvRemotePlaybackStatus) + group.count(KXEvRemotePlaybackStatus);
    drainEvents(500);
    EXPECT_EQ(cells.count(KXEvRemotePlaybackStatus) + group.count(KXEvRemotePlaybackStatus), after);
}
