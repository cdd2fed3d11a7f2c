/*
 * Runs SyncSocket against loopback peers that accept, refuse, close or stay silent, and checks
 * both its results and the lines it logs. The log tests share a fixture that points the one
 * CNetLog instance at a temporary file, lets the socket work, and reads the file back. The others
 * follow a connection through create, connect, wait and receive up to a peer that has gone, or
 * have shutdown cut a connect short. Since the log instance belongs to the whole process, the
 * fixture has to undo its settings after each test.
 */
#include "CNetLog.h"
#include "SyncSocket.h"
#include "support/NetTestSupport.h"
#include "support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// A log file of the test's own with the network-error switch on; closed again at the end.
struct LogFile : ::testing::Test
{
    // mkstemp replaces the X's in place, so this must be a writable array; TearDown removes the
    // file under the resulting name.
    char path[64] = "/tmp/kxnet_socket_log_XXXXXX";
    void SetUp() override
    {
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_TRUE(CNetLog::instance().open(path));
        CNetLog::instance().setSwitch(LogSwitch::NetErr, true);
    }
    // gtest calls this even when an assertion in SetUp failed, so the switch and the file are
    // reset in that case too.
    void TearDown() override
    {
        CNetLog::instance().setSwitch(LogSwitch::NetErr, false);
        CNetLog::instance().close();
        std::remove(path);
    }
    // Opens the file anew while the log still holds it, so it sees what has been written up to
    // this call.
    std::vector<std::string> lines()
    {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

} // namespace

TEST_F(LogFile, SocketOperationsWriteTheirLines)
{
    SyncSocket socket;
    ASSERT_TRUE(socket.create("127.0.0.1", closedPort(), true));
    // Read before close, because the log lines are matched by this number.
    const int fd = socket.fd();
    EXPECT_FALSE(socket.connect(2000));
    socket.close();

    std::vector<std::string> got = lines();
    ASSERT_GE(got.size(), 3u);
    const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] .*)");
    for (const std::string &line : got)
        EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    const std::string sock = std::to_string(fd);
    // The "] " at the start of each text looked for ties it to the end of the stamp, so the
    // message must begin right there.
    auto has = [&](const std::string &text) {
        for (const std::string &line : got)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("] create sock = " + sock));
    // 111 is ECONNREFUSED on Linux, the answer of a port where nobody listens.
    EXPECT_TRUE(has("] sock=" + sock + ", Connect_ err = 111")) << "connection refused";
    EXPECT_TRUE(has("] kill sock = " + sock));
}

