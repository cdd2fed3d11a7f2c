// Record download against a devsim child whose catalogue holds a recorded span: targets checked with ffprobe
// and ffmpeg against devsim's source stream, size splits, resume after closes and resets, attempts, full
// disks and the by-time percentage.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "CBaseRecordFile.h"
#include "MediaFixtures.h"
#include "RecordFileFactory.h"
#include "transfers/DownloadRecord.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

// Runs kxnet downloads against a devsim child and checks them from the caller's side and from the
// device's. The Download fixture starts devsim, logs in and builds parameter blocks;
// DownloadClient gathers the status callbacks under a mutex, so a test can wait for a status and
// then examine the whole list. Files land in the fixture's temporary directory, where devsim also
// dumps its source stream for comparison. That stream is a loop of kLoopFrames frames, so frame i
// of a download must equal source frame i modulo 50. A job keeps a raw pointer to the client, so
// it is stopped before the client is replaced or destroyed.
constexpr int kWaitMs = 60000;
// 2026-04-10 10:00:00 UTC, the begin of the recorded span.
constexpr int64_t kSpanBegin = 1775815200;
constexpr int kLoopFrames = 50; // two seconds at 25 frames per second

// Breaks the seconds down as UTC, so the result does not depend on the time zone of the machine.
// struct tm counts years from 1900 and months from 0, hence the two offsets: April is tm_mon 3 and
// becomes 4.
KXNetDateTime dateTime(int64_t seconds)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return KXNetDateTime{uint16_t(tm.tm_year + 1900),
                         uint8_t(tm.tm_mon + 1),
                         uint8_t(tm.tm_mday),
                         uint8_t(tm.tm_hour),
                         uint8_t(tm.tm_min),
                         uint8_t(tm.tm_sec),
                         0};
}

// Inverse of dateTime() for a date in wire form: the year in bytes 0 and 1, then month, day, hour,
// minute and second in one byte each. timegm reads the fields as UTC, where mktime would shift the
// result by the local zone. Seven bytes must be readable at d.
int64_t secondsOf(const uint8_t *d)
{
    std::tm tm{};
    tm.tm_year = get16(d) - 1900;
    tm.tm_mon = d[2] - 1;
    tm.tm_mday = d[3];
    tm.tm_hour = d[4];
    tm.tm_min = d[5];
    tm.tm_sec = d[6];
    return int64_t(timegm(&tm));
}

// Builds one catalogue entry: its own length at offset 0, begin at 4, end at 12, the value 1 at 20
// and the announced size at 24. entrySize must be at least 28, or the last write would run past
// the vector; bytes beyond 28 stay zero. The announced size need not match what arrives, and 0
// leaves the job without a basis for percentages.
std::vector<uint8_t> entry(int64_t beginSec, int64_t endSec, uint32_t size, size_t entrySize = 28)
{
    std::vector<uint8_t> e(entrySize, 0);
    put32(e.data(), uint32_t(entrySize));
    const KXNetDateTime b = dateTime(beginSec), en = dateTime(endSec);
    std::memcpy(e.data() + 4, &b, 8);
    std::memcpy(e.data() + 12, &en, 8);
    put32(e.data() + 20, 1);
    put32(e.data() + 24, size);
    return e;
}

// One callback's arguments, kept in the order they came. For a percent status value is the
// percentage; index tells which entry of the job the report belongs to, counted from 0.
struct Report
{
    uint32_t status, value, index;
};

// The statuses of one download, with waits that have deadlines.
class DownloadClient
{
public:
    // Static so that it fits the C callback; user must be the DownloadClient that was put into
    // user_param. The report is added under the lock that waitFor() holds while it tests its
    // condition, so no wake-up can fall between that test and the wait.
    static void onStatus(uint32_t status, uint32_t value, uint32_t index, void *user)
    {
        auto *self = static_cast<DownloadClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_reports.push_back({status, value, index});
        self->m_changed.notify_all();
    }
    // Counts over all reports since the client was made, so a status that arrived before the call
    // satisfies it at once. Returns false when kWaitMs pass without count matches, which lets a
    // test fail instead of hanging.
    bool waitFor(uint32_t status, size_t count = 1)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), [&] {
            return size_t(std::count_if(m_reports.begin(), m_reports.end(),
                                        [&](const Report &r) { return r.status == status; })) >= count;
        });
    }
    std::vector<Report> reports()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_reports;
    }
    // Works on the copy from reports(), which takes the lock itself; m_lock is not recursive, so
    // this must not be called with it held.
    size_t count(uint32_t status)
    {
        std::vector<Report> r = reports();
        return size_t(std::count_if(r.begin(), r.end(), [&](const Report &x) { return x.status == status; }));
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
};

