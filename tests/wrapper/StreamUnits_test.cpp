// The pieces of the stream sessions that decide bytes and numbers: calendar, channel masks, record copies,
// span sizes, the player-control vocabulary and what a playing session lets reach its caller.
#include "CJsonRequest.h"
#include "CPlaySession.h"
#include "CalendarTime.h"
#include "PlayerControls.h"
#include "remote_playback.h"
#include "search_record.h"

#include <kxwrapper.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kxwrap;

namespace {

// Each row is checked in both directions. Noon on 29 February to midnight on 1 March 2020 is 43200
// seconds, the difference of the two rows. 2147483648 is the first second that a signed 32-bit
// count cannot hold, and the last row would be a day off if 2100 were taken for a leap year.
TEST(StreamCalendar, SecondsAndTextsRoundTripAcrossLeapDaysAnd2038)
{
    struct Case
    {
        CivilTime time;
        int64_t seconds;
        const char *text;
    };
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0, "1970-01-01 00:00:00"},
        {{2020, 2, 29, 12, 0, 0}, 1582977600, "2020-02-29 12:00:00"},
        {{2020, 3, 1, 0, 0, 0}, 1583020800, "2020-03-01 00:00:00"},
        {{2038, 1, 19, 3, 14, 8}, 2147483648LL, "2038-01-19 03:14:08"},
        {{2100, 12, 31, 23, 59, 59}, 4133980799LL, "2100-12-31 23:59:59"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(secondsFromCivil(c.time), c.seconds) << c.text;
        EXPECT_EQ(civilText(civilFromSeconds(c.seconds)), c.text);
    }
}

// 1900 divides by 100 but not by 400 and has no leap day; 2000 divides by 400 and has one. Months
// outside 1 to 12 give 0 days, so a caller can tell them from real ones.
TEST(StreamCalendar, LastDayOfMonthAndMonthsWithoutOne)
{
    EXPECT_EQ(daysInMonth(2016, 2), 29);
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2021, 4), 30);
    EXPECT_EQ(daysInMonth(2021, 0), 0);
    EXPECT_EQ(daysInMonth(2021, 13), 0);
}

TEST(StreamCalendar, PlayTimeRoundsToTheNearestSecondAndMillisecond)
{
    // Half a second rounds up: 1.5 seconds becomes 2, one microsecond less becomes 1.
    EXPECT_EQ(microsecondsText(1500000), "1970-01-01 00:00:02");
    EXPECT_EQ(microsecondsText(1499999), "1970-01-01 00:00:01");
    const Json::Value v = [] {
        CJsonRequest r;
        // The JSON is read back through the request parser, so the test depends on the key names
        // and not on how the text is laid out. The end, 4102444800000000 microseconds, is the
        // first second of 2100 and past 32 bits.
        EXPECT_TRUE(r.parse(fileTimeJson(1500000, 4102444800000000ULL).c_str()));
        Json::Value out;
        out["begin"] = r.text("begin time");
        out["end"] = r.text("end time");
        out["begin ms"] = r.unsignedValue("begin time millisecond");
        return out;
    }();
    EXPECT_EQ(v["begin"].asString(), "1970-01-01 00:00:02");
    EXPECT_EQ(v["end"].asString(), "2100-01-01 00:00:00");
    // The millisecond key carries the whole time and not the part below a second. It is rounded on
    // its own, so 1500 stands beside a text that already says second 2.
    EXPECT_EQ(v["begin ms"].asUInt(), 1500u);
}

