// Live streams against GStreamer's RTSP server: what arrives decodes like the served file, heads and
// statuses are right, audio is labelled, and every way a session ends reports 204 once.
#include "decoder/CFFmpegDecoder.h"
#include "decoder/VideoDecodeWrapper.h"
#include "OnvifLog.h"
#include "stream/CFrameAssembler.h"
#include "stream/StreamEvent.h"
#include "stream/onvifStream.h"
#include "support/Eventually.h"
#include "support/LoopbackListener.h"
#include "support/MediaFixtures.h"
#include "support/RtspServer.h"

#include <kxcommon/TimeScale.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <sys/time.h>
#include <thread>

namespace {

using namespace kxtest;
using kxonvif::onvifStream;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

uint32_t U32(const Bytes &f, size_t at)
{
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
uint16_t U16(const Bytes &f, size_t at)
{
    return uint16_t(f[at] | f[at + 1] << 8);
}

// What one stream handed to its callbacks, in the order it came.
struct Received
{
    mutable std::mutex lock;
    std::vector<int> statuses;
    std::vector<Bytes> video;
    std::vector<Bytes> audio;
    std::vector<uint32_t> lastVideoAtAudio; // number of the last video frame when each audio frame came
    int reconnects = 0;

    static void onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<Received *>(user);
        const auto *bytes = static_cast<const uint8_t *>(frame);
        std::lock_guard<std::mutex> g(self->lock);
        if (size > 4 && bytes[4] == 'A') {
            self->audio.emplace_back(bytes, bytes + size);
            self->lastVideoAtAudio.push_back(self->video.empty() ? 0 : U32(self->video.back(), 8));
        } else {
            self->video.emplace_back(bytes, bytes + size);
        }
    }
    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<Received *>(user);
        std::lock_guard<std::mutex> g(self->lock);
        self->statuses.push_back(int(status));
    }
    size_t videoCount() const
    {
        std::lock_guard<std::mutex> g(lock);
        return video.size();
    }
    size_t audioCount() const
    {
        std::lock_guard<std::mutex> g(lock);
        return audio.size();
    }
    int count(int status) const
    {
        std::lock_guard<std::mutex> g(lock);
        return int(std::count(statuses.begin(), statuses.end(), status));
    }
    std::vector<int> statusList() const
    {
        std::lock_guard<std::mutex> g(lock);
        return statuses;
    }
};

class RtspStreams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxcommon::setTimeScaleDivisor(4);
        kxonvif::StreamEvent::startLoop();
        kxplay::CFFmpegDecoder::LoadDll(nullptr);
    }
    void TearDown() override
    {
        for (auto &s : m_streams)
            onvifStream::stop_stream(s);
        EXPECT_TRUE(eventually([] { return onvifStream::liveReaders() == 0; }, 20s)) << "every reader ended";
        kxonvif::StreamEvent::stopLoop();
        kxcommon::setTimeScaleDivisor(1);
    }

    std::shared_ptr<onvifStream> &start(Received &r, const std::string &url, const char *user = "admin",
                                        const char *password = "secret")
    {
        KXNetPreviewParam preview{};
        preview.data_callback = &Received::onData;
        preview.status_callback = &Received::onStatus;
        preview.user_param = &r;
        KXNetConnectionParam conn{};
        conn.ip_or_id = "127.0.0.1";
        conn.port = 80;
        conn.user = user;
        conn.password = password;
        m_streams.push_back(onvifStream::start_stream(preview, conn, kxonvif::streamInfo{"", url, "profile_1"}));
        return m_streams.back();
    }

    // Outlives the streams: callbacks may come until TearDown stops them.
    Received &receiver() { return m_received.emplace_back(); }

    std::string passwordFile()
    {
        const std::string path = m_dir.file("password");
        WriteFileBytes(path, Bytes{'s', 'e', 'c', 'r', 'e', 't', '\n'});
        return path;
    }

    TempDir m_dir;
    std::deque<Received> m_received;
    std::vector<std::shared_ptr<onvifStream>> m_streams;
};

