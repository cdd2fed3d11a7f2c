// Snapshots, device pictures and the timing request against a devsim child: files compared with the pictures
// devsim sent, refused and hostile lengths, the picture job's attempts and the timing job's single callback.
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "MediaFixtures.h"
#include "transfers/CDeviceCapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <kxnet.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

// A wait ends as soon as its condition holds, so only a failing test takes the full 30 s.
constexpr int kWaitMs = 30000;

KXNetDevCaptureParam captureParam(const std::string &path, uint32_t channel = 0)
{
    KXNetDevCaptureParam p{};
    p.channel = channel;
    // snprintf cuts a path that is longer than the field and still ends it with a zero.
    std::snprintf(p.path, sizeof p.path, "%s", path.c_str());
    p.capture_word = 8;
    return p;
}

// What a picture or timing job hands back, with waits that have deadlines.
class JobClient
{
public:
    static void onPicture(const KXNetPictureRecord *record, void *user, uint32_t zero, uint32_t kind)
    {
        auto *self = static_cast<JobClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        const auto *bytes = static_cast<const uint8_t *>(record->data);
        self->pictures.emplace_back(bytes, bytes + record->size);
        self->kinds.push_back(kind);
        // Counts the calls whose zero argument is 0 and whose kind equals the record's own. The
        // total matches the number of pictures only if every call passed both checks.
        self->zeros += zero == 0 && record->kind == kind ? 1 : 0;
        self->m_changed.notify_all();
    }
    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<JobClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->statuses.push_back(status);
        self->m_changed.notify_all();
    }
    static void onTiming(const void *answer, void *user)
    {
        auto *self = static_cast<JobClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        ++self->timingCalls;
        self->timingNull = answer == nullptr;
        if (answer) {
            const auto *bytes = static_cast<const uint8_t *>(answer);
            // The answer's first 32-bit value is its total length, those four bytes included: an
            // answer that starts with 24 is copied as 24 bytes. A null answer leaves timingAnswer
            // untouched.
            self->timingAnswer.assign(bytes, bytes + get32(bytes));
        }
        self->m_changed.notify_all();
    }
    // The predicate runs with m_lock held, so it reads the members directly and must not take the
    // lock itself.
    template <typename Pred> bool waitUntil(Pred pred)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(kWaitMs), pred);
    }

    // The fields below are public and are read without the lock, which the tests do only after
    // they have stopped the job.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<uint32_t> kinds;
    int zeros = 0;
    std::vector<uint32_t> statuses;
    int timingCalls = 0;
    bool timingNull = false;
    std::vector<uint8_t> timingAnswer;
};

