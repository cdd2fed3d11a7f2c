// The parameter worker against devsim: answers by event to registered receivers, commands as the device
// receives them, and requests for devices destroyed before they run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <memory>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "devices/kxDevWrap.h"
#include "support/DevsimDevice.h"

using namespace kxdev_test;

namespace {

// Page 508 (channel colours) for two channels: 96-byte elements whose bytes count up from a seed.
std::string colourStore()
{
    // Bytes count up so that each offset past the length word tells the two elements apart: at
    // offset 10 the element seeded with 10 holds 20 and the one seeded with 50 holds 60.
    auto element = [](int seed) {
        QByteArray e(96, 0);
        for (int i = 0; i < e.size(); ++i)
            e[i] = char(seed + i);
        // The first four bytes become the element's own size, 96 as a little-endian 32-bit word,
        // so the counting pattern only starts at byte 4 (14 for seed 10).
        e[0] = 96;
        e[1] = e[2] = e[3] = 0;
        return e.toHex().toStdString();
    };
    return "{\"params\": {\"508\": {\"struct\": \"04000000\", \"elements\": [\"" + element(10) + "\", \"" +
           element(50) + "\"]}}}";
}

// Only the file's existence matters to the waiting devsim; nothing is written, and the QFile
// destructor closes it. The function returns void because ASSERT_TRUE leaves it with a bare
// return.
void createFile(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

class ParamWorker : public ::testing::Test
{
protected:
    void givenDevice(std::vector<std::string> extra = {})
    {
        // The store has to be in place before devsim starts, and the login needs the running
        // simulator, so these steps keep this order.
        dev.writeStore(colourStore());
        extra.insert(extra.end(), {"--kind", "ipc", "--channels", "2"});
        ASSERT_TRUE(dev.startDevsim(extra));
        ASSERT_TRUE(dev.login());
    }
    kxDevWrap *worker() const { return kxDevWrap::getDevWrap(); }
    DevsimDevice dev;
};

TEST_F(ParamWorker, ColourPageIsAnsweredWithTheCallersNumberResultAndText)
{
    givenDevice();
    EventSink cell;
    // The query registers its receiver with the worker itself, and the 77 travels along to come
    // back as param1 of the answer.
    dev.device->queryParam(QStringLiteral(R"({"message": 508, "type": 1, "data": ""})"), 77, &cell);
    ASSERT_TRUE(waitFor([&] { return cell.count(KXEvParamQuery) == 1; }));
    const ReceivedEvent answer = cell.ofType(KXEvParamQuery).first();
    EXPECT_EQ(answer.param1, 77);
    EXPECT_EQ(answer.param2, 0);
    const QJsonObject colour = QJsonDocument::fromJson(answer.data).object();
    // 60 is 50 + 10, byte 10 of the element seeded with 50; the same byte of the first element
    // would read 20.
    EXPECT_EQ(colour.value(QStringLiteral("contrast")).toInt(), 60) << "channel 1's own element";
    EXPECT_TRUE(colour.contains(QStringLiteral("Brightness")));
    // The sink lives on this stack frame, so it leaves the worker's table before it is destroyed.
    worker()->RemoveWebRemoteMap(&cell);
}

TEST_F(ParamWorker, StatusCommandIsAnsweredAndTheWholeStatusReportFollowsAsAnAlarm)
{
    givenDevice();
    // Counted first because only the growth by one is checked, whatever the log held before.
    const int before = dev.requests(890, 615).size();
    worker()->postSimpleMsgToDev(0, dev.device->deviceHandle(), 0, 610, &dev.sink);
    worker()->postSimpleMsgToDev(0, dev.device->deviceHandle(), 0, 615, &dev.sink);
    // Both answers are awaited in one go; asserting the count keeps the indexing below within the
    // list, and the order of the two shows that the worker runs requests in the order they were
    // posted.
    ASSERT_TRUE(waitFor([&] { return dev.sink.count(KXEvParamCommand) == 2; }));
    const QList<ReceivedEvent> answers = dev.sink.ofType(KXEvParamCommand);
    EXPECT_EQ(answers[0].param1, 610);
    EXPECT_EQ(answers[0].param2, 0);
    EXPECT_TRUE(answers[0].data.isEmpty());
    EXPECT_EQ(answers[1].param1, 615);
    // The answer tells the command was handed to the connection; devsim logs it once it has read it.
    EXPECT_TRUE(waitFor([&] { return dev.requests(890, 615).size() == before + 1; })) << "command 0 goes out as 890";

    // The report is an event of its own beside the command's answer, and other alarms may share
    // the sink, so the whole list is searched for type 610 on each poll.
    ASSERT_TRUE(waitFor([&] {
        for (const ReceivedEvent &e : dev.sink.ofType(KXEvBinaryAlarm))
            if (e.alarmType == 610)
                return true;
        return false;
    }));
    for (const ReceivedEvent &e : dev.sink.ofType(KXEvBinaryAlarm)) {
        if (e.alarmType == 610) {
            EXPECT_EQ(e.data.size(), 2220);
        }
    }
    worker()->RemoveWebRemoteMap(&dev.sink);
}

TEST_F(ParamWorker, DataOfASetCommandIsCopiedWhenQueued)
{
    givenDevice();
    // A sized block: its first word is its length. The caller frees it at once.
    auto data = std::make_unique<char[]>(12);
    // The length counts itself: 4 bytes for this word plus 8 for the letters make 12.
    const uint32_t length = 12;
    std::memcpy(data.get(), &length, 4);
    std::memcpy(data.get() + 4, "abcdefgh", 8);
    worker()->postSetSimpleMsgToDev(0, dev.device->deviceHandle(), 890, 612, data.get(), 12, &dev.sink);
    // Freed before any answer is awaited, so a worker that kept only the pointer would send
    // released memory.
    data.reset();
    ASSERT_TRUE(waitFor([&] { return dev.sink.count(KXEvParamCommand) == 1; }));
    const ReceivedEvent answer = dev.sink.ofType(KXEvParamCommand).first();
    EXPECT_EQ(answer.param1, 612);
    EXPECT_EQ(answer.param2, 0);
    EXPECT_EQ(answer.data, QByteArray::fromHex("0c")) << "the data as text, up to its first zero byte";
    ASSERT_TRUE(waitFor([&] { return dev.requests(890, 612).size() == 1; }));
    // The logged bytes are the little-endian length 0c000000 followed by 61 to 68, the codes of a
    // to h.
    EXPECT_TRUE(dev.requests(890, 612).first().endsWith(QStringLiteral("0c0000006162636465666768"),
                                                        Qt::CaseInsensitive))
        << dev.requests(890, 612).first().toStdString();
    worker()->RemoveWebRemoteMap(&dev.sink);
}

TEST_F(ParamWorker, ReceiverThatLeavesWhileItsQueryIsHeldGetsNothing)
{
    givenDevice({"--query-hold", dev.path(QStringLiteral("release")).toStdString()});
    EventSink leaving, staying;
    dev.device->queryParam(QStringLiteral(R"({"message": 508, "type": 0, "data": ""})"), 1, &leaving);
    // The second query waits behind the held one, so its answer later proves that the first has
    // been dealt with.
    dev.device->queryParam(QStringLiteral(R"({"message": 508, "type": 0, "data": ""})"), 2, &staying);
    ASSERT_TRUE(worker()->isIntab(&leaving));
    // The first query is on the wire now: devsim holds it until the file exists.
    ASSERT_TRUE(waitFor([&] { return dev.requests(211).size() >= 1; }));
    // Leaving must come before the release file is created; afterwards the answer could already be
    // posted to the sink.
    worker()->RemoveWebRemoteMap(&leaving);
    EXPECT_FALSE(worker()->isIntab(&leaving));
    createFile(dev.path(QStringLiteral("release")));
    ASSERT_TRUE(waitFor([&] { return staying.count(KXEvParamQuery) == 1; }));
    // Delivers whatever is still posted, so a stray answer to the sink that left would be counted
    // below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(leaving.count(KXEvParamQuery), 0);
    EXPECT_EQ(staying.ofType(KXEvParamQuery).first().param1, 2);
    worker()->RemoveWebRemoteMap(&staying);
}

TEST_F(ParamWorker, RequestQueuedForADeviceDestroyedBeforeItRunsNeverReachesTheDevice)
{
    givenDevice({"--query-hold", dev.path(QStringLiteral("release")).toStdString()});
    DevsimDevice other;
    ASSERT_TRUE(other.startDevsim({"--kind", "ipc", "--channels", "2"}));
    ASSERT_TRUE(other.login());
    // The login itself asks a camera's whole status; its request must be logged before the count is taken.
    ASSERT_TRUE(waitFor([&] { return other.requests(890, 610).size() >= 1; }));
    const int before = other.requests(890, 610).size();

    // The worker is busy with the held query of the first device while the second one's requests wait.
    EventSink held;
    dev.device->queryParam(QStringLiteral(R"({"message": 508, "type": 0, "data": ""})"), 1, &held);
    ASSERT_TRUE(waitFor([&] { return dev.requests(211).size() >= 1; }));
    char data[8] = {8, 0, 0, 0, 'x', 'y', 'z', 0};
    kxDevWrap::getDevWrap()->postSimpleMsgToDev(0, other.device->deviceHandle(), 0, 610, &other.sink);
    kxDevWrap::getDevWrap()->postSetSimpleMsgToDev(0, other.device->deviceHandle(), 890, 612, data, 8,
                                                   &other.sink);
    other.device->queryParam(QStringLiteral(R"({"message": 508, "type": 0, "data": ""})"), 3, &other.sink);
    // Three requests for this device are still queued here: the worker cannot reach them before
    // the release file exists.
    other.destroy();

    createFile(dev.path(QStringLiteral("release")));
    ASSERT_TRUE(waitFor([&] { return held.count(KXEvParamQuery) == 1; }));
    // A request queued behind the dropped ones shows they have been passed.
    EventSink barrier;
    dev.device->queryParam(QStringLiteral(R"({"message": 508, "type": 1, "data": ""})"), 4, &barrier);
    ASSERT_TRUE(waitFor([&] { return barrier.count(KXEvParamQuery) == 1; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(other.requests(890, 610).size(), before);
    EXPECT_TRUE(other.requests(890, 612).isEmpty());
    EXPECT_TRUE(other.requests(211).isEmpty());
    EXPECT_EQ(other.sink.count(KXEvParamCommand), 0);
    EXPECT_EQ(other.sink.count(KXEvParamQuery), 0);
    for (EventSink *s : {&held, &barrier, &other.sink})
        kxDevWrap::getDevWrap()->RemoveWebRemoteMap(s);
}
