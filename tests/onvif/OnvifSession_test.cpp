// The device session and the library interface against onvifsim: handle checks, connect statuses,
// configuration pages, the reconnect pause and the local time-zone text.
#include "session/ClKXDevice.h"
#include "session/LocalTimeZone.h"
#include "support/Eventually.h"
#include "support/MediaFixtures.h"
#include "support/LoopbackListener.h"
#include "support/OnvifSim.h"
#include "support/RtspServer.h"
#include "support/ScopedTz.h"

#include "hl/io_service.h"

#include <kxcommon/TimeScale.h>
#include <kxonvif.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using kxtest::eventually;

// Collects the status codes of one or more sessions in the order they arrive. Its address is
// handed over as the callback's user pointer, so the object must outlive the last callback. The
// mutex is there because callbacks can arrive while the test thread is reading.
struct Statuses
{
    std::mutex lock;
    std::vector<int> seen;

    static void record(uint32_t status, void *user)
    {
        auto *self = static_cast<Statuses *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->seen.push_back(int(status));
    }
    // Returns a copy, so callers can count or compare a fixed list without holding the lock while
    // more codes arrive.
    std::vector<int> get()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen;
    }
    // Must be called without the lock held: get() takes it, and a std::mutex cannot be locked
    // twice by one thread.
    bool has(int status)
    {
        std::vector<int> s = get();
        return std::find(s.begin(), s.end(), status) != s.end();
    }
};

// Runs each test with the library's pauses divided by 100, so reconnects that would take many
// seconds happen within a few hundred milliseconds. TearDown puts the divisor back to 1 for later
// tests and releases the library while m_dir still exists, since members are destroyed after
// TearDown.
class OnvifSession : public ::testing::Test
{
protected:
    void SetUp() override { kxcommon::setTimeScaleDivisor(100); }
    void TearDown() override
    {
        kxcommon::setTimeScaleDivisor(1);
        KXOnvifRelease();
    }

    // Fills in a login for a simulator on this machine. The struct holds plain pointers to
    // statuses and the password, so both must stay alive as long as the struct is used. Passing
    // another password gives a refused login.
    KXNetConnectionParam params(int port, Statuses &statuses, const char *password = "Secret-42")
    {
        KXNetConnectionParam p{};
        p.ip_or_id = "127.0.0.1";
        p.port = uint32_t(port);
        p.user = "admin";
        p.password = password;
        p.user_param = &statuses;
        p.status_callback = &Statuses::record;
        return p;
    }

    kxtest::TempDir m_dir;
};

// Calls the interface with null, stopped and made-up handles and expects the failure value from
// each call: -1 from StartPreview and 0 from the others that return one. A second, live session
// then shows that those calls did not disturb it.
TEST_F(OnvifSession, UnknownAndStoppedHandlesGetTheFailureValues)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    ASSERT_GT(sim.port(), 0);
    Statuses statuses;
    KXNetConnectionParam p = params(sim.port(), statuses);
    KXOnvifDeviceHandle live = KXOnvifConnectionStart(&p);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(eventually([&] { return statuses.has(KXONVIF_CONNECTED); }, std::chrono::seconds(30)));
    // Started only after the live session has connected. Both share one Statuses, so the 101
    // waited for above can only have come from the live one.
    KXOnvifDeviceHandle stopped = KXOnvifConnectionStart(&p);
    // Stop sets the caller's variable to null, so the old value has to be copied first to try a
    // handle that was valid once.
    KXOnvifDeviceHandle copy = stopped;
    KXOnvifConnectionStop(&stopped);
    EXPECT_EQ(stopped, nullptr);

    NVC_PTZ_Preset_s presets[2];
    std::memset(presets, 0x5A, sizeof presets);
    KXNetPreviewParam preview{};
    KXNetDevCaptureParam capture{};
    std::strcpy(capture.path, m_dir.file("never.jpg").c_str());
    ONVIF_PAGE_S pages{};
    for (KXOnvifDeviceHandle handle : {KXOnvifDeviceHandle(nullptr), copy, KXOnvifDeviceHandle(uintptr_t(-8))}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(handle));
        EXPECT_EQ(KXOnvifStartPreview(handle, &preview), -1);
        KXOnvifStopPreview(handle, 1);
        EXPECT_EQ(KXOnvifGetPresets(handle, presets, 2), 0);
        EXPECT_EQ(KXOnvifAsyncCapture(handle, &capture), 0);
        EXPECT_EQ(KXOnvifAlarmSubscribe(handle), 0);
        EXPECT_EQ(KXOnvifGetDevPages(handle, &pages), 0);
        PTZControlReq ptz{0, 0, 50};
        EXPECT_EQ(KXOnvifPTZControl(handle, 4, &ptz), 0);
    }
    // Stopping a handle that is already stopped still clears the caller's variable.
    KXOnvifDeviceHandle unknown = copy;
    KXOnvifConnectionStop(&unknown);
    EXPECT_EQ(unknown, nullptr);

    // The live session is untouched by all of that.
    EXPECT_EQ(KXOnvifAlarmSubscribe(live), 1);
    PTZControlReq ptz{0, 0, 50};
    EXPECT_EQ(KXOnvifPTZControl(live, 4, &ptz), 1);
    EXPECT_EQ(KXOnvifPTZControl(live, 15, &ptz), 0); // iris: not supported
    EXPECT_EQ(KXOnvifPTZControl(live, 4, nullptr), 0);
    EXPECT_EQ(KXOnvifGetPresets(live, nullptr, 2), 0);
    // Room for two entries is enough for the call to succeed. Numbers start at 1, so the second
    // entry has number 2, which cannot be a leftover of the 0x5A fill.
    EXPECT_EQ(KXOnvifGetPresets(live, presets, 2), 1);
    EXPECT_EQ(presets[1].number, 2u);
    KXOnvifConnectionStop(&live);
}

