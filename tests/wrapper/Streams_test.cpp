// Live preview and record search against devsim: statuses, decoded pictures, stream switch, local
// recording and capture, the month and day answers and the records kept for downloads.
#include "CKXDevice.h"
#include "base_instance.h"
#include "convert_file_type.h"
#include "preview.h"
#include "search_record.h"
#include "support/CommandOutput.h"
#include "support/DevsimProcess.h"
#include "support/Eventually.h"
#include "support/WrapperSupport.h"

#include <kxwrapper.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace kxwrap_test;
using kxtest::eventually;

namespace {

// How long a synchronous group may take to start its members or move them on. Every test of a loaded
// machine may be starting devsims, X servers and decoders at once: a group's first picture then comes
// many seconds after its start.
constexpr std::chrono::seconds kGroupWait{30};

// Collects what one session sends: statuses, search texts (null as the end mark) and picture sizes.
struct SessionRecorder
{
    // The static callbacks write the fields below under this lock and the accessors read under it,
    // because a callback may arrive while a test is still polling. A test that reads the fields
    // directly takes the lock itself, as countOf does.
    std::mutex lock;
    std::vector<std::string> statuses;
    std::vector<Json::Value> texts;
    // Counted rather than flagged, so that a test waiting for ends() == 1 would also notice a
    // second end mark.
    int endMarks = 0;
    int pictures = 0;
    int lastWidth = 0, lastHeight = 0;

    // The recorder arrives through the opaque user pointer, so it has to outlive the session that
    // was started with it. Texts are kept in the order they arrive, and a text without a "status"
    // member is stored as an empty string.
    static void onStatus(const char *json, void *user)
    {
        auto *r = static_cast<SessionRecorder *>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        r->statuses.push_back(parseJson(json)["status"].asString());
    }
    // A null text is the end of the results and not an error. It is counted apart from the texts,
    // so results() holds only parsed answers and a search that finds nothing still shows that it
    // finished.
    static void onSearch(const char *json, void *user)
    {
        auto *r = static_cast<SessionRecorder *>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        if (!json)
            ++r->endMarks;
        else
            r->texts.push_back(parseJson(json));
    }
    static void onPicture(const KXPlayPictureInfo *info, void *user)
    {
        auto *r = static_cast<SessionRecorder *>(user);
        // The picture is read as a BMP file, whose two headers take 14 + 40 = 54 bytes. Anything
        // shorter cannot hold the width and height read below, so it is dropped without being
        // counted as a picture.
        if (!info || !info->Data || info->Length < 54)
            return;
        int32_t width = 0, height = 0;
        // Width and height sit at byte offsets 18 and 22, which are not multiples of four. Copying
        // the bytes avoids reading an int32_t through a misaligned pointer.
        std::memcpy(&width, info->Data + 18, 4);
        std::memcpy(&height, info->Data + 22, 4);
        std::lock_guard<std::mutex> guard(r->lock);
        ++r->pictures;
        r->lastWidth = width;
        // A BMP stored from its top row down carries a negative height, so the sign is removed:
        // -288 and 288 both count as 288 rows.
        r->lastHeight = height < 0 ? -height : height;
    }
    // Searches the whole history, which is never cleared, so an answer of true stays true. That
    // suits events that happen once; to wait for a repeat of a status, compare countOf with a
    // count taken beforehand.
    bool hasStatus(const std::string &s)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(statuses.begin(), statuses.end(), s) != statuses.end();
    }
    size_t statusCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return statuses.size();
    }
    // The width of the newest picture only. The preview test uses this to see a stream switch take
    // effect, when the value goes from 640 to 352.
    int width()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lastWidth;
    }
    int ends()
    {
        std::lock_guard<std::mutex> guard(lock);
        return endMarks;
    }
    // Returns a copy, so a caller can loop over the answers without holding the lock while further
    // callbacks come in.
    std::vector<Json::Value> results()
    {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    }
};

// Top-level X windows the player draws into: with a view the player paces what it shows by the frames'
// times, as the application sees it.
class TestWindows
{
public:
    // The windows belong to the display connection, so they are destroyed before it is closed.
    // When open() was not called or failed, the display is null and there is nothing to undo.
    // Sessions drawing into these windows should be stopped before this object goes.
    ~TestWindows()
    {
        if (!m_display)
            return;
        for (Window w : m_windows)
            XDestroyWindow(m_display, w);
        XCloseDisplay(m_display);
    }
    bool open()
    {
        if (!std::getenv("DISPLAY"))
            return false;
        // Xlib wants its thread support switched on before its other calls when several threads of
        // a program use it, so this comes ahead of XOpenDisplay. Call open() once for each object:
        // the destructor closes only the connection held last.
        XInitThreads();
        m_display = XOpenDisplay(nullptr);
        return m_display != nullptr;
    }
    void *make(int width, int height)
    {
        const int screen = DefaultScreen(m_display);
        Window w = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, unsigned(width),
                                       unsigned(height), 0, BlackPixel(m_display, screen),
                                       BlackPixel(m_display, screen));
        XMapWindow(m_display, w);
        // XCreateSimpleWindow and XMapWindow only queue requests. The sync waits until the server
        // has carried them out, so the window exists by the time its id is handed to a player that
        // may use another connection. False leaves queued events in place.
        XSync(m_display, False);
        m_windows.push_back(w);
        // An X window is a number and not an address. It is passed through the pointer-typed
        // window field of the session parameters, so the result must not be dereferenced.
        return reinterpret_cast<void *>(w);
    }

private:
    Display *m_display = nullptr;
    std::vector<Window> m_windows;
};

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in, which has to be the test body itself. An unset DISPLAY skips the test, while a DISPLAY
// whose server does not answer fails it.
#define STREAMS_NEED_DISPLAY(windows)                                                                        \
    do {                                                                                                     \
        if (!std::getenv("DISPLAY"))                                                                         \
            GTEST_SKIP() << "no X display (DISPLAY unset); these tests run under xvfb-run";                  \
        ASSERT_TRUE((windows).open()) << "DISPLAY is set but the X server does not answer";                  \
    } while (0)

// Each test gets its own simulator process, device handle and, when asked for, temporary
// directory. A test begins with givenLoggedInDevsim, whose arguments lay down the records it
// needs, then starts sessions on m_device and stops them itself. TearDown destroys the device
// while the simulator is still running, since the members go only afterwards.
class Streams : public ::testing::Test
{
protected:
    // Runs once before the first test of a suite and not before each test. SyncGroups inherits it,
    // so it runs again when that suite starts.
    static void SetUpTestSuite() { KXPlayInitPlayLib(4, 0, nullptr); }

    void TearDown() override
    {
        // A test that destroys the device itself sets m_device to null afterwards, so that a
        // handle already destroyed is not passed here a second time.
        kx_destroy_device(m_device);
        // Only a directory that dir() made is removed. The name stays empty in tests that never
        // asked for one.
        if (!m_dir.empty())
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    std::string dir()
    {
        if (m_dir.empty()) {
            // mkdtemp replaces the six X characters in place, so the pattern must be a writable
            // array and not a string literal. The unique name keeps test processes that run at the
            // same time out of each other's files, and later calls return the same directory.
            char pattern[] = "/tmp/kxwrap_streams_XXXXXX";
            m_dir = mkdtemp(pattern);
        }
        return m_dir;
    }

    // Port 0 leaves the choice of a free port to the system, and port() then tells which one it
    // was, so several tests can run side by side. The extra arguments follow the common ones. A
    // failed ASSERT leaves only this helper, and a caller that must not go on has to ask
    // HasFatalFailure().
    void givenLoggedInDevsim(std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--port",     "0",         "--user", "admin",
                                      "--password", "Secret-42", "--kind", "nvr"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_devsim = std::make_unique<kxnet_test::DevsimProcess>(args);
        ASSERT_NE(m_devsim->port(), 0);
        m_device = kx_create_device();
        m_param = m_login.param(m_device, loginJson(m_devsim->port(), "Secret-42"));
        ASSERT_EQ(kx_device_login_ex(&m_param), KX_OK);
        ASSERT_TRUE(m_login.waitStatus("success"));
    }

    // Returns null when the wrapper refuses the request. The parameter block points into json,
    // which the caller keeps alive during the call, and at recorder, which has to live as long as
    // the session may still send.
    kx_session_handle startPreview(const std::string &json, SessionRecorder &recorder)
    {
        _preview_param_ p{};
        p.device = m_device;
        p.json = json.c_str();
        p.status_callback = SessionRecorder::onStatus;
        p.picture_callback = SessionRecorder::onPicture;
        p.user = &recorder;
        return kx_start_preview(&p);
    }

    // Downloads channel 1's record of 2016-02-10 10:00:00 (laid by the devsim arguments) into target.
    void givenDownloadedRecord(const std::string &target);

    std::unique_ptr<kxnet_test::DevsimProcess> m_devsim;
    kx_device_handle m_device = nullptr;
    LoginRecorder m_login;
    device_login_param m_param{};
    std::string m_dir;
};

// Follows one preview from its first network frame to its stop. The main stream is recognised by
// its width of 640 and the sub stream by 352, and the recording and capture are made after the
// switch, so both files must show the sub stream's size.
TEST_F(Streams, PreviewDecodesSwitchesStreamRecordsAndCaptures)
{
    givenLoggedInDevsim({"--channels", "2", "--gop", "10"});
    SessionRecorder r;
    kx_session_handle s = startPreview(R"({"channel":1,"stream type":"main stream"})", r);
    ASSERT_NE(s, nullptr);
    // The network frame and the decoded picture are awaited separately, so a failure tells whether
    // the stream never arrived or arrived and was not decoded.
    ASSERT_TRUE(eventually([&] { return r.hasStatus("network frame arrieved"); }, std::chrono::seconds(10)));
    ASSERT_TRUE(eventually([&] { return r.width() == 640; }, std::chrono::seconds(10)));
    EXPECT_GT(kx_get_current_time_millisecond(s), 0u);
    // A time such as "2016-02-10 10:00:00" has 19 characters and needs a twentieth byte for the
    // terminating null. That is why 20 bytes are enough here and 19 are answered with
    // KX_BUFFER_TOO_SMALL below.
    char now[20];
    EXPECT_EQ(kx_get_current_time(s, now, sizeof now), KX_OK);
    EXPECT_EQ(std::strlen(now), 19u);
    EXPECT_EQ(kx_get_current_time(s, now, 19), KX_BUFFER_TOO_SMALL);

    EXPECT_EQ(kx_switch_stream_type(s, R"({"stream type":"sub stream"})"), KX_OK);
    ASSERT_TRUE(eventually([&] { return r.width() == 352; }, std::chrono::seconds(10)));
    EXPECT_EQ(kx_switch_stream_type(s, "{"), KX_PARSE_JSON_ERROR);

    // Both paths go into the JSON texts without escaping. That works because the directory name
    // from dir() holds no quotes or backslashes.
    const std::string clip = dir() + "/clip.mp4", shot = dir() + "/shot.png";
    ASSERT_EQ(kx_start_record(s, (R"({"file name":")" + clip + R"("})").c_str()), KX_OK);
    EXPECT_EQ(kx_capture_picture(s, (R"({"picture name":")" + shot + R"("})").c_str()), KX_OK);
    const int before = r.pictures;
    ASSERT_TRUE(eventually([&] { return r.pictures > before + 40; }, std::chrono::seconds(10)));
    record_ex_param times{};
    ASSERT_EQ(kx_stop_record_ex(s, &times), KX_OK);
    EXPECT_GT(times.EndTime, times.BeginTime);

    EXPECT_EQ(kxtest::commandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                    "stream=codec_name,width,height -of csv=p=0 '" +
                                    clip + "'"),
              "h264,352,288");
    // The capture was asked for after the width had changed to 352, so a PNG of that width shows
    // that it came from the stream in use and not from the one before the switch.
    EXPECT_EQ(kxtest::commandOutput("identify -format '%m %w' '" + shot + "'"), "PNG 352");
    char fileTime[256];
    ASSERT_EQ(kx_get_file_time(clip.c_str(), fileTime, sizeof fileTime), KX_OK);
    const Json::Value range = parseJson(fileTime);
    // The stop reports its times in microseconds and the file reports milliseconds, hence the
    // division by 1000. Each end may differ by 40 ms, the length of one frame at 25 frames a
    // second.
    EXPECT_NEAR(double(range["begin time millisecond"].asUInt64()), double(times.BeginTime / 1000), 40.0);
    EXPECT_NEAR(double(range["end time millisecond"].asUInt64()), double(times.EndTime / 1000), 40.0);
    EXPECT_EQ(kx_get_file_time(clip.c_str(), fileTime, 10), KX_BUFFER_TOO_SMALL);
    EXPECT_GT(kx_get_file_key_frame_count(clip.c_str()), 0);