// One download request as devsim saw it, filled by opens() from a 16-byte record of its answer.
// Tests use the number of these to tell how often a job asked, and beginSec to tell where a
// resumed request started.
struct DownloadOpen
{
    uint32_t entries, flagByte;
    int64_t beginSec;
};

// Every frame's (size, md5) in a target, and whether its frames are key frames, in order.
std::vector<int> keyFlags(const std::string &path)
{
    std::string out;
    // With csv=p=0 ffprobe prints one bare value per frame and no section name, so each non-empty
    // line becomes one flag, 1 for a key frame. If ffprobe prints nothing the result is empty,
    // which the caller has to check before it uses front().
    kxtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                        "frame=key_frame", "-of", "csv=p=0", path},
                       &out);
    std::vector<int> flags;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            flags.push_back(std::stoi(line));
    return flags;
}

// Presentation times in seconds, in the order ffprobe outputs the frames. std::stod throws on a
// line that is no number, so a frame without a time ends the test with an exception instead of
// being skipped.
std::vector<double> frameTimes(const std::string &path)
{
    std::string out;
    kxtest::runProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                        "-of", "csv=p=0", path},
                       &out);
    std::vector<double> times;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            times.push_back(std::stod(line));
    return times;
}

// Members are destroyed in reverse order of declaration: the session goes before the client, and
// the directory goes last, after everything that may still write into it.
class Download : public testing::Test
{
protected:
    // Starts devsim with 20 recorded minutes on channel 0 and returns once the login succeeded. A
    // GOP of 25 at 25 frames per second puts a key frame at every whole second, and the 50-frame
    // loop repeats every two seconds; the expected counts and md5 lists of the tests rest on this.
    // Extra options go after the common ones.
    void givenDevice(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--record",      "0=2026-04-10T10:00:00..2026-04-10T10:20:00",
                                      "--main-video",  "320x180@25",
                                      "--loop-frames", std::to_string(kLoopFrames),
                                      "--gop",         "25",
                                      "--dump-source", dir.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        session = std::make_unique<DeviceSession>(simArgs("plain", args));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    std::string target(const std::string &name) const { return dir.path() + "/" + name; }
    // Names and entries of a by-file job; the names stay valid for the fixture's life.
    KXNetDownloadByFileParam byFile(const std::vector<std::vector<uint8_t>> &entries,
                                    const std::vector<std::string> &names, int maxMb = 0)
    {
        // The returned block points into entryBytes and nameBytes, and each call refills both. A
        // block from an earlier call must therefore not be used after the next one.
        entryBytes.clear();
        for (const auto &e : entries)
            entryBytes.insert(entryBytes.end(), e.begin(), e.end());
        // Each name gets a zeroed slot of fixed size, and at most KXNET_DOWNLOAD_NAME_SIZE - 1
        // bytes are copied, so a terminator always remains; a longer name is cut.
        nameBytes.assign(names.size() * KXNET_DOWNLOAD_NAME_SIZE, 0);
        for (size_t i = 0; i < names.size(); ++i)
            std::memcpy(&nameBytes[i * KXNET_DOWNLOAD_NAME_SIZE], names[i].c_str(),
                        std::min<size_t>(names[i].size(), KXNET_DOWNLOAD_NAME_SIZE - 1));
        KXNetDownloadByFileParam p{};
        // The kind is taken from the first entry alone, so all entries of a call must have the
        // same length: 28 bytes is kind 1, any other length kind 2.
        p.entry_kind = entries.empty() || entries[0].size() == 28 ? 1 : 2;
        p.entries = entryBytes.data();
        p.file_names = nameBytes.data();
        // The count comes from the names, so the caller has to pass as many entries as names;
        // otherwise the job would be told of entries that the buffer does not hold.
        p.count = int32_t(names.size());
        p.status_callback = &DownloadClient::onStatus;
        p.user_param = client.get();
        p.max_file_size = maxMb;
        return p;
    }
    // Keeps the handle in job, so TearDown() stops the download even if an assertion leaves the
    // test early.
    void start(const KXNetDownloadByFileParam &p)
    {
        job = KXNetStartDownloadByFile(session->handle, &p);
        ASSERT_NE(job, nullptr);
    }
    // Asks devsim over the session's own connection which download requests it received, so the
    // session must still be logged in. No connection, a failed request or an answer too short for
    // the count all give an empty list, which the tests notice by comparing its size.
    std::vector<DownloadOpen> opens()
    {
        std::vector<DownloadOpen> out;
        std::shared_ptr<kxnet::DevConnection> connection = session->connection();
        auto answer = std::make_unique<kxnet::MsgBuf>();
        kxnet::MsgHeadWrap head;
        head.mainType = 65004;
        head.seq = kxnet::MsgHeadWrap::nextSeq();
        if (!connection || !connection->request(head, nullptr, *answer, 10000) || answer->head.size < 4)
            return out;
        const uint8_t *p = answer->payload();
        // The payload is a 32-bit count followed by records of 16 bytes. Record i ends at 4 + 16 *
        // (i + 1), so two records need 36 bytes; the second condition stops the loop when the
        // count promises more than the answer holds.
        for (uint32_t i = 0; i < get32(p) && 4 + 16 * (i + 1) <= answer->head.size; ++i)
            out.push_back({get32(p + 4 + 16 * i), get32(p + 8 + 16 * i), secondsOf(p + 12 + 16 * i)});
        return out;
    }
    // Hashes of the frames in the stream devsim dumped into the directory, one per frame of the
    // loop. Only available after givenDevice().
    std::vector<std::string> sourceMd5() const
    {
        return kxtest::frameMd5(dir.path() + "/ch0_main.h264", "0:v");
    }
    // Runs before the members are destroyed, so the job is stopped while the client, the session
    // and the parameter buffers still exist. Tests that never fill job pass a null handle here.
    void TearDown() override { KXNetStopDownloadFile(&job); }

    kxtest::TempDir dir;
    // Jobs hold this object's raw address as user_param. Tests that loop over several devices
    // replace it, after stopping the job, so that the counts start from zero again.
    std::unique_ptr<DownloadClient> client = std::make_unique<DownloadClient>();
    std::unique_ptr<DeviceSession> session;
    KXNetDownloadHandle job = nullptr;
    std::vector<uint8_t> entryBytes;
    std::vector<char> nameBytes;
};

TEST_F(Download, ThreeFilesByListArriveWholeWithOneCloseAtTheEnd)
{
    givenDevice();
    const std::vector<std::string> names{target("a.mp4"), target("b.mp4"), target("c.mp4")};
    // Three adjacent pieces of two seconds each. A piece is exactly one turn of the 50-frame loop,
    // which is why every file can be compared with the whole source list below.
    start(byFile({entry(kSpanBegin, kSpanBegin + 2, 4000), entry(kSpanBegin + 2, kSpanBegin + 4, 4000),
                  entry(kSpanBegin + 4, kSpanBegin + 6, 4000)},
                 names));
    ASSERT_TRUE(client->waitFor(KXNetMsgDownloadRecordClosed));
    KXNetStopDownloadFile(&job);

    const std::vector<Report> reports = client->reports();
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto first =
            std::find_if(reports.begin(), reports.end(), [&](const Report &r) { return r.index == i; });
        // Every file must open with a percent report of 1 before anything else is said about it,
        // so a caller learns that the file has begun.
        ASSERT_NE(first, reports.end());
        EXPECT_EQ(first->status, uint32_t(KXNetMsgDownloadRecordPercent));
        EXPECT_EQ(first->value, 1u);
        EXPECT_EQ(std::count_if(
                      reports.begin(), reports.end(),
                      [&](const Report &r) { return r.index == i && r.status == KXNetMsgDownloadRecordOK; }),
                  1);
        for (const Report &r : reports)
            EXPECT_FALSE(r.status == KXNetMsgDownloadRecordPercent && r.value > 100);
    }
    EXPECT_EQ(client->count(KXNetMsgDownloadRecordClosed), 1u);
    // Closed speaks for the whole job, not for a file: it comes once and nothing may follow it.
    EXPECT_EQ(reports.back().status, uint32_t(KXNetMsgDownloadRecordClosed));
    EXPECT_EQ(client->count(KXNetMsgDownloadRecordStoreFail), 0u);

