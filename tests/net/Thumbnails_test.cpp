// Playback and channel thumbnails against a devsim child: the request after a close starts at the first entry
// not answered, pictures land in distinct files that decode, and the statuses follow what the device sent.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "MediaFixtures.h"
#include "transfers/CThumbnailsConn.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

// Bounds the wait in waitEnd, which returns as soon as the end is seen, so only a failing run
// spends the full 30 s.
constexpr int kWaitMs = 30000;
// 2026-04-10 10:00:00 UTC, the begin of the recorded span.
constexpr int64_t kSpanBegin = 1775815200;

// Fills bytes 0 to 6 only: a 16-bit year, then month, day, hour, minute and second in one byte
// each. gmtime_r keeps the result independent of the machine's time zone. kSpanBegin gives 2026,
// 4, 10, 10, 0, 0.
void putDateTime(uint8_t *at, int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    put16(at, uint16_t(tm.tm_year + 1900));
    at[2] = uint8_t(tm.tm_mon + 1);
    at[3] = uint8_t(tm.tm_mday);
    at[4] = uint8_t(tm.tm_hour);
    at[5] = uint8_t(tm.tm_min);
    at[6] = uint8_t(tm.tm_sec);
}

// Holds copies of what one callback delivered, so a test can look at it after the callback has
// returned. A null file name is stored as an empty string.
struct Result
{
    int32_t status;
    std::string file;
    bool hasInfo;
    int64_t entryBegin = -1; // seconds; -1: no entry named
};

// The inverse of putDateTime. It uses timegm rather than mktime, so the fields are read as UTC and
// compare directly with kSpanBegin.
int64_t secondsOfDateTime(const uint8_t *at)
{
    std::tm tm{};
    tm.tm_year = get16(at) - 1900;
    tm.tm_mon = at[2] - 1;
    tm.tm_mday = at[3];
    tm.tm_hour = at[4];
    tm.tm_min = at[5];
    tm.tm_sec = at[6];
    return int64_t(timegm(&tm));
}

// Collects callbacks under m_lock and wakes the test thread through m_changed. Both callbacks are
// static because the library takes a plain function pointer; the object itself travels in the user
// argument.
class ThumbClient
{
public:
    static void onPlayback(const void *result, void *user)
    {
        auto *self = static_cast<ThumbClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        // A null result marks the end of a job. It is counted in ends and adds nothing to results,
        // so the size of results is the number of entries answered.
        if (!result) {
            ++self->ends;
        } else {
            const auto *r = static_cast<const KXNetThumbnailsDecode *>(result);
            const auto *entry = static_cast<const uint8_t *>(r->entry);
            // The begin time sits 4 bytes into the entry, behind the 32-bit slot size, matching
            // what playbackEntries writes.
            self->results.push_back({r->status, r->file_name ? r->file_name : "", r->info != nullptr,
                                     entry ? secondsOfDateTime(entry + 4) : -1});
        }
        self->m_changed.notify_all();
    }
    static void onChannel(const void *result, void *user)
    {
        auto *self = static_cast<ThumbClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        if (!result) {
            ++self->ends;
        } else {
            const auto *r = static_cast<const KXNetChannelThumbnail *>(result);
            self->results.push_back({r->status, r->file_name ? r->file_name : "", r->info != nullptr});
        }
        self->m_changed.notify_all();
    }
    // The predicate is tested before sleeping, so an end that arrived earlier is not missed. Since
    // ends is not lowered here, a test that runs a second job must set it back to 0 first, or this
    // returns at once.
    bool waitEnd()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] { return ends > 0; });
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Result> results;
    // A counter rather than a flag, so a test can tell one end mark from two.
    int ends = 0;
};