// Compares the page flags of a camera with the simulator's default profiles to those of a camera
// with a single profile. Without sub and third profiles only the last flag stays set.
TEST_F(OnvifSession, PagesFollowTheProfilesAndTheUserList)
{
    struct Case
    {
        std::vector<std::string> simArgs;
        ONVIF_PAGE_S want;
    };
    const Case cases[] = {
        // Sub and third profiles; only the sub one has an audio encoder; the user list is readable.
        {{}, {1, 1, 1, 0, 0, 1}},
        {{"--profiles", "1"}, {0, 0, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--user", "admin", "--password", "Secret-42"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        kxtest::OnvifSim sim(m_dir.path(), args);
        Statuses statuses;
        KXNetConnectionParam p = params(sim.port(), statuses);
        KXOnvifDeviceHandle device = KXOnvifConnectionStart(&p);
        ONVIF_PAGE_S pages;
        // The fill makes a byte the library leaves unwritten differ from the wanted 0 or 1, and
        // the memcmp below covers the whole struct.
        std::memset(&pages, 0x7F, sizeof pages);
        // Before 101 the session is not ready: nothing is written.
        if (!statuses.has(KXONVIF_CONNECTED)) {
            EXPECT_EQ(KXOnvifAlarmSubscribe(device), 0);
        }
        ASSERT_TRUE(eventually([&] { return statuses.has(KXONVIF_CONNECTED); }, std::chrono::seconds(30)));
        ASSERT_EQ(KXOnvifGetDevPages(device, &pages), 1);
        EXPECT_EQ(std::memcmp(&pages, &c.want, sizeof pages), 0)
            << int(pages.sub_stream) << int(pages.third_stream) << int(pages.sub_stream_page)
            << int(pages.third_stream_page) << int(pages.live_page) << int(pages.user_admin);
        KXOnvifConnectionStop(&device);
    }
}

// A TCP port that accepts connections (the kernel's backlog) and never answers: streams stay requesting.
class SilentListener
{
public:
    // The address is handed to the camera simulator as a stream address. A preview opened on it
    // connects but gets no RTSP answer, so it is still open when the session is stopped.
    std::string url() const { return m_listener.rtspUrl("/silent"); }

private:
    kxtest::LoopbackListener m_listener;
};

// Opens previews on two sessions, stops the sessions while some previews are still waiting for an
// answer, and checks that no status arrives afterwards.
TEST_F(OnvifSession, StopWithOpenStreamsStopsThemAndSilencesTheSession)
{
    SilentListener rtsp;
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--stream-main", rtsp.url(),
                                        "--stream-sub", rtsp.url()});
    KXOnvifInit();
    KXOnvifInit(); // a second start changes nothing
    Statuses statuses;
    KXNetConnectionParam p = params(sim.port(), statuses);
    KXOnvifDeviceHandle first = KXOnvifConnectionStart(&p);
    KXOnvifDeviceHandle second = KXOnvifConnectionStart(&p);
    // Both sessions report into the same list, so has() would be satisfied by the first one alone.
    // Two 101 codes are needed before both can open streams.
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<int> s = statuses.get();
            return std::count(s.begin(), s.end(), KXONVIF_CONNECTED) == 2;
        },
        std::chrono::seconds(30)));
    // One counter for every session: the indexes differ and grow.
    KXNetPreviewParam preview{};
    const int a = KXOnvifStartPreview(first, &preview);
    const int b = KXOnvifStartPreview(second, &preview);
    preview.stream_type = 1;
    const int c = KXOnvifStartPreview(first, &preview);
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    // Types 0 and 1 were accepted above; 3 names no stream and is refused with -1.
    preview.stream_type = 3;
    EXPECT_EQ(KXOnvifStartPreview(first, &preview), -1);
    KXOnvifStopPreview(first, 999999); // unknown index: nothing
    KXOnvifStopPreview(second, b);

    KXOnvifConnectionStop(&first);
    KXOnvifConnectionStop(&second);
    // The empty task serves as a barrier: work already queued on the library's io_service is meant
    // to finish before the statuses are counted.
    kxonvif::hl::io_service::library().sync_dispatch([] {});
    // A session that was still running would reconnect and report after its 220 ms pause. An
    // unchanged count after 600 ms shows that both stayed quiet.
    const size_t count = statuses.get().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // more than two scaled pauses
    EXPECT_EQ(statuses.get().size(), count);
}

