// Live preview end to end against a devsim child: the stream socket beside the session, shared streams,
// broken frames, refusals, reconnection and the stop contract.
#include "preview/CPreviewRegistry.h"
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"
#include "support/PreviewFrames.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kxnet_test;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 20000;

struct FrameSeen
{
    char type;
    uint32_t frameNo;
    uint8_t encodeType;
    uint16_t width, height;
    std::vector<uint8_t> payload;
};

// One preview client: what its callbacks saw, with waits that have deadlines.
class LiveClient
{
public:
    KXNetPreviewParam param(uint32_t channel, uint8_t streamType = 0, bool reconnect = true)
    {
        KXNetPreviewParam p{};
        p.channel = channel;
        p.stream_type = streamType;
        p.auto_reconnect = reconnect ? 1 : 0;
        p.data_callback = &LiveClient::onData;
        p.status_callback = &LiveClient::onStatus;
        p.user_param = this;
        return p;
    }

    static void onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<LiveClient *>(user);
        const auto *f = static_cast<const uint8_t *>(frame);
        FrameSeen seen{char(f[4]), get32(f + 8), f[5], get16(f + 32), get16(f + 34), {}};
        if (f[4] != 'A')
            seen.payload.assign(f + 40, f + size);
        std::lock_guard<std::mutex> guard(self->m_lock);
        if (seen.type != 'A')
            self->m_frames.push_back(std::move(seen));
        self->m_changed.notify_all();
    }
    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<LiveClient *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_statuses.push_back(uint32_t(status));
        self->m_changed.notify_all();
    }

    bool waitFrames(size_t n, int timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_frames.size() >= n; });
    }
    bool waitStatus(uint32_t status, size_t count = 1, int timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return countLocked(status) >= count; });
    }
    /** Waits until pred holds for the frames seen so far. */
    template <typename Pred> bool waitUntil(Pred pred, int timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return pred(m_frames); });
    }
    std::vector<uint32_t> statuses()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_statuses;
    }
    std::vector<FrameSeen> frames()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames;
    }
    size_t frameCount()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_frames.size();
    }

private:
    size_t countLocked(uint32_t status) const
    {
        size_t n = 0;
        for (uint32_t s : m_statuses)
            n += s == status ? 1 : 0;
        return n;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_statuses;
    std::vector<FrameSeen> m_frames;
};

// A client handle that is stopped when the test leaves.
struct Preview
{
    Preview(KXNetConnectionHandle c, const KXNetPreviewParam &p)
        : connection(c), handle(KXNetStartPreview(c, &p))
    {}
    ~Preview() { stop(); }
    void stop() { KXNetStopPreview(connection, &handle); }
    KXNetConnectionHandle connection;
    KXNetPreviewHandle handle;
};

struct LiveCounters
{
    uint32_t running = 0, opened = 0, keyFrameRequests = 0, datagramCloses = 0, lastClosedDatagram = 0,
             datagramJoins = 0;
};

// The device's side of a datagram stream, played by the test on the device's port number: it answers the
// first step of the open and sends frames as one pack per datagram.
class DatagramDevice
{
public:
    explicit DatagramDevice(uint16_t port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        timeval tv{10, 0};
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
                  setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
    }
    ~DatagramDevice()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool bound() const { return m_bound; }

