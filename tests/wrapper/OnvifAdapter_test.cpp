// The ONVIF adapter against onvifsim (and the GStreamer RTSP server for previews): login statuses and
// answer, motion alarms, PTZ and snapshot translation, previews through the dispatch, stale handles.
#include "onvif/onvif_connection.h"
#include "onvif/onvif_download_record.h"
#include "onvif/onvif_local_playback.h"
#include "onvif/onvif_remote_playback.h"
#include "onvif/onvif_search_record.h"
#include "support/CommandOutput.h"
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"
#include "support/OnvifSim.h"
#include "support/RtspServer.h"
#include "support/ScopedTz.h"

#include "devicesdk/DeviceSdk.h"

#include <kxplay.h>

#include <kxonvif.h>
#include <kxwrapper.h>

#include <json/json.h>

#include <gtest/gtest.h>

#include <memory>

// Xlib defines words gtest uses: after it.
#include "kxtool/ToolWindow.h"
#include <kxplatform/GlView.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kxtest::eventually;

// Collects what the adapter's callbacks deliver. They arrive on another thread than the test's, so
// the lock guards both lists. An instance has to outlive the sessions that hold its address as
// their user pointer.
struct Received
{
    std::mutex lock;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, Json::Value>> alarms;

    // A null text is read as JSON null, and parse errors are not reported, so a caller sees bad
    // text only through the values it then checks.
    static Json::Value parse(const char *text)
    {
        Json::Value value;
        std::istringstream in(text ? text : "null");
        Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr);
        return value;
    }
    // Static, since the C interface takes a plain function pointer; the object comes back through
    // user. Only the status member is kept.
    static void status(const char *json, void *user)
    {
        auto *self = static_cast<Received *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->statuses.push_back(parse(json)["status"].asString());
    }
    static void alarm(const char *key, const char *json, void *user)
    {
        auto *self = static_cast<Received *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->alarms.emplace_back(key, parse(json));
    }
    // Takes the lock itself. The mutex is not recursive, so code that already holds it must read
    // the lists directly, as some waits below do.
    bool hasStatus(const std::string &text)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
    // Returns copies, so the caller can go on using them after the lock is released, while further
    // alarms come in.
    std::vector<std::pair<std::string, Json::Value>> alarmsWith(const std::string &key)
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::pair<std::string, Json::Value>> found;
        for (const auto &a : alarms)
            if (a.first == key)
                found.push_back(a);
        return found;
    }
};

// GET on onvifsim's event control URL.
bool fire(int port, const std::string &query)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string answer;
    // If the connection fails, the answer stays empty and the function returns false, the same as
    // for a refusal.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request = "GET /onvifsim/event?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[256];
        ssize_t n;
        // Reads until the other side closes the connection or an error occurs; there is no timeout
        // and the length header is not looked at.
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, size_t(n));
    }
    ::close(fd);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    return answer.rfind("HTTP/1.1 200", 0) == 0;
}

// Works for a handle that has not logged in yet too; the first test uses that to look at the empty
// answer.
Json::Value loginAnswer(kx_device_handle device)
{
    char buffer[65536];
    EXPECT_EQ(qt_get_login_rsp(kVendorOnvif, device, buffer, sizeof buffer), KX_OK);
    return Received::parse(buffer);
}

// Each test gets its own folder, time zone and installed adapter. Simulators are local to the test
// bodies, so they are gone by the time TearDown destroys the device.
class OnvifAdapter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/onvif-adapter-XXXXXX";
        m_dir = mkdtemp(pattern);
        // POSIX zone strings count westward, so -5:30 means five and a half hours ahead of UTC.
        // The alarm times expected below depend on it.
        m_tz = std::make_unique<ScopedTz>("IST-5:30"); // the camera gets this computer's zone
        kxdevicesdk::installOnvifAdapter();
    }
    void TearDown() override
    {
        // The device goes first, while the adapter and the library it uses are still there. A test
        // that destroys its device sets m_device to null so that this does not happen twice.
        if (m_device)
            qt_destroy_device(kVendorOnvif, m_device);
        kxdevicesdk::setOnvifEntries({});
        KXOnvifRelease();
        m_tz.reset();
        std::filesystem::remove_all(m_dir);
    }

    // KX_OK here only means that the login was started. Its outcome arrives later as a status, so
    // even a wrong password passes this helper, and tests wait for the status they expect.
    void login(int port, const char *password = "Secret-42")
    {
        m_device = qt_create_device(kVendorOnvif);
        ASSERT_NE(m_device, nullptr);
        const std::string json = "{\"ip or id\": \"127.0.0.1\", \"media port\": " + std::to_string(port) +
                                 ", \"user\": \"admin\", \"password\": \"" + password + "\"}";
        ASSERT_EQ(qt_device_login(kVendorOnvif, m_device, json.c_str(), &Received::status, &Received::alarm,
                                  nullptr, &m_received),
                  KX_OK);
    }

    std::string m_dir;
    std::unique_ptr<ScopedTz> m_tz;
    Received m_received;
    Received m_preview; // a preview's statuses; outlives the sessions TearDown ends
    kx_device_handle m_device = nullptr;
};