TEST(MonthChannelMask, SetsTheNamedBitsAndRefusesChannelsWithoutOne)
{
    struct Case
    {
        const char *text;
        bool ok;
        // Word 0 holds channels 0 to 31 and word 7 channels 224 to 255. Channel 255 is 7 * 32 +
        // 31, the top bit of the last word.
        uint32_t word0, word7;
    };
    // An empty text means all channels, like "all". "1 3" sets bits 1 and 3, which is 0b1010; with
    // a doubled blank, bit 0 is set as well. One channel past 255 refuses the whole text, even
    // when others in it are valid.
    const Case cases[] = {
        {"", true, 0xFFFFFFFF, 0xFFFFFFFF},  {"all", true, 0xFFFFFFFF, 0xFFFFFFFF},
        {"1 3", true, 0b1010, 0},            {"1  3", true, 0b1011, 0},
        {"255", true, 0, 0x80000000},        {"256", false, 0, 0},
        {"1 4000000000", false, 0, 0},       {"-1", false, 0, 0},
        {"x", false, 0, 0},
    };
    for (const Case &c : cases) {
        uint32_t mask[8];
        ASSERT_EQ(channelMask(c.text, mask), c.ok) << c.text;
        // The mask is only read after an accepted text; it starts uninitialised, so channelMask
        // has to fill it.
        if (c.ok) {
            EXPECT_EQ(mask[0], c.word0) << c.text;
            EXPECT_EQ(mask[7], c.word7) << c.text;
        }
    }
}

TEST(RecordCopies, ShortRecordsAreReadAtTheirStrideAndZeroFilled)
{
    // Two 20-byte records in a buffer of exactly 40 bytes: reading a 28-byte form past them is caught.
    auto bytes = std::make_unique<uint8_t[]>(40);
    // A filler other than zero makes the two sources distinct: 0xAB was copied from the buffer, 0
    // was filled in.
    std::memset(bytes.get(), 0xAB, 40);
    // These four bytes are the length word, lowest byte first. Only the first record gets one; the
    // second keeps the filler there, so the stride of 20 has to come from the first.
    bytes[0] = 20;
    bytes[1] = bytes[2] = bytes[3] = 0;
    const auto records = copyRecords(bytes.get(), 2, search_record::kOldForm);
    ASSERT_EQ(records.size(), 2u);
    // Byte 19 of the second record is byte 39 of the buffer, the last one that may be read.
    EXPECT_EQ(records[1][19], 0xAB);
    EXPECT_EQ(records[1][20], 0) << "the form's tail is zero, not the next record";
    EXPECT_EQ(records[0][0], 20);

    // Longer records than the form: the stride is the length word, only the form is copied.
    auto longer = std::make_unique<uint8_t[]>(2 * 60);
    std::memset(longer.get(), 0, 120);
    longer[0] = 60;
    // The second record starts at 60, so this is its byte 4. Stepping by the size of the form
    // instead of the length word would miss it.
    longer[60 + 4] = 0xE2;
    const auto wide = copyRecords(longer.get(), 2, search_record::kNewForm);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[1][4], 0xE2);
}