class Capture : public testing::Test
{
protected:
    void givenDevice(std::vector<std::string> extra = {})
    {
        // --dump-source makes devsim write the pictures it sends into the test's directory. The
        // tests read them back from there as the expected bytes.
        std::vector<std::string> args{"--dump-source", dir.path()};
        args.insert(args.end(), extra.begin(), extra.end());
        session = std::make_unique<DeviceSession>(simArgs("plain", args));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    std::string file(const std::string &name) const { return dir.path() + "/" + name; }
    // The asynchronous capture, to its end.
    void captureAsync(const KXNetDevCaptureParam &p)
    {
        auto job = std::make_shared<kxnet::CAsyncDeviceCapture>(session->connection(), p);
        ASSERT_TRUE(job->start());
        // The job is waited for before it is stopped, so that the stop does not cut the capture
        // short and the file can be judged.
        ASSERT_TRUE(job->waitEnded(kWaitMs));
        job->stop();
    }

    // Declared before the session and so destroyed after it: the directory is still there while
    // devsim shuts down.
    kxtest::TempDir dir;
    std::unique_ptr<DeviceSession> session;
    JobClient client;
};

TEST_F(Capture, WritesTheDevicesPictureByteForByte)
{
    givenDevice();
    const KXNetDevCaptureParam p = captureParam(file("sync.jpg"), 1);
    ASSERT_EQ(KXNetCapture(session->handle, &p), 1);
    const std::vector<uint8_t> sent = kxtest::readFile(file("snapshot_ch1.jpg"));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(kxtest::readFile(file("sync.jpg")), sent);
    // Equal bytes alone would not show that the file is a picture, so its codec is probed as well.
    EXPECT_EQ(kxtest::probeStream(file("sync.jpg"), "v:0", "codec_name"), "mjpeg");

    captureAsync(captureParam(file("async.jpg"), 1));
    EXPECT_EQ(kxtest::readFile(file("async.jpg")), sent);

    const KXNetDevCaptureParam handled = captureParam(file("handle.jpg"), 1);
    KXNetCaptureHandle job = KXNetAsyncCapture(session->handle, &handled);
    ASSERT_NE(job, nullptr);
    // The stop may come before the picture does, so no file is checked here, only that the handle
    // is given and then cleared.
    KXNetStopCapture(&job);
    EXPECT_EQ(job, nullptr);
}

TEST_F(Capture, RefusesEmptyOversizedAndRefusedPicturesWithoutAFile)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> knobs;
        bool asyncToo; // the asynchronous form does not look at the result
    };
    // 16 MiB + 1 is 16 * 1024 * 1024 + 1 = 16777217, one byte over the largest accepted length.
    // The third case sends that length with a refusal, so the length has to be checked there too.
    const Case cases[] = {
        {"length 0", {"--capture-length", "0"}, true},
        {"16 MiB + 1", {"--capture-length", "16777217"}, true},
        {"16 MiB + 1 in a refusal", {"--capture-refuse", "1", "--capture-length", "16777217"}, true},
        {"refused", {"--capture-refuse", "50"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        givenDevice(c.knobs);
        const KXNetDevCaptureParam p = captureParam(file("refused.jpg"));
        EXPECT_EQ(KXNetCapture(session->handle, &p), 0);
        if (c.asyncToo)
            captureAsync(p);
        EXPECT_FALSE(std::filesystem::exists(file("refused.jpg")));
        // Ends this devsim before the next case starts its own; assigning the new session would
        // end the old one only after the new one was running.
        session.reset();
    }
    const KXNetDevCaptureParam p = captureParam(file("x.jpg"));
    EXPECT_EQ(KXNetCapture(nullptr, &p), 0);
}

TEST_F(Capture, AFileThatCannotTakeThePictureIsRemoved)
{
    givenDevice();
    // A directory where the file should be: nothing can be written, nothing is left.
    EXPECT_FALSE(kxnet::writeWholeFile(dir.path(), "x", 1));
    const KXNetDevCaptureParam p = captureParam(file("missing/dir/shot.jpg"));
    EXPECT_EQ(KXNetCapture(session->handle, &p), 0);
    EXPECT_FALSE(std::filesystem::exists(file("missing")));
    // A file size limit lets the file open and stops the bytes: the partial file goes.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored because its default action would end the test process; with it ignored,
    // the write past the limit fails with an error instead.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Four of the seven bytes of "picture" fit, so a partial file exists when the write fails.
    // Only the soft limit is lowered, which lets the old value be set again.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = kxnet::writeWholeFile(file("short.jpg"), "picture", 7);
    // The limit holds for the whole process, so it is put back before any check can write output
    // to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_FALSE(std::filesystem::exists(file("short.jpg")));
    // A full device named through a link: the write fails, but what is not a picture file is never removed.
    struct stat full;
    // Writes to /dev/full fail for lack of space. This part is skipped where that device does not
    // exist.
    if (::stat("/dev/full", &full) == 0 && S_ISCHR(full.st_mode)) {
        const std::string link = file("full.jpg");
        ASSERT_EQ(::symlink("/dev/full", link.c_str()), 0);
        EXPECT_FALSE(kxnet::writeWholeFile(link, "picture", 7));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        // stat follows the link and so looks at the device itself, while is_symlink above looked
        // at the link.
        ASSERT_EQ(::stat("/dev/full", &full), 0);
        EXPECT_TRUE(S_ISCHR(full.st_mode)) << "the device stays a device";
    }
}

TEST_F(Capture, DevicePicturesArriveOneByOneThenTheEnd)
{
    givenDevice({"--picture", "0=2026-04-10T10:00:00", "--picture", "0=2026-04-10T11:00:00"});
    std::vector<uint8_t> request(40, 0);
    // A request starts with its own length, here 40; the rest stays zero.
    put32(request.data(), 40);
    KXNetGetPictureParam p{request.data(), &JobClient::onPicture, &JobClient::onStatus, &client};
    KXNetPictureHandle job = KXNetStartGetPicture(session->handle, &p);
    ASSERT_NE(job, nullptr);
    // 300 is the value of KXNetMsgRecordPlayClosed, the last status of a job. Once it is here,
    // both pictures have been handed over.
    ASSERT_TRUE(client.waitUntil([&] { return !client.statuses.empty() && client.statuses.back() == 300; }));
    KXNetStopGetPicture(&job);
    ASSERT_EQ(client.pictures.size(), 2u);
    EXPECT_EQ(client.kinds, (std::vector<uint32_t>{5, 5}));
    EXPECT_EQ(client.zeros, 2);
    EXPECT_EQ(client.pictures[0], kxtest::readFile(file("picture_0.jpg")));
    EXPECT_EQ(client.pictures[1], kxtest::readFile(file("picture_1.jpg")));
    EXPECT_EQ(client.statuses,
              (std::vector<uint32_t>{KXNetMsgRecordPlayIFrameEnd, KXNetMsgRecordPlayClosed}));
}

TEST_F(Capture, ARefusedPictureJobReportsWhileAttemptsRemainThenEnds)
{
    givenDevice({"--picture-refuse", "50"});
    std::vector<uint8_t> request(40, 0);
    put32(request.data(), 40);
    KXNetGetPictureParam p{request.data(), &JobClient::onPicture, &JobClient::onStatus, &client};
    KXNetPictureHandle job = KXNetStartGetPicture(session->handle, &p);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(client.waitUntil([&] { return !client.statuses.empty() && client.statuses.back() == 300; }));
    KXNetStopGetPicture(&job);
    // The refusal is reported twice and then the job closes by itself, so a device that keeps
    // refusing does not keep it running.
    EXPECT_EQ(client.statuses, (std::vector<uint32_t>{KXNetMsgNoPlaybackAuth, KXNetMsgNoPlaybackAuth,
                                                      KXNetMsgRecordPlayClosed}));
    EXPECT_TRUE(client.pictures.empty());

    // Apart from the length, this request is all zeros like the one above, so the length of 65
    // alone makes the start return null.
    std::vector<uint8_t> tooLong(65, 0);
    put32(tooLong.data(), 65);
    KXNetGetPictureParam q{tooLong.data(), &JobClient::onPicture, &JobClient::onStatus, &client};
    EXPECT_EQ(KXNetStartGetPicture(session->handle, &q), nullptr);
}

TEST_F(Capture, TimingHandsTheAnswerOverOnce)
{
    givenDevice();
    std::vector<uint8_t> request(24, 0);
    put32(request.data(), 24);
    // Bytes 4 to 23 become 28, 35 and so on up to 161, all different, so an answer that is shifted
    // or cut short cannot compare equal.
    for (size_t i = 4; i < request.size(); ++i)
        request[i] = uint8_t(i * 7);
    KXNetTimingParam p{&JobClient::onTiming, &client, request.data()};
    KXNetTimingHandle job = KXNetStartTiming(session->handle, &p);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(client.waitUntil([&] { return client.timingCalls > 0; }));
    KXNetStopTiming(&job);
    // Read after the stop, so a second call made while the job was stopping would be counted too.
    EXPECT_EQ(client.timingCalls, 1);
    EXPECT_FALSE(client.timingNull);
    EXPECT_EQ(client.timingAnswer, request);
}

TEST_F(Capture, ASilentTimingJobCallsBackOnceWithNullAfterItsWait)
{
    // Without the scale the job's 35 s would outlast the 30 s that waitUntil allows.
    TimeScale fast(35); // the 35 s wait becomes one second
    givenDevice({"--timing-silent"});
    std::vector<uint8_t> request(8, 0);
    put32(request.data(), 8);
    KXNetTimingParam p{&JobClient::onTiming, &client, request.data()};
    KXNetTimingHandle job = KXNetStartTiming(session->handle, &p);
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(client.waitUntil([&] { return client.timingCalls > 0; }));
    KXNetStopTiming(&job);
    EXPECT_EQ(client.timingCalls, 1);
    EXPECT_TRUE(client.timingNull);
}

} // namespace