TEST_F(OnvifAdapter, LoginReportsSuccessOnlineAndTheFixedAnswer)
{
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42"});
    m_device = qt_create_device(kVendorOnvif);
    // Before the first success every member is zero or empty.
    const Json::Value before = loginAnswer(m_device);
    // The answer can be read before any login; the call succeeds and gives zeros instead of an
    // error.
    EXPECT_EQ(before["HighType"].asUInt(), 0u);
    EXPECT_EQ(before["ChannelNum"].asUInt(), 0u);
    EXPECT_EQ(qt_get_device_type(kVendorOnvif, m_device), 0);
    qt_destroy_device(kVendorOnvif, m_device);
    // login creates a device of its own, and TearDown must not see the destroyed handle if that
    // creation fails.
    m_device = nullptr;

    login(sim.port());
    ASSERT_TRUE(eventually([&] { return m_received.hasStatus("success"); }, std::chrono::seconds(30)));
    EXPECT_EQ(m_received.statuses.front(), "connecting");
    // The online report follows the status on the same callback thread.
    ASSERT_TRUE(eventually([&] { return !m_received.alarmsWith("KXSDKChannelStatus").empty(); }));
    const auto online = m_received.alarmsWith("KXSDKChannelStatus");
    // Exactly one report, covering the camera's single channel.
    ASSERT_EQ(online.size(), 1u);
    EXPECT_EQ(online[0].second.size(), 1u);
    EXPECT_TRUE(online[0].second[0]["online"].asBool());

    const Json::Value answer = loginAnswer(m_device);
    EXPECT_EQ(answer["HighType"].asUInt(), 1263010817u);
    EXPECT_EQ(answer["LowType"].asUInt(), 65792u);
    EXPECT_EQ(answer["ChannelNum"].asUInt(), 1u);
    EXPECT_EQ(answer["PreviewChannel"].asUInt(), 252645135u);
    EXPECT_EQ(answer["UserPreview"].asUInt(), 15u);
    EXPECT_EQ(answer["p2pId"].asString(), "");
    for (const char *dropped :
         {"WizardFlag", "ClientAutoLogoutTime", "MaxCloudVideoUploadNum", "SupportEncAbility"})
        EXPECT_FALSE(answer.isMember(dropped)) << dropped;
    EXPECT_EQ(qt_get_device_type(kVendorOnvif, m_device), KX_KIND_IPC);
    EXPECT_EQ(qt_get_channel_number(kVendorOnvif, m_device), 1);
    EXPECT_EQ(qt_get_analogy_channel_number(kVendorOnvif, m_device), 0);
    // Succeeds because the camera is connected; the refused login in the next test gets KX_FAILED
    // for the same call.
    EXPECT_EQ(onvif_alarm_subcribe(m_device, 0), KX_OK);
    char pages[512];
    ASSERT_EQ(onvif_get_device_pages(m_device, pages, sizeof pages), KX_OK);
    EXPECT_TRUE(Received::parse(pages)["sub stream"].asBool());
}

// Two kinds of refusal: a wrong password is reported through the status callback after the call
// returned KX_OK, while text that is not JSON is refused by the return value.
TEST_F(OnvifAdapter, RefusedPasswordAndUnparsableRequests)
{
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42"});
    login(sim.port(), "Wrong-7");
    ASSERT_TRUE(
        eventually([&] { return m_received.hasStatus("user or password error"); }, std::chrono::seconds(30)));
    // The refusal is followed by a close, so a client sees the connection end as well as the
    // reason.
    EXPECT_TRUE(eventually([&] { return m_received.hasStatus("close"); }));
    EXPECT_FALSE(m_received.hasStatus("success"));
    device_login_param param{};
    param.device = m_device;
    param.json = "{not json";
    EXPECT_EQ(qt_device_login_ex(kVendorOnvif, &param), KX_PARSE_JSON_ERROR);
    // A device whose login was refused counts as not connected.
    EXPECT_EQ(onvif_alarm_subcribe(m_device, 0), KX_FAILED);
}

TEST_F(OnvifAdapter, MotionEventsBecomeMotionAlarms)
{
    // Pushed notifications: they reach the adapter at once, not at the session's next pass.
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42", "--events-push"});
    login(sim.port());
    ASSERT_TRUE(eventually([&] { return m_received.hasStatus("success"); }, std::chrono::seconds(30)));
    // The subscription follows the login through the session's own steps, which a loaded machine stretches.
    ASSERT_TRUE(eventually([&] { return !sim.requestsWith("SetSynchronizationPoint").empty(); },
                           std::chrono::seconds(90)));
    // The event carries UTC. 08:35:09 plus 5:30 gives the 14:05:09 expected below, written with
    // the month before the day.
    ASSERT_TRUE(fire(sim.port(), "topic=motion&value=true&time=2019-03-07T08:35:09Z"));
    ASSERT_TRUE(fire(sim.port(), "topic=motion&value=false&time=2019-03-07T08:36:00Z"));
    ASSERT_TRUE(eventually([&] { return m_received.alarmsWith("MsgMotionAlarm").size() >= 2; },
                           std::chrono::seconds(30)));
    const auto motion = m_received.alarmsWith("MsgMotionAlarm");
    ASSERT_EQ(motion[0].second.size(), 1u);
    EXPECT_EQ(motion[0].second[0]["Channel"].asInt(), 0);
    // The event's true and false arrive as Status 1 and 0, in the order they were fired.
    EXPECT_EQ(motion[0].second[0]["Status"].asInt(), 1);
    EXPECT_EQ(motion[0].second[0]["AlarmTime"].asString(), "03-07-2019 14:05:09");
    EXPECT_EQ(motion[1].second[0]["Status"].asInt(), 0);
    EXPECT_EQ(motion[1].second[0]["AlarmTime"].asString(), "03-07-2019 14:06:00");
    // After the logout nothing more reaches the caller.
    EXPECT_EQ(qt_device_logout(kVendorOnvif, m_device), KX_OK);
    fire(sim.port(), "topic=motion&value=true");
    // Absence cannot be waited for, so the test allows a pushed event some time to arrive before
    // counting again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_received.alarmsWith("MsgMotionAlarm").size(), 2u);
}

