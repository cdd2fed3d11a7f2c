// LAN searches through the device layer. The probes go to port 9333, so the search itself runs inside a
// network namespace of the test's own (ctest kxdevices_lan_search), against devsims on 127.0.0.x there.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdlib>

#include "settings/KXEventTypes.h"
#include "devices/devBase.h"
#include "devices/searchBase.h"
#include "support/DevsimProcess.h"
#include "support/EventSink.h"

using namespace kxdev_test;

namespace {

// Arguments for one simulated device. Port 0 lets the system choose a free port, while the UDP
// port is fixed because the probes go there. Separate addresses let several simulators share it.
std::vector<std::string> devsimAt(const char *address, const char *mac)
{
    return {"--port",        "0",     "--user",     "admin", "--password", "Secret-42",
            "--udp-address", address, "--udp-port", "9333",  "--mac",      mac};
}

QSet<QString> addressesOf(const EventSink &sink, void *user)
{
    QSet<QString> found;
    for (const ReceivedEvent &e : sink.ofType(KXEvLanSearchResult)) {
        // Checked before the end mark is skipped, so the end mark must carry the right user
        // pointer too.
        EXPECT_EQ(e.user, user);
        if (e.data.isEmpty())
            continue; // the end mark
        // A set hides repeated answers, so the caller also has to count the events.
        found.insert(QJsonDocument::fromJson(e.data).object().value(QStringLiteral("ip")).toString());
    }
    return found;
}

} // namespace

TEST(DeviceSearch, UnknownOrEndedSearchesChangeNothing)
{
    // A valid address that no search ever returned, so it must be refused as a handle.
    int notASearch = 0;
    EXPECT_EQ(devBase::modifyDev(&notASearch, QStringLiteral("{}")), -1) << "refused without a call";
    void *none = nullptr;
    devBase::searchDevStop(&none);
    devBase::searchDevStop(nullptr);
    EXPECT_EQ(none, nullptr);
}

TEST(DeviceSearchNs, EachDeviceOnceToItsOwnSearchAndNothingAfterItsStop)
{
    ASSERT_NE(std::getenv("KX_IN_NETNS"), nullptr)
        << "runs inside a network namespace (ctest kxdevices_lan_search)";
    kxnet_test::DevsimProcess five(devsimAt("127.0.0.5", "AA:00:00:00:00:05"));
    kxnet_test::DevsimProcess seven(devsimAt("127.0.0.7", "AA:00:00:00:00:07"));
    ASSERT_TRUE(five.port() && seven.port());

    // Spans both simulators. The array has to outlive the searches' setup because the parameters
    // hold only a pointer to its bytes.
    const QByteArray range = R"({"oem type": "default", "start ip": "127.0.0.4", "stop ip": "127.0.0.8"})";
    // Separate sinks and user pointers show which search an event belongs to.
    EventSink kept, ended;
    int keptUser = 0, endedUser = 0;
    _Search_Params_ keep{0, &kept, &keptUser, range.constData()};
    _Search_Params_ end{0, &ended, &endedUser, range.constData()};
    void *stopped = devBase::searchDev(&end);
    void *running = devBase::searchDev(&keep);
    ASSERT_NE(stopped, nullptr);
    ASSERT_NE(running, nullptr);
    // Stopped while the other search with the same range is still running, which must not be
    // disturbed.
    devBase::searchDevStop(&stopped);
    EXPECT_EQ(stopped, nullptr);
    EXPECT_EQ(devBase::modifyDev(stopped, QStringLiteral("{}")), -1);

    // The running search's answers come at the time the stopped one's would, then its end mark.
    const auto endMarks = [](const EventSink &sink) {
        int marks = 0;
        for (const ReceivedEvent &e : sink.ofType(KXEvLanSearchResult))
            marks += e.data.isEmpty() ? 1 : 0;
        return marks;
    };
    ASSERT_TRUE(waitFor([&] { return endMarks(kept) == 1; }));
    // Delivers whatever is still queued, so a late event for the stopped search would be counted
    // below.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(addressesOf(kept, &keptUser),
              (QSet<QString>{QStringLiteral("127.0.0.5"), QStringLiteral("127.0.0.7")}));
    EXPECT_EQ(kept.count(KXEvLanSearchResult), 3) << "one result per device and the end mark";
    EXPECT_EQ(ended.count(KXEvLanSearchResult), 0) << "nothing for the stopped search";
    // This search has already sent its end mark, yet its handle still has to be given back and is
    // set to null.
    devBase::searchDevStop(&running);
    EXPECT_EQ(running, nullptr);
}