// Uses ClKXDevice directly, because the test has to call reconnect() itself instead of waiting for
// a lost connection.
TEST_F(OnvifSession, AReconnectRunsOneAttemptThenPausesAgain)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    Statuses statuses;
    KXNetConnectionParam p = params(sim.port(), statuses);
    std::shared_ptr<kxonvif::ClKXDevice> device = kxonvif::ClKXDevice::login(p);
    ASSERT_TRUE(eventually([&] { return statuses.has(KXONVIF_CONNECTED); }, std::chrono::seconds(30)));
    // reconnect() is run on the library's io_service, not on the test thread. The synchronous form
    // keeps the captured reference valid until the task has run.
    kxonvif::hl::io_service::library().sync_dispatch([&] { device->reconnect(); });
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<int> s = statuses.get();
            return std::count(s.begin(), s.end(), KXONVIF_CONNECTED) == 2;
        },
        std::chrono::seconds(30)));
    // The pause (220 ms scaled) holds again: no attempt follows at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // The login gives 0 and 101, the reconnect gives 2, and its single attempt gives 0 and 101
    // again. The 150 ms wait is shorter than the 220 ms pause, so a sixth code here would mean an
    // attempt that did not wait.
    EXPECT_EQ(statuses.get(), (std::vector<int>{0, 101, 2, 0, 101}));
    kxonvif::ClKXDevice::logout(device);
}