TEST_F(OnvifAdapter, DiskEventsGiveNoAlarm)
{
    // Pulled, the disk event reaches the adapter as a disk report; the motion after it shows the pull
    // that carried both has been handled. Runs at the session's real pass interval (about 22 s).
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42"});
    login(sim.port());
    // Waits for the first pull, which shows that the camera is being asked for events, before
    // firing any.
    ASSERT_TRUE(
        eventually([&] { return !sim.requestsWith("PullMessages>").empty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(fire(sim.port(), "topic=diskfull&value=1"));
    ASSERT_TRUE(fire(sim.port(), "topic=diskerror&value=2"));
    // Fired last on purpose: once this one has come through, the disk events ahead of it have been
    // handled too.
    ASSERT_TRUE(fire(sim.port(), "topic=motion&value=true"));
    ASSERT_TRUE(eventually([&] { return !m_received.alarmsWith("MsgMotionAlarm").empty(); },
                           std::chrono::seconds(40)));
    std::lock_guard<std::mutex> guard(m_received.lock);
    // Counts everything received, so a disk event under any key would fail. The fields are read
    // directly because the guard is held.
    ASSERT_EQ(m_received.alarms.size(), 2u);
    EXPECT_EQ(m_received.alarms[0].first, "KXSDKChannelStatus");
    EXPECT_EQ(m_received.alarms[1].first, "MsgMotionAlarm");
}

TEST_F(OnvifAdapter, PtzAndSnapshotRequestsReachTheCamera)
{
    const std::string picture = m_dir + "/served.jpg";
    {
        std::ofstream out(picture, std::ios::binary);
        out << std::string("\xFF\xD8\xFF\xE0 a picture \xFF\xD9", 16);
    }
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42", "--snapshot", picture});
    // Not logged in: the snapshot has no session to use.
    kx_device_handle idle = qt_create_device(kVendorOnvif);
    // Without a login the two requests differ: the snapshot answers KX_NEED_LOGIN, but the PTZ
    // request below answers KX_PTZ_PARAM_ERROR.
    EXPECT_EQ(qt_capture_picture_from_device(kVendorOnvif, idle, "{\"picture name\": \"/tmp/x.jpg\"}"),
              KX_NEED_LOGIN);
    EXPECT_EQ(qt_ptz_control(kVendorOnvif, idle, R"({"ptz type": "normal", "operation": "left"})"),
              KX_PTZ_PARAM_ERROR);
    qt_destroy_device(kVendorOnvif, idle);

    login(sim.port());
    ASSERT_TRUE(eventually([&] { return m_received.hasStatus("success"); }, std::chrono::seconds(30)));
    struct Case
    {
        const char *why, *json;
        int result;
        const char *request; // text in the request the camera got last, or nullptr
    };
    // Speed 50 to the left is expected as -0.5 on the x axis, and preset index 0 as token 1, since
    // the camera's tokens are one higher. 2147483648 is 2 to the 31st, which turns negative as a
    // signed 32-bit number. Rows without a request text check the return code alone.
    const Case cases[] = {
        {"left", R"({"ptz type": "normal", "channel": 0, "speed": 50, "operation": "left", "flag": "start"})",
         KX_OK, "x=\"-0.5\""},
        {"stop", R"({"ptz type": "normal", "channel": 0, "speed": 50, "operation": "left", "flag": "stop"})",
         KX_OK, ":Stop>"},
        {"preset call 0 is token 1",
         R"({"ptz type": "preset", "channel": 0, "index": 0, "operation": "call"})", KX_OK, ">1</"},
        {"iris is not supported", R"({"ptz type": "normal", "operation": "iris open"})", KX_FAILED, nullptr},
        {"unknown operation", R"({"ptz type": "normal", "operation": "spin"})", KX_PTZ_PARAM_ERROR, nullptr},
        {"cruise", R"({"ptz type": "cruise", "operation": "start"})", KX_PTZ_PARAM_ERROR, nullptr},
        {"channel negative as a signed 32-bit number",
         R"({"ptz type": "normal", "channel": 2147483648, "operation": "up"})", KX_PTZ_PARAM_ERROR, nullptr},
        {"not JSON", "{", KX_PARSE_JSON_ERROR, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(qt_ptz_control(kVendorOnvif, m_device, c.json), c.result);
        // The camera's dump is written once it has answered.
        if (c.request) {
            EXPECT_TRUE(eventually([&] {
                const auto bodies = sim.requestsWith("tptz:");
                // Looks at the latest PTZ request only. Waiting for it in each case keeps an
                // earlier case's request from being taken for this one.
                return !bodies.empty() && bodies.back().find(c.request) != std::string::npos;
            }));
        }
    }
    ASSERT_FALSE(sim.requestsWith("GotoPreset").empty());
    // The table's text could match any element that holds 1; this names the token element.
    EXPECT_NE(sim.requestsWith("GotoPreset").back().find("PresetToken>1<"), std::string::npos);

    const std::string saved = m_dir + "/saved.jpg";
    ASSERT_EQ(qt_capture_picture_from_device(
                  kVendorOnvif, m_device, ("{\"channel\": 0, \"picture name\": \"" + saved + "\"}").c_str()),
              KX_OK);
    // Reads in binary mode, so the two files are compared byte for byte.
    auto read = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The test does not count on the file being there when the capture call returns.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(saved); }, std::chrono::seconds(10)));
    EXPECT_EQ(read(saved), read(picture));
}

// Covers the life of a session handle: a logout ends the camera's open previews, and from then on
// their handles are answered as unknown.
TEST_F(OnvifAdapter, PreviewsStopWithTheLogoutAndTheirHandlesGoStale)
{
    kxtest::RtspServer rtsp(m_dir, {});
    ASSERT_TRUE(rtsp.running());
    // Main and sub stream lead to the same server, so the types differ only in what the adapter
    // asks for.
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42", "--stream-main", rtsp.url(),
                                 "--stream-sub", rtsp.url()});
    login(sim.port());
    ASSERT_TRUE(eventually([&] { return m_received.hasStatus("success"); }, std::chrono::seconds(30)));
    // Previews without a window: the streams open, but statuses go only to a preview that draws.
    _preview_param_ param{};
    param.device = m_device;
    param.json = R"({"channel": 0, "stream type": "main stream"})";
    param.status_callback = &Received::status;
    param.user = &m_preview;
    kx_session_handle main = qt_start_preview(kVendorOnvif, &param);
    param.json = R"({"channel": 0, "stream type": "sub stream"})";
    // The same param is used again for the second preview, so the first one's callback and user
    // have to be taken out.
    param.status_callback = nullptr;
    param.user = nullptr;
    kx_session_handle sub = qt_start_preview(kVendorOnvif, &param);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(qt_switch_stream_type(kVendorOnvif, main, R"({"stream type": "main stream"})"), KX_FAILED)
        << "the type already open";
    // Volume and seeking are refused for a camera's live preview, though the handle itself is
    // valid.
    EXPECT_EQ(qt_set_volume(kVendorOnvif, main, 50), KX_FAILED);
    EXPECT_EQ(onvif_seek_by_time(main, "2020-01-01 00:00:00"), KX_FAILED);
    EXPECT_EQ(qt_capture_picture(kVendorOnvif, main, "not json"), KX_PARSE_JSON_ERROR);
    EXPECT_TRUE(rtsp.waitEvent("request PLAY", 2));
    // The own-device stop cannot end a camera's preview and says so; the preview is still there to stop.
    EXPECT_EQ(kx_stop_preview(sub), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_search_record(sub), KX_NULL_SESSION);
    // KX_OK proves that the two refused stops above left the preview running.
    EXPECT_EQ(qt_stop_preview(kVendorOnvif, sub), KX_OK);
    // Opened again so that the logout below finds two running previews to end.
    sub = qt_start_preview(kVendorOnvif, &param);
    ASSERT_NE(sub, nullptr);

    EXPECT_EQ(qt_device_logout(kVendorOnvif, m_device), KX_OK);
    EXPECT_TRUE(rtsp.waitEvent("teardown", 2));
    EXPECT_FALSE(m_preview.hasStatus("open stream success")) << "a preview without a window reported";
    for (kx_session_handle stale : {main, sub}) {
        // The logout has already ended these previews, so stopping them again is an error, not a
        // second success.
        EXPECT_EQ(qt_stop_preview(kVendorOnvif, stale), KX_NULL_SESSION);
        EXPECT_EQ(qt_open_sound(kVendorOnvif, stale), KX_NULL_SESSION);
        EXPECT_EQ(qt_switch_stream_type(kVendorOnvif, stale, R"({"stream type": "sub stream"})"),
                  KX_NULL_SESSION);
    }
    // A destroyed device's handle is refused too.
    kx_device_handle gone = m_device;
    qt_destroy_device(kVendorOnvif, gone);
    // Cleared because TearDown would otherwise destroy the handle a second time.
    m_device = nullptr;
    EXPECT_EQ(qt_device_logout(kVendorOnvif, gone), KX_NULL_DEVICE);
    // Refusals differ by call: KX_NULL_DEVICE from the logout, KX_FAILED where a number is
    // expected, and a null handle from the preview start.
    EXPECT_EQ(qt_get_channel_number(kVendorOnvif, gone), KX_FAILED);
    param.device = gone;
    EXPECT_EQ(qt_start_preview(kVendorOnvif, &param), nullptr);
}