    /** Answers the first step (main type 81) with 64 bytes; false when none came. */
    bool answerOpen()
    {
        uint8_t request[2048];
        socklen_t len = sizeof m_peer;
        const ssize_t n =
            recvfrom(m_fd, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&m_peer), &len);
        if (n < 16 || get16(request + 4) != 81)
            return false;
        std::vector<uint8_t> answer(16 + 64, 0);
        std::memcpy(answer.data() + 4, request + 4, 4); // main and sub type
        put32(answer.data() + 8, 64);
        std::memcpy(answer.data() + 12, request + 12, 4); // seq
        for (size_t i = 0; i < 64; ++i)
            answer[16 + i] = uint8_t(0xA0 + i);
        return sendto(m_fd, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr *>(&m_peer), len) ==
               ssize_t(answer.size());
    }
    bool sendFrame(const std::vector<uint8_t> &frame)
    {
        for (const kxnet::PackBuf &pack : packsOf(frame)) {
            const size_t len = kxnet::PackHead::kSize + pack.head.PackSize;
            if (sendto(m_fd, &pack, len, 0, reinterpret_cast<sockaddr *>(&m_peer), sizeof m_peer) !=
                ssize_t(len))
                return false;
        }
        return true;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
    sockaddr_in m_peer{};
};

class PreviewLive : public testing::Test
{
protected:
    void givenDevice(std::vector<std::string> extra, const char *personality = "plain", bool reconnect = true)
    {
        session = std::make_unique<DeviceSession>(simArgs(personality, std::move(extra)), reconnect);
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_NE(session->handle, nullptr);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }

    LiveCounters counters()
    {
        LiveCounters c;
        std::shared_ptr<kxnet::DevConnection> conn = session->connection();
        auto answer = std::make_unique<kxnet::MsgBuf>();
        kxnet::MsgHeadWrap head;
        head.mainType = 65002;
        head.seq = kxnet::MsgHeadWrap::nextSeq();
        head.setProtBits(conn ? conn->protBits() : 0);
        if (conn && conn->request(head, nullptr, *answer, 10000) && answer->head.size >= 20) {
            const uint8_t *p = answer->payload();
            c.running = get32(p);
            c.opened = get32(p + 4);
            c.keyFrameRequests = get32(p + 8);
            c.datagramCloses = get32(p + 12);
            c.lastClosedDatagram = get32(p + 16);
            if (answer->head.size >= 24)
                c.datagramJoins = get32(p + 20);
        }
        return c;
    }

    template <typename Pred> bool waitCounters(Pred pred, int timeoutMs = kWaitMs)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (pred(counters()))
                return true;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(20)); // polling the device, not synchronising
        }
        return false;
    }

    KXNetConnectionHandle conn() { return session->handle; }

    std::unique_ptr<DeviceSession> session;
};

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::vector<uint32_t> frameNumbers(const std::vector<FrameSeen> &frames, size_t n)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < frames.size() && i < n; ++i)
        out.push_back(frames[i].frameNo);
    return out;
}

} // namespace

// The stream opens on a socket of its own, and the client receives the device's source pictures unchanged
// and in order, from a key frame on.
TEST_F(PreviewLive, DeliversTheSourceStreamFromAKeyFrame)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    givenDevice({"--dump-source", dir.path()});
    LiveClient client;
    Preview preview(conn(), client.param(0));
    ASSERT_NE(preview.handle, nullptr);
    ASSERT_TRUE(client.waitFrames(30));
    const std::vector<uint32_t> statuses = client.statuses();
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(statuses.begin(), statuses.begin() + 3),
              (std::vector<uint32_t>{KXNetMsgPreviewOpenStream, KXNetMsgPreviewOpenStreamSuccess,
                                     KXNetMsgPreviewNetworkFrameArrive}));

    const std::vector<FrameSeen> frames = client.frames();
    EXPECT_EQ(frames[0].type, 'I');
    std::vector<uint8_t> received;
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(frames[i].frameNo, frames[0].frameNo + i);
        EXPECT_EQ(frames[i].encodeType, 2);
        EXPECT_EQ(frames[i].width, 640);
        EXPECT_EQ(frames[i].height, 360);
        received.insert(received.end(), frames[i].payload.begin(), frames[i].payload.end());
    }
    const std::vector<uint8_t> source = readFile(dir.path() + "/ch0_main.h264");
    ASSERT_GE(source.size(), received.size());
    EXPECT_TRUE(std::equal(received.begin(), received.end(), source.begin()))
        << "the frames are the device's source pictures, in order";
    EXPECT_GT(KXNetGetPreviewBitRate(conn(), preview.handle), 0u);
    EXPECT_EQ(KXNetGetPreviewBitRate(conn(), nullptr), 0u);
}

