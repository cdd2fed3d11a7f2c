// The bridge to the P2P helper with a stand-in helper program: it accepts only the process it started,
// tunnels lead a connection to a simulated device, a lost link fails what was pending, and the bridge ends
// only its own helper.
#include "CConnectionTable.h"
#include "CP2PServer.h"
#include "support/DeviceSession.h"
#include "support/StatusRecorder.h"

#include <kxnet.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

using namespace kxnet;
using namespace kxnet_test;

namespace {

using Clock = std::chrono::steady_clock;

// Status texts of the bridge.
struct BridgeEvents
{
    // Guards texts, since the bridge may report from a thread other than the one that waits.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> texts;

    static void onStatus(const char *json, void *user)
    {
        // The registered user pointer is this object, so it has to outlive the bridge's reports.
        // The tests call KXNetRelease before it goes out of scope.
        auto *self = static_cast<BridgeEvents *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->texts.emplace_back(json);
        self->changed.notify_all();
    }
    bool waitFor(const std::string &text, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> guard(lock);
        // The whole list is searched, so a status that arrived before the wait began is found at
        // once. The same text is not used up by a wait and would satisfy the next one too.
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&] { return std::find(texts.begin(), texts.end(), text) != texts.end(); });
    }
    size_t count(const std::string &text)
    {
        std::lock_guard<std::mutex> guard(lock);
        return size_t(std::count(texts.begin(), texts.end(), text));
    }
};

// The status is compared as a complete text, so one more space or field in it would count as a
// different event.
const std::string kSuccess = "{\"status\":\"success\"}";
const std::string kFail = "{\"status\":\"fail\"}";