// An own device (devsim) and a camera logged in side by side: each handle answers only for its own kind,
// the camera's requests give the codes the own devices give, and the camera's preview joins no group.
TEST_F(OnvifAdapter, OwnDeviceAndCameraHandlesAnswerOnlyForTheirOwnKind)
{
    kxwrap_test::LoggedInDevice own;
    own.writeStore("{}");
    ASSERT_TRUE(own.start());
    kxtest::RtspServer rtsp(m_dir, {});
    ASSERT_TRUE(rtsp.running());
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42", "--stream-main", rtsp.url(),
                                 "--stream-sub", rtsp.url()});
    login(sim.port());
    ASSERT_TRUE(eventually([&] { return m_received.hasStatus("success"); }, std::chrono::seconds(30)));
    const kx_device_handle mine = own.handle(), camera = m_device;
    _preview_param_ param{};
    param.device = camera;
    param.json = R"({"channel": 0, "stream type": "sub stream"})";
    kx_session_handle preview = qt_start_preview(kVendorOnvif, &param);
    ASSERT_NE(preview, nullptr);

    // Each kind's calls know only their own handles: another kind's is an unknown one (a client holding
    // handles as plain pointers can mix them up).
    const auto asDevice = [](kx_session_handle h) { return reinterpret_cast<kx_device_handle>(h); };
    const auto asSession = [](kx_device_handle h) { return reinterpret_cast<kx_session_handle>(h); };
    // Kept as the reference for the later check that destroying a foreign handle did not disturb
    // this device.
    const int ownChannels = qt_get_channel_number(kVendorOwn, mine); // 0: asked for no device messages
    EXPECT_GE(ownChannels, 0);
    EXPECT_EQ(qt_get_channel_number(kVendorOnvif, camera), 1);
    // A device of the other kind and a session posing as a device: neither may be accepted, and
    // the refused logout must leave the camera connected.
    for (kx_device_handle foreign : {camera, asDevice(preview)}) {
        EXPECT_EQ(qt_get_channel_number(kVendorOwn, foreign), -1);
        EXPECT_EQ(qt_get_device_type(kVendorOwn, foreign), -1);
        EXPECT_EQ(qt_device_logout(kVendorOwn, foreign), KX_NULL_DEVICE);
    }
    for (kx_device_handle foreign : {mine, asDevice(preview)}) {
        // The ONVIF side refuses with KX_FAILED where the own-device side gives -1.
        EXPECT_EQ(qt_get_channel_number(kVendorOnvif, foreign), KX_FAILED);
        EXPECT_EQ(qt_device_logout(kVendorOnvif, foreign), KX_NULL_DEVICE);
    }
    EXPECT_EQ(qt_stop_preview(kVendorOnvif, asSession(mine)), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_playback(asSession(camera)), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_playback(preview), KX_NULL_SESSION) << "the camera's preview ends by the camera's stop";
    EXPECT_EQ(kx_stop_convert_file(preview), KX_NULL_SESSION);

    // A camera's preview is no synchronous playback.
    std::vector<kx_session_handle> members = {preview};
    // A group of one member, whose only fault is that it is a camera's live preview.
    sync_playback_param group{members.data(), 1, nullptr, nullptr};
    EXPECT_EQ(kx_start_sync_playback(&group), nullptr);

    // The camera's PTZ and snapshot requests answer as the own device's do.
    struct Case
    {
        const char *why;
        // Chooses the call: true for a PTZ request, false for a snapshot.
        bool ptz;
        std::string json;
        int result;
    };
    // Each row has a single expected code, which both kinds of device must give. Channel
    // 4294967295 fits an unsigned 32-bit number and is refused as a parameter, while -1 does not
    // convert to unsigned at all and counts as a parse error.
    const Case cases[] = {
        {"channel past 31 bits", true,
         R"({"ptz type": "normal", "channel": 4294967295, "speed": 5, "operation": "up", "flag": "start"})",
         KX_PTZ_PARAM_ERROR},
        {"unknown operation", true, R"({"ptz type": "normal", "channel": 0, "operation": "spin"})",
         KX_PTZ_PARAM_ERROR},
        {"channel -1 is no unsigned number", true,
         R"({"ptz type": "normal", "channel": -1, "operation": "up"})", KX_PARSE_JSON_ERROR},
        {"not JSON", true, "{", KX_PARSE_JSON_ERROR},
        {"empty picture name", false, R"({"channel": 0, "picture name": ""})", KX_INVALID_ARGUMENT},
        {"picture in a missing folder", false,
         R"({"channel": 0, "picture name": ")" + m_dir + R"(/missing/shot.jpg"})", KX_FAILED},
        {"picture name that is a folder", false, R"({"channel": 0, "picture name": ")" + m_dir + R"("})",
         KX_FAILED},
        {"snapshot request not JSON", false, "[", KX_PARSE_JSON_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Sends the same request to both devices, each through its own vendor, with the vendor
        // added to the trace so a failure shows which side differs.
        for (auto [vendor, device] : {std::pair{kVendorOwn, mine}, std::pair{kVendorOnvif, camera}}) {
            SCOPED_TRACE(vendor);
            EXPECT_EQ(c.ptz ? qt_ptz_control(vendor, device, c.json.c_str())
                            : qt_capture_picture_from_device(vendor, device, c.json.c_str()),
                      c.result);
        }
    }

    // Logging one out, or destroying it, leaves the other online.
    EXPECT_EQ(qt_device_logout(kVendorOnvif, camera), KX_OK);
    char answer[65536];
    // The camera's logout must leave the own device's login answer readable, and the PTZ request
    // after it must still go through.
    EXPECT_EQ(qt_get_login_rsp(kVendorOwn, mine, answer, sizeof answer), KX_OK);
    EXPECT_EQ(qt_ptz_control(
                  kVendorOwn, mine,
                  R"({"ptz type": "normal", "channel": 0, "speed": 5, "operation": "up", "flag": "start"})"),
              KX_OK);
    const std::string again = "{\"ip or id\": \"127.0.0.1\", \"media port\": " + std::to_string(sim.port()) +
                              ", \"user\": \"admin\", \"password\": \"Secret-42\"}";
    // Logs in again on the same handle. The fixture's login would create a new device and lose
    // this one.
    ASSERT_EQ(qt_device_login(kVendorOnvif, camera, again.c_str(), &Received::status, &Received::alarm,
                              nullptr, &m_received),
              KX_OK);
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard<std::mutex> guard(m_received.lock);
            // The first login's success is still in the list, so the second one shows as a count
            // of two. The fields are read directly because the guard is held.
            return std::count(m_received.statuses.begin(), m_received.statuses.end(), "success") == 2;
        },
        std::chrono::seconds(30)));
    // Destroying a handle of the other kind answers KX_OK but must do nothing: the camera still
    // reports its channel and takes a subscription below.
    EXPECT_EQ(qt_destroy_device(kVendorOwn, camera), KX_OK);
    EXPECT_EQ(qt_get_channel_number(kVendorOwn, mine), ownChannels);
    EXPECT_EQ(qt_device_logout(kVendorOwn, mine), KX_OK);
    // Asked after the own device has logged out, so it covers that direction of independence as
    // well.
    EXPECT_EQ(qt_get_channel_number(kVendorOnvif, camera), 1);
    EXPECT_EQ(onvif_alarm_subcribe(camera, 0), KX_OK) << "still connected";
}