class Thumbnails : public testing::Test
{
protected:
    // Must stay a void function, because ASSERT_* leaves it with a plain return. Extra arguments
    // follow the common ones.
    void givenDevice(std::vector<std::string> extra = {})
    {
        // The recorded span is 1200 s. The longest list used here has 30 entries and ends at 29 *
        // 30 + 10 = 880 s, so each entry lies inside the recording.
        std::vector<std::string> args{"--record",      "0=2026-04-10T10:00:00..2026-04-10T10:20:00",
                                      "--main-video",  "320x180@25",
                                      "--loop-frames", "50",
                                      "--gop",         "25"};
        args.insert(args.end(), extra.begin(), extra.end());
        session = std::make_unique<DeviceSession>(simArgs("plain", args));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    // count playback entries 30 s apart from the span's begin, each 10 s long.
    std::vector<uint8_t> playbackEntries(int count)
    {
        // Zero-filled, so bytes not written below stay 0. Each slot starts with its own size, then
        // has the begin at offset 4 and the end at 12; entry 2 runs from 60 s to 70 s after
        // kSpanBegin.
        std::vector<uint8_t> list(size_t(count) * KXNET_THUMB_PLAYBACK_SLOT, 0);
        for (int i = 0; i < count; ++i) {
            uint8_t *e = &list[size_t(i) * KXNET_THUMB_PLAYBACK_SLOT];
            put32(e, KXNET_THUMB_PLAYBACK_SLOT);
            putDateTime(e + 4, kSpanBegin + 30 * i);
            putDateTime(e + 12, kSpanBegin + 30 * i + 10);
        }
        return list;
    }
    KXNetThumbnailsParam params(const std::vector<uint8_t> &list, int count, const std::string &directory,
                                KXNetThumbnailsCallback callback = &ThumbClient::onPlayback)
    {
        // The returned block holds bare pointers. The directory is kept in a member because
        // callers pass temporaries; a further call overwrites it, and the list must be kept alive
        // by the caller.
        m_directory = directory;
        return KXNetThumbnailsParam{list.data(), count, callback, &client, m_directory.c_str(), 1};
    }
    // First-slot begin (seconds) of each thumbnail request devsim received.
    std::vector<int64_t> requestBegins()
    {
        std::vector<int64_t> out;
        auto answer = std::make_unique<kxnet::MsgBuf>();
        kxnet::MsgHeadWrap head;
        head.mainType = 65005;
        head.seq = kxnet::MsgHeadWrap::nextSeq();
        std::shared_ptr<kxnet::DevConnection> connection = session->connection();
        // A failed or too short answer gives an empty list, which then fails the caller's
        // comparison.
        if (!connection || !connection->request(head, nullptr, *answer, 10000) || answer->head.size < 4)
            return out;
        const uint8_t *p = answer->payload();
        // The payload is a 32-bit count followed by 12-byte records with the date-time at offset 4
        // of each. The size test stops at the last complete record whatever the count says: 28
        // bytes hold two records.
        for (uint32_t i = 0; i < get32(p) && 4 + 12 * (i + 1) <= answer->head.size; ++i) {
            out.push_back(secondsOfDateTime(p + 8 + 12 * i));
        }
        return out;
    }

    kxtest::TempDir dir;
    std::unique_ptr<DeviceSession> session;
    ThumbClient client;
    std::string m_directory;
};

TEST_F(Thumbnails, AClosedTransferGoesOnFromTheFirstEntryNotAnswered)
{
    givenDevice({"--thumb-close-after", "10", "--thumb-no-picture-every", "7"});
    const std::vector<uint8_t> list = playbackEntries(30);
    const KXNetThumbnailsParam p = params(list, 30, dir.path() + "/thumbs/day");
    KXNetThumbnailsHandle job = KXNetStartGetPlaybackThumbnails(session->handle, &p);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(client.waitEnd());
    KXNetStopGetPlaybackThumbnails(&job);
    EXPECT_EQ(job, nullptr);

    // The second request begins 300 s later, at entry 10. Starting over from entry 0 would show
    // kSpanBegin twice.
    EXPECT_EQ(requestBegins(), (std::vector<int64_t>{kSpanBegin, kSpanBegin + 30 * 10}));
    ASSERT_EQ(client.results.size(), 30u);
    EXPECT_EQ(client.ends, 1);
    std::set<std::string> names;
    for (size_t e = 0; e < 30; ++e) {
        SCOPED_TRACE(e);
        // devsim counts slots per request: the second one begins at entry 10.
        const size_t i = e < 10 ? e : e - 10;
        // Every seventh slot of a request has no picture; the others alternate between JPEG and
        // PNG. Entry 16 is slot 6 of the second request, and 7 % 7 is 0, so it has none; entry 17
        // is slot 7, odd, so PNG.
        const int32_t expected = (i + 1) % 7 == 0 ? KXNET_THUMB_NO_PICTURE
                                 : i % 2          ? KXNET_THUMB_PNG
                                                  : KXNET_THUMB_JPEG;
        const Result &r = client.results[e];
        ASSERT_EQ(r.status, expected);
        EXPECT_TRUE(r.hasInfo);
        EXPECT_EQ(r.entryBegin, kSpanBegin + 30 * int64_t(e)) << "the entry answered, also after the retry";
        // Leaving here also keeps empty names away from the substr below, where size() - 4 would
        // wrap around and throw.
        if (expected == KXNET_THUMB_NO_PICTURE) {
            EXPECT_TRUE(r.file.empty());
            continue;
        }
        const bool png = expected == KXNET_THUMB_PNG;
        EXPECT_EQ(r.file.substr(r.file.size() - 4), png ? ".png" : ".jpg");
        // Looks at the content, since the extension alone proves nothing about the bytes. A JPEG
        // picture is reported as codec mjpeg.
        EXPECT_EQ(kxtest::probeStream(r.file, "v:0", "codec_name"), png ? "png" : "mjpeg");
        names.insert(r.file);
    }
    // Entries 6, 16 and 23 have no picture. The set drops duplicates, so 27 names mean that no
    // file was used twice.
    EXPECT_EQ(names.size(), 30u - 3u);
}

TEST_F(Thumbnails, PictureTypesOtherThanJpegAndPngAreNotWritten)
{
    for (const char *type : {"4", "0"}) {
        SCOPED_TRACE(type);
        givenDevice({"--thumb-picture-type", type});
        // The client is shared by both rounds. Without this reset the first round's end would
        // satisfy waitEnd immediately and its results would be counted again.
        client.results.clear();
        client.ends = 0;
        const std::vector<uint8_t> list = playbackEntries(3);
        const KXNetThumbnailsParam p = params(list, 3, dir.path() + "/types" + type);
        KXNetThumbnailsHandle job = KXNetStartGetPlaybackThumbnails(session->handle, &p);
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(client.waitEnd());
        KXNetStopGetPlaybackThumbnails(&job);
        ASSERT_EQ(client.results.size(), 3u);
        for (const Result &r : client.results) {
            EXPECT_EQ(r.status, KXNET_THUMB_TYPE_UNSUPPORTED);
            EXPECT_TRUE(r.file.empty());
        }
        // Ends this session before the next round; otherwise givenDevice would build the new one
        // while the old one still existed.
        session.reset();
    }
}

TEST_F(Thumbnails, ChannelSnapshotsAreWrittenOnTheReceiveWorker)
{
    givenDevice();
    std::vector<uint8_t> list(3 * KXNET_THUMB_CHANNEL_SLOT, 0);
    for (int i = 0; i < 3; ++i) {
        // A channel slot carries its size at offset 0 and the channel number at 4, here channels
        // 0, 1 and 2.
        put32(&list[size_t(i) * KXNET_THUMB_CHANNEL_SLOT], KXNET_THUMB_CHANNEL_SLOT);
        put32(&list[size_t(i) * KXNET_THUMB_CHANNEL_SLOT + 4], uint32_t(i));
    }
    const KXNetThumbnailsParam p = params(list, 3, dir.path() + "/channels", &ThumbClient::onChannel);
    KXNetThumbnailsHandle job = KXNetStartGetChannelThumbnails(session->handle, &p);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(client.waitEnd());
    KXNetStopGetChannelThumbnails(&job);
    ASSERT_EQ(client.results.size(), 3u);
    EXPECT_EQ(client.results[0].status, KXNET_THUMB_JPEG);
    EXPECT_EQ(client.results[1].status, KXNET_THUMB_PNG);
    EXPECT_EQ(kxtest::probeStream(client.results[1].file, "v:0", "codec_name"), "png");
}

TEST_F(Thumbnails, DirectoriesAreMadeForTheOwnerOnlyToWriteAndNamesNeverCollide)
{
    // With a usual mask of 022 even a directory requested as 0777 would come out as 0755. Clearing
    // the mask makes the check below show the mode the library itself asked for.
    const mode_t old = umask(0);
    const std::string nested = dir.path() + "/a/b";
    std::vector<std::string> names;
    givenDevice();
    const std::vector<uint8_t> list = playbackEntries(1);
    const KXNetThumbnailsParam p = params(list, 1, nested);
    KXNetThumbnailsHandle job = KXNetStartGetPlaybackThumbnails(session->handle, &p);
    // The mask belongs to the whole process, so it is put back before an assertion below can leave
    // the test.
    umask(old);
    ASSERT_NE(job, nullptr);
    KXNetStopGetPlaybackThumbnails(&job);
    // Neither level existed before, so the intermediate directory is checked as well as the last
    // one.
    for (const std::string &d : {dir.path() + "/a", nested}) {
        struct stat st
        {
        };
        ASSERT_EQ(stat(d.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0755u) << d;
    }
    // Many pictures within one millisecond still get a file each.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    for (int i = 0; i < 50; ++i)
        names.push_back(kxnet::CThumbnailsConn::writePicture(nested, jpeg.data(), jpeg.size(), false));
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), 50u);
    // One empty name would still count as a distinct one, so it is ruled out separately.
    EXPECT_EQ(distinct.count(""), 0u);
}