    EXPECT_EQ(kx_stop_preview(s), KX_OK);
    // Taken after the stop has returned, so statuses sent during the stop itself are allowed. The
    // two calls that follow use the dead handle, answer KX_NULL_SESSION and must add no status.
    const size_t statuses = r.statusCount();
    EXPECT_EQ(kx_stop_preview(s), KX_NULL_SESSION);
    EXPECT_EQ(kx_open_sound(s), KX_NULL_SESSION);
    EXPECT_EQ(r.statusCount(), statuses) << "nothing is sent once the stop returned";
}

// Malformed text, a channel of the wrong type and a channel number of 256 each give a null handle,
// as does a request without a device. The status count of zero at the end shows that the refusal
// is told by the return value alone and not through the callback.
TEST_F(Streams, PreviewThatCannotStartLeavesNoSession)
{
    givenLoggedInDevsim({"--channels", "2"});
    SessionRecorder r;
    EXPECT_EQ(startPreview("{", r), nullptr);
    EXPECT_EQ(startPreview(R"({"channel":"one"})", r), nullptr);
    EXPECT_EQ(startPreview(R"({"channel":256})", r), nullptr);
    // The block is zeroed, so its device is null. The JSON itself is well formed, which leaves the
    // absent device as the reason for the refusal.
    _preview_param_ dead{};
    dead.json = "{}";
    EXPECT_EQ(kx_start_preview(&dead), nullptr);
    EXPECT_EQ(r.statusCount(), 0u);
}

// What kx_get_decoded_frame answers: never a frame (nothing fills the cache), the flag from the handle.
bool decodedFrameFlag(kx_session_handle s, bool start)
{
    // Callers pass the opposite of the answer they expect, so a call that left the flag untouched
    // would fail the check. For example, a live session is asked with false and must turn it into
    // true.
    bool valid = start;
    EXPECT_EQ(kx_get_decoded_frame(s, &valid), nullptr);
    return valid;
}

// Takes sessions away from the device in three ways, by removing one from its list, by stopping
// one and by logging the device out, and expects the flag to turn false each time.
TEST_F(Streams, DecodedFrameFlagSaysWhetherTheDeviceStillHoldsTheSession)
{
    givenLoggedInDevsim({"--channels", "2"});
    SessionRecorder r;
    kx_session_handle live = startPreview(R"({"channel":1,"cached decoded frame":5})", r);
    ASSERT_NE(live, nullptr);
    // This shared pointer keeps the object alive after its handle is released below. The test can
    // then stop the session directly and look at its cache, which the C interface could no longer
    // reach through the handle.
    auto session = std::dynamic_pointer_cast<kxwrap::preview>(kxwrap::findSession(live));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->cachedDecodedFrames(), 5);
    EXPECT_TRUE(decodedFrameFlag(live, false));
    EXPECT_FALSE(decodedFrameFlag(nullptr, true));
    EXPECT_EQ(kx_get_decoded_frame(live, nullptr), nullptr) << "no flag to write";

    // Alive, but out of its device's set.
    kxwrap::findDevice(m_device)->remote_self_from_device_list(live);
    EXPECT_FALSE(decodedFrameFlag(live, true));
    // The session was already taken out of the device's list, and this removes its handle too.
    // From here the test alone holds the object, so it has to call stop() itself before letting
    // go.
    kxwrap::releaseSession(live);
    EXPECT_EQ(session->stop(), KX_OK);
    EXPECT_EQ(session->cachedDecodedFrames(), 0) << "stop empties the cache";
    session.reset();

    kx_session_handle stopped = startPreview(R"({"channel":1})", r);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(kx_stop_preview(stopped), KX_OK);
    EXPECT_FALSE(decodedFrameFlag(stopped, true));

    kx_session_handle loggedOut = startPreview(R"({"channel":1})", r);
    ASSERT_NE(loggedOut, nullptr);
    EXPECT_TRUE(decodedFrameFlag(loggedOut, false));
    EXPECT_EQ(kx_device_logout(m_device), KX_OK);
    EXPECT_FALSE(decodedFrameFlag(loggedOut, true));
}

// The start still returns a handle, because the device's refusal arrives later as a status. A
// client therefore cannot take a non-null handle as proof that the preview plays, and has to stop
// the session in this case as well.
TEST_F(Streams, RefusedPreviewReportsNoAuthority)
{
    givenLoggedInDevsim({"--channels", "2", "--preview-refuse", "408"});
    SessionRecorder r;
    kx_session_handle s = startPreview(R"({"channel":0})", r);
    ASSERT_NE(s, nullptr);
    // The refusal comes after the session's own attempts, which a loaded machine stretches well past 10 s.
    EXPECT_TRUE(eventually([&] { return r.hasStatus("no authority"); }, std::chrono::seconds(60)));
    EXPECT_EQ(kx_stop_preview(s), KX_OK);
}

// Channels 0 and 2 are asked for and have records on the 10th and the 29th. Channel 1 has one on
// the 20th, which would show up as a third day if the channel list were ignored. The list is a
// text of numbers separated by spaces.
TEST_F(Streams, MonthSearchGivesTheDaysThroughTheLeapDayThenTheEndMark)
{
    givenLoggedInDevsim({"--channels", "4", "--record", "0=2016-02-10T10:00:00..2016-02-10T10:30:00",
                         "--record", "2=2016-02-29T22:00:00..2016-02-29T23:00:00", "--record",
                         "1=2016-02-20T10:00:00..2016-02-20T10:10:00"});
    SessionRecorder r;
    kx_session_handle s =
        kx_search_record_by_month(m_device, R"({"time":"2016-2","channel":"0 2","record type":4294967295})",
                                  SessionRecorder::onSearch, &r);
    ASSERT_NE(s, nullptr);
    // The end mark is awaited before the answers are read. Reading earlier could catch a list that
    // is still growing, with the 10th there and the 29th still to come.
    ASSERT_TRUE(eventually([&] { return r.ends() == 1; }, std::chrono::seconds(10)));
    std::vector<int> days;
    for (const Json::Value &v : r.results())
        days.push_back(v["day"].asInt());
    EXPECT_EQ(days, (std::vector<int>{10, 29})) << "channel 1 was not asked; the 29th is in February 2016";
    EXPECT_EQ(kx_stop_search_record(s), KX_OK);
    EXPECT_EQ(kx_stop_search_record(s), KX_NULL_SESSION);
}

TEST_F(Streams, SearchRequestsOutsideTheContractAreRefusedBeforeASessionExists)
{
    givenLoggedInDevsim({"--channels", "2"});
    SessionRecorder r;
    // The cases are months outside 1 to 12, channel numbers of 256 and 300, a list separated by a
    // comma instead of a space, a JSON value that is not an object, and a time that is not text.
    // Each must give a null handle, and the callback must add no text.
    for (const char *json : {R"({"time":"2016-13"})", R"({"time":"2016-0"})",
                             R"({"time":"2016-2","channel":"256"})", R"({"time":"2016-2","channel":300})",
                             R"({"time":"2016-2","channel":"1,2"})", "[]", R"({"time":5})"})
        EXPECT_EQ(kx_search_record_by_month(m_device, json, SessionRecorder::onSearch, &r), nullptr) << json;
    for (const char *json : {R"({"channel":256})", R"({"channel":-1})", R"({"count":"5"})", "{"})
        EXPECT_EQ(kx_search_record_by_day(m_device, json, SessionRecorder::onSearch, &r), nullptr) << json;
    EXPECT_EQ(kx_search_record_by_day(nullptr, "{}", SessionRecorder::onSearch, &r), nullptr);
    EXPECT_EQ(r.results().size(), 0u);
}

