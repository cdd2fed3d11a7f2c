// Talk against devsim: the talk stream each mode opens, the end of the talk reported once, and nothing
// after the stop.
#include "CKXDevice.h"
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

using namespace kxwrap_test;

namespace {

// The audio tests' ALSA configuration, read before ALSA reads any: "default" plays into nothing and
// captures silence, whatever sound card the machine has or lacks.
const bool kAlsaConfigured = [] {
    setenv("ALSA_CONFIG_PATH", KX_SOURCE_DIR "/tests/data/audio/asound.conf", 1);
    return true;
}();

constexpr std::chrono::seconds kPatience{30};
constexpr std::chrono::milliseconds kPace{20};

// The main type of the last talk devsim opened (its talk counters).
uint32_t lastTalkOpen(kx_device_handle device)
{
    uint8_t answer[36] = {};
    KXNetReqControlParam request{};
    request.main_type = 65021;
    request.rsp_param = answer;
    request.rsp_param_size = sizeof answer;
    if (!KXNetReqControl(kxwrap::findDevice(device)->conn().netHandle(), &request))
        return 0;
    return uint32_t(answer[0] | answer[1] << 8);
}

struct Statuses
{
    std::mutex lock;
    std::vector<Json::Value> all;
    std::vector<std::chrono::steady_clock::time_point> levelTimes;
    static void on(const char *json, void *user)
    {
        auto *self = static_cast<Statuses *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->all.push_back(parseJson(json));
        if (self->all.back().isMember("record db"))
            self->levelTimes.push_back(std::chrono::steady_clock::now());
    }
    size_t levels()
    {
        std::lock_guard<std::mutex> guard(lock);
        return levelTimes.size();
    }
    size_t closes()
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t n = 0;
        for (const Json::Value &s : all)
            n += s["status"] == "talk close";
        return n;
    }
};

TEST(Talk, EachModeOpensItsStream)
{
    (void)kAlsaConfigured;
    LoggedInDevice device;
    device.writeStore("{}");
    ASSERT_TRUE(device.start());
    struct Case
    {
        const char *request;
        uint32_t main;
    };
    const Case cases[] = {
        {R"({"talk mode": "full duplex", "channel": 2, "enable aec": true})", 143},
        {R"({"talk mode": "half duplex", "channel": 1})", 142},
        {R"({"talk mode": "whisper"})", 142},
        {R"({"talk mode": "old mode"})", 141},
        {R"({"talk mode": "analogue audio", "channel": 3})", 145},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        Statuses statuses;
        kx_session_handle session = kx_start_talk_to_channel(device.handle(), c.request, Statuses::on, &statuses);
        ASSERT_NE(session, nullptr);
        // Each look is a request to devsim: ask at a pace a busy machine keeps up with.
        EXPECT_TRUE(
            kxtest::eventually([&] { return lastTalkOpen(device.handle()) == c.main; }, kPatience, kPace));
        // The microphone's level reports come while the talk runs.
        EXPECT_TRUE(kxtest::eventually(
            [&] {
                std::lock_guard<std::mutex> guard(statuses.lock);
                return !statuses.all.empty() && statuses.all.back().isMember("record db") &&
                       statuses.all.back().isMember("play db");
            },
            kPatience, kPace));
        EXPECT_EQ(kx_stop_talk(session), KX_OK);
        EXPECT_EQ(kx_stop_talk(session), KX_NULL_SESSION);
    }
    Statuses none;
    EXPECT_EQ(kx_start_talk_to_device(device.handle(), "not json", Statuses::on, &none), nullptr);
    EXPECT_EQ(kx_start_talk_to_device(nullptr, "{}", Statuses::on, &none), nullptr);
}

TEST(Talk, DeviceEndingTheTalkIsReportedOnce)
{
    LoggedInDevice device;
    device.writeStore("{}");
    ASSERT_TRUE(device.start({"--talk-busy"}));
    Statuses statuses;
    kx_session_handle session =
        kx_start_talk_to_device(device.handle(), R"({"talk mode": "full duplex"})", Statuses::on, &statuses);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(kxtest::eventually([&] { return statuses.closes() == 1; }, kPatience, kPace));
    {
        // The refusal says why before the close.
        std::lock_guard<std::mutex> guard(statuses.lock);
        std::vector<std::string> texts;
        for (const Json::Value &s : statuses.all)
            if (s.isMember("status"))
                texts.push_back(s["status"].asString());
        EXPECT_EQ(texts, (std::vector<std::string>{"talk busy", "talk close"}));
    }
    EXPECT_EQ(kx_stop_talk(session), KX_OK);
    const size_t after = statuses.all.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(statuses.all.size(), after);
}

TEST(Talk, LevelsComeAtMostOncePerMeasuredStretchOfAudio)
{
    (void)kAlsaConfigured; // captures from a null device: as fast as it is read
    LoggedInDevice device;
    device.writeStore("{}");
    ASSERT_TRUE(device.start());
    Statuses statuses;
    kx_session_handle session =
        kx_start_talk_to_device(device.handle(), R"({"talk mode": "full duplex"})", Statuses::on, &statuses);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(kxtest::eventually([&] { return statuses.levels() >= 6; }, kPatience, kPace));
    EXPECT_EQ(kx_stop_talk(session), KX_OK);
    // One level per 960 samples: 120 ms apart at 8000 Hz, so five gaps take 600 ms (the margin is for
    // the moments the receiver takes its times; unthrottled, six levels came within a few milliseconds).
    std::lock_guard<std::mutex> guard(statuses.lock);
    EXPECT_GE(statuses.levelTimes[5] - statuses.levelTimes[0], std::chrono::milliseconds(500));
}

TEST(Talk, StartFailsWhenTheMicrophoneDoesNotOpen)
{
    (void)kAlsaConfigured;
    LoggedInDevice device;
    device.writeStore("{}");
    ASSERT_TRUE(device.start());
    // ALSA reads its configuration again when the path changes: here "default" is a card that is not there.
    const std::string broken = device.path("broken-asound.conf");
    std::ofstream(broken) << "pcm.!default { type hw card 31 }\n";
    const std::string working = std::getenv("ALSA_CONFIG_PATH");
    setenv("ALSA_CONFIG_PATH", broken.c_str(), 1);
    Statuses statuses;
    EXPECT_EQ(
        kx_start_talk_to_device(device.handle(), R"({"talk mode": "half duplex"})", Statuses::on, &statuses),
        nullptr);
    setenv("ALSA_CONFIG_PATH", working.c_str(), 1);
    kx_session_handle session =
        kx_start_talk_to_device(device.handle(), R"({"talk mode": "half duplex"})", Statuses::on, &statuses);
    EXPECT_NE(session, nullptr) << "with a microphone the same talk starts";
    EXPECT_EQ(kx_stop_talk(session), KX_OK);
}

} // namespace