// Frames decoded one by one through the player's decode wrapper, drained at the end.
// Slices (VCL units) in a frame's Annex B payload.
int SlicesIn(const Bytes &frame, bool h265)
{
    int slices = 0;
    for (size_t i = 40; i + 4 < frame.size(); ++i) {
        if (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 1)
            continue;
        const uint8_t head = frame[i + 3];
        const int type = h265 ? (head >> 1) & 0x3F : head & 0x1F;
        slices += h265 ? type < 32 : type >= 1 && type <= 5;
        i += 3;
    }
    return slices;
}

Bytes DecodeReceived(const std::vector<Bytes> &frames)
{
    kxplay::VideoDecodeWrapper wrapper;
    Bytes out;
    __KX_DEC_FRAME_S__ p{};
    auto append = [&] {
        for (uint32_t y = 0; y < p.Height; ++y)
            out.insert(out.end(), p.Y + size_t(y) * p.YStride, p.Y + size_t(y) * p.YStride + p.Width);
        for (const uint8_t *plane : {p.U, p.V})
            for (uint32_t y = 0; y < p.Height / 2; ++y)
                out.insert(out.end(), plane + size_t(y) * p.UVStride, plane + size_t(y) * p.UVStride + p.Width / 2);
    };
    for (Bytes f : frames)
        if (wrapper.DecodeVideoFrame(reinterpret_cast<__KX_FRAME_S__ *>(f.data()), &p, true) == kxplay::kDecodeOk)
            append();
    while (wrapper.DrainVideoFrame(&p) == kxplay::kDecodeOk)
        append();
    return out;
}

TEST_F(RtspStreams, ServedFilesArriveAsThePlayerDecodesThem)
{
    struct Case
    {
        const char *why;
        const char *codec;
        std::vector<std::string> encoder;
        uint8_t codecByte;
        int slices; // of every picture
    };
    const Case cases[] = {
        {"H.264, one slice", "h264", {"-c:v", "libx264", "-bf", "0", "-g", "25"}, 1, 1},
        {"H.264, five slices", "h264", {"-c:v", "libx264", "-bf", "0", "-g", "25", "-x264-params", "slices=5"}, 1, 5},
        {"H.265, one slice", "h265", {"-c:v", "libx265", "-x265-params", "keyint=25:bframes=0"}, 7, 1},
        {"H.265, four slices", "h265", {"-c:v", "libx265", "-x265-params", "keyint=25:bframes=0:slices=4"}, 7, 4},
    };
    constexpr int kPictures = 50;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string mkv = m_dir.file(std::string("served-") + c.codec + std::to_string(c.encoder.size()) + ".mkv");
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "testsrc2=size=320x240:rate=25", "-frames:v", std::to_string(kPictures)};
        argv.insert(argv.end(), c.encoder.begin(), c.encoder.end());
        argv.push_back(mkv);
        const CommandResult made = RunCommand(argv);
        ASSERT_EQ(made.exitCode, 0) << made.err;

        RtspServer server(m_dir.path(), {"--codec", c.codec, "--file", mkv, "--auth", "digest", "--password-file",
                                         passwordFile()});
        ASSERT_TRUE(server.running());
        Received &r = receiver();
        start(r, server.url());
        ASSERT_TRUE(eventually([&] { return r.count(kxonvif::kStreamClosed) == 1; }, 30s))
            << "the end of the file ends the session";
        const std::vector<int> statuses = r.statusList();
        ASSERT_GE(statuses.size(), 3u);
        EXPECT_EQ(statuses[0], 201);
        EXPECT_EQ(statuses[1], 202);
        EXPECT_EQ(statuses.back(), 204);

        std::vector<Bytes> frames;
        {
            std::lock_guard<std::mutex> g(r.lock);
            frames = r.video;
        }
        ASSERT_GE(frames.size(), size_t(kPictures) / 2);
        for (size_t i = 0; i < frames.size(); ++i) {
            const Bytes &f = frames[i];
            ASSERT_GE(f.size(), 44u);
            EXPECT_EQ(std::memcmp(f.data(), "KXFm", 4), 0);
            EXPECT_TRUE(f[4] == 'I' || f[4] == 'P');
            EXPECT_EQ(f[5], c.codecByte);
            EXPECT_EQ(U32(f, 8), i + 1) << "numbered 1, 2, 3 ... per picture";
            EXPECT_EQ(SlicesIn(f, c.codecByte == 7), c.slices) << "a whole picture in frame " << i;
            EXPECT_EQ(U32(f, 12), f.size() - 40);
            EXPECT_EQ(U16(f, 32), 320) << "the SPS size";
            EXPECT_EQ(U16(f, 34), 240);
            EXPECT_EQ(Bytes(f.begin() + 40, f.begin() + 44), (Bytes{0, 0, 0, 1}));
        }
        EXPECT_EQ(frames[0][4], 'I');
        // Wall-clock time of the sender (RTCP) or of the host, as the head carries it: close to now.
        struct timeval now;
        gettimeofday(&now, nullptr);
        const uint64_t expected = kxonvif::CFrameAssembler::frameTime(uint64_t(now.tv_sec) * 1000000);
        uint64_t headTime = 0;
        std::memcpy(&headTime, frames.back().data() + 16, 8);
        EXPECT_LT(std::llabs(int64_t(headTime) - int64_t(expected)), 15 * 1000000LL);

        // ffmpeg's pictures of the file from the key frame the stream began with.
        const Bytes ours = DecodeReceived(frames);
        const Bytes reference = FfmpegDecode(mkv);
        const size_t picture = 320 * 240 * 3 / 2;
        ASSERT_EQ(reference.size(), kPictures * picture);
        ASSERT_FALSE(ours.empty());
        ASSERT_EQ(ours.size() % picture, 0u);
        bool matched = false;
        for (size_t start = 0; start + ours.size() <= reference.size() && !matched; start += 25 * picture)
            matched = std::equal(ours.begin(), ours.end(), reference.begin() + long(start));
        EXPECT_TRUE(matched) << ours.size() / picture << " pictures do not match the file from a key frame";
    }
}

