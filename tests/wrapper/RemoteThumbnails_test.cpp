// Thumbnails of a device's records against devsim: the record list with fresh indexes, then one picture
// file per record reported with its record's index, the end mark, and a stop that leaves nothing behind.
#include "base_instance.h"
#include "remote_playback_thumbnails.h"
#include "support/CommandOutput.h"
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"

#include <kxwrapper.h>

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

using namespace kxwrap_test;
using kxtest::eventually;

namespace {

// Three ten-minute records on channel 0, the channel devsim takes pictures from.
const char *const kRecorded = "0=2016-02-10T10:00:00..2016-02-10T10:30:00";

// Collects the callbacks of one session, sorted by their "callback type"; null JSON is the end
// mark. The mutex is not recursive, so a test holding lock must not call endCount() or dayCount().
struct ThumbRecorder
{
    std::mutex lock;
    std::vector<Json::Value> days;   // "day search" answers
    std::vector<Json::Value> thumbs; // "thumbnail search" answers
    int ends = 0;
    int afterEnd = 0;

    static void on(const char *json, void *user)
    {
        auto *r = static_cast<ThumbRecorder *>(user);
        std::lock_guard<std::mutex> guard(r->lock);
        // Tested before ends is raised, so the first end mark does not count itself, while a
        // second one counts as a call after the end.
        if (r->ends)
            ++r->afterEnd;
        if (!json) {
            ++r->ends;
            return;
        }
        const Json::Value v = parseJson(json);
        (v["callback type"].asString() == "day search" ? r->days : r->thumbs).push_back(v);
    }
    int endCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ends;
    }
    size_t dayCount()
    {
        std::lock_guard<std::mutex> guard(lock);
        return days.size();
    }
};

// Names starting with a dot are skipped, which leaves out "." and "..". A folder that cannot be
// opened counts as 0.
size_t filesIn(const std::string &directory)
{
    size_t count = 0;
    if (DIR *d = opendir(directory.c_str())) {
        while (dirent *e = readdir(d))
            count += e->d_name[0] != '.';
        closedir(d);
    }
    return count;
}

std::string request(const std::string &directory, const char *begin, const char *end, bool reverse)
{
    Json::Value r;
    r["channel"] = 0;
    r["begin time"] = begin;
    r["end time"] = end;
    // Kept unsigned, so the JSON says 4294967295 and not -1.
    r["record type"] = Json::UInt(0xFFFFFFFF);
    r["count"] = 100;
    r["reverse callback"] = reverse;
    r["file directory"] = directory;
    return Json::FastWriter().write(r);
}

// A 48-byte record entry of begin and end (2016-02-10, hour:minute) with a size.
std::array<uint8_t, 48> entry(int beginHour, int beginMinute, int endHour, int endMinute, uint32_t size)
{
    // Begin lies at byte 4 and end at byte 12, both as a year in two little-endian bytes (2016 is
    // 0x07E0, so E0 07), month and day, with hour and minute at +4 and +5. Bytes not set here stay
    // zero.
    std::array<uint8_t, 48> e{};
    e[0] = 48;
    for (uint8_t *at : {&e[4], &e[12]}) {
        at[0] = 2016 & 0xFF;
        at[1] = 2016 >> 8;
        at[2] = 2;
        at[3] = 10;
    }
    e[8] = uint8_t(beginHour);
    e[9] = uint8_t(beginMinute);
    e[16] = uint8_t(endHour);
    e[17] = uint8_t(endMinute);
    std::memcpy(&e[24], &size, 4);
    return e;
}