// Three threads read the records without a break while the session reconnects. Each set they get
// must belong to one attempt as a whole, never a mix of old and new fields.
TEST_F(OnvifSession, RecordsReadDuringReconnectsAreAlwaysOneAttemptsWhole)
{
    // Held by pointer so that the camera can be shut down in the middle of the test, before the
    // session is logged out.
    auto sim = std::make_unique<kxtest::OnvifSim>(m_dir.path(), std::vector<std::string>{"--user", "admin",
                                                                                         "--password", "Secret-42"});
    Statuses statuses;
    KXNetConnectionParam p = params(sim->port(), statuses);
    std::shared_ptr<kxonvif::ClKXDevice> device = kxonvif::ClKXDevice::login(p);
    ASSERT_TRUE(eventually([&] { return statuses.has(KXONVIF_CONNECTED); }, std::chrono::seconds(30)));
    // Keeps the first set alive through all the reconnects; the end of the test checks that later
    // attempts published new sets instead of changing this one.
    const auto held = device->records();
    ASSERT_STREQ(held->profiles[1].mediaToken, "Profile_2");

    // A record set is either empty (the attempt failed before the camera answered) or complete.
    auto whole = [](const kxonvif::ClKXDevice::Records &r) {
        // Looks at the capabilities, the profiles and the stream addresses together, since a set
        // cleared only in part would be neither empty nor full.
        const bool empty = !r.caps.media.XAddr[0] && !r.profiles[0].mediaToken[0] && r.streamUris.empty();
        // The third profile and the third address are the last ones expected from this camera, so
        // a set published too early would fail here.
        const bool full = r.caps.media.XAddr[0] && std::strcmp(r.profiles[2].mediaToken, "Profile_3") == 0 &&
                          r.streamUris.size() == 3 && !r.streamUris[2].empty();
        return empty || full;
    };
    std::atomic<bool> done{false};
    std::atomic<int> broken{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!done) {
                // One records() call per check: the returned pointer keeps that set alive until
                // whole() returns, and all fields compared come from the same set. The readers
                // only count, and the test thread judges after joining them.
                if (!whole(*device->records()))
                    ++broken;
                ++reads;
            }
        });
    // The count is taken before the reconnect starts, so no code is missed. With 2 codes seen, it
    // waits for at least 5: the 2, the 0 and the outcome.
    auto reconnectAndWait = [&](size_t statusesBefore) {
        kxonvif::hl::io_service::library().sync_dispatch([&] { device->reconnect(); });
        // The reconnect reports 2 itself; the attempt then reports 0 and its outcome.
        return eventually([&] { return statuses.get().size() >= statusesBefore + 3; }, std::chrono::seconds(30));
    };
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(reconnectAndWait(statuses.get().size()));
    // The camera goes away: the next attempt fails and publishes empty records.
    sim.reset();
    ASSERT_TRUE(reconnectAndWait(statuses.get().size()));
    // Must be set before the joins, because the readers loop until they see it.
    done = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(broken, 0);
    EXPECT_GT(reads, 0);
    // The failed attempt has replaced the last complete set, so old camera addresses are not
    // offered once the camera is gone.
    EXPECT_FALSE(device->records()->caps.media.XAddr[0]);
    // A copy taken earlier is left as it was.
    EXPECT_STREQ(held->profiles[1].mediaToken, "Profile_2");
    EXPECT_EQ(held->streamUris.size(), 3u);
    kxonvif::ClKXDevice::logout(device);
}

// A wrong password gives 104, and the session then tries again after each pause instead of giving
// up.
TEST_F(OnvifSession, RefusedLoginRepeatsEveryPause)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    Statuses statuses;
    KXNetConnectionParam p = params(sim.port(), statuses, "Wrong-7");
    KXOnvifDeviceHandle device = KXOnvifConnectionStart(&p);
    ASSERT_TRUE(eventually([&] { return statuses.get().size() >= 6; }, std::chrono::seconds(30)));
    KXOnvifConnectionStop(&device);
    std::vector<int> s = statuses.get();
    // More codes may have arrived between the wait and the stop. Only the first six are compared,
    // which are two full rounds of start, refusal and reconnect.
    s.resize(6);
    EXPECT_EQ(s, (std::vector<int>{0, 104, 2, 0, 104, 2}));
    // Nothing answered the refused requests with data: the media requests never got past GetProfiles.
    EXPECT_TRUE(sim.requestsWith("GetStreamUri").empty());
}

// The camera's preset list through the library: numbers are places in it.
std::vector<std::pair<uint32_t, std::string>> presetList(KXOnvifDeviceHandle device)
{
    NVC_PTZ_Preset_s presets[8];
    // The fill gives each entry a non-zero number beforehand, so entries past the camera's list
    // only pass if the library has cleared them.
    std::memset(presets, 0x5A, sizeof presets);
    std::vector<std::pair<uint32_t, std::string>> listed;
    // A failed call gives an empty list, just as a camera without presets would, so callers
    // compare against the contents they expect.
    if (KXOnvifGetPresets(device, presets, 8) != 1)
        return listed;
    for (const NVC_PTZ_Preset_s &p : presets)
        if (p.number) {
            EXPECT_LT(strnlen(p.name, sizeof p.name), sizeof p.name) << "terminated";
            listed.emplace_back(p.number, p.name);
        } else {
            EXPECT_EQ(p.name[0], 0) << "entries past the list are zero";
        }
    return listed;
}