TEST_F(RtspStreams, AudioFramesAreLabelledAndNumberedAfterVideo)
{
    // At real time: the server builds each audio encoder on the first DESCRIBE, which on a loaded machine
    // outlasts a scaled reply time-out, and the session's retry then asks for video alone.
    kxcommon::setTimeScaleDivisor(1);
    struct Case
    {
        const char *audio;
        uint8_t codec;
    };
    for (const Case &c : {Case{"pcma", 1}, Case{"pcmu", 2}, Case{"g722", 30}, Case{"g726", 6}}) {
        SCOPED_TRACE(c.audio);
        RtspServer server(m_dir.path(), {"--audio", c.audio});
        ASSERT_TRUE(server.running());
        Received &r = receiver();
        auto &stream = start(r, server.url());
        ASSERT_TRUE(eventually([&] { return r.videoCount() > 10 && r.audioCount() > 10; }, 30s))
            << r.videoCount() << " video, " << r.audioCount() << " audio frames, statuses "
            << ::testing::PrintToString(r.statusList()) << ", server " << ::testing::PrintToString(server.events());
        onvifStream::stop_stream(stream);
        std::lock_guard<std::mutex> g(r.lock);
        for (size_t i = 0; i < r.audio.size(); ++i) {
            const Bytes &a = r.audio[i];
            ASSERT_GT(a.size(), 40u);
            EXPECT_EQ(a[4], 'A');
            EXPECT_EQ(a[5], c.codec);
            EXPECT_EQ(U32(a, 32), 8000u);
            EXPECT_EQ(a[36], 1);
            EXPECT_EQ(a[37], 16);
            EXPECT_EQ(U32(a, 12), a.size() - 40);
            EXPECT_EQ(U16(a, 38), a.size() - 40);
            EXPECT_EQ(U32(a, 8), r.lastVideoAtAudio[i]) << "the number of the last video frame";
        }
    }
}