// A picture of several slices arrives whole: one frame holds every slice of its picture, and the pictures
// decode as ffmpeg decodes the file the device sends, without concealment.
TEST_F(PreviewLive, MultiSlicePicturesArriveWhole)
{
    TempDir dir;
    const std::string source = dir.path() + "/slices5.h264";
    ASSERT_EQ(kxtest::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  "testsrc2=size=640x360:rate=25", "-frames:v", "50", "-c:v", "libx264", "-bf",
                                  "0", "-g", "25", "-x264-params", "slices=5", "-f", "h264", source}),
              0);
    givenDevice({"--video-file", "0=" + source});
    LiveClient client;
    Preview preview(conn(), client.param(0));
    ASSERT_NE(preview.handle, nullptr);
    constexpr size_t kPictures = 40;
    ASSERT_TRUE(client.waitFrames(kPictures));
    const std::vector<FrameSeen> frames = client.frames();
    ASSERT_EQ(frames[0].type, 'I');
    std::vector<uint8_t> received;
    for (size_t i = 0; i < kPictures; ++i) {
        int slices = 0;
        const std::vector<uint8_t> &p = frames[i].payload;
        for (size_t k = 0; k + 3 < p.size(); ++k)
            if (p[k] == 0 && p[k + 1] == 0 && p[k + 2] == 1) {
                const int type = p[k + 3] & 0x1F;
                slices += type == 1 || type == 5;
                k += 2;
            }
        EXPECT_EQ(slices, 5) << "frame " << i;
        received.insert(received.end(), p.begin(), p.end());
    }
    const std::string es = dir.path() + "/received.h264";
    kxtest::writeFile(es, received);
    const std::vector<std::string> ours = kxtest::frameMd5(es, "0:v");
    std::vector<std::string> reference = kxtest::frameMd5(source, "0:v");
    ASSERT_EQ(ours.size(), kPictures);
    ASSERT_EQ(reference.size(), 50u);
    // The stream began at one of the file's two key frames, and the file loops.
    bool matched = false;
    for (size_t start : {size_t(0), size_t(25)}) {
        std::vector<std::string> expected;
        for (size_t i = 0; i < kPictures; ++i)
            expected.push_back(reference[(start + i) % reference.size()]);
        matched = matched || ours == expected;
    }
    EXPECT_TRUE(matched) << "every picture equals ffmpeg's of the device's file";
}

// An H.265 channel arrives as H.265 frames (codec value 8) that begin with a four-byte start code.
TEST_F(PreviewLive, CarriesH265Channels)
{
    givenDevice({"--codec", "1=h265"});
    LiveClient client;
    Preview preview(conn(), client.param(1, 1));
    ASSERT_TRUE(client.waitFrames(5));
    const FrameSeen first = client.frames()[0];
    EXPECT_EQ(first.type, 'I');
    EXPECT_EQ(first.encodeType, 8);
    EXPECT_EQ(first.width, 352);
    ASSERT_GE(first.payload.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(first.payload.begin(), first.payload.begin() + 4),
              (std::vector<uint8_t>{0, 0, 0, 1}));
}