    const std::vector<std::string> source = sourceMd5();
    ASSERT_EQ(source.size(), size_t(kLoopFrames));
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(kxtest::probeStream(name, "v:0", "codec_name"), "h264");
        EXPECT_EQ(kxtest::probeStream(name, "v:0", "width"), "320");
        EXPECT_EQ(kxtest::probeStream(name, "v:0", "height"), "180");
        EXPECT_EQ(kxtest::probeStream(name, "v:0", "nb_read_packets", true), std::to_string(kLoopFrames));
        EXPECT_EQ(kxtest::frameMd5(name, "0:v"), source);
    }
}

TEST_F(Download, ASizeLimitSplitsAtKeyFramesAndThePartsHoldEveryFrame)
{
    givenDevice();
    const int seconds = 400;
    // 400 seconds at 25 frames per second are 10000 frames, enough to pass the limit of 1 at least
    // once. The entry announces size 0, which the percentage check at the end relies on.
    start(byFile({entry(kSpanBegin, kSpanBegin + seconds, 0)}, {target("clip.mp4")}, 1));
    ASSERT_TRUE(client->waitFor(KXNetMsgDownloadRecordClosed));
    KXNetStopDownloadFile(&job);

    std::vector<std::string> parts;
    // Directory iteration has no defined order, so the parts are collected first and sorted
    // afterwards.
    for (const auto &f : std::filesystem::directory_iterator(dir.path()))
        if (f.path().extension() == ".mp4")
            parts.push_back(f.path().string());
    // Sorting by name works because '.' precedes '_' in ASCII, which puts the unsplit name first,
    // and because the dates in the other names have fixed width.
    std::sort(parts.begin(), parts.end()); // "clip.mp4", then the parts in time order
    ASSERT_GE(parts.size(), 2u);
    ASSERT_EQ(parts.front(), target("clip.mp4"));
    const std::vector<std::string> source = sourceMd5();
    std::vector<std::string> all;
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(parts[i]);
        // Later parts carry a date and time after the stem. The span ends at 10:06:40, so the hour
        // is 10 in every one of them.
        if (i > 0) {
            EXPECT_EQ(parts[i].rfind(target("clip_2026-04-10_10-"), 0), 0u);
        }
        // A part that began with any other frame could not be decoded without the part before it.
        const std::vector<int> keys = keyFlags(parts[i]);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.front(), 1);
        const std::vector<std::string> md5 = kxtest::frameMd5(parts[i], "0:v");
        all.insert(all.end(), md5.begin(), md5.end());
    }
    // The total and the comparison complement each other. Losing 50 frames in a row would leave
    // the looped hashes in step and shows only in the total; a single frame lost or doubled at a
    // split shifts every hash after it, so frame 50 would no longer match source frame 0.
    ASSERT_EQ(all.size(), size_t(seconds * 25));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], source[i % source.size()]) << "frame " << i;
    // Entries of size 0 have no basis for a percentage.
    for (const Report &r : client->reports())
        EXPECT_FALSE(r.status == KXNetMsgDownloadRecordPercent && r.value != 1);
}