TEST_F(Thumbnails, RefusesBlocksAndStaysQuietWhenStoppedEarly)
{
    givenDevice({"--thumb-refuse", "1"});
    const std::vector<uint8_t> list = playbackEntries(2);
    std::vector<uint8_t> oversized = list;
    // Only the size field of the first entry changes, to 4 bytes more than a slot; the buffer
    // keeps its length.
    put32(oversized.data(), KXNET_THUMB_PLAYBACK_SLOT + 4);
    struct Case
    {
        const char *why;
        KXNetThumbnailsParam p;
    };
    const std::string ok = dir.path() + "/ok";
    // Each case spoils one argument of an otherwise usable block. Directories cannot be created
    // under /proc even by root, so that case does not depend on the user running the test.
    const Case cases[] = {
        {"no directory", {list.data(), 2, &ThumbClient::onPlayback, &client, nullptr, 1}},
        {"a directory that cannot be made",
         {list.data(), 2, &ThumbClient::onPlayback, &client, "/proc/x/y", 1}},
        {"no callback", {list.data(), 2, nullptr, &client, ok.c_str(), 1}},
        {"an empty list", {list.data(), 0, &ThumbClient::onPlayback, &client, ok.c_str(), 1}},
        {"a first entry longer than its slot",
         {oversized.data(), 2, &ThumbClient::onPlayback, &client, ok.c_str(), 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Refusal shows as a null handle. The checks at the end of the test confirm that no
        // callback came with it either.
        EXPECT_EQ(KXNetStartGetPlaybackThumbnails(session->handle, &c.p), nullptr);
    }
    const KXNetThumbnailsParam p = params(list, 2, ok);
    KXNetThumbnailsHandle job = KXNetStartGetPlaybackThumbnails(session->handle, &p);
    ASSERT_NE(job, nullptr);
    // Stopped directly after the start: the job is expected to deliver neither results nor the
    // closing null callback.
    KXNetStopGetPlaybackThumbnails(&job);
    EXPECT_TRUE(client.results.empty());
    EXPECT_EQ(client.ends, 0);
}

} // namespace