TEST_F(OnvifAdapter, CurrentTimeIsThisComputersZoneAndFileTimeIsNull)
{
    kxtest::RtspServer rtsp(m_dir, {});
    ASSERT_TRUE(rtsp.running());
    kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42", "--stream-main", rtsp.url()});
    login(sim.port());
    ASSERT_TRUE(eventually([&] { return m_received.hasStatus("success"); }, std::chrono::seconds(30)));
    _preview_param_ param{};
    param.device = m_device;
    param.json = R"({"channel": 0, "stream type": "main stream"})";
    kx_session_handle session = qt_start_preview(kVendorOnvif, &param);
    ASSERT_NE(session, nullptr);

    // One zone and buffer size with the text expected from them.
    struct Case
    {
        const char *zone;
        int size;
        const char *text; // what the buffer holds; every other byte of the size is zero, beyond it untouched
    };
    // The full text has six characters, so size 7 just holds it with its terminator, 6 cuts it to
    // +09:3 and 4 to +05. The signs are reversed against the POSIX strings. Offsets of less than
    // an hour either way give an empty text, as UTC does.
    const Case cases[] = {
        {"IST-5:30", 16, "+05:30"}, {"EST5", 16, "-05:00"}, {"XST-9", 7, "+09:00"}, {"ACST-9:30", 6, "+09:3"},
        {"NPT-5:45", 4, "+05"},     {"UTC0", 16, ""},       {"HALF-0:30", 16, ""},  {"NEG+0:30", 16, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " in " + std::to_string(c.size));
        setenv("TZ", c.zone, 1);
        // Makes the C library take up the changed TZ variable.
        tzset();
        char buffer[24];
        // A known filler makes visible which bytes the call wrote and which it left alone.
        std::memset(buffer, 'x', sizeof buffer);
        ASSERT_EQ(onvif_get_current_time(session, buffer, c.size), KX_OK);
        EXPECT_STREQ(buffer, c.text);
        // Starts at the terminator: the rest of the given size has to be zeroed, not just ended
        // with one zero.
        for (int i = int(std::strlen(c.text)); i < c.size; ++i)
            EXPECT_EQ(buffer[i], '\0') << i;
        for (int i = c.size; i < int(sizeof buffer); ++i)
            EXPECT_EQ(buffer[i], 'x') << i;
    }
    char buffer[8] = "kept";
    // A refused call must not touch the buffer, which the next line checks.
    EXPECT_EQ(onvif_get_current_time(nullptr, buffer, sizeof buffer), KX_NULL_SESSION);
    EXPECT_STREQ(buffer, "kept");
    qt_stop_preview(kVendorOnvif, session);
    EXPECT_EQ(onvif_get_current_time(session, buffer, sizeof buffer), KX_NULL_SESSION) << "a stopped preview";

    // "null" needs five bytes; with fewer the buffer is left alone, and the answer is always KX_OK.
    for (int size : {5, 8, 4, 0}) {
        SCOPED_TRACE(size);
        char text[8] = "kept";
        EXPECT_EQ(onvif_get_file_time("/no/such/file.mp4", text, size), KX_OK);
        EXPECT_STREQ(text, size >= 5 ? "null" : "kept");
    }
    // Even with a size that would hold the text, a null buffer is accepted and must not be written
    // through.
    EXPECT_EQ(onvif_get_file_time(nullptr, nullptr, 16), KX_OK);
}