// A record's bytes are spread evenly over its time: 1000 bytes from 100 to 200 are 10 per second,
// so a span from 150 to 300 covers 50 seconds and counts 500. A record that begins exactly with
// the span counts whole, and one without overlap counts 0.
TEST(RecordSpanBytes, CountsTheOverlappingShareOfEachRecord)
{
    struct Case
    {
        const char *what;
        int64_t begin, end, spanBegin, spanEnd, bytes;
    };
    const Case cases[] = {
        {"half at the end", 100, 200, 150, 300, 500}, {"half at the start", 100, 200, 0, 150, 500},
        {"wholly inside", 100, 200, 50, 250, 1000},    {"starts at the span", 100, 200, 100, 150, 1000},
        {"covers the span", 100, 200, 125, 175, 500},  {"before", 100, 200, 201, 300, 0},
        {"after", 100, 200, 0, 99, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(recordSpanBytes(c.begin, c.end, 1000, c.spanBegin, c.spanEnd), c.bytes) << c.what;
}

TEST(FisheyeRequests, PtzZoomInCarriesSpeedDirectionAndStartFlag)
{
    CJsonRequest r;
    ASSERT_TRUE(r.parse(R"({"operation":"zoom in","speed":30,"flag":"start"})"));
    // The same block serves the later requests too, so what the second one leaves unwritten would
    // still hold the first one's values.
    _FISH_CONTROL_REQ_S_ block{};
    ASSERT_TRUE(fisheyePtzRequest(r, block));
    EXPECT_EQ(block.Kind, 0);
    EXPECT_EQ(block.SubKind, 8);
    // The speed is divided by ten, 30 to 3.0. Y carries the direction, 1 for in and -1 for out,
    // and Data[0] is 1 for start.
    EXPECT_FLOAT_EQ(block.X, 3.0f);
    EXPECT_FLOAT_EQ(block.Y, 1.0f);
    EXPECT_EQ(block.Data[0], 1);

    ASSERT_TRUE(r.parse(R"({"operation":"zoom out","speed":5,"flag":"stop"})"));
    ASSERT_TRUE(fisheyePtzRequest(r, block));
    EXPECT_FLOAT_EQ(block.Y, -1.0f);
    // It held 1 from the start request, so a stop has to write the 0 itself.
    EXPECT_EQ(block.Data[0], 0);

    ASSERT_TRUE(r.parse(R"({"operation":"spin"})"));
    EXPECT_FALSE(fisheyePtzRequest(r, block));
}

TEST(FisheyeRequests, MouseEventCarriesPositionAndDelta)
{
    CJsonRequest r;
    ASSERT_TRUE(r.parse(R"({"mouse flag":"mouse wheel","mouse x":0.25,"mouse y":0.75,"mouse delta":-2.5})"));
    _FISH_CONTROL_REQ_S_ block{};
    ASSERT_TRUE(fisheyeMouseRequest(r, block));
    EXPECT_EQ(block.Kind, 1);
    EXPECT_EQ(block.SubKind, 1);
    EXPECT_FLOAT_EQ(block.X, 0.25f);
    EXPECT_FLOAT_EQ(block.Y, 0.75f);
    float delta = 0;
    // The delta lies as a float in the first bytes of Data; copying the bytes avoids reading them
    // through a pointer of another type.
    std::memcpy(&delta, block.Data, sizeof delta);
    EXPECT_FLOAT_EQ(delta, -2.5f);

    ASSERT_TRUE(r.parse(R"({"mouse flag":"mouse hover"})"));
    EXPECT_FALSE(fisheyeMouseRequest(r, block));
}

TEST(PlayerVocabulary, ProportionsAndFileOpenCodes)
{
    EXPECT_EQ(proportionNumber("full window"), 0);
    EXPECT_EQ(proportionNumber("picture proportion"), 1);
    EXPECT_EQ(proportionNumber("4:3 proportion"), 2);
    EXPECT_EQ(proportionNumber("16:9 proportion"), 3);
    // A text outside the vocabulary falls back to 0, the same as "full window".
    EXPECT_EQ(proportionNumber("2:1"), 0);
    // Pairs of the player's code and the wrapper's result. -2 to -6 have results of their own; -1
    // and -7, on either side of them, share the general one.
    const int codes[][2] = {{-2, KX_FILE_NOT_FOUND}, {-3, KX_FILE_ACCESS_ERROR}, {-4, KX_NEED_PASSWORD},
                            {-5, KX_OTHER_MAKER_MP4}, {-6, KX_UNKNOWN_MP4}, {-1, KX_FILE_OPEN_FAILED},
                            {-7, KX_FILE_OPEN_FAILED}};
    for (const auto &c : codes)
        EXPECT_EQ(fileOpenResult(c[0]), c[1]) << c[0];
}

TEST(PlayerControls, DeadSessionsAndMissingFilesGetTheirCodes)
{
    // A valid rectangle, so the missing session is the only reason left to refuse the call.
    kx_rect rect{0.1f, 0.1f, 0.5f, 0.5f};
    char buffer[64];
    EXPECT_EQ(kx_open_sound(nullptr), KX_NULL_SESSION);
    EXPECT_EQ(kx_draw_rect(nullptr, &rect, 1), KX_NULL_SESSION);
    EXPECT_EQ(kx_get_current_time(nullptr, buffer, sizeof buffer), KX_NULL_SESSION);
    // Calls that return a value instead of a result code answer 0 for a missing session, which a
    // caller cannot tell from a real 0.
    EXPECT_EQ(kx_get_current_time_millisecond(nullptr), 0u);
    EXPECT_EQ(kx_window_in_zoom_status(nullptr), 0);
    EXPECT_EQ(kx_stop_preview(nullptr), KX_NULL_SESSION);
    EXPECT_EQ(kx_stop_search_record(nullptr), KX_NULL_SESSION);
    EXPECT_EQ(kx_get_file_time("/nonexistent/record.mp4", buffer, sizeof buffer), KX_FILE_NOT_FOUND);
    EXPECT_EQ(kx_get_file_key_frame_count("/nonexistent/record.mp4"), 0);
    EXPECT_EQ(kx_start_preview(nullptr), nullptr);
}

TEST(PlayModes, RestartOnlyWhereTheDeviceMustSendDifferently)
{
    struct Case
    {
        const char *from, *to;
        int capability;
        bool restarts;
    };
    // With capability 1 a restart comes on going from normal to 4 times or to reverse, but not
    // between two fast speeds of one direction. With 2, going from 4 to 8 times restarts as well.
    // The rows with pause, single frame or slow play do not restart even at 2.
    const Case cases[] = {
        {"normal", "2 times faster", 1, false},         {"normal", "4 times faster", 1, true},
        {"normal", "4 times faster", 0, false},         {"4 times faster", "8 times faster", 1, false},
        {"4 times faster", "8 times faster", 2, true},  {"2 times reverse", "1 times reverse", 2, false},
        {"normal", "1 times reverse", 1, true},         {"4 times reverse", "8 times reverse", 2, true},
        {"4 times reverse", "8 times reverse", 1, false}, {"normal", "pause", 2, false},
        {"pause", "4 times faster", 2, false},          {"4 times faster", "single frame", 2, false},
        {"16 times slower", "2 times faster", 2, false}, {"normal", "normal", 2, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(playModeRestarts(playModeNumber(c.from), playModeNumber(c.to), c.capability), c.restarts)
            << c.from << " -> " << c.to << " capability " << c.capability;
    // An unknown speed gives mode 0 and not the nearest known one.
    EXPECT_EQ(playModeNumber("3 times faster"), 0);
}

TEST(PlayModes, DeviceSpeedCodesByCapability)
{
    // Each row is capability, mode, expected code. With capability 2 the codes do not simply
    // follow the modes: 18 gives 4, 19 gives 5, and 50 and 51 share 20. Capability 1 gives 1 for
    // both 17 and 19.
    const int codes[][3] = {{2, 17, 2}, {2, 18, 4}, {2, 19, 5}, {2, 50, 20}, {2, 51, 20}, {2, 52, 21},
                            {2, 54, 23}, {2, 16, 0}, {1, 17, 1}, {1, 19, 1}, {1, 50, 0},  {0, 17, 0}};
    for (const auto &c : codes)
        EXPECT_EQ(deviceSpeedCode(c[0], c[1]), c[2]) << "capability " << c[0] << " mode " << c[1];
}

TEST(PlaybackTexts, TimeTextsNeedEverySeparatorAndStatusesTheirText)
{
    CivilTime t;
    // Single digits are accepted and come out padded to two.
    ASSERT_TRUE(parseTimeText("2016-2-29 23:5:9", t));
    EXPECT_EQ(civilText(t), "2016-02-29 23:05:09");
    // In turn: a wrong separator, no seconds, no day, nothing at all, and a letter where the
    // seconds belong.
    for (const char *bad : {"2016-02-29T23:05:09", "2016-02-29 23:05", "2016-02 23:05:09", "", "2016-02-29 23:05:x"})
        EXPECT_FALSE(parseTimeText(bad, t)) << bad;
    EXPECT_STREQ(remote_playback::statusText(302), "");
    EXPECT_STREQ(remote_playback::statusText(315), "unknown error");
    EXPECT_STREQ(remote_playback::statusText(324), "network frame arrieved");
    EXPECT_STREQ(remote_playback::playerMessageText(11), "file play end");
}

// A playing session without a player: messages become statuses, the run is begun and ended by hand.
class FakePlay : public CPlaySession
{
public:
    FakePlay() : CPlaySession(nullptr, 4, "fake") {}
    // The callbacks are stored before the running flag is set, so the session is not running
    // without them.
    void begin(kx_status_callback status, kx_json_callback zoom, void *user)
    {
        keepCallbacks(status, zoom, user);
        m_running = true;
    }
    bool end() { return endReports(); }
    // Sets the flag alone and passes no callbacks, which lets a test tell the two effects of the
    // end apart.
    void resume() { m_running = true; }
    // The result of end is dropped, so stopping a session that is not running still answers KX_OK.
    int stop() override
    {
        end();
        return KX_OK;
    }

private:
    // Message 0 becomes an empty text, so a test can drive the case in which sendStatus must send
    // nothing.
    void onPlayerMessage(unsigned message) override { sendStatus(message == 0 ? "" : "message"); }
};

// The callbacks are plain functions, so the object to record into travels as the user pointer.
// Each JSON text is copied into a string and need not outlive the call.
struct Heard
{
    std::vector<std::string> statuses, zooms;
    static void onStatus(const char *json, void *user) { static_cast<Heard *>(user)->statuses.push_back(json); }
    static void onZoom(const char *json, void *user) { static_cast<Heard *>(user)->zooms.push_back(json); }
};

TEST(PlaySessionReports, ReachTheCallerOnlyWhileRunningAndNeverAfterTheEnd)
{
    FakePlay session;
    Heard heard;
    const KXPlayZoomCallbackInfo zoom{640, 480, 10, 20, 320, 240};
    // Four events, of which a running session passes on two: one status and one zoom. The empty
    // text and the null zoom info must not arrive.
    auto report = [&] {
        CPlaySession::PLAY_FUN_CALLBACK_FUN(1, &session);
        CPlaySession::PLAY_FUN_CALLBACK_FUN(0, &session); // an empty text is never sent
        CPlaySession::KXPLAY_ZOOM_CALLBACK_fun(&zoom, &session);
        CPlaySession::KXPLAY_ZOOM_CALLBACK_fun(nullptr, &session);
    };

    EXPECT_FALSE(session.end()) << "a session that never ran has nothing to end";
    session.begin(Heard::onStatus, Heard::onZoom, &heard);
    report();
    Json::Value status;
    status["status"] = "message";
    // Comparing the whole list checks the number of reports as well as their text.
    EXPECT_EQ(heard.statuses, std::vector<std::string>{writeJson(status)});
    Json::Value zoomed;
    zoomed["picture width"] = 640;
    zoomed["picture height"] = 480;
    zoomed["zoom left"] = 10;
    zoomed["zoom top"] = 20;
    zoomed["zoom width"] = 320;
    zoomed["zoom height"] = 240;
    EXPECT_EQ(heard.zooms, std::vector<std::string>{writeJson(zoomed)});

    EXPECT_TRUE(session.end());
    report();
    EXPECT_EQ(heard.statuses.size(), 1u) << "nothing reaches the caller after the end";
    EXPECT_EQ(heard.zooms.size(), 1u);
    EXPECT_FALSE(session.end()) << "a second end has nothing left to end";

    // The callbacks went with the end, not only the running flag.
    session.resume();
    report();
    EXPECT_EQ(heard.statuses.size(), 1u);
    EXPECT_EQ(heard.zooms.size(), 1u);
}

} // namespace