// Runs the same search twice, without and with "detail info". The session keeps the two kinds of
// record apart: an index found by one lookup must not be found by the other. Thirty minutes in
// ten-minute files make three records for each search.
TEST_F(Streams, DaySearchGivesRisingIndexesKeptForDownloads)
{
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:30:00"});
    // This is a printf format as well as JSON: the %s before the closing brace takes the extra
    // member. A literal percent sign added to the text would have to be doubled.
    const char *day =
        R"({"channel":1,"begin time":"2016-2-10 0:0:0","end time":"2016-2-10 23:59:59","record type":4294967295%s})";
    std::vector<int> indexes;
    for (const char *extra : {"", R"(,"detail info":true)"}) {
        char json[512];
        std::snprintf(json, sizeof json, day, extra);
        SessionRecorder r;
        kx_session_handle s = kx_search_record_by_day(m_device, json, SessionRecorder::onSearch, &r);
        ASSERT_NE(s, nullptr) << json;
        ASSERT_TRUE(eventually([&] { return r.ends() == 1; }, std::chrono::seconds(10)));
        const auto results = r.results();
        ASSERT_EQ(results.size(), 3u) << "three ten-minute files";
        EXPECT_EQ(results[0]["time"].asString(), "2016-02-10 10:00:00 - 2016-02-10 10:10:00");
        int64_t total = 0;
        // The indexes are looked up in the session object itself, because the kept entries are not
        // visible through the callback's JSON. The session must still be running here, since the
        // stop at the end of the round takes its handle away.
        auto session = std::dynamic_pointer_cast<kxwrap::search_record>(kxwrap::findSession(s));
        ASSERT_TRUE(session);
        for (const Json::Value &v : results) {
            indexes.push_back(v["index"].asInt());
            total += v["size"].asInt64();
            kxwrap::search_record::entry e;
            // The first round's extra text is empty, so its first character is the terminating
            // null and newForm is false. The second round's text begins with a comma, which makes
            // it true.
            const bool newForm = extra[0] != 0;
            ASSERT_TRUE(newForm ? session->get_new_record_by_index(v["index"].asInt(), e)
                                : session->get_record_by_index(v["index"].asInt(), e));
            EXPECT_EQ(e.channel, 1u);
            EXPECT_FALSE(newForm ? session->get_record_by_index(v["index"].asInt(), e)
                                 : session->get_new_record_by_index(v["index"].asInt(), e));
        }
        // The span covers the whole day, so the sum kept by the session has to equal the sizes of
        // all three records that the callback reported.
        const kxwrap::CivilTime from{2016, 2, 10, 0, 0, 0}, to{2016, 2, 10, 23, 59, 59};
        EXPECT_EQ(extra[0] ? session->get_new_record_size_by_time(from, to)
                           : session->get_record_size_by_time(from, to),
                  total);
        EXPECT_EQ(kx_stop_search_record(s), KX_OK);
    }
    // The list holds the three indexes of the first search followed by the three of the second.
    // Strict growth across the border shows that a new search does not start its numbers again,
    // even after the earlier search was stopped.
    for (size_t i = 1; i < indexes.size(); ++i)
        EXPECT_GT(indexes[i], indexes[i - 1]) << "indexes rise across searches";
}

// The refusal arrives through the search callback as a text with a "status" member. The test
// therefore waits for the first text rather than for the end mark.
TEST_F(Streams, RefusedSearchSaysNoAuthority)
{
    givenLoggedInDevsim({"--channels", "2", "--record-result", "50"});
    SessionRecorder r;
    kx_session_handle s = kx_search_record_by_day(
        m_device, R"({"channel":0,"begin time":"2016-2-10 0:0:0","end time":"2016-2-10 23:59:59"})",
        SessionRecorder::onSearch, &r);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return !r.results().empty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(r.results()[0]["status"].asString(), "no authority");
    EXPECT_EQ(kx_stop_search_record(s), KX_OK);
}

// Runs a day search of channel 1 on 2016-02-10 and answers its session and the records' indexes.
std::vector<int> daySearch(kx_device_handle device, SessionRecorder &r, kx_session_handle &session,
                           bool detail = false)
{
    // The optional member and the closing brace are added together, so both forms are complete
    // JSON objects.
    const std::string json =
        std::string(R"({"channel":1,"begin time":"2016-2-10 0:0:0","end time":"2016-2-10 23:59:59")") +
        (detail ? R"(,"detail info":true})" : "}");
    session = kx_search_record_by_day(device, json.c_str(), SessionRecorder::onSearch, &r);
    std::vector<int> indexes;
    // A refused search or one without its end mark in time gives an empty list, which callers
    // catch by checking the number of indexes. The session is handed back still open, because a
    // download by index needs it; the caller has to stop it.
    if (!session || !eventually([&] { return r.ends() == 1; }, std::chrono::seconds(10)))
        return indexes;
    for (const Json::Value &v : r.results())
        indexes.push_back(v["index"].asInt());
    return indexes;
}

// The frame hashes of a video file as ffmpeg decodes it.
std::string frameHashes(const std::string &path)
{
    // framemd5 prints one line for each decoded frame, after header lines that begin with '#', and
    // the hash is the sixth field. Only the hashes are kept, so an MP4 file and a raw H.264 file
    // compare equal when their pictures do, whatever their time stamps.
    return kxtest::commandOutput("ffmpeg -v error -i '" + path +
                                 "' -map 0:v -f framemd5 - | grep -v '^#' | awk -F, '{print $6}'");
}

// Compares the downloaded file, frame by frame, with the stream that the simulator writes into the
// same directory. The record lasts ten seconds, which at 25 frames a second makes the 250 frames
// expected below. It is short enough to be one record file, so exactly one index comes back.
TEST_F(Streams, DownloadByFileWritesTheRecordsFramesAndNeedsItsSearch)
{
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:00:10",
                         "--dump-source", dir()});
    SessionRecorder search;
    kx_session_handle searchSession = nullptr;
    const std::vector<int> indexes = daySearch(m_device, search, searchSession, true);
    ASSERT_EQ(indexes.size(), 1u);
    const std::string target = dir() + "/download.mp4";
    const std::string json =
        R"({"index":)" + std::to_string(indexes[0]) + R"(,"file name":")" + target + R"("})";
    SessionRecorder r;
    kx_session_handle s = kx_start_download_by_file(m_device, json.c_str(), SessionRecorder::onStatus, &r);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return r.hasStatus("download ok"); }, std::chrono::seconds(20)));
    EXPECT_TRUE(r.hasStatus("download percent"));
    EXPECT_EQ(kx_stop_download(s), KX_OK);
    EXPECT_EQ(kx_stop_download(s), KX_NULL_SESSION);

    EXPECT_EQ(kxtest::commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=codec_name,width,nb_read_frames -of csv=p=0 '" +
                                    target + "'"),
              "h264,640,250");
    const std::string source = frameHashes(dir() + "/ch1_main.h264");
    // Without this check two failed decodes would each give an empty text and compare as equal.
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(frameHashes(target), source) << "the file holds the device's frames of the span";

    ASSERT_EQ(kx_stop_search_record(searchSession), KX_OK);
    // The same JSON started a download above, so only the stopped search can explain the refusal.
    // A client has to keep its search open until it has started the downloads it wants.
    EXPECT_EQ(kx_start_download_by_file(m_device, json.c_str(), SessionRecorder::onStatus, &r), nullptr)
        << "the index died with its search session";
}

// Asks for 10:00:05 to 10:00:09 out of a record of 20 seconds. Four seconds at 25 frames make 100,
// and the tolerance of 25 frames allows one second for where the cut falls. A download of the
// whole record would have about 500.
TEST_F(Streams, DownloadByTimeOfTheSpanAndRequestsRefusedBeforeASession)
{
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:00:20"});
    SessionRecorder search;
    kx_session_handle searchSession = nullptr;
    const std::vector<int> indexes = daySearch(m_device, search, searchSession);
    ASSERT_EQ(indexes.size(), 1u);
    const std::string target = dir() + "/span.mp4";
    const std::string index = std::to_string(indexes[0]);
    SessionRecorder r;
    const std::string json = R"({"index":)" + index + R"(,"file name":")" + target +
                             R"(","begin time":"2016-2-10 10:0:5","end time":"2016-2-10 10:0:9"})";
    kx_session_handle s = kx_start_download_by_time(m_device, json.c_str(), SessionRecorder::onStatus, &r);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return r.hasStatus("download close"); }, std::chrono::seconds(20)));
    EXPECT_EQ(kx_stop_download(s), KX_OK);
    const std::string frames =
        kxtest::commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" +
                              target + "'");
    EXPECT_NEAR(std::atoi(frames.c_str()), 100, 25) << "four seconds at 25 frames a second";

    const std::string longName(256, 'n');
    // The search is still open, so the index used in the first three texts is valid and they are
    // refused for their file name: absent, empty or 256 characters long. The others have an index
    // that no search gave, an index written as text, and malformed JSON.
    const std::vector<std::string> refused = {R"({"index":)" + index + "}",
                                              R"({"index":)" + index + R"(,"file name":""})",
                                              R"({"index":)" + index + R"(,"file name":")" + longName +
                                                  R"("})",
                                              std::string(R"({"index":999999,"file name":"x.mp4"})"),
                                              R"({"index":"1","file name":"x.mp4"})",
                                              std::string("{")};
    for (const std::string &bad : refused)
        EXPECT_EQ(kx_start_download_by_file(m_device, bad.c_str(), SessionRecorder::onStatus, &r), nullptr)
            << bad;
    EXPECT_EQ(kx_stop_search_record(searchSession), KX_OK);
}

size_t countOf(SessionRecorder &r, const std::string &status)
{
    // Counts repeats of one status, which hasStatus cannot do. Tests take a count first and then
    // wait for it to grow, so statuses from before the step under test do not satisfy the wait.
    std::lock_guard<std::mutex> guard(r.lock);
    return size_t(std::count(r.statuses.begin(), r.statuses.end(), status));
}

// The device ends each of its record files with a notice: a span over three of them ends at the third.
TEST_F(Streams, DownloadByTimeOverSeveralRecordFilesHoldsTheWholeSpan)
{
    // Three minutes in files of one minute give three records. The span from 10:00:30 to 10:02:30
    // takes the second half of the first, all of the second and half of the third: 120 seconds, or
    // 3000 frames at 25 a second.
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:03:00",
                         "--record-file-minutes", "1", "--main-video", "320x180@25", "--loop-frames", "50"});
    SessionRecorder search;
    kx_session_handle searchSession = nullptr;
    const std::vector<int> indexes = daySearch(m_device, search, searchSession);
    ASSERT_EQ(indexes.size(), 3u);
    const std::string target = dir() + "/span.mp4";
    SessionRecorder r;
    // Only the first record's index is given, although the span runs on into the next two files.
    // The begin and end times decide how far the download goes.
    const std::string json = R"({"index":)" + std::to_string(indexes[0]) + R"(,"file name":")" + target +
                             R"(","begin time":"2016-2-10 10:0:30","end time":"2016-2-10 10:2:30"})";
    kx_session_handle s = kx_start_download_by_time(m_device, json.c_str(), SessionRecorder::onStatus, &r);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return r.hasStatus("download close"); }, std::chrono::seconds(60)));
    EXPECT_EQ(kx_stop_download(s), KX_OK);
    // The device gives a notice for each file it ends, but the client must see one close for the
    // whole span. A second one would mean that a notice in the middle was passed on as the end.
    EXPECT_EQ(countOf(r, "download close"), 1u);
    const std::string frames =
        kxtest::commandOutput("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" +
                              target + "'");
    EXPECT_NEAR(std::atoi(frames.c_str()), 3000, 25) << "two minutes at 25 frames a second";
    EXPECT_EQ(kx_stop_search_record(searchSession), KX_OK);
}