TEST_F(OnvifAdapter, PreviewInAWindowRecordsAnMp4AndSurvivesAStreamSwitch)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test script runs it under Xvfb)";
    // Xlib's thread support has to be set up before the first other Xlib call, hence before the
    // display is opened.
    kxplatform::initX11Threads();
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        // Lives in an inner block so that the window is gone before XCloseDisplay ends the
        // connection it belongs to.
        kxtool::ToolWindow window(display, 640, 360, "onvif preview");
        ASSERT_TRUE(window.waitMapped(5000));
        KXPlayInitPlayLib(4, 0, nullptr);
        // The picture size is set here because the recorded file is checked for it below.
        kxtest::RtspServer rtsp(m_dir, {"--width", "320", "--height", "240"});
        ASSERT_TRUE(rtsp.running());
        kxtest::OnvifSim sim(m_dir, {"--user", "admin", "--password", "Secret-42", "--stream-main",
                                     rtsp.url(), "--stream-sub", rtsp.url()});
        login(sim.port());
        ASSERT_TRUE(eventually([&] { return m_received.hasStatus("success"); }, std::chrono::seconds(30)));
        // Local to this block, so the preview that reports to it must be ended before the block
        // closes.
        Received preview;
        _preview_param_ param{};
        param.device = m_device;
        param.json = R"({"channel": 0, "stream type": "main stream"})";
        param.window = reinterpret_cast<void *>(window.id());
        param.status_callback = &Received::status;
        param.user = &preview;
        kx_session_handle session = qt_start_preview(kVendorOnvif, &param);
        ASSERT_NE(session, nullptr);
        // With a window the preview does report its statuses, unlike the windowless ones in the
        // earlier test. Recording starts only after the stream is open.
        ASSERT_TRUE(
            eventually([&] { return preview.hasStatus("open stream success"); }, std::chrono::seconds(20)));

        const std::string mp4 = m_dir + "/live.mp4";
        ASSERT_EQ(qt_start_record(kVendorOnvif, session, ("{\"file name\": \"" + mp4 + "\"}").c_str()),
                  KX_OK);
        // A second start is refused and leaves the running recording alone, as the stop below
        // still succeeds.
        EXPECT_EQ(qt_start_record(kVendorOnvif, session, ("{\"file name\": \"" + mp4 + "\"}").c_str()),
                  KX_FAILED)
            << "already recording";
        // Records for about 1.5 seconds, 30 rounds of 50 ms, and keeps handling the window's
        // events meanwhile.
        for (int i = 0; i < 30; ++i) {
            window.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        record_ex_param times{};
        ASSERT_EQ(qt_stop_record(kVendorOnvif, session, &times), KX_OK);
        EXPECT_GT(times.BeginTime, 0u);
        EXPECT_EQ(qt_stop_record(kVendorOnvif, session, &times), KX_FAILED) << "not recording any more";
        const std::string probe =
            "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
            "-of csv=p=0 " +
            mp4;
        // Codec and size come from the video stream ffprobe finds, so this also shows that the
        // stop left a readable MP4 file.
        EXPECT_EQ(kxtest::commandOutput(probe), "h264,320,240");

        // A switch keeps the caller's status callback: the new stream's statuses still arrive.
        const size_t before = preview.statuses.size();
        ASSERT_EQ(qt_switch_stream_type(kVendorOnvif, session, R"({"stream type": "sub stream"})"), KX_OK);
        EXPECT_TRUE(eventually(
            [&] {
                std::lock_guard<std::mutex> guard(preview.lock);
                // The last status alone would not do, since it may still be the first stream's
                // success; the list must have grown as well.
                return preview.statuses.size() > before && preview.statuses.back() == "open stream success";
            },
            std::chrono::seconds(20)));
        EXPECT_EQ(qt_stop_preview(kVendorOnvif, session), KX_OK);
        EXPECT_EQ(qt_stop_preview(kVendorOnvif, session), KX_NULL_SESSION);
        // Destroyed here rather than in TearDown, while the window and the simulators still exist.
        qt_destroy_device(kVendorOnvif, m_device);
        m_device = nullptr;
    }
    XCloseDisplay(display);
}