TEST_F(RtspStreams, EveryLossReportsClosedOnce)
{
    struct Case
    {
        const char *why;
        const char *password;
        const char *knob; // sent once playing; nullptr: none
        bool plays;
    };
    const Case cases[] = {
        {"wrong password", "wrong", nullptr, false},
        {"media held", "secret", "hold", true},
        {"end of stream", "secret", "eos", true},
        {"connection dropped by the server", "secret", "drop", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RtspServer server(m_dir.path(), {"--auth", "digest", "--password-file", passwordFile()});
        ASSERT_TRUE(server.running());
        Received &r = receiver();
        start(r, server.url(), "admin", c.password);
        if (c.plays) {
            ASSERT_TRUE(eventually([&] { return r.videoCount() > 5; }, 30s));
            server.knob(c.knob);
        }
        ASSERT_TRUE(eventually([&] { return r.count(kxonvif::kStreamClosed) == 1; }, 30s));
        std::this_thread::sleep_for(300ms);
        const std::vector<int> statuses = r.statusList();
        EXPECT_EQ(statuses.front(), 201);
        EXPECT_EQ(r.count(kxonvif::kStreamPlaying), c.plays ? 1 : 0);
        EXPECT_EQ(r.count(kxonvif::kStreamClosed), 1);
        EXPECT_EQ(statuses.back(), 204);
    }
}

TEST_F(RtspStreams, LostStreamPlaysAgainThroughTheReconnect)
{
    RtspServer server(m_dir.path(), {});
    ASSERT_TRUE(server.running());
    const int port = server.port();
    Received &r = receiver();
    auto &stream = start(r, server.url());
    auto reconnects = std::make_shared<std::atomic<int>>(0);
    stream->set_mainReconn([reconnects](int code) {
        EXPECT_EQ(code, 0);
        ++*reconnects;
    });
    ASSERT_TRUE(eventually([&] { return r.videoCount() > 5; }, 30s));
    server.stop();
    ASSERT_TRUE(eventually([&] { return *reconnects == 1; }, 30s));
    EXPECT_EQ(r.count(kxonvif::kStreamClosed), 1);
    EXPECT_TRUE(stream->streamReconnect());

    RtspServer again(m_dir.path(), {}, port);
    ASSERT_TRUE(again.running());
    const size_t before = r.videoCount();
    stream->start_connect(false);
    ASSERT_TRUE(eventually([&] { return r.videoCount() > before + 5; }, 30s));
    EXPECT_EQ(r.count(kxonvif::kStreamPlaying), 2);
    EXPECT_FALSE(stream->streamReconnect());
    onvifStream::stop_stream(stream);
    std::lock_guard<std::mutex> g(r.lock);
    EXPECT_EQ(U32(r.video[before], 8), 1u) << "a new session numbers from 1";
    EXPECT_EQ(r.video[before][4], 'I');
}

TEST_F(RtspStreams, StopTearsDownAndNothingFollows)
{
    RtspServer server(m_dir.path(), {"--audio", "pcma"});
    ASSERT_TRUE(server.running());
    Received &r = receiver();
    auto &stream = start(r, server.url());
    ASSERT_TRUE(eventually([&] { return r.videoCount() > 5; }, 30s));
    const size_t registrations = kxonvif::StreamEvent::registrations();
    onvifStream::stop_stream(stream);
    EXPECT_EQ(stream, nullptr);
    const size_t video = r.videoCount();
    const size_t audio = r.audioCount();
    const std::vector<int> statuses = r.statusList();
    EXPECT_TRUE(server.waitEvent("teardown"));
    EXPECT_TRUE(eventually([] { return onvifStream::liveReaders() == 0; }, 10s));
    EXPECT_TRUE(eventually([&] { return kxonvif::StreamEvent::registrations() == registrations - 1; }))
        << "the stop drops the registration";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(r.videoCount(), video);
    EXPECT_EQ(r.audioCount(), audio);
    EXPECT_EQ(r.statusList(), statuses) << "no status after the stop";
}

TEST_F(RtspStreams, StreamUrlNamingAnotherHostGoesToTheLoginHost)
{
    RtspServer server(m_dir.path(), {"--auth", "basic", "--password-file", passwordFile()});
    ASSERT_TRUE(server.running());
    Received &r = receiver();
    // 192.0.2.1 is never reached: the credentials go to the login address with the reported port and path.
    start(r, "rtsp://192.0.2.1:" + std::to_string(server.port()) + "/stream");
    EXPECT_TRUE(eventually([&] { return r.videoCount() > 3; }, 30s));
    EXPECT_EQ(r.count(kxonvif::kStreamPlaying), 1);
}

TEST_F(RtspStreams, RefusedAudioSetupPlaysVideoOnly)
{
    RtspServer server(m_dir.path(), {"--audio", "pcma", "--refuse-audio-setup"});
    ASSERT_TRUE(server.running());
    Received &r = receiver();
    start(r, server.url());
    ASSERT_TRUE(eventually([&] { return r.videoCount() > 10; }, 30s));
    EXPECT_TRUE(server.waitEvent("refused SETUP stream=1"));
    EXPECT_TRUE(server.waitEvent("request DESCRIBE", 2)) << "opened a second time";
    EXPECT_EQ(r.statusList(), (std::vector<int>{201, 202})) << "one session as far as the caller sees";
    EXPECT_EQ(r.audioCount(), 0u);
}

TEST_F(RtspStreams, NoPasswordReachesTheLog)
{
    const std::string log = m_dir.file("onvif.log");
    ASSERT_TRUE(kxonvif::openOnvifLog(log));
    RtspServer server(m_dir.path(), {"--auth", "digest", "--password-file", passwordFile()});
    ASSERT_TRUE(server.running());
    Received &r = receiver();
    // The camera put credentials of its own into the address; the user's password is wrong.
    start(r, "rtsp://cam:Cam-Secret-9@127.0.0.1:" + std::to_string(server.port()) + "/stream", "admin",
          "User-Secret-7");
    ASSERT_TRUE(eventually([&] { return r.count(kxonvif::kStreamClosed) == 1; }, 30s));
    kxonvif::closeOnvifLog();
    const Bytes written = ReadFileBytes(log);
    const std::string text(written.begin(), written.end());
    EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << "the log was written";
    EXPECT_EQ(text.find("Cam-Secret-9"), std::string::npos);
    EXPECT_EQ(text.find("User-Secret-7"), std::string::npos);
}

// An RTSP peer on loopback that answers every connection with the start of a reply and then one byte
// every 20 ms, for ever: each read is quick, the answer never ends.
class TricklingPeer
{
public:
    TricklingPeer() : m_thread([this] { serve(); }) {}
    ~TricklingPeer()
    {
        m_stop = true;
        shutdown(m_listener.fd(), SHUT_RDWR);
        m_thread.join();
    }
    std::string url() const { return m_listener.rtspUrl("/stream"); }

private:
    void serve()
    {
        while (!m_stop) {
            const int client = accept(m_listener.fd(), nullptr, nullptr);
            if (client < 0)
                return;
            const std::string start = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nX-Pad: ";
            bool open = send(client, start.data(), start.size(), MSG_NOSIGNAL) > 0;
            while (open && !m_stop) {
                std::this_thread::sleep_for(20ms);
                open = send(client, "a", 1, MSG_NOSIGNAL) == 1;
            }
            close(client);
        }
    }
    kxtest::LoopbackListener m_listener;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(RtspStreams, TricklingPeerEndsTheOpenAtItsTotalTimeOut)
{
    const std::string log = m_dir.file("onvif.log");
    ASSERT_TRUE(kxonvif::openOnvifLog(log));
    TricklingPeer peer;
    Received &r = receiver();
    start(r, peer.url());
    ASSERT_TRUE(eventually([&] { return r.count(kxonvif::kStreamClosed) == 1; }, 60s))
        << "the open ends although every read gets a byte";
    kxonvif::closeOnvifLog();
    EXPECT_EQ(r.statusList(), (std::vector<int>{201, 204}));
    const Bytes written = ReadFileBytes(log);
    EXPECT_NE(std::string(written.begin(), written.end()).find("not open within"), std::string::npos)
        << "the log names the cause";
}

TEST_F(RtspStreams, WithoutTheLoopAStreamReportsFailedOnly)
{
    kxonvif::StreamEvent::stopLoop();
    RtspServer server(m_dir.path(), {});
    Received &r = receiver();
    start(r, server.url());
    ASSERT_TRUE(eventually([&] { return r.count(kxonvif::kStreamFailed) == 1; }, 10s));
    EXPECT_TRUE(eventually([] { return onvifStream::liveReaders() == 0; }));
    EXPECT_EQ(r.statusList(), std::vector<int>{kxonvif::kStreamFailed});
    EXPECT_FALSE(server.waitEvent("request DESCRIBE", 1, 300ms));
    kxonvif::StreamEvent::startLoop();
}

} // namespace