// Two clients of the same channel and stream type share one stream (one open on the device), the second
// asks for a key frame, gets 202 and 209 with its first frame and starts at an I frame. Stopping one leaves
// the other running; stopping the last closes the stream.
TEST_F(PreviewLive, ClientsOfOneStreamShareOneSocket)
{
    givenDevice({"--gop", "50"});
    LiveClient a, b;
    Preview first(conn(), a.param(0));
    ASSERT_TRUE(a.waitFrames(3));
    Preview second(conn(), b.param(0));
    ASSERT_NE(second.handle, nullptr);
    ASSERT_TRUE(b.waitFrames(3));
    EXPECT_EQ(kxnet::CPreviewRegistry::streamCount(), 1u);
    const LiveCounters c = counters();
    EXPECT_EQ(c.running, 1u);
    EXPECT_EQ(c.opened, 1u);
    EXPECT_EQ(c.keyFrameRequests, 1u) << "the joining client asks for a key frame";
    EXPECT_EQ(b.statuses(),
              (std::vector<uint32_t>{KXNetMsgPreviewOpenStreamSuccess, KXNetMsgPreviewNetworkFrameArrive}));
    const std::vector<FrameSeen> seen = b.frames();
    EXPECT_EQ(seen[0].type, 'I');
    EXPECT_LT(seen[0].frameNo, a.frames()[0].frameNo + 50) << "the device sent the key frame early";

    first.stop();
    EXPECT_EQ(first.handle, nullptr);
    const size_t had = b.frameCount();
    ASSERT_TRUE(b.waitFrames(had + 5)) << "the other client keeps receiving";
    EXPECT_EQ(counters().running, 1u);
    second.stop();
    EXPECT_EQ(kxnet::CPreviewRegistry::streamCount(), 0u);
    EXPECT_TRUE(waitCounters([](const LiveCounters &c) { return c.running == 0; }));
}

// Requests that differ only in the reconnect flag are two streams.
TEST_F(PreviewLive, ReconnectFlagIsPartOfTheStreamKey)
{
    givenDevice({});
    LiveClient a, b;
    Preview first(conn(), a.param(0, 0, true));
    Preview second(conn(), b.param(0, 0, false));
    ASSERT_TRUE(a.waitFrames(2));
    ASSERT_TRUE(b.waitFrames(2));
    EXPECT_EQ(kxnet::CPreviewRegistry::streamCount(), 2u);
    EXPECT_EQ(counters().opened, 2u);
}

// A broken frame is not delivered, nor are the frames after it, until the next key frame.
TEST_F(PreviewLive, BrokenFrameIsDroppedUntilTheNextKeyFrame)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> knob;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"frame 5 claims more data than it carries", {"--short-frame", "5"}, {1, 2, 3, 4, 11, 12, 13}},
        {"a stray piece claims a place far past frame 5", {"--hostile-pack", "5"}, {1, 2, 3, 4, 11, 12, 13}},
        {"the last piece of key frame 11 is missing",
         {"--drop-pack", "11:1"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args{"--gop", "10"};
        args.insert(args.end(), c.knob.begin(), c.knob.end());
        givenDevice(args);
        LiveClient client;
        Preview preview(conn(), client.param(0, 0, false));
        ASSERT_TRUE(client.waitFrames(c.expected.size()));
        EXPECT_EQ(frameNumbers(client.frames(), c.expected.size()), c.expected);
        preview.stop();
        session.reset();
    }
}

// A P frame that never arrived: the next one is delivered all the same (the player decides what to do with
// it), and the gap is written to the log, as are the statuses; the password never is.
TEST_F(PreviewLive, LostFrameIsLoggedAndTheNextOneDelivered)
{
    TempLog log;
    givenDevice({"--gop", "10", "--drop-pack", "5:0"});
    LiveClient client;
    Preview preview(conn(), client.param(0, 0, false));
    ASSERT_TRUE(client.waitFrames(8));
    EXPECT_EQ(frameNumbers(client.frames(), 8), (std::vector<uint32_t>{1, 2, 3, 4, 6, 7, 8, 9}));
    preview.stop();
    session.reset();
    log.close();
    const std::string text = log.text();
    EXPECT_NE(text.find("======lost frame: preview="), std::string::npos);
    EXPECT_NE(text.find("channel:0 FrameNo:6\n"), std::string::npos);
    EXPECT_NE(text.find("channel:0 FrameNo:9\n"), std::string::npos)
        << "P frames keep logging until an I frame";
    EXPECT_EQ(text.find("channel:0 FrameNo:4\n"), std::string::npos);
    EXPECT_NE(text.find("KXNetMsgPreviewNetworkFrameArrive"), std::string::npos);
    EXPECT_EQ(text.find(kSimPassword), std::string::npos);
}