TEST_F(Download, AResumedFileHoldsEveryFrameOnceInRisingTimeOrder)
{
    givenDevice({"--download-close-after", "20000"});
    const int seconds = 10;
    start(byFile({entry(kSpanBegin, kSpanBegin + seconds, 4000)}, {target("resumed.mp4")}));
    ASSERT_TRUE(client->waitFor(KXNetMsgDownloadRecordClosed));
    KXNetStopDownloadFile(&job);

    const std::vector<DownloadOpen> o = opens();
    // One request from the start and one after the device closed the connection part way.
    ASSERT_EQ(o.size(), 2u);
    EXPECT_EQ(o[0].beginSec, kSpanBegin);
    // The second request starts one second before the last key frame written, a whole second of the span.
    EXPECT_GT(o[1].beginSec, kSpanBegin);
    EXPECT_LT(o[1].beginSec, kSpanBegin + seconds);

    // The second request reaches back before the last key frame written, so the device sends some
    // frames twice. Exactly 250 frames in the source's order show that the repeated ones were
    // dropped and none went missing.
    const std::string file = target("resumed.mp4");
    const std::vector<std::string> source = sourceMd5();
    const std::vector<std::string> md5 = kxtest::frameMd5(file, "0:v");
    ASSERT_EQ(md5.size(), size_t(seconds * 25));
    for (size_t i = 0; i < md5.size(); ++i)
        ASSERT_EQ(md5[i], source[i % source.size()]) << "frame " << i;
    // Hashes repeat every 50 frames and say nothing about timing, so the times are checked
    // separately; they must rise strictly across the join.
    const std::vector<double> times = frameTimes(file);
    ASSERT_EQ(times.size(), size_t(seconds * 25));
    for (size_t i = 1; i < times.size(); ++i)
        ASSERT_GT(times[i], times[i - 1]) << "frame " << i;
}