TEST_F(Streams, RemotePlaybackModesSeekAndRefusedReverse)
{
    // In a window, as the application plays: without one the played time is that of the newest frame
    // received, which runs ahead as fast as devsim sends, and says nothing of where a seek landed.
    TestWindows windows;
    STREAMS_NEED_DISPLAY(windows);
    givenLoggedInDevsim(
        {"--channels", "2", "--record", "0=2016-02-10T10:00:00..2016-02-10T10:05:00", "--devinfo", "282=01"});
    SessionRecorder r;
    remote_playback_param p{};
    p.device = m_device;
    p.json =
        R"({"channel":0,"begin time":"2016-2-10 10:0:0","end time":"2016-2-10 10:5:0","record type":4294967295})";
    p.window = windows.make(320, 180);
    p.status_callback = SessionRecorder::onStatus;
    p.user = &r;
    kx_session_handle s = kx_start_remote_playback(&p);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return r.hasStatus("network frame arrieved"); }, std::chrono::seconds(10)));
    ASSERT_TRUE(eventually([&] { return kx_get_current_time_millisecond(s) > 0; }, std::chrono::seconds(10)));
    // The first open's "start open stream" may come before the start returned, and is dropped then.
    const size_t opens = countOf(r, "start open stream");

    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"2 times faster"})"), KX_OK);
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"4 times faster"})"), KX_OK);
    // Waited for before the pause, so that the restart caused by the change to four times is
    // already counted. The check for exactly opens + 1 further down then speaks only for the calls
    // in between.
    ASSERT_TRUE(
        eventually([&] { return countOf(r, "start open stream") >= opens + 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"pause"})"), KX_OK);
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"4 times faster"})"), KX_OK)
        << "judged against the mode before the pause";
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"1 times reverse"})"), KX_NO_REVERSE_PLAYBACK);
    // The text is well formed but names no speed that the playback accepts, so the answer is
    // KX_FAILED. Text that cannot be parsed gets KX_PARSE_JSON_ERROR on the next line.
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"3 times faster"})"), KX_FAILED);
    EXPECT_EQ(kx_set_play_mode(s, "{"), KX_PARSE_JSON_ERROR);
    EXPECT_EQ(countOf(r, "start open stream"), opens + 1)
        << "only the change to the fast group restarted the stream";
    // Going back to normal speed leaves the fast group, so the stream is opened once more and the
    // count has to reach opens + 2.
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"normal"})"), KX_OK);
    ASSERT_TRUE(
        eventually([&] { return countOf(r, "start open stream") >= opens + 2; }, std::chrono::seconds(10)));

    // The time needs a space between date and clock, and the form with a T is refused. A remote
    // playback answers KX_FAILED here, whereas a local playback answers a bad time with
    // KX_PARSE_JSON_ERROR.
    EXPECT_EQ(kx_seek_by_time(s, "2016-02-10T10:03:00"), KX_FAILED);
    ASSERT_EQ(kx_seek_by_time(s, "2016-02-10 10:03:00"), KX_OK);
    char now[20] = {};
    EXPECT_TRUE(eventually(
        [&] {
            // Comparing the texts compares the times, because each field has a fixed width and
            // they run from year to second. The last value read stays in now and is used again for
            // the upper bound after the wait.
            return kx_get_current_time(s, now, sizeof now) == KX_OK &&
                   std::string(now) >= "2016-02-10 10:03:00";
        },
        std::chrono::seconds(10)))
        << now;
    EXPECT_LT(std::string(now), "2016-02-10 10:03:30") << "played from the asked second on";

    EXPECT_EQ(kx_stop_playback(s), KX_OK);
    const size_t statuses = r.statusCount();
    EXPECT_EQ(kx_stop_playback(s), KX_NULL_SESSION);
    EXPECT_EQ(r.statusCount(), statuses);

    // A copy of the request that worked, with only the begin time written with a T, so that form
    // is what gets it refused.
    remote_playback_param bad = p;
    bad.json = R"({"channel":0,"begin time":"2016-2-10T10:0:0","end time":"2016-2-10 10:5:0"})";
    EXPECT_EQ(kx_start_remote_playback(&bad), nullptr);
}

// A device that refuses every open: the session passes its refusals on, then the stream's end, and the
// player in its window reports the end of the play.
TEST_F(Streams, RemotePlaybackThatTheDeviceRefusesEndsAfterItsAttempts)
{
    TestWindows windows;
    STREAMS_NEED_DISPLAY(windows);
    givenLoggedInDevsim({"--channels", "2", "--record", "0=2016-02-10T10:00:00..2016-02-10T10:05:00",
                         "--playback-refuse", "409"});
    SessionRecorder r;
    remote_playback_param p{};
    p.device = m_device;
    p.json = R"({"channel":0,"begin time":"2016-2-10 10:0:0","end time":"2016-2-10 10:5:0"})";
    p.window = windows.make(320, 180);
    p.status_callback = SessionRecorder::onStatus;
    p.user = &r;
    kx_session_handle s = kx_start_remote_playback(&p);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return r.hasStatus("file play end"); }, std::chrono::seconds(30)));
    // The first refusal may come before the start returned, and is dropped then.
    EXPECT_GE(countOf(r, "preview active failed"), 2u);
    EXPECT_LE(countOf(r, "preview active failed"), 3u);
    EXPECT_EQ(countOf(r, "open stream failed"), countOf(r, "preview active failed"));
    // The status is compared byte for byte, so its spelling here has to be the one the wrapper
    // sends. The same goes for "network frame arrieved" in the other tests.
    EXPECT_EQ(countOf(r, "preivew closed"), 1u);
    EXPECT_EQ(kx_stop_playback(s), KX_OK);
}

// The counterpart of the refused reverse above: with these --devinfo values the same mode is
// accepted and opens the stream anew. Switching to the sub stream is then tried while the playback
// runs in reverse.
TEST_F(Streams, RemotePlaybackReverseWithTheDevicesBit)
{
    givenLoggedInDevsim({"--channels", "2", "--record", "0=2016-02-10T10:00:00..2016-02-10T10:05:00",
                         "--devinfo", "282=02", "--devinfo", "500=02"});
    SessionRecorder r;
    remote_playback_param p{};
    p.device = m_device;
    p.json = R"({"channel":0,"begin time":"2016-2-10 10:2:0","end time":"2016-2-10 10:5:0"})";
    p.status_callback = SessionRecorder::onStatus;
    p.user = &r;
    kx_session_handle s = kx_start_remote_playback(&p);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return r.hasStatus("network frame arrieved"); }, std::chrono::seconds(10)));
    const size_t opens = countOf(r, "start open stream");
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"1 times reverse"})"), KX_OK);
    ASSERT_TRUE(
        eventually([&] { return countOf(r, "start open stream") >= opens + 1; }, std::chrono::seconds(10)))
        << [&] {
               std::string all;
               for (const std::string &st : r.statuses)
                   all += st + "; ";
               return all;
           }();
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"2 times reverse"})"), KX_OK);
    EXPECT_EQ(kx_switch_stream_type(s, R"({"stream type":"sub stream"})"), KX_OK);
    ASSERT_TRUE(
        eventually([&] { return countOf(r, "start open stream") >= opens + 2; }, std::chrono::seconds(10)));
    EXPECT_EQ(kx_stop_playback(s), KX_OK);
}

void Streams::givenDownloadedRecord(const std::string &target)
{
    // Expects the simulator's arguments to give channel 1 exactly one record file on that day. The
    // search stays open until the download is done, since the index is only good while its search
    // lives. An ASSERT here leaves just this helper, so callers check HasFatalFailure() before
    // they use the file.
    SessionRecorder search, r;
    kx_session_handle searchSession = nullptr;
    const std::vector<int> indexes = daySearch(m_device, search, searchSession);
    ASSERT_EQ(indexes.size(), 1u);
    const std::string json =
        R"({"index":)" + std::to_string(indexes[0]) + R"(,"file name":")" + target + R"("})";
    kx_session_handle s = kx_start_download_by_file(m_device, json.c_str(), SessionRecorder::onStatus, &r);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(eventually([&] { return r.hasStatus("download ok"); }, std::chrono::seconds(20)));
    EXPECT_EQ(kx_stop_download(s), KX_OK);
    EXPECT_EQ(kx_stop_search_record(searchSession), KX_OK);
}

TEST_F(Streams, LocalPlaybackSeeksPlaysToTheEndAndRefusesWhatItCannotOpen)
{
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:00:10"});
    const std::string record = dir() + "/local.mp4";
    givenDownloadedRecord(record);
    ASSERT_FALSE(HasFatalFailure());
    char fileTime[256];
    ASSERT_EQ(kx_get_file_time(record.c_str(), fileTime, sizeof fileTime), KX_OK);
    // The downloaded file keeps the device's clock rather than starting at zero. The seeks by
    // calendar time further down depend on that.
    EXPECT_EQ(parseJson(fileTime)["begin time"].asString(), "2016-02-10 10:00:00");

    SessionRecorder r;
    const std::string json = R"({"file name":")" + record + R"(","file list":[{"path":"/nonexistent.mp4"}]})";
    _local_playback_param_ p{};
    p.json = json.c_str();
    p.status_callback = SessionRecorder::onStatus;
    p.user = &r;
    kx_session_handle s = kx_start_local_playback(&p);
    ASSERT_NE(s, nullptr) << "the named file plays, the list is not read";
    EXPECT_TRUE(decodedFrameFlag(s, false)) << "a session without a device is valid while it lives";
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"2 times reverse"})"), KX_FAILED);
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"2 times slower"})"), KX_OK);
    // Without a window the player is not paced: where a seek lands is not observable here, only that the
    // player took the time the calendar sum gave it.
    EXPECT_EQ(kx_seek_by_time(s, "2016-02-10 10:00:06"), KX_OK);
    char now[20] = {};
    EXPECT_EQ(kx_set_play_mode(s, R"({"operation type":"16 times faster"})"), KX_OK);
    // Unpaced, the last picture's time shows it got there (the windowed test below sees "file play end").
    EXPECT_TRUE(eventually(
        [&] {
            return kx_get_current_time(s, now, sizeof now) == KX_OK &&
                   std::string(now) >= "2016-02-10 10:00:10";
        },
        std::chrono::seconds(15)))
        << now;
    EXPECT_EQ(kx_stop_playback(s), KX_OK);
    EXPECT_EQ(kx_stop_playback(s), KX_NULL_SESSION);
    EXPECT_FALSE(decodedFrameFlag(s, true));

    // The two entries show that the begin and end times of a listed file are optional. Where
    // given, they are in microseconds since the epoch: 1455098400000000 is 10:00:00 on that day
    // and the end lies ten seconds later.
    const std::string list = R"({"file list":[{"path":")" + record + R"(","begin time":1455098400000000,)" +
                             R"("end time":1455098410000000},{"path":")" + record + R"("}]})";
    p.json = list.c_str();
    kx_session_handle listed = kx_start_local_playback(&p);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(kx_stop_playback(listed), KX_OK);

    const std::string longPath = "/tmp/" + std::string(300, 'p') + ".mp4";
    // The file named here exists and plays, so it is the password of 64 characters that gets this
    // request refused.
    const std::string longPassword =
        R"({"file name":")" + record + R"(","password":")" + std::string(64, 'w') + R"("})";
    const std::vector<std::string> refused = {R"({"file name":"","file list":[]})",
                                              R"({"file name":"/nonexistent/a.mp4"})",
                                              R"({"file name":")" + longPath + R"("})",
                                              longPassword,
                                              R"({"file list":[{"path":5}]})",
                                              R"({"file list":{"path":"x"}})",
                                              "{"};
    for (const std::string &bad : refused) {
        p.json = bad.c_str();
        EXPECT_EQ(kx_start_local_playback(&p), nullptr) << bad;
    }
}