// Runs the same steps against cameras with three kinds of preset tokens. Callers give a place in
// the list, and the library must send the token the camera listed at that place, not one made from
// the number.
TEST_F(OnvifSession, PresetsAreAddressedByTheCamerasOwnTokens)
{
    struct Case
    {
        const char *form;
        // Gives the token the simulator uses for its preset with this id. For id 2 the three forms
        // are "2", "Preset_2" and "P002".
        std::string (*token)(int id);
    };
    const Case cases[] = {
        {"number", [](int id) { return std::to_string(id); }},
        {"name", [](int id) { return "Preset_" + std::to_string(id); }},
        {"padded",
         [](int id) {
             char text[8];
             std::snprintf(text, sizeof text, "P%03d", id);
             return std::string(text);
         }},
    };
    using List = std::vector<std::pair<uint32_t, std::string>>;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--services",
                                            "device,media,ptz", "--preset-tokens", c.form});
        Statuses statuses;
        KXNetConnectionParam p = params(sim.port(), statuses);
        KXOnvifDeviceHandle device = KXOnvifConnectionStart(&p);
        ASSERT_TRUE(eventually([&] { return statuses.has(KXONVIF_CONNECTED); }, std::chrono::seconds(30)));
        EXPECT_EQ(presetList(device), (List{{1, "Door"}, {2, "Gate"}, {3, "Yard"}, {4, "Road"}}));

        // The last request of an operation is the one sent with the preset's token.
        auto lastWith = [&](const char *operation) {
            const std::vector<std::string> sent = sim.requestsWith(operation);
            return sent.empty() ? std::string() : sent.back();
        };
        // Polls, because the request may reach the camera after the control call has returned. The
        // token is matched between ">" and "</", so "2" does not match inside "12".
        auto sentToken = [&](const char *operation, const std::string &token) {
            return eventually(
                [&] { return lastWith(operation).find(">" + token + "</") != std::string::npos; });
        };
        // Command 93 goes to a preset, 91 stores one and 92 removes one. Each takes the place from
        // stop_or_preset, counted from 1.
        PTZControlReq request{0, 2, 0};
        EXPECT_EQ(KXOnvifPTZControl(device, 93, &request), 1); // go to the second
        EXPECT_TRUE(sentToken("GotoPreset>", c.token(2))) << lastWith("GotoPreset>");
        // Move the head and store it as a new fifth preset: the camera chooses its token.
        PTZControlReq move{0, 0, 50};
        ASSERT_EQ(KXOnvifPTZControl(device, 4, &move), 1);
        // With four presets listed, 5 is the one place past the end that a store accepts, and it
        // means a new preset. The request must then carry no PresetToken.
        request.stop_or_preset = 5;
        EXPECT_EQ(KXOnvifPTZControl(device, 91, &request), 1);
        EXPECT_EQ(lastWith("SetPreset>").find("PresetToken"), std::string::npos) << lastWith("SetPreset>");
        EXPECT_EQ(presetList(device).size(), 5u);
        EXPECT_EQ(KXOnvifPTZControl(device, 93, &request), 1);
        EXPECT_TRUE(sentToken("GotoPreset>", c.token(5))) << lastWith("GotoPreset>");
        // An existing one is stored over under its own token.
        request.stop_or_preset = 3;
        EXPECT_EQ(KXOnvifPTZControl(device, 91, &request), 1);
        EXPECT_TRUE(sentToken("SetPreset>", c.token(3))) << lastWith("SetPreset>");
        // Removing the first moves the others up one place.
        request.stop_or_preset = 1;
        EXPECT_EQ(KXOnvifPTZControl(device, 92, &request), 1);
        EXPECT_TRUE(sentToken("RemovePreset>", c.token(1))) << lastWith("RemovePreset>");
        // Door is gone, so Gate, Yard and Road move to places 1 to 3 and the new preset to 4. It
        // keeps the name "Preset 5", since only places change, not names.
        const List left = presetList(device);
        ASSERT_EQ(left.size(), 4u);
        EXPECT_EQ(left[0], (List::value_type{1, "Gate"}));
        EXPECT_EQ(left[3], (List::value_type{4, "Preset 5"}));

        // Numbers outside the list are refused unsent: 0, past the end, and a set two past the end.
        const size_t gotos = sim.requestsWith("GotoPreset>").size(),
                     sets = sim.requestsWith("SetPreset>").size(),
                     removes = sim.requestsWith("RemovePreset>").size();
        // Four presets are left, so going to 5 is refused, while a store to 5 would still be a new
        // preset and only 6 is too far. The request counts taken above must not change.
        for (const std::pair<unsigned, uint32_t> &refused :
             std::vector<std::pair<unsigned, uint32_t>>{{93, 0}, {93, 5}, {92, 9}, {91, 0}, {91, 6}}) {
            request.stop_or_preset = refused.second;
            EXPECT_EQ(KXOnvifPTZControl(device, refused.first, &request), 0)
                << refused.first << " " << refused.second;
        }
        EXPECT_EQ(sim.requestsWith("GotoPreset>").size(), gotos);
        EXPECT_EQ(sim.requestsWith("SetPreset>").size(), sets);
        EXPECT_EQ(sim.requestsWith("RemovePreset>").size(), removes);
        KXOnvifConnectionStop(&device);
    }
}