TEST_F(Download, OrderlyClosesUseUpTheAttemptsAndResetsCostNone)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> knobs;
        bool completes;
        // Number of requests devsim must have seen. In the second case that is one ended by the
        // reset, five ended by closes and one that completes: 1 + 5 + 1 = 7. In the first the
        // sixth close uses up the last attempt, so there is no seventh request.
        size_t opens;
    };
    const Case cases[] = {
        {"six orderly closes end the job",
         {"--download-close-after", "5000", "--download-close-times", "6"},
         false,
         6},
        {"a reset and five closes leave one attempt",
         {"--download-reset-after", "5000", "--download-close-after", "5000", "--download-close-times", "5"},
         true,
         7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Both cases write to the same name in the same directory, so leftovers of the first would
        // falsify the existence checks of the second.
        for (const char *name : {"tries.mp4", "tries.mp4.part"})
            std::filesystem::remove(target(name));
        // A new devsim for each case, so its close counter and its list of requests start empty.
        givenDevice(c.knobs);
        // Uses the class directly instead of the C call, because waitEnded() covers both outcomes
        // while the final status differs between them.
        std::shared_ptr<kxnet::DownloadRecord> raw = kxnet::DownloadRecord::byFile(
            session->connection(), byFile({entry(kSpanBegin, kSpanBegin + 10, 4000)}, {target("tries.mp4")}));
        ASSERT_TRUE(raw && raw->start());
        ASSERT_TRUE(raw->waitEnded(kWaitMs));
        EXPECT_EQ(opens().size(), c.opens);
        EXPECT_EQ(client->count(KXNetMsgDownloadRecordClosed), c.completes ? 1u : 0u);
        // Used-up attempts are a failure the caller hears of, and the file is not passed off as whole.
        EXPECT_EQ(client->count(KXNetMsgDownloadRecordFail), c.completes ? 0u : 1u);
        EXPECT_EQ(client->count(KXNetMsgDownloadRecordOK), c.completes ? 1u : 0u);
        const std::vector<Report> reports = client->reports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().status,
                  uint32_t(c.completes ? KXNetMsgDownloadRecordClosed : KXNetMsgDownloadRecordFail));
        // A download is written under the name with ".part" added and has the plain name only once
        // it is complete, so exactly one of the two may exist.
        const std::string whole = target("tries.mp4"), partial = whole + ".part";
        EXPECT_EQ(std::filesystem::exists(whole), c.completes);
        EXPECT_EQ(std::filesystem::exists(partial), !c.completes);
        if (c.completes) {
            EXPECT_EQ(kxtest::probeStream(whole, "v:0", "nb_read_packets", true), std::to_string(10 * 25));
        } else {
            // What arrived stays readable under the name that says it is partial.
            const size_t frames = kxtest::frameMd5(partial, "0:v").size();
            EXPECT_GT(frames, 0u);
            EXPECT_LT(frames, size_t(10 * 25));
        }
        // The job goes first, as it uses the session's connection and reports to the client; only
        // then may both be replaced for the next case.
        raw->stop();
        session.reset();
        client = std::make_unique<DownloadClient>();
    }
}