// Repeats local playback with a window, where the player shows frames at their own times, so
// pacing, the landing of a seek and the end of the play can be measured. The bounds are chosen so
// that a slow machine may delay the play without failing it.
TEST_F(Streams, LocalPlaybackInAWindowKeepsTimeLandsWhereItSeeksAndReportsItsEnd)
{
    TestWindows windows;
    STREAMS_NEED_DISPLAY(windows);
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:00:10"});
    const std::string record = dir() + "/windowed.mp4";
    givenDownloadedRecord(record);
    ASSERT_FALSE(HasFatalFailure());

    SessionRecorder r;
    const std::string json = R"({"file name":")" + record + R"("})";
    _local_playback_param_ p{};
    p.json = json.c_str();
    p.window = windows.make(640, 360);
    p.status_callback = SessionRecorder::onStatus;
    p.user = &r;
    const auto started = std::chrono::steady_clock::now();
    kx_session_handle s = kx_start_local_playback(&p);
    ASSERT_NE(s, nullptr);
    const uint64_t begin = 1455098400000ULL; // 2016-02-10 10:00:00 in milliseconds
    auto shown = [&] { return kx_get_current_time_millisecond(s); };

    // A second of the record takes about a second to show, not what the decoder could do in that time.
    ASSERT_TRUE(eventually([&] { return shown() >= begin; }, std::chrono::seconds(10)));
    const auto wallStart = std::chrono::steady_clock::now();
    // Read after the wall clock was taken, so the measured wall time is never too short. Showing
    // 1000 ms of the record must then take at least 800 ms; the difference leaves room for times
    // that move in whole frames.
    const uint64_t first = shown();
    ASSERT_TRUE(eventually([&] { return shown() >= first + 1000; }, std::chrono::seconds(10)));
    EXPECT_GE(std::chrono::steady_clock::now() - wallStart, std::chrono::milliseconds(800));
    // Paced from its first picture, which came after the start: a busy machine only holds it back.
    const uint64_t played = shown() - begin;
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // The shown time may not run more than 500 ms ahead of the time since the start, and stays
    // below 4000 in any case. Two seconds after the start, for example, the limit is 2500 ms.
    EXPECT_LT(played, std::min<uint64_t>(4000, uint64_t(sinceStart.count()) + 500))
        << "a paced play is nowhere near the end yet";

    // Seeks to no time of the file are refused and the play goes on.
    for (const char *bad : {"garbage", "1969-12-31 23:59:59", "2016-13-01 10:00:00", "2016-02-30 10:00:00",
                            "2016-02-10 24:00:00", "2016-02-10 10:00", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(kx_seek_by_time(s, bad), KX_PARSE_JSON_ERROR);
    }
    // Negative indexes and one far beyond the record are refused. With a key frame each second,
    // ten seconds have about ten of them, so 1000 is out of range.
    for (int index : {-5, -1, 1000})
        EXPECT_EQ(kx_seek_by_key_frame_index(s, index), KX_PARSE_JSON_ERROR) << index;
    const uint64_t beforeRefused = shown();
    EXPECT_TRUE(eventually([&] { return shown() > beforeRefused; }, std::chrono::seconds(10)));
    EXPECT_FALSE(r.hasStatus("file play end"));

    // The seek lands on the asked second (a key frame each second) and plays on from there. Played slowly
    // while it lands, a late look still finds the first picture after the seek.
    ASSERT_EQ(kx_set_play_mode(s, R"({"operation type":"16 times slower"})"), KX_OK);
    // At a sixteenth of the speed a frame of 40 ms stays up for 640 ms. The poll then sees a time
    // close to the first picture after the seek even if the machine delays it.
    ASSERT_EQ(kx_seek_by_time(s, "2016-02-10 10:00:06"), KX_OK);
    uint64_t landed = 0;
    ASSERT_TRUE(eventually(
        [&] {
            landed = shown();
            return landed >= begin + 6000;
        },
        std::chrono::seconds(10)));
    // The margin of 400 ms is shorter than the second between two key frames, so landing on the
    // following key frame at 10:00:07 would fail.
    EXPECT_LT(landed, begin + 6000 + 400)
        << "the first picture after the seek, at " << landed - begin << " ms";
    ASSERT_TRUE(eventually([&] { return shown() > landed; }, std::chrono::seconds(10))) << "plays on";
    ASSERT_EQ(kx_set_play_mode(s, R"({"operation type":"normal"})"), KX_OK);
    EXPECT_FALSE(r.hasStatus("file play end"));

    // The play ends once, and the record's last picture is shown (the end is reported when the last frame
    // leaves the player's input queue, so a picture or two may still follow).
    ASSERT_TRUE(eventually([&] { return r.hasStatus("file play end"); }, std::chrono::seconds(15)));
    // The last of the 250 frames begins at 249 x 40 = 9960 ms. Asking for 9900 therefore needs the
    // end of the record to have been shown, with room for a frame.
    EXPECT_TRUE(eventually([&] { return shown() >= begin + 9900; }, std::chrono::seconds(10)))
        << shown() - begin;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        EXPECT_EQ(std::count(r.statuses.begin(), r.statuses.end(), "file play end"), 1);
    }
    EXPECT_EQ(kx_stop_playback(s), KX_OK);

    // A file list is one time line that ends the same way, here at sixteen times the speed (key frames
    // only: the last one is at 10:00:09).
    SessionRecorder listed;
    const std::string list = R"({"file list":[{"path":")" + record + R"(","begin time":1455098400000000,)" +
                             R"("end time":1455098410000000}]})";
    p.json = list.c_str();
    // A fresh recorder takes the statuses of the second play. The first one already holds a "file
    // play end", which would satisfy the wait below at once.
    p.user = &listed;
    kx_session_handle l = kx_start_local_playback(&p);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(kx_set_play_mode(l, R"({"operation type":"16 times faster"})"), KX_OK);
    ASSERT_TRUE(eventually([&] { return listed.hasStatus("file play end"); }, std::chrono::seconds(15)));
    EXPECT_TRUE(eventually([&] { return kx_get_current_time_millisecond(l) >= begin + 9000; },
                           std::chrono::seconds(10)))
        << kx_get_current_time_millisecond(l) - begin;
    EXPECT_EQ(kx_stop_playback(l), KX_OK);
}

struct ProgressRecorder
{
    std::mutex lock;
    std::vector<int> progress;
    static void on(const char *json, void *user)
    {
        auto *r = static_cast<ProgressRecorder *>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        r->progress.push_back(parseJson(json)["progress"].asInt());
    }
    // Looks at the newest value, so a 100 followed by something else would not count as done. It
    // is false as long as nothing was reported.
    bool done()
    {
        std::lock_guard<std::mutex> guard(lock);
        return !progress.empty() && progress.back() == 100;
    }
};

TEST_F(Streams, ConversionToAviAndThePrivateFormatReachesAHundred)
{
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:00:10"});
    const std::string record = dir() + "/source.mp4";
    givenDownloadedRecord(record);
    ASSERT_FALSE(HasFatalFailure());
    // The JSON names only a source and a target, so the ending of the target's name is what tells
    // the two conversions apart. All 250 frames of the ten-second record must be in the AVI copy.
    for (const std::string &target : {dir() + "/copy.avi", dir() + "/copy.kxr"}) {
        ProgressRecorder r;
        const std::string json = R"({"source file":")" + record + R"(","target file":")" + target + R"("})";
        kx_session_handle s = kx_start_convert_file(json.c_str(), ProgressRecorder::on, &r);
        ASSERT_NE(s, nullptr) << target;
        ASSERT_TRUE(eventually([&] { return r.done(); }, std::chrono::seconds(20))) << target;
        // Stopped before the recorder goes out of scope at the end of the round, since the
        // conversion writes its progress into it.
        EXPECT_EQ(kx_stop_convert_file(s), KX_OK);
        EXPECT_EQ(kx_stop_convert_file(s), KX_NULL_SESSION);
    }
    EXPECT_EQ(
        kxtest::commandOutput(
            "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
            "csv=p=0 '" +
            dir() + "/copy.avi'"),
        "250");
#ifdef KXPLAY_TOOL
    // Compiled only when the build names the tool. grep counts the dumped lines marked I, and the
    // check below needs at least one of them.
    const std::string dump =
        kxtest::commandOutput(std::string(KXPLAY_TOOL) + " dump '" + dir() + "/copy.kxr' | grep -c ' I '");
    EXPECT_GT(std::atoi(dump.c_str()), 0) << "kxplay-tool reads the private file's key frames";
#endif
}

TEST(Conversion, ThatDoesNotStartKeepsNoPlayInstance)
{
    ProgressRecorder r;
    for (const char *json : {R"({"source file":"/nonexistent/a.mp4","target file":"/tmp/kxwrap_never.avi"})",
                             R"({"source file":"","target file":""})"}) {
        // The class is used directly first, because its play instance and running state cannot be
        // asked for through the C interface. The same JSON then goes through that interface, which
        // has to answer with a null handle.
        kxwrap::convert_file_type session;
        EXPECT_EQ(session.start(json, ProgressRecorder::on, &r), KX_FAILED) << json;
        EXPECT_EQ(session.play(), nullptr) << "released with the failed start";
        EXPECT_FALSE(session.running());
        EXPECT_EQ(kx_start_convert_file(json, ProgressRecorder::on, &r), nullptr);
    }
    EXPECT_EQ(kx_start_convert_file("{", ProgressRecorder::on, &r), nullptr);
    EXPECT_EQ(kx_stop_convert_file(nullptr), KX_NULL_SESSION);
    EXPECT_TRUE(r.progress.empty());
}