TEST(RemoteThumbnails, RecordsInTheAskedOrderThenAPicturePerRecordWithItsIndex)
{
    LoggedInDevice device;
    ASSERT_TRUE(device.start({"--channels", "2", "--record", kRecorded}));
    struct Case
    {
        bool reverse;
        std::vector<std::string> times;
    };
    const Case cases[] = {
        {true,
         {"2016-02-10 10:20:00 - 2016-02-10 10:30:00", "2016-02-10 10:10:00 - 2016-02-10 10:20:00",
          "2016-02-10 10:00:00 - 2016-02-10 10:10:00"}},
        {false,
         {"2016-02-10 10:00:00 - 2016-02-10 10:10:00", "2016-02-10 10:10:00 - 2016-02-10 10:20:00",
          "2016-02-10 10:20:00 - 2016-02-10 10:30:00"}},
    };
    // Kept across both runs, to show that the second session goes on counting after the first
    // one's indexes.
    int64_t lastIndex = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reverse);
        // A folder per run, so that the count of files below covers this run's pictures only.
        const std::string folder = device.path(c.reverse ? "reverse" : "forward");
        ThumbRecorder r;
        const std::string json = request(folder, "2016-2-10 0:0:0", "2016-2-10 23:59:59", c.reverse);
        kx_session_handle s =
            kx_start_playback_thumbnails(device.handle(), json.c_str(), ThumbRecorder::on, &r);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(eventually([&] { return r.endCount() == 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(kx_stop_playback_thumbnails(s), KX_OK);
        // The first stop ends the handle's use, so the same handle no longer names a session.
        EXPECT_EQ(kx_stop_playback_thumbnails(s), KX_NULL_SESSION);

        std::lock_guard<std::mutex> guard(r.lock);
        ASSERT_EQ(r.days.size(), 1u);
        const Json::Value &list = r.days[0]["detail info"];
        ASSERT_EQ(list.size(), 3u);
        std::map<std::string, int64_t> indexByTime;
        for (Json::ArrayIndex i = 0; i < 3; ++i) {
            EXPECT_EQ(list[i]["time"].asString(), c.times[i]);
            EXPECT_GT(list[i]["size"].asInt64(), 0);
            const int64_t index = list[i]["index"].asInt64();
            // The first index is compared with itself, as its value depends on the sessions
            // before; the next two must each be one higher, for example 7, 8, 9.
            EXPECT_EQ(index, i == 0 ? index : list[i - 1]["index"].asInt64() + 1) << "one after the other";
            indexByTime[list[i]["time"].asString()] = index;
        }
        EXPECT_GT(list[0]["index"].asInt64(), lastIndex) << "the counter is never reset";
        lastIndex = list[2]["index"].asInt64();

        ASSERT_EQ(r.thumbs.size(), 3u);
        std::set<std::string> formats;
        // Pictures are matched to the list by the record's time and not by position, so the loop
        // does not depend on the order they come in.
        for (const Json::Value &t : r.thumbs) {
            const std::string file = t["file name"].asString();
            const Json::Value &record = t["detail info"][0];
            SCOPED_TRACE(file);
            EXPECT_EQ(file.rfind(folder + "/", 0), 0u);
            EXPECT_EQ(record["index"].asInt64(), indexByTime[record["time"].asString()]);
            // identify reads the format from the file's content, so this checks that the extension
            // fits the bytes. The quotes keep the path one argument.
            const std::string format = kxtest::commandOutput("identify -format '%m' '" + file + "'");
            EXPECT_EQ(format, file.substr(file.size() - 4) == ".png" ? "PNG" : "JPEG");
            formats.insert(format);
        }
        EXPECT_EQ(formats.size(), 2u) << "devsim sends both kinds";
        EXPECT_EQ(filesIn(folder), 3u);
        EXPECT_EQ(r.afterEnd, 0);
    }
}

TEST(RemoteThumbnails, IndexesFollowTheFirstRecordOfABeginTimeAndUnknownBeginsGetZero)
{
    LoggedInDevice device;
    ASSERT_TRUE(device.start({"--channels", "2", "--record", kRecorded}));
    ThumbRecorder r;
    // A day without records: its empty answer sends nothing; the records below are handed in as the
    // network client hands them, and the pictures come from devsim.
    const std::string json = request(device.path("same"), "2016-2-11 0:0:0", "2016-2-11 23:59:59", false);
    kx_session_handle s = kx_start_playback_thumbnails(device.handle(), json.c_str(), ThumbRecorder::on, &r);
    ASSERT_NE(s, nullptr);
    // The shared pointer keeps the session alive while its raw address is passed to the callbacks
    // as their user argument.
    std::shared_ptr<kxwrap::base_instance> session = kxwrap::findSession(s);
    ASSERT_TRUE(session);
    using kxwrap::remote_playback_thumbnails;
    // Null records with a count, and further down records with a count of 0, both have to pass as
    // an empty list.
    remote_playback_thumbnails::KXNetNewQueryRecordDetailThumbnailsCallbackFunEx(nullptr, 3, session.get());
    std::vector<uint8_t> records;
    // Two records begin at 10:00 and differ in end and size, so the sizes can tell later which
    // record a picture belongs to, although both report one index.
    for (const auto &e : {entry(10, 0, 10, 10, 700), entry(10, 0, 10, 5, 300), entry(10, 10, 10, 20, 900)})
        records.insert(records.end(), e.begin(), e.end());
    remote_playback_thumbnails::KXNetNewQueryRecordDetailThumbnailsCallbackFunEx(records.data(), 0,
                                                                                 session.get());
    EXPECT_EQ(r.dayCount(), 0u) << "no records: nothing sent";
    remote_playback_thumbnails::KXNetNewQueryRecordDetailThumbnailsCallbackFunEx(records.data(), 3,
                                                                                 session.get());
    // None of the three records begins at 11:00, and the result has no picture either; it still
    // has to be reported, with index 0.
    const auto unknown = entry(11, 0, 11, 10, 5);
    const KXNetThumbnailsDecode strayResult{nullptr, nullptr, KXNET_THUMB_NO_PICTURE, nullptr,
                                            unknown.data()};
    remote_playback_thumbnails::KXNetPlaybackThumbnailsCallbackFun(&strayResult, session.get());
    ASSERT_TRUE(eventually([&] { return r.endCount() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(kx_stop_playback_thumbnails(s), KX_OK);

    std::lock_guard<std::mutex> guard(r.lock);
    ASSERT_EQ(r.days.size(), 1u);
    const Json::Value &list = r.days[0]["detail info"];
    ASSERT_EQ(list.size(), 3u);
    const int64_t first = list[0]["index"].asInt64();
    EXPECT_EQ(list[1]["index"].asInt64(), first + 1);
    EXPECT_EQ(list[2]["index"].asInt64(), first + 2);
    ASSERT_EQ(r.thumbs.size(), 4u);
    // The stray result may come before or among the job's.
    const auto stray = std::find_if(r.thumbs.begin(), r.thumbs.end(), [](const Json::Value &t) {
        return t["detail info"][0]["time"].asString() == "2016-02-10 11:00:00 - 2016-02-10 11:10:00";
    });
    ASSERT_NE(stray, r.thumbs.end());
    EXPECT_EQ((*stray)["detail info"][0]["index"].asInt64(), 0) << "a begin time not in the map";
    EXPECT_EQ((*stray)["file name"].asString(), "");
    // With the stray result taken out, the positions left match the records again.
    r.thumbs.erase(stray);
    // The pictures answer the records in their order; the two of 10:00 both report the first's index.
    const int64_t expected[] = {first, first, first + 2};
    const uint32_t sizes[] = {700, 300, 900};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Json::Value &record = r.thumbs[size_t(i)]["detail info"][0];
        EXPECT_EQ(record["index"].asInt64(), expected[i]);
        EXPECT_EQ(record["size"].asUInt(), sizes[i]);
        EXPECT_FALSE(r.thumbs[size_t(i)]["file name"].asString().empty());
    }
}

TEST(RemoteThumbnails, AnEmptyDayStartsNoJobAndAStopMidwaySilencesTheSession)
{
    LoggedInDevice device;
    // Two hours of ten-minute records make the 12 entries checked below.
    ASSERT_TRUE(device.start({"--channels", "2", "--record", "0=2016-02-10T10:00:00..2016-02-10T12:00:00"}));
    ThumbRecorder empty;
    const std::string none = request(device.path("none"), "2016-2-11 0:0:0", "2016-2-11 23:59:59", false);
    kx_session_handle quiet =
        kx_start_playback_thumbnails(device.handle(), none.c_str(), ThumbRecorder::on, &empty);
    ASSERT_NE(quiet, nullptr);

    // Answers on the connection come in order: once this one's list arrived, the empty one's has too.
    ThumbRecorder r;
    const std::string day = request(device.path("day"), "2016-2-10 0:0:0", "2016-2-10 23:59:59", false);
    kx_session_handle s = kx_start_playback_thumbnails(device.handle(), day.c_str(), ThumbRecorder::on, &r);
    ASSERT_NE(s, nullptr);
    // Waits for the list and not for the end mark, so the stop comes while pictures may still be
    // on their way.
    ASSERT_TRUE(eventually([&] { return r.dayCount() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(kx_stop_playback_thumbnails(s), KX_OK);
    // Counted after the stop, and the lock is let go at the end of the block so that a late
    // callback could get in and raise the number. Holding it throughout would hide such a call.
    size_t seen = 0;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        seen = r.thumbs.size() + size_t(r.ends);
        EXPECT_EQ(r.days[0]["detail info"].size(), 12u);
    }
    EXPECT_EQ(kx_stop_playback_thumbnails(quiet), KX_OK);
    std::lock_guard<std::mutex> guard(r.lock);
    EXPECT_EQ(r.thumbs.size() + size_t(r.ends), seen) << "nothing once the stop returned";
    // This session's empty answer came before the other list and the session is stopped, so its
    // recorder is final here.
    std::lock_guard<std::mutex> quietGuard(empty.lock);
    EXPECT_TRUE(empty.days.empty() && empty.thumbs.empty());
    EXPECT_EQ(empty.ends, 0) << "no job was started: every job ends with the end mark";
}

TEST(RemoteThumbnails, RequestsOutsideTheContractAreRefusedBeforeASession)
{
    LoggedInDevice device;
    ASSERT_TRUE(device.start({"--channels", "2"}));
    ThumbRecorder r;
    const std::string longFolder =
        request("/tmp/" + std::string(300, 'd'), "2016-2-10 0:0:0", "2016-2-10 1:0:0", false);
    // Broken JSON, a channel one above what a byte holds, a text for a number, and a folder name
    // of 305 characters: each has to give a null handle, which leaves nothing to stop.
    for (const std::string &json : {std::string("{"), std::string(R"({"channel":256})"),
                                    std::string(R"({"channel":"one"})"), longFolder}) {
        EXPECT_EQ(kx_start_playback_thumbnails(device.handle(), json.c_str(), ThumbRecorder::on, &r), nullptr)
            << json;
    }
    EXPECT_EQ(kx_start_playback_thumbnails(nullptr, "{}", ThumbRecorder::on, &r), nullptr);
    EXPECT_EQ(kx_stop_playback_thumbnails(nullptr), KX_NULL_SESSION);
    // The device saw no request 112, so the refusals come before one is sent.
    EXPECT_TRUE(device.requests(112).empty());
}

} // namespace
