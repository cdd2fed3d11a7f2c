// Sessions started and stopped and devices destroyed while devsim streams, many times over: the run must
// stay clean under the sanitizers, and nothing of a destroyed device may arrive afterwards.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

#include <memory>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/Pictures.h"

using namespace kxdev_test;

TEST(Stress, SessionsAndDevicesEndWhileStreamsRun)
{
    DevsimDevice sim;
    ASSERT_TRUE(sim.startDevsim(
        {"--kind", "nvr", "--channels", "4", "--record", "0=2016-02-10T10:00:00..2016-02-10T10:30:00"}));
    std::unique_ptr<QWidget> left(makeVideoWindow(320, 180));
    std::unique_ptr<QWidget> right(makeVideoWindow(320, 180));
    constexpr int kRounds = 6;
    // A receiver per round, kept to the end: whatever of a destroyed device came late would show there.
    std::vector<std::unique_ptr<EventSink>> sinks;
    std::vector<int> countsAtDestroy;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        sinks.push_back(std::make_unique<EventSink>());
        EventSink &sink = *sinks.back();
        devBase *device = devBase::createDev(0);
        _Connect_Params_ login;
        login.receiver = &sink;
        login.login = loginRequest(sim.port());
        ASSERT_EQ(device->startConnect(login), 0);
        ASSERT_TRUE(
            waitFor([&] { return sink.statuses(KXEvDevConnectStatus).contains(QStringLiteral("success")); }));

        _Stream_Params_ preview;
        preview.receiver = &sink;
        preview.request = QStringLiteral(R"({"channel":%1,"stream type":"sub stream"})").arg(round % 4);
        preview.window = reinterpret_cast<void *>(left->winId());
        kx_session_handle first = device->startPreview(preview);
        preview.request =
            QStringLiteral(R"({"channel":%1,"stream type":"main stream"})").arg((round + 1) % 4);
        preview.window = reinterpret_cast<void *>(right->winId());
        kx_session_handle second = device->startPreview(preview);
        _Record_Params_ search;
        search.receiver = &sink;
        search.request =
            QStringLiteral(R"({"channel":0,"begin time":"2016-2-10 0:0:0","end time":"2016-2-10 23:59:59"})");
        kx_session_handle records = device->searchRecordByDay(search);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(records, nullptr);
        ASSERT_TRUE(waitFor([&] { return sink.count(KXEvPreviewStatus) >= 2; }));

        // One preview stopped, the other left to the device's destroy, the search stopped on odd rounds only.
        device->stopPreview(first);
        if (round % 2)
            device->stopRecordSearch(records);
        devBase::destroyDev(&device);
        ASSERT_EQ(device, nullptr);
        QCoreApplication::sendPostedEvents();
        countsAtDestroy.push_back(sink.events.size());
    }
    drainEvents(500);
    for (int round = 0; round < kRounds; ++round)
        EXPECT_EQ(sinks[size_t(round)]->events.size(), countsAtDestroy[size_t(round)]) << "round " << round;
}