TEST_F(Streams, SyncPlaybackOwnsItsMembersUntilItsOwnStop)
{
    givenLoggedInDevsim({"--channels", "4", "--record", "0=2016-02-10T10:00:00..2016-02-10T10:01:00",
                         "--record", "1=2016-02-10T10:00:00..2016-02-10T10:01:00", "--record",
                         "2=2016-02-10T10:00:00..2016-02-10T10:01:00", "--record",
                         "3=2016-02-10T10:00:00..2016-02-10T10:01:00"});
    SessionRecorder recorders[5];
    std::vector<kx_session_handle> members;
    // Starts a playback of one channel over the recorded minute, with or without "sync play". The
    // JSON text lives only inside this function, and the recorder is chosen by channel number, so
    // two sessions of channel 0 share one.
    auto member = [&](int channel, bool sync) {
        const std::string json =
            R"({"channel":)" + std::to_string(channel) +
            R"(,"begin time":"2016-2-10 10:0:0","end time":"2016-2-10 10:1:0","sync play":)" +
            (sync ? "true}" : "false}");
        remote_playback_param p{};
        p.device = m_device;
        p.json = json.c_str();
        p.status_callback = SessionRecorder::onStatus;
        p.user = &recorders[channel];
        return kx_start_remote_playback(&p);
    };
    for (int ch = 0; ch < 4; ++ch) {
        members.push_back(member(ch, true));
        ASSERT_NE(members.back(), nullptr);
    }
    EXPECT_FALSE(recorders[0].hasStatus("start open stream")) << "a sync member waits for its group";

    // A start that fails leaves the members the caller's: they join a later group.
    kx_session_handle notSync = member(0, false);
    ASSERT_NE(notSync, nullptr);
    // Two good members and one that was started without "sync play": one unfit member refuses the
    // whole list. The doubled list below is refused although its member alone would be accepted.
    std::vector<kx_session_handle> withBad = {members[0], members[1], notSync};
    sync_playback_param bad{withBad.data(), uint32_t(withBad.size()), nullptr, nullptr};
    EXPECT_EQ(kx_start_sync_playback(&bad), nullptr);
    std::vector<kx_session_handle> twice = {members[0], members[0]};
    sync_playback_param doubled{twice.data(), 2, nullptr, nullptr};
    EXPECT_EQ(kx_start_sync_playback(&doubled), nullptr);
    EXPECT_EQ(kx_stop_playback(notSync), KX_OK);
    // The volume call serves as a test for life. It answers KX_NULL_SESSION once a handle is no
    // longer known and anything else while it is, and the other group tests use it in the same
    // way.
    EXPECT_NE(kx_get_volume(members[0]), KX_NULL_SESSION) << "still alive after the failed starts";

    sync_playback_param param{members.data(), 4, nullptr, nullptr};
    kx_session_handle group = kx_start_sync_playback(&param);
    ASSERT_NE(group, nullptr);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_TRUE(eventually([&] { return recorders[ch].hasStatus("open stream success"); }, kGroupWait))
            << "channel " << ch;
    // A shown time of zero means that a member has no picture yet. Waiting for all four makes sure
    // that the mode changes below reach members that really play.
    ASSERT_TRUE(eventually(
        [&] {
            for (kx_session_handle m : members)
                if (kx_get_current_time_millisecond(m) == 0)
                    return false;
            return true;
        },
        kGroupWait));
    EXPECT_EQ(kx_set_play_mode(group, R"({"operation type":"2 times reverse"})"), KX_FAILED);
    EXPECT_EQ(kx_set_play_mode(group, R"({"operation type":"pause"})"), KX_OK);
    EXPECT_EQ(kx_set_play_mode(group, R"({"operation type":"8 times faster"})"), KX_OK);

    EXPECT_EQ(kx_sync_playback_add_session(group, members[2]), KX_NULL_SESSION) << "already a member";
    EXPECT_EQ(kx_stop_playback(members[3]), KX_OK) << "only leaves its device";
    EXPECT_NE(kx_get_volume(members[3]), KX_NULL_SESSION) << "the group still owns it";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kx_sync_playback_del_session(group, members[i]), KX_OK);
    EXPECT_EQ(kx_sync_playback_del_session(group, members[3]), KX_OK) << "the last member stops the group";
    EXPECT_EQ(kx_sync_playback_del_session(group, members[3]), KX_FAILED) << "a released group";
    EXPECT_NE(kx_get_volume(members[0]), KX_NULL_SESSION) << "members outlive a group stopped by del_session";

    // Removing the last member stopped the group but did not release its handle, so this stop
    // still succeeds. It also releases the members taken out before, which means that a removed
    // member remains the group's until this call.
    EXPECT_EQ(kx_stop_playback(group), KX_OK);
    for (kx_session_handle m : members)
        EXPECT_EQ(kx_get_volume(m), KX_NULL_SESSION) << "the group's stop released every listed member";
    EXPECT_EQ(kx_stop_playback(group), KX_NULL_SESSION);
}

// Collects encoded pictures in the order they come. A call without data adds nothing, so count()
// grows only by real pictures.
struct PictureRecorder
{
    std::mutex lock;
    std::vector<std::vector<uint8_t>> pictures;
    static void on(unsigned char *data, unsigned length, const char *, void *user)
    {
        auto *r = static_cast<PictureRecorder *>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        // The bytes are copied into a vector of the recorder's own, so nothing here depends on how
        // long the sender keeps its buffer.
        if (data)
            r->pictures.emplace_back(data, data + length);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return pictures.size();
    }
};

// A synchronous group whose members play: remote "sync play" sessions of devsim's four recorded channels,
// local ones of a downloaded record. A member whose progress is watched draws in a window, which paces it.
// devsim sends a record as fast as the socket takes it, and a loaded machine may take all of it before the
// member's pause reaches devsim. The records stay shorter than the member's queue: a queue that fills
// drops the older half of it, and the group then holds that member until the others have played
// through the gap, which for a minute-long record of 1500 frames meant 30 s without progress.
class SyncGroups : public Streams
{
protected:
    // Gives channels 0 to 3 the same record, beginning at 10:00:00 and lasting m_recordSeconds,
    // which a test has to change before this call. 40 gives an end of 10:00:40 and 240 gives
    // 10:04:00. The minutes are not carried into the hour, so keep it below 3600. Without a
    // display these tests fail instead of being skipped.
    void givenRecordedChannels()
    {
        ASSERT_TRUE(m_windows.open()) << "these tests draw: they run under xvfb-run";
        std::vector<std::string> args{"--channels", "4"};
        char end[32];
        std::snprintf(end, sizeof end, "2016-02-10T10:%02d:%02d", m_recordSeconds / 60, m_recordSeconds % 60);
        for (int ch = 0; ch < 4; ++ch)
            args.insert(args.end(), {"--record", std::to_string(ch) + "=2016-02-10T10:00:00.." + end});
        givenLoggedInDevsim(args);
    }
    kx_session_handle remoteMember(int channel, bool sync = true, bool window = false)
    {
        // Uses m_recordSeconds for the end, as givenRecordedChannels did, so the playback covers
        // the whole record. The fields are not padded, as in "10:0:40". No status callback is set:
        // these tests judge a member by its shown time and its handle.
        const std::string json = R"({"channel":)" + std::to_string(channel) +
                                 R"(,"begin time":"2016-2-10 10:0:0","end time":"2016-2-10 10:)" +
                                 std::to_string(m_recordSeconds / 60) + ":" +
                                 std::to_string(m_recordSeconds % 60) + R"(","sync play":)" +
                                 (sync ? "true}" : "false}");
        remote_playback_param p{};
        p.device = m_device;
        p.json = json.c_str();
        // Only members whose progress is watched need a window. Without one the session is not
        // paced, so its time says little about what a viewer would see.
        p.window = window ? m_windows.make(160, 90) : nullptr;
        return kx_start_remote_playback(&p);
    }
    kx_session_handle localPlayback(const std::string &file, bool sync, bool window = false)
    {
        const std::string json =
            R"({"file name":")" + file + R"(","sync play":)" + (sync ? "true}" : "false}");
        _local_playback_param_ p{};
        p.json = json.c_str();
        p.window = window ? m_windows.make(160, 90) : nullptr;
        return kx_start_local_playback(&p);
    }
    kx_session_handle group(std::vector<kx_session_handle> members)
    {
        // The block points at the vector's storage, which lives until this function returns
        // because the vector was passed by value. The result is null when the wrapper refuses one
        // of the members.
        sync_playback_param param{members.data(), uint32_t(members.size()), nullptr, nullptr};
        return kx_start_sync_playback(&param);
    }
    // The group's time line moves member on: its shown time passes what it was.
    static bool playsOn(kx_session_handle member)
    {
        // Works in two steps, each with its own kGroupWait: first until the member shows any
        // picture, then until its time passes that of the first reading. It is false for a member
        // that is paused or has reached its end, so call it while enough of the record is left.
        uint64_t before = 0;
        if (!eventually([&] { return (before = kx_get_current_time_millisecond(member)) != 0; }, kGroupWait))
            return false;
        return eventually([&] { return kx_get_current_time_millisecond(member) > before; }, kGroupWait);
    }
    // The members' shown times come within two seconds of each other. A member that the machine held up at
    // the start is not waited for at first (the player's silent-member rule); the group then holds the
    // others until it has caught up.
    static bool together(const std::vector<kx_session_handle> &members)
    {
        return eventually(
            [&] {
                // A member that shows nothing yet reads as zero, which puts the earliest far below
                // the others and keeps the answer false until it has a picture.
                uint64_t earliest = UINT64_MAX, latest = 0;
                for (kx_session_handle m : members) {
                    const uint64_t shown = kx_get_current_time_millisecond(m);
                    earliest = std::min(earliest, shown);
                    latest = std::max(latest, shown);
                }
                return latest - earliest <= 2000;
            },
            kGroupWait, std::chrono::milliseconds(20));
    }

    TestWindows m_windows;
    int m_recordSeconds = 40; // each channel's record, from 10:00:00
};