TEST_F(Download, AFullDiskIsAStoreFailureAndNeverAFinishedFile)
{
    for (const char *name : {"full.mp4", "full.kxr"}) {
        SCOPED_TRACE(name);
        givenDevice();
        // The limit comes after devsim started: only this process's writes hit it.
        std::signal(SIGXFSZ, SIG_IGN);
        // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with EFBIG instead, and the download meets it like any
        // other write error.
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be
        // set again without privileges.
        small.rlim_cur = 16 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        start(byFile({entry(kSpanBegin, kSpanBegin + 10, 4000)}, {target(name)}));
        // The result is kept rather than asserted here: an assertion would return from the test
        // with the small limit still in force for every later write of this process.
        const bool failed = client->waitFor(KXNetMsgDownloadRecordStoreFail);
        KXNetStopDownloadFile(&job);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_TRUE(failed);
        EXPECT_EQ(client->count(KXNetMsgDownloadRecordOK), 0u);
        EXPECT_EQ(client->count(KXNetMsgDownloadRecordClosed), 0u);
        // The next turn logs in to a new device and needs an empty report list, or the StoreFail
        // of this turn would satisfy its wait at once.
        session.reset();
        client = std::make_unique<DownloadClient>();
    }
}

TEST_F(Download, ByTimeKeepsItsPercentWithin100AndEndsAtItsFileEndCount)
{
    // A pause between the device's files lets a percentage be reported after the first file.
    givenDevice({"--record-file-minutes", "1", "--download-file-pause-ms", "400"});
    KXNetDownloadByTimeParam p{};
    // Starts in the middle of the device's first one-minute file, so the pieces are 10:00:30 to
    // 10:01, 10:01 to 10:02 and 10:02 to 10:02:30.
    p.begin_time = dateTime(kSpanBegin + 30);
    p.end_time = dateTime(kSpanBegin + 150); // three record files of the device: 30 s, 60 s, 30 s
    std::snprintf(p.file_name, sizeof p.file_name, "%s", target("span.mp4").c_str());
    // The second file ends 30 + 60 = 90 seconds into the request. The job closes there with 2250
    // frames, although the full request would hold 3000.
    p.file_end_count = 2;
    p.total_size = 10000; // less than the span holds
    p.status_callback = &DownloadClient::onStatus;
    p.user_param = client.get();
    job = KXNetStartDownloadByTime(session->handle, &p);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(client->waitFor(KXNetMsgDownloadRecordClosed));
    KXNetStopDownloadFile(&job);

    uint32_t highest = 0;
    for (const Report &r : client->reports())
        if (r.status == KXNetMsgDownloadRecordPercent)
            highest = std::max(highest, r.value);
    // More bytes arrive than total_size announces, so an uncapped percentage would pass 100.
    // Equality also shows that the value got as far as 100.
    EXPECT_EQ(highest, 100u);
    EXPECT_EQ(client->count(KXNetMsgDownloadRecordClosed), 1u);
    // A by-time job has one target for all the device's files, so it reports no OK for a single
    // file, just the Closed of the job.
    EXPECT_EQ(client->count(KXNetMsgDownloadRecordOK), 0u);
    ASSERT_EQ(opens().size(), 1u);
    EXPECT_EQ(opens()[0].flagByte, 1u);
    // The job ended at the second notice: the first 90 seconds are in the file.
    EXPECT_EQ(kxtest::probeStream(target("span.mp4"), "v:0", "nb_read_packets", true),
              std::to_string(90 * 25));
}