// A refused open gives the status of the device's result, then 203; without reconnection nothing follows.
TEST_F(PreviewLive, RefusalsGiveTheirStatus)
{
    struct Case
    {
        uint32_t channel;
        std::vector<uint32_t> statuses;
    };
    const Case cases[] = {
        {0, {201, 208, 203}}, {1, {201, 306, 203}}, {2, {201, 308, 203}}, {3, {201, 309, 203}},
        {4, {201, 309, 203}}, {5, {201, 323, 203}}, {6, {201, 203}},
    };
    givenDevice({"--channels", "8", "--preview-refuse", "0=65", "--preview-refuse", "1=322",
                 "--preview-refuse", "2=68", "--preview-refuse", "3=408", "--preview-refuse", "4=50",
                 "--preview-refuse", "5=409", "--preview-refuse", "6=7"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channel);
        LiveClient client;
        Preview preview(conn(), client.param(c.channel, 0, false));
        ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewOpenStreamFail));
        preview.stop();
        EXPECT_EQ(client.statuses(), c.statuses);
        EXPECT_EQ(client.frameCount(), 0u);
    }
}

// With reconnection a refused stream keeps trying: after the pauses the open is attempted again.
TEST_F(PreviewLive, RefusedStreamRetriesWhenReconnecting)
{
    TimeScale fast(10);
    givenDevice({"--max-streams", "1"});
    LiveClient a, b;
    Preview first(conn(), a.param(0));
    ASSERT_TRUE(a.waitFrames(1));
    Preview second(conn(), b.param(1));
    ASSERT_TRUE(b.waitStatus(KXNetMsgPreviewMaxPrevNumErr, 2));
    first.stop();
    ASSERT_TRUE(b.waitFrames(3)) << "the stream opens once the device has room";
}

// The device closes the stream connection after 20 frames: the stream reports 204, opens again and the
// frames go on; without reconnection it ends after 204.
TEST_F(PreviewLive, DroppedStreamConnectionReconnects)
{
    givenDevice({"--close-stream-after", "20"});
    LiveClient client, once;
    Preview preview(conn(), client.param(0, 0, true));
    Preview single(conn(), once.param(1, 0, false));
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewNetworkFrameArrive, 2));
    ASSERT_TRUE(client.waitFrames(25));
    const std::vector<uint32_t> s = client.statuses();
    const std::vector<uint32_t> cycle{201, 202, 209, 204, 201, 202, 209};
    ASSERT_GE(s.size(), cycle.size());
    EXPECT_EQ(std::vector<uint32_t>(s.begin(), s.begin() + long(cycle.size())), cycle);

    ASSERT_TRUE(once.waitStatus(KXNetMsgPreviewStreamClosed));
    // A key frame of the reconnecting stream is the clock: by then a second open of the other would show.
    const size_t had = client.frameCount();
    ASSERT_TRUE(client.waitFrames(had + 25));
    EXPECT_EQ(once.statuses(), (std::vector<uint32_t>{201, 202, 209, 204}));
    EXPECT_LE(once.frameCount(), 20u);
}