TEST(OnvifAlarmJson, MotionReportText)
{
    KXOnvifMotionReport report{};
    report.state = 1;
    // The report's time is formatted as it stands, with no zone shift: 14:05:09 goes in and comes
    // out, with the month first.
    report.time = KXNetDateTime{2019, 3, 7, 14, 5, 9, 0};
    const Json::Value json = Received::parse(kxwrap::onvif_connection::motionAlarmJson(report).c_str());
    ASSERT_TRUE(json.isArray());
    EXPECT_EQ(json[0]["Channel"].asInt(), 0);
    EXPECT_EQ(json[0]["Status"].asInt(), 1);
    EXPECT_EQ(json[0]["AlarmTime"].asString(), "03-07-2019 14:05:09");
}

} // namespace

namespace {

// The record sessions an ONVIF camera does not have: what they answer, with no device or player work.
TEST(OnvifRecordSessions, AnswerWithoutWork)
{
    // Built with null pointers, which works because these calls need neither a device nor a
    // player.
    kxwrap::onvif_search_record search(nullptr, nullptr);
    EXPECT_EQ(search.start("{", nullptr, nullptr, nullptr), KX_PARSE_JSON_ERROR);
    EXPECT_EQ(search.start(R"({"stream type": "sub stream"})", nullptr, nullptr, nullptr), KX_OK);
    // The sub stream is reported as 1, and stop sets the value back to 0.
    EXPECT_EQ(search.streamType(), 1);
    EXPECT_EQ(search.stop(), KX_OK);
    EXPECT_EQ(search.streamType(), 0);

    kxwrap::onvif_download_record download(nullptr);
    EXPECT_EQ(download.start(nullptr, "{}", &Received::status, nullptr, 0), KX_OK);
    // Stopping a download is refused although starting it was accepted.
    EXPECT_EQ(download.stop(), KX_FAILED);
    struct Percent
    {
        int percent;
        const char *text;
    };
    // Picks the ends of the scale: 50 is plain progress, 100 means finished, and 101, beyond a
    // real percentage, stands for an error. The number itself is passed on in all three cases.
    for (const Percent &p :
         {Percent{50, "download percent"}, Percent{100, "download ok"}, Percent{101, "net error"}}) {
        const Json::Value json =
            Received::parse(kxwrap::onvif_download_record::statusJson(p.percent).c_str());
        EXPECT_EQ(json["status"].asString(), p.text);
        EXPECT_EQ(json["percent"].asInt(), p.percent);
    }

    kxwrap::onvif_remote_playback remote(nullptr);
    remote_playback_param remoteParam{};
    remoteParam.json = "not json";
    EXPECT_EQ(remote.start(remoteParam), KX_PARSE_JSON_ERROR);
    remoteParam.json = "{}";
    // An empty object is enough to start; only text that does not parse is refused. Sound, volume
    // and recording are then refused on the started session.
    EXPECT_EQ(remote.start(remoteParam), KX_OK);
    EXPECT_EQ(remote.open_sound(), KX_FAILED);
    EXPECT_EQ(remote.set_volume(3), KX_FAILED);
    EXPECT_EQ(remote.stop_record(nullptr), KX_FAILED);
    EXPECT_EQ(remote.stop(), KX_OK);

    Received received;
    kxwrap::onvif_local_playback local(nullptr);
    _local_playback_param_ localParam{};
    localParam.json = R"({"file name": "/tmp/none.mp4"})";
    localParam.status_callback = &Received::status;
    localParam.user = &received;
    EXPECT_EQ(local.start(localParam), KX_OK);
    // A capture is answered with KX_OK, while play mode and seeking are refused.
    EXPECT_EQ(local.capture_picture("{}"), KX_OK);
    EXPECT_EQ(local.set_play_mode(R"({"operation type": "normal"})"), KX_FAILED);
    EXPECT_EQ(local.seek_by_time("x"), KX_FAILED);
    // Called by hand in place of a player. On a started session it reports that the playback has
    // finished.
    local.local_playback_status_callback_fun();
    EXPECT_EQ(received.statuses, std::vector<std::string>{"play finish"});
    EXPECT_EQ(local.stop(), KX_OK);
    // After the stop the same call must stay silent, as the receiver may be gone by then.
    local.local_playback_status_callback_fun();
    EXPECT_EQ(received.statuses.size(), 1u) << "quiet after stop";
}

} // namespace