// A stream the camera refuses at once (wrong RTSP password) is tried again only after the lost-stream
// pause, which doubles up to the session's pause; the camera's clock is set once for the session.
TEST_F(OnvifSession, RefusedStreamReconnectsAtThePacedRate)
{
    const std::string rtspPassword = m_dir.file("rtsp-password");
    // Differs from the password of the ONVIF login, so the session connects normally and only the
    // RTSP stream is refused.
    kxtest::WriteFileBytes(rtspPassword, {'O', 't', 'h', 'e', 'r', '-', '9', '\n'});
    kxtest::RtspServer rtsp(m_dir.path(), {"--auth", "digest", "--password-file", rtspPassword});
    ASSERT_TRUE(rtsp.running());
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--stream-main", rtsp.url()});
    KXOnvifInit();
    Statuses statuses;
    KXNetConnectionParam p = params(sim.port(), statuses);
    KXOnvifDeviceHandle device = KXOnvifConnectionStart(&p);
    ASSERT_TRUE(eventually([&] { return statuses.has(KXONVIF_CONNECTED); }, std::chrono::seconds(30)));
    // Taken after the first connection, so the window covers the pauses between reconnects and not
    // the time of the first login.
    const auto start = std::chrono::steady_clock::now();

    // Stream codes get a list of their own, apart from the session's codes.
    Statuses stream;
    KXNetPreviewParam preview{};
    // The preview callback has a wider status type than record() takes, so a small adapter without
    // captures converts it.
    preview.status_callback = [](uintptr_t status, void *user) { Statuses::record(uint32_t(status), user); };
    preview.user_param = &stream;
    ASSERT_GT(KXOnvifStartPreview(device, &preview), 0);
    constexpr int kRefusals = 7;
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<int> s = stream.get();
            return std::count(s.begin(), s.end(), 204) >= kRefusals;
        },
        std::chrono::seconds(60)));
    KXOnvifConnectionStop(&device);
    // Lets work that was already queued finish before the window is closed and the attempts are
    // counted.
    kxonvif::hl::io_service::library().sync_dispatch([] {});
    const auto window = std::chrono::steady_clock::now() - start;
    std::vector<int> s = stream.get();
    EXPECT_EQ(std::count(s.begin(), s.end(), 202), 0) << "never played";

    // Each attempt after the first waited its pause at least: 10, 20, 40, ... ms scaled, capped at 220.
    unsigned pause = kxonvif::ClKXDevice::kLostStreamPauseMs;
    auto paused = std::chrono::milliseconds(0);
    size_t bound = 1;
    for (;;) {
        paused += std::chrono::milliseconds(kxcommon::scaledMs(pause));
        if (paused > window)
            break;
        ++bound;
        pause = std::min(pause * 2, kxonvif::ClKXDevice::kPauseMs);
    }
    // GetCapabilities requests stand for connection attempts. Seven refusals need seven
    // connections, the first login included, which gives the lower limit. The upper limit allows
    // one attempt more than the bound.
    const size_t attempts = sim.requestsWith("GetCapabilities").size();
    EXPECT_GE(attempts, size_t(kRefusals)) << "each refusal asked for a reconnect";
    EXPECT_LE(attempts, bound + 1) << "attempts in " << std::chrono::duration_cast<std::chrono::milliseconds>(window).count()
                                   << " ms";
    EXPECT_EQ(sim.requestsWith("SetSystemDateAndTime").size(), 1u) << "the clock is set once a session";
}