// The device stops sending but keeps the stream open: after the receive time-out (15 s, scaled down here)
// the stream is closed (204) and opened again.
TEST_F(PreviewLive, SilentStreamTimesOutAndReopens)
{
    TimeScale fast(10);
    givenDevice({"--stall-stream-after", "10"});
    LiveClient client;
    Preview preview(conn(), client.param(0));
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewNetworkFrameArrive, 2));
    // On a loaded machine the scaled open time-out may also expire once before the first frames (201, 203,
    // then a retry); what must hold is that a stream that delivered frames and went silent is closed and
    // opened again, with frames again.
    const std::vector<uint32_t> s = client.statuses();
    auto framed = std::find(s.begin(), s.end(), uint32_t(KXNetMsgPreviewNetworkFrameArrive));
    auto closed = std::find(framed, s.end(), uint32_t(KXNetMsgPreviewStreamClosed));
    auto reopened = std::find(closed, s.end(), uint32_t(KXNetMsgPreviewOpenStreamSuccess));
    auto framedAgain = std::find(reopened, s.end(), uint32_t(KXNetMsgPreviewNetworkFrameArrive));
    EXPECT_NE(framedAgain, s.end()) << ::testing::PrintToString(s);
    EXPECT_GE(counters().opened, 2u);
}

// A stream of a connection that is not logged in reports 200 and waits for the login; its stop ends the
// wait (a stop that did not would hang here).
TEST(PreviewLiveNoLogin, WaitsForTheLoginAndStopsWhileWaiting)
{
    StatusRecorder recorder;
    const KXNetConnectionParamEx params = directParams(closedPort(), recorder, kSimUser, kSimPassword, true);
    KXNetConnectionHandle connection = KXNetConnectionStartEx(&params);
    ASSERT_NE(connection, nullptr);
    LiveClient client;
    const KXNetPreviewParam p = client.param(0);
    KXNetPreviewHandle preview = KXNetStartPreview(connection, &p);
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewWaitLogin));
    KXNetStopPreview(connection, &preview);
    EXPECT_EQ(preview, nullptr);
    EXPECT_EQ(client.statuses(), (std::vector<uint32_t>{KXNetMsgPreviewWaitLogin}));
    KXNetConnectionStop(&connection);
}

// The control session breaks: the stream hung on it is closed at once (204), waits for the next login (200)
// and opens again after it.
TEST_F(PreviewLive, LostSessionClosesTheStreamUntilTheNextLogin)
{
    givenDevice({});
    LiveClient client;
    Preview preview(conn(), client.param(0));
    ASSERT_TRUE(client.waitFrames(3));
    auto answer = std::make_unique<kxnet::MsgBuf>();
    session->knob(kDrop, {}, *answer, 2000);
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewStreamClosed));
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewNetworkFrameArrive, 2));
    const std::vector<uint32_t> s = client.statuses();
    auto next = std::find(s.begin(), s.end(), KXNetMsgPreviewStreamClosed);
    ASSERT_NE(next, s.end());
    // 200 when the stream looked before the connection had logged in again, which is nearly always.
    if (next + 1 != s.end() && next[1] == KXNetMsgPreviewWaitLogin)
        ++next;
    ASSERT_GE(s.end() - next, 4);
    EXPECT_EQ(std::vector<uint32_t>(next + 1, next + 4), (std::vector<uint32_t>{201, 202, 209}));
    EXPECT_EQ(counters().opened, 2u);
}

// An SRP device: the stream socket runs its own handshake and sends the open in an envelope.
TEST_F(PreviewLive, SrpDeviceStreams)
{
    givenDevice({}, "srp");
    LiveClient client;
    Preview preview(conn(), client.param(0));
    ASSERT_TRUE(client.waitFrames(5));
    EXPECT_EQ(client.frames()[0].type, 'I');
}