TEST_F(SyncGroups, OnlyASyncPlaybackOfNoOtherGroupJoinsAndTheOthersOwnStopsLeaveTheGroupPlaying)
{
    givenRecordedChannels();
    ASSERT_FALSE(HasFatalFailure());
    const std::string record = dir() + "/member.mp4";
    givenDownloadedRecord(record);
    ASSERT_FALSE(HasFatalFailure());
    kx_session_handle playing = remoteMember(0, true, true);
    // The spare is a sync playback that belongs to no group. It goes into each refused start below
    // and must still be free afterwards, which the group made of it at the end proves.
    kx_session_handle spare = remoteMember(2);
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(spare, nullptr);
    kx_session_handle groupA = group({playing});
    ASSERT_NE(groupA, nullptr);
    ASSERT_TRUE(playsOn(playing));

    ProgressRecorder converted;
    PictureRecorder thumbs;
    const std::string conversion =
        R"({"source file":")" + record + R"(","target file":")" + dir() + R"(/copy.avi"})";
    const std::string thumbnails = R"({"file name":")" + record + R"("})";
    // One kind of session that may not join a group. The start is a function, so each candidate
    // comes into being only in its own round and is ended there by the stop call that fits its
    // kind.
    struct Case
    {
        const char *why;
        std::function<kx_session_handle()> start;
        std::function<int(kx_session_handle)> stop;
        int addAnswer; // what adding it to the playing group answers
    };
    const Case cases[] = {
        {"a conversion",
         [&] { return kx_start_convert_file(conversion.c_str(), ProgressRecorder::on, &converted); },
         kx_stop_convert_file, KX_FAILED},
        {"a local playback started without sync play", [&] { return localPlayback(record, false); },
         kx_stop_playback, KX_FAILED},
        {"a local thumbnail session",
         [&] { return kx_start_local_playback_thumbnails(thumbnails.c_str(), PictureRecorder::on, &thumbs); },
         kx_stop_local_playback_thumbnails, KX_FAILED},
        {"a remote playback started without sync play", [&] { return remoteMember(1, false); },
         kx_stop_playback, KX_NULL_SESSION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        kx_session_handle candidate = c.start();
        ASSERT_NE(candidate, nullptr);
        // Tried in both ways a session can enter a group, as part of a new one and added to one
        // that plays. After both refusals the candidate must still be its caller's, which its own
        // successful stop shows.
        EXPECT_EQ(group({spare, candidate}), nullptr);
        EXPECT_EQ(kx_sync_playback_add_session(groupA, candidate), c.addAnswer);
        EXPECT_EQ(c.stop(candidate), KX_OK) << "its own stop ends it: no group holds it";
        EXPECT_TRUE(playsOn(playing));
    }

    // A member of one group joins no other, neither at a start nor added; a sync playback of no group
    // stops as any session does.
    EXPECT_EQ(group({spare, playing}), nullptr);
    kx_session_handle groupB = group({spare});
    ASSERT_NE(groupB, nullptr);
    EXPECT_EQ(kx_sync_playback_add_session(groupB, playing), KX_NULL_SESSION);
    EXPECT_EQ(kx_sync_playback_add_session(groupA, spare), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_playback(groupB), KX_OK);
    EXPECT_EQ(kx_get_volume(spare), KX_NULL_SESSION) << "its group's stop released it";
    EXPECT_TRUE(playsOn(playing));
    // Started with "sync play" but never put into a group. Its own stop succeeds, while the same
    // call on a local member of a playing group answers KX_NULL_SESSION in the next test.
    kx_session_handle loose = localPlayback(record, true);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(kx_stop_playback(loose), KX_OK) << "by membership, not by its flag";
    EXPECT_EQ(kx_stop_playback(groupA), KX_OK);
}

TEST_F(SyncGroups, MembersStoppedWhileTheGroupPlaysStayTheGroupsUntilItsStop)
{
    givenRecordedChannels();
    ASSERT_FALSE(HasFatalFailure());
    const std::string record = dir() + "/member.mp4";
    givenDownloadedRecord(record);
    ASSERT_FALSE(HasFatalFailure());
    // The group mixes a local member, which has no device, with two remote ones. One remote member
    // is stopped by itself and the other loses its device at the logout, so each way of leaving is
    // tried while the rest play.
    kx_session_handle local = localPlayback(record, true, true);
    kx_session_handle remote = remoteMember(0, true, true);
    kx_session_handle other = remoteMember(3, true, true);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(other, nullptr);
    kx_session_handle g = group({local, remote, other});
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(playsOn(remote));

    // Every stop a member can be given while its group plays: none frees what the time line reads.
    EXPECT_EQ(kx_stop_playback(local), KX_NULL_SESSION) << "a local member is its group's to end";
    EXPECT_EQ(kx_stop_convert_file(local), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_local_playback_thumbnails(local), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_playback(remote), KX_OK) << "a remote member only leaves its device";
    EXPECT_NE(kx_get_volume(remote), KX_NULL_SESSION) << "the group still owns it";
    EXPECT_TRUE(playsOn(other));
    EXPECT_EQ(kx_device_logout(m_device), KX_OK) << "the device's logout leaves its members to the group";
    EXPECT_NE(kx_get_volume(other), KX_NULL_SESSION);
    EXPECT_TRUE(playsOn(local));
    EXPECT_EQ(kx_stop_playback(g), KX_OK);
    for (kx_session_handle member : {local, remote, other})
        EXPECT_EQ(kx_get_volume(member), KX_NULL_SESSION) << "released by the group's stop";
}

// Four channels recorded over the same time, played as one group: every window shows pictures, their shown
// times stay together, and none runs ahead of the wall clock. A member whose stream delivered before the
// group started it lost its record's beginning, sat seconds ahead of the others and showed nothing.
TEST_F(SyncGroups, EveryMemberOfAFourWindowGroupShowsPicturesTogetherAtPlayingSpeed)
{
    givenRecordedChannels();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<kx_session_handle> members;
    for (int ch = 0; ch < 4; ++ch) {
        members.push_back(remoteMember(ch, true, true));
        ASSERT_NE(members.back(), nullptr);
    }
    kx_session_handle g = group(members);
    ASSERT_NE(g, nullptr);

    using Clock = std::chrono::steady_clock;
    struct Watch
    {
        uint64_t firstMs = 0; // shown time when first seen
        Clock::time_point firstSeen;
        uint64_t lastMs = 0;
        int64_t worstLeadMs = 0; // shown progress beyond twice the wall time passed, plus a margin
    };
    std::array<Watch, 4> watches;
    const uint64_t progressMs = 2000;
    auto allPlayedOn = [&] {
        bool all = true;
        for (size_t i = 0; i < members.size(); ++i) {
            Watch &w = watches[i];
            const uint64_t shown = kx_get_current_time_millisecond(members[i]);
            const Clock::time_point now = Clock::now();
            // Until a member shows its first picture, its starting point is set again at each
            // poll. Its progress and wall time are therefore measured from the first picture and
            // not from the start of the group, and a late member is not blamed for the delay.
            if (shown == 0 || w.firstMs == 0) {
                w.firstMs = shown;
                w.firstSeen = now;
                all = false;
                continue;
            }
            w.lastMs = shown;
            const int64_t wallMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - w.firstSeen).count();
            // The allowance is twice the wall time plus one second. After 1000 ms a member may
            // have moved on by up to 3000 ms, and 3500 would give a lead of 500. The value starts
            // at zero and only grows, so zero at the end means that the limit was never passed.
            w.worstLeadMs = std::max(w.worstLeadMs, int64_t(shown) - int64_t(w.firstMs) - 2 * wallMs - 1000);
            all = all && shown >= w.firstMs + progressMs;
        }
        return all;
    };
    // The result is kept and asserted only after the loop below, so a failure first reports the
    // figures of each member.
    const bool played = eventually(allPlayedOn, std::chrono::seconds(40), std::chrono::milliseconds(20));
    for (size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE("member " + std::to_string(i));
        EXPECT_GE(watches[i].lastMs, watches[i].firstMs + progressMs) << "its window showed no pictures";
        EXPECT_LE(watches[i].worstLeadMs, 0) << "it raced ahead of the wall clock";
    }
    ASSERT_TRUE(played);
    EXPECT_TRUE(together(members)) << "the members' shown times drifted apart";
    EXPECT_EQ(kx_stop_playback(g), KX_OK);
}

// Records minutes long, far more frames than a player's queue holds, sent by devsim as fast as the socket
// takes them. The device must be held back until the player asks for more: a queue that overflowed dropped
// the older half of itself, and the window leapt tens of seconds ahead, or, in a group, sat ahead while the
// group played only its other members. Alone and then as a group of four windows, every session plays its
// record from the beginning, never further on than the time it has played, in steps of single frames.
TEST_F(SyncGroups, RecordsLongerThanThePlayersQueuePlayOnWithoutLeapsAloneAndTogether)
{
    // Set before givenRecordedChannels, which builds the simulator's arguments from it. Four
    // minutes at 25 frames a second are 6000 frames.
    m_recordSeconds = 4 * 60;
    givenRecordedChannels();
    ASSERT_FALSE(HasFatalFailure());
    const uint64_t recordBeginMs = 1455098400000; // 2016-02-10 10:00:00 UTC

    using Clock = std::chrono::steady_clock;
    struct Watch
    {
        uint64_t firstMs = 0;
        uint64_t lastMs = 0;
        uint64_t largestStepMs = 0;
        // Begins at the smallest value, so a session that lags shows its true negative lead. If a
        // session never shows a picture this value stays as it is and passes its limit; the check
        // of the progress catches that case.
        int64_t worstLeadMs = INT64_MIN; // shown record time beyond the wall time since the start
    };
    const uint64_t progressMs = 6000;
    // Polls every 20 ms until each session has moved on by six seconds of record or a minute has
    // passed. The result of the wait is not used, because the checks after it tell which session
    // fell short and in what way.
    auto watchPlay = [&](const std::vector<kx_session_handle> &sessions, Clock::time_point started) {
        std::vector<Watch> watches(sessions.size());
        eventually(
            [&] {
                bool all = true;
                for (size_t i = 0; i < sessions.size(); ++i) {
                    Watch &w = watches[i];
                    const uint64_t shown = kx_get_current_time_millisecond(sessions[i]);
                    const int64_t wallMs =
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
                    if (shown == 0) {
                        all = false;
                        continue;
                    }
                    if (w.firstMs == 0)
                        w.firstMs = w.lastMs = shown;
                    // The step is the growth between two polls. Single frames give steps near 40
                    // ms, and the limit of 2000 ms leaves room for a poll that the machine delays,
                    // while a leap of tens of seconds is far beyond it.
                    if (shown > w.lastMs)
                        w.largestStepMs = std::max(w.largestStepMs, shown - w.lastMs);
                    w.lastMs = shown;
                    // started is taken before the sessions are made, so the time they need to open
                    // counts in their favour. Showing 10:00:05 four seconds after the start is a
                    // lead of 1000 ms, within the 3000 allowed below.
                    w.worstLeadMs = std::max(w.worstLeadMs, int64_t(shown - recordBeginMs) - wallMs);
                    all = all && shown >= w.firstMs + progressMs;
                }
                return all;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(20));
        for (size_t i = 0; i < sessions.size(); ++i) {
            SCOPED_TRACE("session " + std::to_string(i));
            const Watch &w = watches[i];
            EXPECT_GE(w.lastMs, w.firstMs + progressMs) << "its window did not play on";
            EXPECT_GE(w.firstMs, recordBeginMs);
            EXPECT_LE(w.worstLeadMs, 3000) << "it showed record time it had not played through";
            EXPECT_LE(w.largestStepMs, 2000u) << "it leapt over frames it never showed";
        }
    };

    {
        SCOPED_TRACE("alone");
        const Clock::time_point started = Clock::now();
        // Started without "sync play", so it plays at once and needs no group.
        kx_session_handle alone = remoteMember(0, false, true);
        ASSERT_NE(alone, nullptr);
        watchPlay({alone}, started);
        EXPECT_EQ(kx_stop_playback(alone), KX_OK);
    }
    {
        SCOPED_TRACE("a group of four");
        const Clock::time_point started = Clock::now();
        std::vector<kx_session_handle> members;
        for (int ch = 0; ch < 4; ++ch) {
            members.push_back(remoteMember(ch, true, true));
            ASSERT_NE(members.back(), nullptr);
        }
        kx_session_handle g = group(members);
        ASSERT_NE(g, nullptr);
        watchPlay(members, started);
        EXPECT_TRUE(together(members)) << "the members' shown times drifted apart";
        EXPECT_EQ(kx_stop_playback(g), KX_OK);
    }
}

// The device goes while its members play in a group: destroyed, it lets go of its connection and of the
// sessions it still lists, but leaves the group's members to the group. Their stops, a removal and the
// group's stop then end each of them once.
TEST_F(SyncGroups, ADeviceDestroyedWhileItsMembersPlayLeavesThemToTheGroup)
{
    givenRecordedChannels();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<kx_session_handle> members;
    for (int ch = 0; ch < 3; ++ch) {
        members.push_back(remoteMember(ch, true, ch == 0));
        ASSERT_NE(members.back(), nullptr);
    }
    kx_session_handle g = group(members);
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(playsOn(members[0]));

    EXPECT_EQ(kx_destroy_device(m_device), KX_OK);
    // TearDown destroys whatever m_device holds, so the handle that is now dead must not stay
    // there.
    m_device = nullptr;
    EXPECT_NE(kx_get_volume(members[1]), KX_NULL_SESSION) << "the group still owns it";
    EXPECT_EQ(kx_stop_playback(members[1]), KX_OK) << "nothing left to end but its device link";
    EXPECT_NE(kx_get_volume(members[1]), KX_NULL_SESSION);
    EXPECT_EQ(kx_sync_playback_del_session(g, members[0]), KX_OK);
    EXPECT_EQ(kx_stop_playback(g), KX_OK);
    EXPECT_EQ(kx_stop_playback(g), KX_NULL_SESSION);
    for (kx_session_handle m : members)
        EXPECT_EQ(kx_get_volume(m), KX_NULL_SESSION) << "released once, with the group";
}

// A program that exits with a group still playing: the group goes with the wrapper's tables at exit and must
// end its members without a second release, whether its device was destroyed before (the group's handle then
// gone with the device's records) or is still alive and logged in.
TEST_F(SyncGroups, AGroupLeftPlayingEndsCleanlyAtExit)
{
    // In this style gtest runs the test binary again for each death test instead of only forking
    // the current process, which matters when other threads may be running. The setup sits inside
    // the function below, so it happens in the child and the parent starts no simulator.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto leaveAndExit = [this](bool destroyDevice) {
        givenRecordedChannels();
        std::vector<kx_session_handle> members;
        for (int ch = 0; ch < 3; ++ch)
            members.push_back(remoteMember(ch, true, ch == 0));
        kx_session_handle g = group(members);
        // The group is checked first, so a start that failed is reported as not played instead of
        // being waited on.
        const bool played = g && playsOn(members[0]);
        if (destroyDevice) {
            kx_destroy_device(m_device);
            m_device = nullptr;
        }
        m_devsim.reset(); // exit runs no destructor of the test's
        // std::exit destroys the static objects, which is the moment under test: the group is
        // still playing when they go. Code 3 marks a group that never played, so it is not taken
        // for a clean end, and a crash during the exit gives no code 0 either.
        std::exit(played ? 0 : 3);
    };
    EXPECT_EXIT(leaveAndExit(true), ::testing::ExitedWithCode(0), "") << "the device destroyed first";
    EXPECT_EXIT(leaveAndExit(false), ::testing::ExitedWithCode(0), "") << "the device alive at exit";
}