// Captures a picture through the library and checks that the saved file has mode 0600 and the same
// bytes as the camera's picture, also when a part file with wider rights is already there.
TEST_F(OnvifSession, CameraSnapshotsAreWrittenForTheOwnerOnly)
{
    const std::string served = m_dir.file("served.jpg");
    {
        // The inner block closes the stream, so the whole picture is on disk before the simulator
        // is started with it.
        std::ofstream out(served, std::ios::binary);
        out << std::string("\xFF\xD8 a camera picture \xFF\xD9");
    }
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--snapshot", served});
    Statuses statuses;
    KXNetConnectionParam p = params(sim.port(), statuses);
    KXOnvifDeviceHandle live = KXOnvifConnectionStart(&p);
    ASSERT_TRUE(eventually([&] { return statuses.has(KXONVIF_CONNECTED); }, std::chrono::seconds(30)));
    struct Case
    {
        const char *why;
        const char *name;
        bool partLeft; // a part file of an earlier run, readable by all
    };
    const Case cases[] = {{"new file", "shot.jpg", false}, {"part file left behind", "again.jpg", true}};
    // Under this mask a file created in the ordinary way would get 0644, so 0600 can only come
    // from the library. The mask belongs to the whole process, and is put back at the end.
    const mode_t before = umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = m_dir.file(c.name);
        if (c.partLeft) {
            // Opening an existing file does not change its mode. If the library simply wrote into
            // this leftover, the picture would end up with 0644.
            std::ofstream(path + ".part") << "old";
            ASSERT_EQ(chmod((path + ".part").c_str(), 0644), 0);
        }
        KXNetDevCaptureParam capture{};
        std::snprintf(capture.path, sizeof capture.path, "%s", path.c_str());
        ASSERT_EQ(KXOnvifAsyncCapture(live, &capture), 1);
        struct stat st{};
        // A return of 1 only means that the capture was accepted; the file appears later. Mode and
        // content are checked as soon as the final name exists, so the picture must be complete by
        // then.
        ASSERT_TRUE(eventually([&] { return stat(path.c_str(), &st) == 0; }, std::chrono::seconds(30)));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(kxtest::ReadFileBytes(path), kxtest::ReadFileBytes(served));
    }
    umask(before);
    KXOnvifConnectionStop(&live);
}

// Checks the offset text and the POSIX form for zones with whole, half and quarter hours on both
// sides of UTC. POSIX counts offsets west of UTC as positive, so the sign turns round: +05:30
// becomes CST-05:30. The CST prefix is the same for each zone.
TEST(LocalTimeZone, OffsetTextsAndTheirPosixForm)
{
    struct Case
    {
        const char *zone;
        const char *offset; // "" = left as it was
        const char *posix;
    };
    const Case cases[] = {
        {"Asia/Kolkata", "+05:30", "CST-05:30"},  {"Asia/Shanghai", "+08:00", "CST-08:00"},
        {"Asia/Kathmandu", "+05:45", "CST-05:45"}, {"America/St_Johns", "-03:30", "CST+03:30"},
        {"Pacific/Marquesas", "-09:30", "CST+09:30"}, {"UTC", "", ""},
        {"Asia/Tehran", "+03:30", "CST-03:30"},
    };
    // A fixed time keeps the result independent of the day the test runs. St. John's is outside
    // summer time then, which gives -03:30 and not -02:30.
    const std::time_t december = 1796000000; // mid-December 2026: no summer time in the north
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        ScopedTz tz(c.zone);
        char buffer[16];
        // For UTC the two functions differ: localOffsetText leaves the buffer alone, so "kept"
        // must survive, while posixZoneText writes an empty string.
        std::strcpy(buffer, "kept");
        kxonvif::localOffsetText(buffer, december);
        EXPECT_STREQ(buffer, c.offset[0] ? c.offset : "kept");
        char posix[32];
        kxonvif::posixZoneText(posix, sizeof posix, december);
        EXPECT_STREQ(posix, c.posix);
    }
    // The library call takes no time argument, so a zone without summer time is used to get the
    // same text all year.
    ScopedTz tz("Asia/Kolkata");
    char buffer[8] = {};
    // Here 0 goes with a filled buffer, unlike the handle calls above, where 1 means success. The
    // text needs 7 bytes with its terminator.
    EXPECT_EQ(KXOnvifGetLocalTimeZone(buffer), 0);
    EXPECT_STREQ(buffer, "+05:30");
}

} // namespace