// A silent client gets frames but no status; a client without a status callback has its statuses go to the
// connection's callback, with the client's own user pointer.
TEST_F(PreviewLive, SilentAndFallbackStatuses)
{
    givenDevice({});
    LiveClient silent;
    KXNetPreviewParam p = silent.param(0);
    p.silent = 1;
    Preview a(conn(), p);
    StatusRecorder viaConnection;
    KXNetPreviewParam q{};
    q.channel = 1;
    q.user_param = &viaConnection;
    Preview b(conn(), q);
    ASSERT_TRUE(silent.waitFrames(3));
    EXPECT_TRUE(silent.statuses().empty());
    ASSERT_TRUE(viaConnection.waitFor(KXNetMsgPreviewNetworkFrameArrive));
    const std::vector<uint32_t> s = viaConnection.statuses();
    EXPECT_EQ(std::vector<uint32_t>(s.begin(), s.begin() + 3), (std::vector<uint32_t>{201, 202, 209}));
    EXPECT_EQ(session->recorder.count(KXNetMsgPreviewOpenStream), 0u) << "not with the connection's user";
}

// Once the stop of the last client returns, its callbacks are quiet; stops of stale or null handles do
// nothing.
TEST_F(PreviewLive, StopIsFinalAndToleratesStaleHandles)
{
    givenDevice({});
    LiveClient stopped, clock;
    Preview a(conn(), stopped.param(0));
    Preview b(conn(), clock.param(1));
    ASSERT_TRUE(stopped.waitFrames(3));
    KXNetPreviewHandle copy = a.handle;
    a.stop();
    EXPECT_EQ(a.handle, nullptr);
    const size_t frames = stopped.frameCount();
    const size_t statuses = stopped.statuses().size();
    const size_t had = clock.frameCount();
    ASSERT_TRUE(clock.waitFrames(had + 10));
    EXPECT_EQ(stopped.frameCount(), frames);
    EXPECT_EQ(stopped.statuses().size(), statuses);

    KXNetStopPreview(conn(), &copy); // stale
    EXPECT_NE(copy, nullptr) << "an unknown handle is left as it was";
    KXNetPreviewHandle none = nullptr;
    KXNetStopPreview(conn(), &none);
    KXNetStopPreview(conn(), nullptr);
    KXNetStopPreview(nullptr, &b.handle);
    EXPECT_NE(b.handle, nullptr) << "a client is stopped only through its own connection";
    EXPECT_EQ(KXNetStartPreview(nullptr, nullptr), nullptr);
}

// The forced key-frame request reaches the device, which answers with an I frame long before the group ends.
TEST_F(PreviewLive, ForcedKeyFrame)
{
    givenDevice({"--gop", "250"});
    LiveClient client;
    Preview preview(conn(), client.param(0));
    ASSERT_TRUE(client.waitFrames(3));
    EXPECT_EQ(KXNetForceIFrame(conn(), 0, 0), 1);
    EXPECT_TRUE(client.waitUntil([](const std::vector<FrameSeen> &f) {
        return std::any_of(f.begin() + 1, f.end(), [](const FrameSeen &x) { return x.type == 'I'; });
    }));
    EXPECT_EQ(counters().keyFrameRequests, 1u);
    EXPECT_EQ(KXNetForceIFrame(nullptr, 0, 0), 0);
}

// A preview that outlives its connection's stop can still be stopped through the stopped handle.
TEST_F(PreviewLive, ClientOutlivingItsConnectionCanBeStopped)
{
    givenDevice({});
    LiveClient client;
    KXNetPreviewParam p = client.param(0);
    KXNetConnectionHandle handle = conn();
    KXNetPreviewHandle preview = KXNetStartPreview(handle, &p);
    ASSERT_TRUE(client.waitFrames(2));
    KXNetConnectionStop(&session->handle);
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewStreamClosed));
    KXNetStopPreview(handle, &preview);
    EXPECT_EQ(preview, nullptr);
    EXPECT_EQ(kxnet::CPreviewRegistry::streamCount(), 0u);
}