// A client program's loop: a member stopped, then a member taken out, while the group plays.
TEST_F(SyncGroups, StoppingMembersOfAPlayingGroupRunsCleanTwentyTimes)
{
    givenRecordedChannels();
    ASSERT_FALSE(HasFatalFailure());
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // The channels move on by one each round, so members fall on different channels: in round
        // 3 they are 3, 0 and 1. The second member has no window, because its progress is not
        // looked at.
        kx_session_handle a = remoteMember(round % 4, true, true);
        kx_session_handle b = remoteMember((round + 1) % 4);
        kx_session_handle c = remoteMember((round + 2) % 4, true, true);
        ASSERT_TRUE(a && b && c);
        kx_session_handle g = group({a, b, c});
        ASSERT_NE(g, nullptr);
        EXPECT_TRUE(playsOn(a)); // and on: a group left playing would outlive the test
        // The three ways to end a member meet in one round: this stop only takes it off its
        // device, the next call takes another out of the group, and the stop of the group ends the
        // last one and releases all three.
        EXPECT_EQ(kx_stop_playback(a), KX_OK);
        EXPECT_EQ(kx_sync_playback_del_session(g, b), KX_OK);
        EXPECT_TRUE(playsOn(c));
        EXPECT_EQ(kx_stop_playback(g), KX_OK);
    }
}

TEST_F(Streams, SyncPlaybackInWindowsShowsItsMembersWithinAFrameOfEachOther)
{
    TestWindows windows;
    STREAMS_NEED_DISPLAY(windows);
    std::vector<std::string> args{"--channels", "4"};
    for (int ch = 0; ch < 4; ++ch)
        args.insert(args.end(),
                    {"--record", std::to_string(ch) + "=2016-02-10T10:00:00..2016-02-10T10:01:00"});
    givenLoggedInDevsim(args);
    SessionRecorder recorders[4];
    std::vector<kx_session_handle> members;
    for (int ch = 0; ch < 4; ++ch) {
        const std::string json =
            R"({"channel":)" + std::to_string(ch) +
            R"(,"begin time":"2016-2-10 10:0:0","end time":"2016-2-10 10:1:0","sync play":true})";
        remote_playback_param p{};
        p.device = m_device;
        p.json = json.c_str();
        p.window = windows.make(320, 180);
        p.status_callback = SessionRecorder::onStatus;
        p.user = &recorders[ch];
        members.push_back(kx_start_remote_playback(&p));
        ASSERT_NE(members.back(), nullptr);
    }
    sync_playback_param param{members.data(), 4, nullptr, nullptr};
    kx_session_handle group = kx_start_sync_playback(&param);
    ASSERT_NE(group, nullptr);

    // Times of the four members at one moment: read twice in a row, and taken only when both readings
    // agree (no member moved on between them), so a reader that the machine holds up sees no false gap.
    // A member whose first picture comes late is not waited for at the start (the player's silent-member
    // rule), so the others catch up with it first; from then on they stay at most one frame (40 ms) apart,
    // sampled over ten different pictures.
    auto readTimes = [&] {
        std::vector<uint64_t> times;
        for (kx_session_handle m : members)
            times.push_back(kx_get_current_time_millisecond(m));
        return times;
    };
    // UINT64_MAX stands for a reading that cannot be used, either because a member moved on
    // between the two rounds or because one has no picture yet. Being the largest value, it also
    // fails the test for 40 ms in the first wait without a case of its own.
    auto spread = [&](uint64_t &earliest) {
        const std::vector<uint64_t> times = readTimes();
        if (readTimes() != times)
            return UINT64_MAX;
        const auto [low, high] = std::minmax_element(times.begin(), times.end());
        earliest = *low;
        return *low == 0 ? UINT64_MAX : *high - *low;
    };
    uint64_t earliest = 0, lastSeen = 0, worst = 0;
    ASSERT_TRUE(eventually([&] { return spread(earliest) <= 40; }, 2 * kGroupWait));
    int samples = 0;
    ASSERT_TRUE(eventually(
        [&] {
            const uint64_t gap = spread(earliest);
            // A reading with the same earliest time as the last sample is passed over. Otherwise
            // ten quick polls of one unmoved picture would count as ten samples.
            if (gap == UINT64_MAX || earliest == lastSeen)
                return false;
            lastSeen = earliest;
            worst = std::max(worst, gap);
            return ++samples >= 10;
        },
        std::chrono::seconds(20)));
    EXPECT_LE(worst, 40u) << "over " << samples << " samples";

    // A mode of the group reaches every member: paused, none moves on.
    ASSERT_EQ(kx_set_play_mode(group, R"({"operation type":"pause"})"), KX_OK);
    // Empty at first, so the first poll cannot match it. The wait needs two equal readings about
    // 200 ms apart, in which a member still playing would have moved on by some five frames.
    std::vector<uint64_t> paused;
    ASSERT_TRUE(eventually(
        [&] {
            std::vector<uint64_t> now;
            for (kx_session_handle m : members)
                now.push_back(kx_get_current_time_millisecond(m));
            const bool still = now == paused;
            paused = now;
            return still;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(200)));
    EXPECT_LE(*std::max_element(paused.begin(), paused.end()) -
                  *std::min_element(paused.begin(), paused.end()),
              40u);
    EXPECT_EQ(kx_stop_playback(group), KX_OK);
}

TEST_F(Streams, LocalThumbnailsGiveAPictureForEachAskedTime)
{
    givenLoggedInDevsim({"--channels", "2", "--record", "1=2016-02-10T10:00:00..2016-02-10T10:00:10"});
    const std::string record = dir() + "/thumbs.mp4";
    givenDownloadedRecord(record);
    ASSERT_FALSE(HasFatalFailure());
    PictureRecorder r;
    const std::string json = R"({"file name":")" + record + R"(","picture type":"png"})";
    kx_session_handle s = kx_start_local_playback_thumbnails(json.c_str(), PictureRecorder::on, &r);
    ASSERT_NE(s, nullptr);
    const uint64_t begin = 1455098400000ULL; // 2016-02-10 10:00:00 in milliseconds
    // Out of order and asked twice, each time still gets its picture: the same one both times.
    for (uint64_t second : {1, 4, 8, 3, 3}) {
        const size_t before = r.count();
        ASSERT_EQ(kx_input_local_playback_time(s, begin + second * 1000), KX_OK);
        ASSERT_TRUE(eventually([&] { return r.count() > before; }, std::chrono::seconds(10))) << second;
    }
    {
        std::lock_guard<std::mutex> guard(r.lock);
        // Exactly one picture for each request. Waiting only for growth inside the loop would not
        // have noticed a second picture for the same time.
        ASSERT_EQ(r.pictures.size(), 5u);
        EXPECT_EQ(r.pictures[3], r.pictures[4]);
        const std::string png = dir() + "/thumb.png";
        // The stream is a temporary object, so it is flushed and closed at the end of this
        // statement, before identify opens the file.
        std::ofstream(png, std::ios::binary)
            .write(reinterpret_cast<const char *>(r.pictures.back().data()),
                   std::streamsize(r.pictures.back().size()));
        EXPECT_EQ(kxtest::commandOutput("identify -format '%m' '" + png + "'"), "PNG");
    }
    EXPECT_EQ(kx_stop_local_playback_thumbnails(s), KX_OK);
    EXPECT_EQ(kx_input_local_playback_time(s, begin), KX_NULL_SESSION);
    EXPECT_EQ(
        kx_start_local_playback_thumbnails(R"({"file name":"/nonexistent/a.mp4"})", PictureRecorder::on, &r),
        nullptr);
    EXPECT_EQ(kx_start_local_playback_thumbnails("{", PictureRecorder::on, &r), nullptr);
}

} // namespace