namespace {

// Receives a search's results. A null text is the end mark and is counted, so the test can check
// that it comes exactly once.
struct SearchResults
{
    std::mutex lock;
    std::vector<Json::Value> records;
    int ends = 0;

    static void onResult(const char *json, void *user)
    {
        auto *self = static_cast<SearchResults *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (json)
            self->records.push_back(Received::parse(json));
        else
            ++self->ends;
    }
};

// WS-Discovery through the adapter, inside a network namespace with one onvifsim (onvif_search_gtest.sh).
TEST(OnvifSearch, RecordsAsLanSearchResultsThenTheEnd)
{
    const char *port = std::getenv("KXONVIF_TEST_SIM_PORT");
    // Skipped unless the script has provided a simulator's port and its own network namespace,
    // since other cameras on a real network could answer too.
    if (!port || std::getenv("KXONVIF_TEST_HOST_NAMESPACE"))
        GTEST_SKIP() << "runs through onvif_search_gtest.sh in a network namespace";
    kxdevicesdk::installOnvifAdapter();
    SearchResults results;
    // Both the callback and the user pointer are required; leaving out either one refuses the
    // search.
    EXPECT_EQ(qt_search_device(kVendorOnvif, "{}", nullptr, &results), KX_FAILED);
    EXPECT_EQ(qt_search_device(kVendorOnvif, "{}", &SearchResults::onResult, nullptr), KX_FAILED);
    ASSERT_EQ(qt_search_device(kVendorOnvif, "{}", &SearchResults::onResult, &results), KX_OK);
    EXPECT_TRUE(eventually(
        [&] {
            std::lock_guard<std::mutex> guard(results.lock);
            return results.ends > 0;
        },
        std::chrono::seconds(60)));
    // Stopping a search that has already reached its end is still KX_OK.
    EXPECT_EQ(qt_search_device_stop(kVendorOnvif), KX_OK);
    EXPECT_EQ(qt_search_device_stop(kVendorOwn), -1) << "the own devices' search ends by itself";

    // The wrapper's clean-up stops a running search: its receiver can go at once. A later search that
    // runs to its end shows the camera's answers to the first came and went unheard.
    auto early = std::make_unique<SearchResults>();
    ASSERT_EQ(qt_search_device(kVendorOnvif, "{}", &SearchResults::onResult, early.get()), KX_OK);
    // The clean-up is called for the own vendor, yet it has to stop the ONVIF search as well.
    EXPECT_EQ(qt_sdk_wrapper_uninit(kVendorOwn, "{}"), KX_OK);
    early.reset();
    SearchResults later;
    ASSERT_EQ(qt_search_device(kVendorOnvif, "{}", &SearchResults::onResult, &later), KX_OK);
    EXPECT_TRUE(eventually(
        [&] {
            std::lock_guard<std::mutex> guard(later.lock);
            return later.ends > 0;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(qt_search_device_stop(kVendorOnvif), KX_OK);
    // Releases the adapter before the receivers are read and go out of scope.
    kxdevicesdk::releaseOnvifAdapter();
    std::lock_guard<std::mutex> guard(results.lock);
    // Still one end mark, so neither the clean-up nor the later searches reported to the first
    // receiver.
    EXPECT_EQ(results.ends, 1);
    ASSERT_EQ(results.records.size(), 1u);
    const Json::Value &r = results.records[0];
    EXPECT_EQ(r["ip"].asString(), "127.0.0.1");
    EXPECT_EQ(r["web port"].asInt(), std::atoi(port));
    EXPECT_EQ(r["channel number"].asInt(), 1);
    // The key has to be missing altogether, not present with a zero.
    EXPECT_FALSE(r.isMember("analogy channel number"));
}

} // namespace
