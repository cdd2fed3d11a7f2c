// LAN search and settings change against devsim's UDP service on the real search port, on a loopback
// address of this test's own.
#include "support/DevsimProcess.h"
#include "support/Eventually.h"
#include "support/WrapperSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace kxwrap_test;

namespace {

struct Found
{
    std::mutex lock;
    std::vector<Json::Value> devices;
    int ends = 0;
    static void on(const char *json, void *user)
    {
        auto *self = static_cast<Found *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (json)
            self->devices.push_back(parseJson(json));
        else
            ++self->ends;
    }
    bool ended()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ends == 1;
    }
};

const char kRange[] = R"({"start ip": "127.0.0.40", "stop ip": "127.0.0.43"})";

TEST(LanSearch, FindsChangesAndFindsTheChange)
{
    kxnet_test::DevsimProcess devsim({"--user", "admin", "--password", "Secret-42", "--udp-address", "127.0.0.42",
                                      "--udp-port", "9333", "--mac", "AA:00:00:00:00:42", "--name", "desk"});
    ASSERT_NE(devsim.port(), 0);
    {
        Found found;
        ASSERT_EQ(kx_search_device(kRange, Found::on, &found), KX_OK);
        ASSERT_TRUE(kxtest::eventually([&] { return found.ended(); }, std::chrono::seconds(15)));
        ASSERT_EQ(found.devices.size(), 1u);
        EXPECT_EQ(found.devices[0]["ip"], "127.0.0.42");
        EXPECT_EQ(found.devices[0]["mac addr"], "AA:00:00:00:00:42");
        EXPECT_EQ(found.devices[0]["device name"], "desk");
        EXPECT_EQ(found.devices[0]["media port"].asUInt(), devsim.port());
    }
    const std::string change = R"({"user": "admin", "password": "Secret-42", "original ip": "127.0.0.42",
        "change ip": "127.0.0.42", "netmask": "255.255.0.0", "gateway": "127.0.0.1", "mac addr": "AA:00:00:00:00:42",
        "media port": 7100, "web port": 8100, "network mode": "pppoe", "point to point": true})";
    // Refused before anything is sent: the device keeps its settings.
    for (const char *bad : {"255.255.0", "255.255.0.256", "255.255.0.0.", "255.255. 0.0", "1..2.3"}) {
        SCOPED_TRACE(bad);
        Json::Value request = parseJson(change);
        request["netmask"] = bad;
        EXPECT_EQ(kx_modify_device(Json::writeString(Json::StreamWriterBuilder(), request).c_str()),
                  KX_INVALID_ARGUMENT);
    }
    EXPECT_EQ(kx_modify_device("not json"), KX_PARSE_JSON_ERROR);
    Json::Value wrong = parseJson(change);
    wrong["password"] = "guess";
    EXPECT_EQ(kx_modify_device(Json::writeString(Json::StreamWriterBuilder(), wrong).c_str()), KX_FAILED);

    ASSERT_EQ(kx_modify_device(change.c_str()), KX_OK);
    Found after;
    ASSERT_EQ(kx_search_device(kRange, Found::on, &after), KX_OK);
    ASSERT_TRUE(kxtest::eventually([&] { return after.ended(); }, std::chrono::seconds(15)));
    ASSERT_EQ(after.devices.size(), 1u);
    EXPECT_EQ(after.devices[0]["network mode"], "pppoe");
    EXPECT_EQ(after.devices[0]["media port"].asUInt(), 7100u);
    EXPECT_EQ(after.devices[0]["web port"].asUInt(), 8100u);

    EXPECT_EQ(kx_search_device("[", Found::on, &after), KX_PARSE_JSON_ERROR);
}

// The wrapper's clean-up ends the searches it started: once it returns nothing reaches their receivers,
// which the caller may free at once. A second search over the same addresses, run to its end, outlasts
// what the first could still have delivered.
TEST(LanSearch, CleanUpSilencesAndWaitsForRunningSearches)
{
    // Addresses of its own: the other search test may run at the same time.
    const char range[] = R"({"start ip": "127.0.0.50", "stop ip": "127.0.0.53"})";
    kxnet_test::DevsimProcess devsim({"--user", "admin", "--password", "Secret-42", "--udp-address",
                                      "127.0.0.52", "--udp-port", "9333", "--mac", "AA:00:00:00:00:52",
                                      "--name", "hall"});
    ASSERT_NE(devsim.port(), 0);
    auto early = std::make_unique<Found>();
    ASSERT_EQ(kx_search_device(range, Found::on, early.get()), KX_OK);
    EXPECT_EQ(kx_sdk_wrapper_uninit("{}"), KX_OK);
    early.reset();
    Found later;
    ASSERT_EQ(kx_search_device(range, Found::on, &later), KX_OK);
    ASSERT_TRUE(kxtest::eventually([&] { return later.ended(); }, std::chrono::seconds(15)));
    EXPECT_EQ(later.devices.size(), 1u);
    EXPECT_EQ(kx_sdk_wrapper_uninit("{}"), KX_OK) << "with nothing running it returns at once";
}

} // namespace