TEST_F(Download, RefusesBlocksItCannotServe)
{
    givenDevice();
    // 244 characters before the directory is added, long enough that the date suffix of split
    // parts no longer fits into a name slot.
    const std::string longName = target(std::string(240, 'n') + ".mp4");
    struct Case
    {
        const char *why;
        // Changes one field of a block that is built anew for each case, so a spoiled field does
        // not carry over into the next.
        std::function<void(KXNetDownloadByFileParam &)> spoil;
    };
    const Case cases[] = {
        {"no entries", [](KXNetDownloadByFileParam &p) { p.entries = nullptr; }},
        {"no names", [](KXNetDownloadByFileParam &p) { p.file_names = nullptr; }},
        {"count 0", [](KXNetDownloadByFileParam &p) { p.count = 0; }},
        {"entry kind 3", [](KXNetDownloadByFileParam &p) { p.entry_kind = 3; }},
        {"no callback", [](KXNetDownloadByFileParam &p) { p.status_callback = nullptr; }},
        {"split parts whose names would not fit", [](KXNetDownloadByFileParam &p) { p.max_file_size = 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXNetDownloadByFileParam p = byFile({entry(kSpanBegin, kSpanBegin + 2, 4000)}, {longName});
        c.spoil(p);
        EXPECT_EQ(KXNetStartDownloadByFile(session->handle, &p), nullptr);
    }
    // Without a split the long name is a target like any other; a name without '.' fails at the first frame.
    start(byFile({entry(kSpanBegin, kSpanBegin + 2, 4000)}, {target("noextension")}));
    // The block itself is accepted, since start() asserts a handle; the bad name surfaces later,
    // as a status.
    ASSERT_TRUE(client->waitFor(KXNetMsgDownloadRecordStoreFail));
    EXPECT_EQ(client->count(KXNetMsgDownloadRecordOK), 0u);
    KXNetDownloadByTimeParam t{};
    t.status_callback = &DownloadClient::onStatus;
    EXPECT_EQ(KXNetStartDownloadByTime(session->handle, &t), nullptr) << "total_size 0";
    // The block is complete, so the null session handle is the only reason left to refuse it.
    const KXNetDownloadByFileParam valid = byFile({entry(kSpanBegin, kSpanBegin + 2, 1)}, {target("x.mp4")});
    EXPECT_EQ(KXNetStartDownloadByFile(nullptr, &valid), nullptr);
}

} // namespace

namespace {

// Frames of a record file read back through the record-file interface (raw: the base class).
std::vector<std::vector<uint8_t>> readBack(const std::string &path, bool raw)
{
    std::unique_ptr<kxplay::CBaseRecordFile> file =
        raw ? std::make_unique<kxplay::CBaseRecordFile>() : kxplay::CreateRecordFile(path.c_str());
    std::vector<std::vector<uint8_t>> frames;
    if (!file || file->Open(path.c_str(), true, nullptr, false, nullptr) != kxplay::kRecordOk)
        return frames;
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        // ReadFrame takes the room in the buffer through size and returns the frame's length in
        // it, so size has to be set anew for every frame; otherwise each read would be limited to
        // the length of the one before.
        int size = int(buffer.size());
        if (file->ReadFrame(buffer.data(), size) != kxplay::kRecordOk)
            break;
        frames.emplace_back(buffer.begin(), buffer.begin() + size);
    }
    file->Close();
    return frames;
}

// Name blocks for the older calls: one zeroed slot per path, KXNET_DOWNLOAD_NAME_ENTRY_SIZE apart,
// with paths cut at 259 bytes. The caller keeps the vector, as the parameter block only points
// into it.
std::vector<uint8_t> nameEntries(const std::vector<std::string> &paths)
{
    std::vector<uint8_t> out(paths.size() * KXNET_DOWNLOAD_NAME_ENTRY_SIZE, 0);
    for (size_t i = 0; i < paths.size(); ++i)
        std::memcpy(&out[i * KXNET_DOWNLOAD_NAME_ENTRY_SIZE], paths[i].c_str(),
                    std::min<size_t>(paths[i].size(), 259));
    return out;
}

} // namespace