// The datagram stream: the first step on the datagram socket, the second on the control connection (whose
// answer carries the stream id), frames as datagrams, and the close on the control connection at the end.
TEST_F(PreviewLive, DatagramStreamOpensInTwoSteps)
{
    givenDevice({});
    DatagramDevice udp(session->sim.port());
    ASSERT_TRUE(udp.bound());
    LiveClient client;
    KXNetPreviewParam p = client.param(2, 0, false);
    p.protocol = 1;
    Preview preview(conn(), p);
    ASSERT_TRUE(udp.answerOpen());
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewOpenStreamSuccess));
    for (uint32_t no = 1; no <= 4; ++no)
        ASSERT_TRUE(udp.sendFrame(liveFrame(no == 1 ? 'I' : 'P', no, 3000)));
    ASSERT_TRUE(client.waitFrames(3)) << "frame 4 waits for the first pack of a fifth";
    EXPECT_EQ(frameNumbers(client.frames(), 3), (std::vector<uint32_t>{1, 2, 3}));
    preview.stop();
    EXPECT_TRUE(waitCounters([](const LiveCounters &c) { return c.datagramCloses == 1; }));
    EXPECT_EQ(counters().lastClosedDatagram, 0x44470001u) << "the id the device handed out";
}

// A peer that breaks every stream right after it opened (a pack numbered past its frame) is not reopened
// faster than the pause a failed open gets: from the first break on, the opens the device counts stay within
// one per pause.
TEST_F(PreviewLive, BrokenStreamIsReopenedAfterThePause)
{
    constexpr int kScale = 10;
    constexpr long long kPauseMs = 1000 / kScale;
    TimeScale fast(kScale);
    givenDevice({"--bad-pack-after", "1"});
    LiveClient client;
    Preview preview(conn(), client.param(0));
    // The first open waits for the device to make its pictures; the window starts after it.
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewStreamClosed));
    const Clock::time_point start = Clock::now();
    const uint32_t before = counters().opened;
    ASSERT_TRUE(client.waitStatus(KXNetMsgPreviewStreamClosed, 5));
    const uint32_t reopened = counters().opened - before;
    const long long elapsed = msSince(start);
    EXPECT_GE(reopened, 3u);
    EXPECT_LE(reopened, uint32_t(elapsed / kPauseMs + 1)) << "in " << elapsed << " ms";
}

// The device never answers the second step of a datagram open: the stop of the last client ends the wait for
// that answer instead of sitting it out.
TEST_F(PreviewLive, StopCutsShortAnUnansweredDatagramJoin)
{
    constexpr long long kJoinWaitMs = 5000;
    givenDevice({"--silent-datagram-join"});
    DatagramDevice udp(session->sim.port());
    ASSERT_TRUE(udp.bound());
    LiveClient client;
    KXNetPreviewParam p = client.param(2);
    p.protocol = 1;
    Preview preview(conn(), p);
    ASSERT_TRUE(udp.answerOpen());
    ASSERT_TRUE(waitCounters([](const LiveCounters &c) { return c.datagramJoins == 1; }));
    const Clock::time_point start = Clock::now();
    preview.stop();
    EXPECT_LT(msSince(start), kJoinWaitMs / 2);
    EXPECT_EQ(counters().datagramCloses, 0u) << "no stream was opened, none is closed";
}

// The stream's address drops SYNs: the stop of the last client cuts the connect short instead of waiting out
// its 5 s.
TEST_F(PreviewLive, StopCutsShortAConnectWithoutAnswer)
{
    constexpr long long kConnectWaitMs = 5000;
    givenDevice({});
    SynDropListener silent;
    ASSERT_NE(silent.port(), 0);
    session->connection()->setAddress("127.0.0.1", silent.port());
    LiveClient client;
    Preview preview(conn(), client.param(0));
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!synPendingTo(silent.port()) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling the kernel's table
    ASSERT_TRUE(synPendingTo(silent.port()));
    const Clock::time_point start = Clock::now();
    preview.stop();
    EXPECT_LT(msSince(start), kConnectWaitMs / 2);
    EXPECT_EQ(client.statuses(), (std::vector<uint32_t>{KXNetMsgPreviewOpenStream}));
}
