// The device object against devsim through the real dispatch: login statuses, the login answer, alarm
// reports, and the end of every event once the device is destroyed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "support/DevsimDevice.h"
#include "support/LogFileCapture.h"

using namespace kxdev_test;

namespace {

void writeLines(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(DeviceObject, LoginPostsEachStatusWithTheCallersUserAndTheAnswerHoldsTheChannels)
{
    DevsimDevice dev;
    ASSERT_TRUE(dev.startDevsim({"--kind", "nvr", "--channels", "6"}));
    int marker = 0;
    kxtest::LogFileCapture log;
    ASSERT_TRUE(log.isOpen());
    const bool loggedIn = dev.login(&marker);
    QJsonObject answer;
    const bool answered = dev.device->getDevRsp(answer);
    log.stop();
    ASSERT_TRUE(loggedIn);
    ASSERT_TRUE(answered);
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("Secret-42"))) << "no log line carries the password";
        EXPECT_FALSE(line.contains(QLatin1String("ChannelNum"))) << "nor the login answer";
    }

    const QList<ReceivedEvent> statuses = dev.sink.ofType(KXEvDevConnectStatus);
    ASSERT_FALSE(statuses.isEmpty());
    for (const ReceivedEvent &e : statuses) {
        EXPECT_EQ(e.user, &marker) << e.data.constData();
        EXPECT_TRUE(e.data.startsWith("{")) << "a connection status JSON: " << e.data.constData();
    }
    EXPECT_EQ(dev.sink.statuses(KXEvDevConnectStatus).last(), QStringLiteral("success"));

    EXPECT_EQ(answer.value(QStringLiteral("ChannelNum")).toInt(), 6);
    int channels = 0, analogue = -7;
    EXPECT_TRUE(dev.device->getchNums(channels, analogue));
    EXPECT_EQ(channels, 6);
    EXPECT_NE(analogue, -7) << "the analogue count is filled too";
    EXPECT_EQ(dev.device->getDevType(), 3);

    char small[4];
    EXPECT_FALSE(dev.device->getDevRspchar(small, sizeof small)) << "the answer does not fit";
    EXPECT_EQ(dev.sink.count(KXEvJsonAlarm), 0) << "an own device's alarms come as binary reports only";
}

TEST(DeviceObject, ReportsArriveAsBinaryAlarmsOfTheirKindAndNothingAfterDestroy)
{
    DevsimDevice dev;
    // A motion report at once; a second one long after, which the destroyed device must not deliver.
    writeLines(dev.path(QStringLiteral("reports.txt")), "0 191 0400000001000000\n"
                                                        "0 256 00000000000000004861\n"
                                                        "1500 191 0400000001000000\n");
    ASSERT_TRUE(dev.startDevsim({"--kind", "ipc", "--channels", "4", "--reports",
                                 dev.path(QStringLiteral("reports.txt")).toStdString()}));
    ASSERT_TRUE(dev.login());
    // The device's status reports (610) come beside them, asked for by the client itself.
    auto reported = [&] {
        QList<ReceivedEvent> alarms;
        for (const ReceivedEvent &e : dev.sink.ofType(KXEvBinaryAlarm))
            if (e.alarmType != 610)
                alarms.append(e);
        return alarms;
    };
    ASSERT_TRUE(waitFor([&] { return reported().size() >= 2; }));
    const QList<ReceivedEvent> alarms = reported();
    EXPECT_EQ(alarms[0].alarmType, 191);
    EXPECT_EQ(alarms[0].data, QByteArray::fromHex("0400000001000000"));
    EXPECT_EQ(alarms[0].user, dev.device) << "alarms carry the device object";
    EXPECT_EQ(alarms[1].alarmType, 256);

    dev.destroy();
    EXPECT_EQ(dev.device, nullptr);
    QCoreApplication::sendPostedEvents(); // whatever was posted before the device went
    const int statusesBefore = dev.sink.count(KXEvDevConnectStatus);
    // The late report was due 1.5 s after the second; a live device would have delivered it by now.
    drainEvents(2500);
    EXPECT_EQ(reported().size(), 2);
    EXPECT_EQ(dev.sink.count(KXEvDevConnectStatus), statusesBefore) << "not even the statuses of its logout";

    devBase *none = nullptr;
    devBase::destroyDev(&none);
    devBase::destroyDev(nullptr);
}

TEST(DeviceObject, UnknownChannelCountIsNoAnswer)
{
    // A vendor the dispatch serves nothing for: its answers come through unchanged.
    devBase *device = devBase::createDev(4);
    EXPECT_EQ(device->deviceHandle(), nullptr);
    int channels = 5, analogue = -7;
    EXPECT_FALSE(device->getchNums(channels, analogue)) << "an unknown count";
    EXPECT_EQ(channels, -1);
    EXPECT_NE(analogue, -7) << "the analogue count is still filled";
    QJsonObject kept{{QStringLiteral("kept"), 1}};
    EXPECT_FALSE(device->getDevRsp(kept));
    EXPECT_EQ(kept.value(QStringLiteral("kept")).toInt(), 1) << "no answer leaves the object as it was";
    devBase::destroyDev(&device);
    EXPECT_EQ(device, nullptr);
}