// What the stand-in helper wrote down, one line per event.
class HelperRecord
{
public:
    HelperRecord()
    {
        char path[] = "/tmp/kxnet_p2p_XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0)
            ::close(fd);
        m_path = path;
    }
    ~HelperRecord() { std::remove(m_path.c_str()); }
    const std::string &path() const { return m_path; }
    // The file is read anew on each call, because the helper is another process that keeps adding
    // to it.
    std::vector<std::string> lines() const
    {
        std::ifstream in(m_path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    size_t countStarting(const std::string &prefix) const
    {
        const auto all = lines();
        // rfind with position 0 looks at the start of the line only, so "close " does not match a
        // line that merely contains it, nor the line "closed".
        return size_t(std::count_if(all.begin(), all.end(),
                                    [&](const std::string &l) { return l.rfind(prefix, 0) == 0; }));
    }
    // The helper cannot signal a condition variable in this process, so the file is polled every
    // 10 ms until enough lines are there or the time is up.
    bool waitFor(const std::string &prefix, size_t count = 1, int timeoutMs = 20000) const
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            if (countStarting(prefix) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::string m_path;
};

// Has to run before the bridge comes into being, as the helper is started with these settings.
// Each test therefore calls it first and ends with KXNetRelease.
void useHelper(std::vector<std::string> args, std::string path = KX_FAKE_P2P_HELPER_PATH)
{
    P2PBridgeConfig config;
    config.helperPath = std::move(path);
    config.helperArgs = std::move(args);
    config.port = 0; // parallel tests must not meet on the fixed port
    CP2PServer::setConfig(config);
}

bool processGone(pid_t pid)
{
    // Signal 0 delivers nothing and just asks whether the process exists. A child that has ended
    // but was not waited for still exists, so true also means that it was reaped.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A requester that only remembers the answer.
struct Requester : CTunnelRequester
{
    // Atomic because an answer may come from another thread. lastPort starts at -1, which keeps
    // "no answer yet" apart from the answer 0 that means no tunnel.
    std::atomic<int> calls{0};
    std::atomic<int> lastPort{-1};
    void tunnelAnswered(uint16_t port, uint8_t) override
    {
        lastPort = port;
        ++calls;
    }
};

} // namespace

TEST(P2PBridge, RefusesAPeerThatIsNotItsHelper)
{
    useHelper({"--idle"});
    BridgeEvents events;
    EXPECT_EQ(KXNetRegisterP2PProcessCallback(&BridgeEvents::onStatus, &events), 0);
    // With false the call returns the bridge that the registration started and does not create
    // one; after a release it returns null, as the last test checks.
    std::shared_ptr<CP2PServer> bridge = CP2PServer::instance(false);
    ASSERT_TRUE(bridge);
    ASSERT_NE(bridge->listenPort(), 0);
    const pid_t helper = bridge->helperPid();
    ASSERT_GT(helper, 0);

    // This test process is not the helper: the bridge closes the link without a word.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(bridge->listenPort());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Without this limit a bridge that kept the link open would block recv for ever; so it fails
    // the check after ten seconds.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t keepAlive[12] = {0, 0, 100, 0};
    ::send(fd, keepAlive, sizeof keepAlive, MSG_NOSIGNAL);
    uint8_t byte;
    const ssize_t got = ::recv(fd, &byte, 1, 0);
    // Both ends are possible. An ordered close gives 0, while a close with the twelve bytes still
    // unread makes the system reset the connection.
    EXPECT_TRUE(got == 0 || (got < 0 && errno == ECONNRESET)) << "the bridge hung up, errno " << errno;
    ::close(fd);
    EXPECT_EQ(events.count(kSuccess), 0u);
    EXPECT_FALSE(bridge->helperConnected());

    Requester requester;
    uint8_t record[CP2PServer::kRecordSize] = {};
    // With no helper linked the request is refused with id 0, and the requester is told port 0
    // before the call returns, so nobody is left waiting.
    EXPECT_EQ(bridge->StartGetIPAndPort(record, &requester), 0u) << "no helper, no tunnel";
    EXPECT_EQ(requester.lastPort, 0);

    // The test gives up its own reference first; otherwise the bridge object would live on past
    // the release.
    bridge.reset();
    KXNetRelease();
    EXPECT_TRUE(processGone(helper)) << "the helper we started was ended and reaped";
}

TEST(P2PBridge, TunnelKindLogsInThroughTheHelper)
{
    DevsimProcess sim(simArgs("srp"));
    HelperRecord record;
    useHelper({"--answer-port", std::to_string(sim.port()), "--mode", "1", "--record", record.path()});
    BridgeEvents events;
    KXNetRegisterP2PProcessCallback(&BridgeEvents::onStatus, &events);
    ASSERT_TRUE(events.waitFor(kSuccess));
    // Taken while the helper is running, so that its end can be checked after the bridge is gone.
    const pid_t helper = CP2PServer::instance(false)->helperPid();

    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(6000, recorder, kSimUser, kSimPassword);
    params.p2p_type = KXNET_ADDR_P2P_5;
    params.ip_or_id = "KX0042";
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    ASSERT_TRUE(recorder.waitFor(KXNetMsgLoginSuccess));
    // The tunnel type is reported before the connect starts, because the tunnel must exist before
    // there is an address to connect to. After that the order is that of an ordinary login.
    EXPECT_EQ(recorder.statuses(),
              (std::vector<uint32_t>{KXNetTypeP2PRelay, KXNetMsgConnectStart, KXNetMsgConnectSuccess,
                                     KXNetMsgLoginRequest, KXNetMsgLoginSuccess}));
    std::string host;
    uint16_t port = 0;
    CConnectionTable::find(handle)->currentAddress(host, port);
    // The connection now reports the near end of the tunnel. The device id KX0042 and port 6000
    // were used to open it and appear in the helper's record instead.
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, sim.port());
    // The request names the device and its port, and carries no address of this process.
    ASSERT_TRUE(record.waitFor("open "));
    // The helper writes two lines before the first request, so the request is the third line,
    // index 2.
    EXPECT_EQ(record.lines()[2], "open id=1 addr_zero=1 kind=5 port=6000 devid=KX0042");

    // Stopping the connection closes its open tunnel at the helper, once.
    KXNetConnectionStop(&handle);
    ASSERT_TRUE(record.waitFor("close id=1 "));
    KXNetRelease();
    EXPECT_TRUE(record.waitFor("stopping"));
    // Counted after the helper has noted that it is stopping, so a second close sent during the
    // release would be in the record by now.
    EXPECT_EQ(record.countStarting("close "), 1u);
    EXPECT_TRUE(processGone(helper));
}

TEST(P2PBridge, WithoutTheHelperTunnelKindsReportConnectFail)
{
    // The path leads nowhere, so the helper cannot be started and no tunnel can be opened.
    useHelper({}, "/nonexistent/RUZ2IDadavi");
    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(6000, recorder, kSimUser, kSimPassword);
    params.p2p_type = KXNET_ADDR_P2P_2;
    params.ip_or_id = "KX0042";
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    ASSERT_TRUE(CConnectionTable::find(handle)->waitWorkerEnded(20000));
    // KXNetMsgConnectStart is missing because without a tunnel there is no address to connect to.
    // The list is compared after the worker has ended, so no later status can be overlooked.
    EXPECT_EQ(recorder.statuses(), (std::vector<uint32_t>{KXNetMsgConnectFail, KXNetMsgConnectFail}));
    KXNetConnectionStop(&handle);
    KXNetRelease();
}

TEST(P2PBridge, LostLinkFailsThePendingRequest)
{
    HelperRecord record;
    // The helper drops the link as soon as a request arrives, which leaves that request without an
    // answer.
    useHelper({"--close-on-request", "--record", record.path()});
    BridgeEvents events;
    KXNetRegisterP2PProcessCallback(&BridgeEvents::onStatus, &events);
    ASSERT_TRUE(events.waitFor(kSuccess));

    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(6000, recorder, kSimUser, kSimPassword);
    params.p2p_type = KXNET_ADDR_P2P_OWN;
    params.ip_or_id = "KX0043";
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    ASSERT_TRUE(recorder.waitFor(KXNetMsgConnectFail));
    // The callback gets its fail text because a request was pending. In the next test the link is
    // lost too, but with nothing pending, and the text must not come.
    EXPECT_TRUE(events.waitFor(kFail));
    EXPECT_TRUE(record.waitFor("open "));
    EXPECT_EQ(recorder.statuses().front(), uint32_t(KXNetMsgConnectFail)) << "failed at once, not after 15 s";
    KXNetConnectionStop(&handle);
    KXNetRelease();
}

TEST(P2PBridge, SilentHelperLinkIsGivenUp)
{
    TimeScale scale(20); // the link may be silent for 300 ms
    HelperRecord record;
    useHelper({"--mute", "--record", record.path()});
    BridgeEvents events;
    KXNetRegisterP2PProcessCallback(&BridgeEvents::onStatus, &events);
    ASSERT_TRUE(events.waitFor(kSuccess));
    // The helper's own record shows that its link was closed, so the bridge did more than mark it
    // as lost on its side.
    EXPECT_TRUE(record.waitFor("closed"));
    EXPECT_FALSE(CP2PServer::instance(false)->helperConnected());
    EXPECT_EQ(events.count(kFail), 0u) << "nothing was pending";
    KXNetRelease();
}

TEST(P2PBridge, HelperThatIgnoresTerminationIsKilled)
{
    HelperRecord record;
    useHelper({"--idle", "--ignore-term", "--record", record.path()});
    // Registering without a callback still starts the helper, as the process id below shows.
    KXNetRegisterP2PProcessCallback(nullptr, nullptr);
    const pid_t helper = CP2PServer::instance(false)->helperPid();
    ASSERT_GT(helper, 0);
    // This wait has to come before the release. Until the helper ignores SIGTERM, the signal would
    // simply end it, and the test would pass without the kill being needed.
    ASSERT_TRUE(record.waitFor("ready")) << "the helper ignores SIGTERM from here on";
    KXNetRelease();
    EXPECT_TRUE(processGone(helper));
    EXPECT_FALSE(CP2PServer::instance(false)) << "released";
}