TEST_F(Download, TheOlderFormTellsEmptyFilesAndReportsEveryEnd)
{
    givenDevice();
    const std::vector<std::string> paths{target("old0.kxr"), target("old1.kxr")};
    const std::vector<uint8_t> names = nameEntries(paths);
    std::vector<uint8_t> entries = entry(kSpanBegin, kSpanBegin + 2, 4000);
    const std::vector<uint8_t> empty =
        entry(kSpanBegin + 86400, kSpanBegin + 86402, 4000); // nothing recorded
    // The entries must lie back to back in one buffer, 28 bytes each, in the same order as the
    // names.
    entries.insert(entries.end(), empty.begin(), empty.end());
    KXNetDownloadRecordParamEx p{};
    p.entries = entries.data();
    p.name_entries = names.data();
    p.count = 2;
    p.status_callback = &DownloadClient::onStatus;
    p.user_param = client.get();
    KXNetDownloadRecordHandle old = KXNetStartDownloadRecordEx(session->handle, &p);
    ASSERT_NE(old, nullptr);
    ASSERT_TRUE(client->waitFor(KXNetMsgDownloadRecordClosed));
    KXNetStopDownloadRecord(&old);
    EXPECT_EQ(old, nullptr);

    // Percent reports are left out because their number depends on how the data arrives; the
    // remaining statuses must come in exactly this order. The entry without recordings yields
    // NoFile and does not stop the job from closing normally.
    std::vector<uint32_t> ends;
    for (const Report &r : client->reports())
        if (r.status != KXNetMsgDownloadRecordPercent)
            ends.push_back(r.status);
    EXPECT_EQ(ends, (std::vector<uint32_t>{KXNetMsgDownloadRecordOK, KXNetMsgDownloadRecordNoFile,
                                           KXNetMsgDownloadRecordClosed}));
    const std::vector<std::vector<uint8_t>> frames = readBack(paths[0], false);
    ASSERT_EQ(frames.size(), size_t(kLoopFrames));
    for (size_t i = 0; i < frames.size(); ++i) {
        // Each frame carries its time in microseconds at offset 16 of its header. At 25 frames per
        // second the step is 40000, so frame 1 is due at 0.04 s and frame 49 at 1.96 s after the
        // begin of the span.
        uint64_t time;
        std::memcpy(&time, frames[i].data() + 16, 8);
        EXPECT_EQ(time, uint64_t(kSpanBegin) * 1000000 + i * 40000) << "frame " << i;
    }
}

TEST_F(Download, TheRawVariantWritesTheFramesAsTheyCame)
{
    givenDevice();
    const std::vector<uint8_t> names = nameEntries({target("raw.bin")});
    const std::vector<uint8_t> entries = entry(kSpanBegin, kSpanBegin + 2, 4000);
    KXNetDownloadRecordParamEx p{};
    p.entries = entries.data();
    p.name_entries = names.data();
    p.count = 1;
    p.status_callback = &DownloadClient::onStatus;
    p.user_param = client.get();
    KXNetDownloadRecordHandle raw = KXNetStartDownloadPictureEx(session->handle, &p);
    ASSERT_NE(raw, nullptr);
    ASSERT_TRUE(client->waitFor(KXNetMsgDownloadRecordClosed));
    KXNetStopDownloadPicture(&raw);
    EXPECT_EQ(client->count(KXNetMsgDownloadRecordOK), 1u);
    // Unlike the other forms, this one gives no percentages, not even the initial 1.
    EXPECT_EQ(client->count(KXNetMsgDownloadRecordPercent), 0u);
    // Read through the base class, since no format is to be chosen from the file's name.
    const std::vector<std::vector<uint8_t>> frames = readBack(target("raw.bin"), true);
    ASSERT_EQ(frames.size(), size_t(kLoopFrames));
    // Byte 4 of a stored frame is its type letter. The piece begins at a key frame, and with a GOP
    // of 25 the frame after it is a predicted one.
    EXPECT_EQ(frames[0][4], 'I');
    EXPECT_EQ(frames[1][4], 'P');
}