TEST_F(LogFile, PeerCloseIsLogged)
{
    SocketPair pair;
    SyncSocket socket;
    socket.adopt(pair.client, true);
    // The peer's close makes recv return 0, so the single byte asked for cannot arrive.
    pair.closePeer();
    char byte;
    EXPECT_FALSE(socket.recvExact(&byte, 1));
    bool found = false;
    for (const std::string &line : lines())
        found |= line.find("Recv recv 0 bytes  socket=" + std::to_string(pair.client) + " error:") !=
                 std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(LogFile, LongLinesAreCutAndEndInANewline)
{
    CNetLog::instance().write(LogSwitch::NetErr, "%s", std::string(3000, 'x').c_str());
    CNetLog::instance().write(LogSwitch::NetErr, "no newline");
    CNetLog::instance().write(LogSwitch::LoginStatus, "switched off");
    std::vector<std::string> got = lines();
    // Two lines prove two things: the cut line kept its newline, or the second would have run into
    // it, and the third write was dropped because its switch is off.
    ASSERT_EQ(got.size(), 2u);
    // getline strips the newline, so it is not part of the 1023.
    EXPECT_EQ(got[0].size(), 1023u);
    EXPECT_EQ(got[1].substr(got[1].size() - 10), "no newline");
}

TEST(SyncSocket, ConnectsWaitsAndReceives)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // bind was given port 0, so the port the kernel chose has to be read back before connecting.
    getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len);

    SyncSocket socket;
    ASSERT_TRUE(socket.create("127.0.0.1", ntohs(addr.sin_port), true));
    // Succeeds before accept is called, since the kernel completes the handshake for a listening
    // socket by itself.
    ASSERT_TRUE(socket.connect(5000));
    int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    bool timedOut = false;
    // Nothing has been sent yet; timedOut tells this false apart from a failed wait.
    EXPECT_FALSE(socket.wait(true, 50, &timedOut));
    EXPECT_TRUE(timedOut);
    const char text[] = "HTTP/1.1 200 OK\r\nA: b\r\n\r\nbody";
    ASSERT_EQ(::send(peer, text, sizeof text - 1, 0), ssize_t(sizeof text - 1));
    EXPECT_TRUE(socket.wait(true, 5000, &timedOut));
    char buf[128];
    size_t got = 0;
    ASSERT_TRUE(socket.recvUntil(buf, sizeof buf, "\r\n\r\n", &got));
    EXPECT_NE(std::string(buf, got).find("\r\n\r\n"), std::string::npos);

    ASSERT_EQ(::send(peer, "0123456789", 10, 0), 10);
    ASSERT_TRUE(socket.recvAtLeast(buf, 10, sizeof buf, &got));
    // Not an exact count: part of "body" may still be unread from the step before and would arrive
    // ahead of the digits.
    EXPECT_GE(got, 10u);

    int value = 0;
    EXPECT_TRUE(socket.setSockOpt(SOL_SOCKET, SO_KEEPALIVE, 1));
    EXPECT_TRUE(socket.getSockOpt(SOL_SOCKET, SO_KEEPALIVE, value));
    EXPECT_EQ(value, 1);

    // A peer that has gone: sends fail instead of raising SIGPIPE.
    ::close(peer);
    ::close(listener);
    std::vector<uint8_t> big(1 << 20, 1);
    bool sent = true;
    // The first sends may still succeed into the kernel's buffer, so the loop goes on until one
    // fails, for 8 MiB at most.
    for (int i = 0; i < 8 && sent; ++i)
        sent = socket.sendAll(big.data(), big.size());
    EXPECT_FALSE(sent);
}

TEST(SyncSocket, FreeLocalPortAndUnresolvableHost)
{
    EXPECT_NE(SyncSocket::freeLocalPort(), 0);
    SyncSocket socket;
    // Names under .invalid are reserved and do not resolve, so no descriptor may be left behind.
    EXPECT_FALSE(socket.create("no-such-host.invalid", 80, true));
    EXPECT_EQ(socket.fd(), -1);
}

// A connect that gets no answer ends when another thread shuts the socket down, and a connect that begins
// after the shutdown fails at once: neither waits out its time-out.
TEST(SyncSocket, ShutdownCutsAConnectShort)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kConnectMs = 30000;
    SynDropListener silent;
    ASSERT_NE(silent.port(), 0);
    const auto elapsedMs = [](Clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    };

    SyncSocket during;
    ASSERT_TRUE(during.create("127.0.0.1", silent.port(), true));
    std::thread stopper([&] {
        // Longer than the 15 seconds allowed below: if the connect is not seen in time, the test
        // fails on elapsed time, yet the thread still ends.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        // Waits until the connect is under way, as an earlier shutdown would only test the second
        // case.
        while (!synPendingTo(silent.port()) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // polling the kernel's table
        during.shutdown();
    });
    const auto start = Clock::now();
    // EXPECT and not ASSERT: leaving the test before join would destroy a running thread object
    // and end the process.
    EXPECT_FALSE(during.connect(kConnectMs));
    stopper.join();
    EXPECT_LT(elapsedMs(start), kConnectMs / 2);

    SyncSocket before;
    ASSERT_TRUE(before.create("127.0.0.1", silent.port(), true));
    before.shutdown();
    const auto again = Clock::now();
    EXPECT_FALSE(before.connect(kConnectMs));
    EXPECT_LT(elapsedMs(again), kConnectMs / 2);
}
