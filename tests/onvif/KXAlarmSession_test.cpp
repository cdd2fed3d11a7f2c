// The notification listener: what a request must be to be delivered (a POST to the subscription's path,
// from the camera, whole by its Content-Length), the 200 answer, and the port pool.
#include "event/KXAlarmSession.h"
#include "support/Eventually.h"

#include <kxcommon/TimeScale.h>
#include <kxonvif.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using kxonvif::KXAlarmSession;
using kxtest::eventually;

// Builds a POST whose Content-Length matches the body. A non-empty lengthHeader replaces that
// whole header line, so a case can give a wrong length, leave it out, or pass two headers joined
// by a line break.
std::string request(const std::string &path, const std::string &body, const std::string &lengthHeader = "")
{
    const std::string length =
        lengthHeader.empty() ? "Content-Length: " + std::to_string(body.size()) : lengthHeader;
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/soap+xml\r\n" + length +
           "\r\n\r\n" + body;
}

TEST(NotifyRequest, LengthOfWholeRequestsOnly)
{
    const std::string path = "/onvif_notify_server/0123456789abcdef0123456789abcdef";
    const std::string body = "<?xml version=\"1.0\"?><a/>";
    // Counts request line, headers, blank line and body, which is what requestLength must return
    // for a complete request.
    const long whole = long(request(path, body).size());
    struct Case
    {
        const char *why;
        std::string bytes;
        long expected;
    };
    // A positive result is the size of the whole request, 0 means more bytes are needed, and -1
    // means refuse. Trailing junk is not counted, and leaving out the blank after the colon makes
    // the request one byte shorter, hence whole - 1. The other token differs from the real one in
    // its last character only, so a comparison of length or prefix would not catch it.
    const Case cases[] = {
        {"whole", request(path, body), whole},
        {"more bytes than the request", request(path, body) + "junk", whole},
        {"body not all there", request(path, body).substr(0, size_t(whole) - 3), 0},
        {"headers not all there", request(path, body).substr(0, 30), 0},
        {"header name in any case", request(path, body, "content-LENGTH: " + std::to_string(body.size())),
         whole},
        {"no blank after the colon", request(path, body, "Content-Length:" + std::to_string(body.size())),
         whole - 1},
        {"no Content-Length", request(path, body, "X-Other: 1"), -1},
        {"Content-Length not a number", request(path, body, "Content-Length: 12a"), -1},
        {"two different Content-Lengths", request(path, body, "Content-Length: 3\r\nContent-Length: 4"), -1},
        {"past the limit", request(path, body, "Content-Length: 1048576"), -1},
        {"another token", request(path.substr(0, path.size() - 1) + "0", body), -1},
        {"the bare path", request("/onvif_notify_server", body), -1},
        {"a longer path", request(path + "/x", body), -1},
        {"not a POST", "GET " + path + " HTTP/1.1\r\nContent-Length: 0\r\n\r\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(KXAlarmSession::requestLength(c.bytes.data(), c.bytes.size(), path,
                                                KXAlarmSession::kMaxRequestBytes),
                  c.expected);
    }
    // Headers that never end are refused once they fill the buffer.
    const std::string endless = "POST " + path + " HTTP/1.1\r\n" + std::string(200, 'x');
    // With a limit of 100 and over 200 bytes without a blank line, the result must be -1; a 0
    // would keep the connection waiting for headers that can no longer fit.
    EXPECT_EQ(KXAlarmSession::requestLength(endless.data(), endless.size(), path, 100), -1);
}

TEST(NotifyRequest, PortsComeFromThePoolOnce)
{
    std::vector<int> ports;
    for (int i = 0; i < 200; ++i)
        ports.push_back(KXAlarmSession::GetAvailablePort());
    for (int port : ports) {
        EXPECT_GE(port, 10000);
        EXPECT_LE(port, 60000);
    }
    // Sorting brings equal ports together, so adjacent_find reaches the end only if all 200
    // differ.
    std::vector<int> sorted = ports;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // Hands the ports back, so that this test does not drain the pool for the listeners of later
    // tests.
    for (int port : ports)
        KXAlarmSession::ClearPortFromVec(port);
}

// A client connection from a chosen loopback address.
class Client
{
public:
    Client(const char *from, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one; only the source address is fixed,
        // which is what the listener checks.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(uint16_t(port));
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0;
        // Bounds each recv to five seconds, so a listener that never closes cannot hang the test.
        timeval timeout{5, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~Client() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    /** Whether the listener has closed the connection (checked without waiting). */
    bool closedByListener()
    {
        char byte;
        // recv returns 0 only at the end of the stream; an open connection with nothing to read
        // gives -1. MSG_PEEK leaves a waiting byte in place for answer().
        return ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }
    // The listener may already have closed the connection; MSG_NOSIGNAL turns that into an error
    // return instead of a SIGPIPE that would end the test process.
    void send(const std::string &bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    /** Everything until the listener closes the connection. */
    std::string answer()
    {
        std::string all;
        char buffer[256];
        ssize_t n;
        // Stops at 0, when the listener closes, and at -1, which includes the receive time-out;
        // either way it returns what has arrived so far.
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            all.append(buffer, size_t(n));
        return all;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Runs a real listener on loopback for each test and collects what it delivers. Tests send to
// port() with m_path, then poll delivered().
class NotifyListener : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_listener = KXAlarmSession::start_alarmSession();
        ASSERT_TRUE(m_listener->start_listen(
            [this](const char *data, size_t size) {
                // Deliveries do not arrive on the test's thread, so the list is shared under
                // m_lock; the bytes are copied into a string of their own.
                std::lock_guard<std::mutex> lock(m_lock);
                m_delivered.emplace_back(data, size);
            },
            boost::asio::ip::make_address("127.0.0.1"), "127.0.0.1"));
        m_path = m_listener->newPath();
    }
    void TearDown() override
    {
        // The delivery callback uses this fixture's lock and list, so the listener has to stop
        // before they are destroyed.
        KXAlarmSession::stop_alarmSession(m_listener);
        KXOnvifRelease();
    }
    // Returns a copy, so the caller can compare it without holding the lock while deliveries go
    // on.
    std::vector<std::string> delivered()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_delivered;
    }

    std::shared_ptr<KXAlarmSession> m_listener;
    std::string m_path;
    std::mutex m_lock;
    std::vector<std::string> m_delivered;
};

TEST_F(NotifyListener, DeliversARequestFromTheCameraOnceAndAnswers200)
{
    EXPECT_EQ(m_path.size(), std::strlen("/onvif_notify_server/") + 32);
    const std::string sent = request(m_path, "<?xml version=\"1.0\"?><Envelope/>");
    Client client("127.0.0.1", m_listener->port());
    ASSERT_TRUE(client.connected());
    client.send(sent);
    // answer() reads up to the close, so the listener is expected to close the connection after
    // its 200.
    const std::string answer = client.answer();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Length: 0\r\n"), std::string::npos) << answer;
    // The answer does not prove that the callback has run yet, so the delivery is polled for.
    ASSERT_TRUE(eventually([&] { return !delivered().empty(); }));
    // Headers and body arrive together as one string, exactly as sent, and a second delivery would
    // make the lists differ.
    EXPECT_EQ(delivered(), std::vector<std::string>{sent});
}

TEST_F(NotifyListener, RequestInSegmentsWithPausesIsDeliveredWhole)
{
    const std::string sent =
        request(m_path, "<?xml version=\"1.0\"?><Envelope>" + std::string(5000, 'x') + "</Envelope>");
    Client client("127.0.0.1", m_listener->port());
    // The request is 5180 bytes, so it goes out as three pieces of 1700 and one of 80. The first
    // holds all the headers; the pauses make it likely that the listener reads the rest separately
    // and has to join it.
    for (size_t at = 0; at < sent.size(); at += 1700) {
        client.send(sent.substr(at, 1700));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    EXPECT_EQ(client.answer().rfind("HTTP/1.1 200 OK", 0), 0u);
    ASSERT_TRUE(eventually([&] { return !delivered().empty(); }));
    EXPECT_EQ(delivered(), std::vector<std::string>{sent});
}

TEST_F(NotifyListener, RefusedRequestsAreClosedUnreadAndNotDelivered)
{
    const std::string body = "<?xml version=\"1.0\"?><Envelope/>";
    struct Case
    {
        const char *why;
        const char *from;
        std::string bytes;
    };
    const Case cases[] = {
        {"another token", "127.0.0.1", request("/onvif_notify_server/" + std::string(32, '0'), body)},
        {"another path", "127.0.0.1", request("/other", body)},
        {"another source address", "127.0.0.2", request(m_path, body)},
        {"no Content-Length", "127.0.0.1", request(m_path, body, "X-Other: 1")},
        {"over the size limit", "127.0.0.1", request(m_path, body, "Content-Length: 2000000")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Client client(c.from, m_listener->port());
        ASSERT_TRUE(client.connected());
        client.send(c.bytes);
        EXPECT_EQ(client.answer(), "") << "closed without an answer";
    }
    // A good request after them is the only one delivered.
    const std::string good = request(m_path, body);
    Client client("127.0.0.1", m_listener->port());
    client.send(good);
    client.answer();
    ASSERT_TRUE(eventually([&] { return !delivered().empty(); }));
    EXPECT_EQ(delivered(), std::vector<std::string>{good});
}

TEST_F(NotifyListener, IdleConnectionsDoNotKeepTheCameraOut)
{
    const std::string body = "<?xml version=\"1.0\"?><Envelope/>";
    // Fewer idle connections than places are served beside the camera's; more push out those silent longest.
    for (const int idle : {4, KXAlarmSession::kMaxConnections + 4}) {
        SCOPED_TRACE(idle);
        // Kept in the order of connecting, so the lowest index has been silent longest. Client
        // closes its descriptor when destroyed, so it is held by pointer rather than copied.
        std::vector<std::unique_ptr<Client>> idlers;
        for (int i = 0; i < idle; ++i) {
            idlers.push_back(std::make_unique<Client>("127.0.0.1", m_listener->port()));
            ASSERT_TRUE(idlers.back()->connected());
        }
        // The list is not cleared between the two rounds, so a new delivery shows as growth over
        // this count.
        const size_t before = delivered().size();
        const std::string sent = request(m_path, body);
        Client camera("127.0.0.1", m_listener->port());
        camera.send(sent);
        // Far below the idle time-out: the request did not wait for an idle connection to go.
        ASSERT_TRUE(eventually([&] { return delivered().size() > before; }, std::chrono::seconds(2)));
        EXPECT_EQ(delivered().back(), sent);
        EXPECT_EQ(camera.answer().rfind("HTTP/1.1 200 OK", 0), 0u);
        // The oldest went, the rest are still open: never more than the places at a time.
        const int dropped = std::max(0, idle - (KXAlarmSession::kMaxConnections - 1));
        // The camera takes one place, leaving kMaxConnections - 1 for the idle ones: with
        // kMaxConnections + 4 of them, 5 must go; with 4, none. The closes may reach the clients a
        // little later, hence the polling.
        EXPECT_TRUE(eventually([&] {
            return std::count_if(idlers.begin(), idlers.end(),
                                 [](auto &c) { return c->closedByListener(); }) == dropped;
        }));
        // The count alone would accept any victims; this checks that they are the first ones
        // connected.
        for (int i = 0; i < idle; ++i)
            EXPECT_EQ(idlers[size_t(i)]->closedByListener(), i < dropped) << i;
    }
}

TEST_F(NotifyListener, SilentAndTricklingConnectionsAreClosed)
{
    constexpr int kScale = 20;
    // Shortens the listener's time-outs to a twentieth, so that both limits fall within the test's
    // ten seconds.
    kxcommon::setTimeScaleDivisor(kScale);
    // The trickling one first: a mere deadline per connection would close it before the silent one.
    Client trickling("127.0.0.1", m_listener->port());
    const auto opened = std::chrono::steady_clock::now();
    Client silent("127.0.0.1", m_listener->port());
    bool silentWentFirst = false;
    const std::string sent = request(m_path, "<?xml version=\"1.0\"?><Envelope/>");
    // A byte every 10 ms never leaves it idle; only the whole request's deadline ends it.
    size_t at = 0;
    // Each pass sends one byte. The request is 168 bytes, so at 10 ms a pass it needs about 1.7 s
    // to go whole, and the scaled deadline has to come before that.
    const bool closed = eventually(
        [&] {
            if (at < sent.size())
                trickling.send(sent.substr(at++, 1));
            const bool tricklingClosed = trickling.closedByListener();
            // Counts only if the silent connection is seen closed in a pass where the trickling
            // one was still open; once true it stays true.
            silentWentFirst = silentWentFirst || (!tricklingClosed && silent.closedByListener());
            return tricklingClosed;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(10));
    const auto lived = std::chrono::steady_clock::now() - opened;
    // Restored before the checks, so that later tests run with unscaled times whatever the outcome
    // here.
    kxcommon::setTimeScaleDivisor(1);
    EXPECT_TRUE(closed);
    EXPECT_GE(lived, std::chrono::milliseconds(KXAlarmSession::kReadDeadlineMs / kScale))
        << "closed before its deadline although bytes kept coming";
    EXPECT_LT(at, sent.size()) << "the request went whole before the deadline: the test proves nothing";
    EXPECT_TRUE(silentWentFirst) << "the silent connection was not closed for its silence";
    // A request cut off by its deadline must not be handed on in part.
    EXPECT_TRUE(delivered().empty());
}

TEST_F(NotifyListener, ANewPathRetiresTheOldOne)
{
    const std::string old = m_path;
    // From here on only the new path is valid; the old one was good until this call, so the
    // refusal below comes from the replacement alone.
    m_path = m_listener->newPath();
    EXPECT_NE(old, m_path);
    {
        Client client("127.0.0.1", m_listener->port());
        client.send(request(old, "<?xml version=\"1.0\"?><a/>"));
        EXPECT_EQ(client.answer(), "");
    }
    EXPECT_TRUE(delivered().empty());
}

TEST_F(NotifyListener, ClosedListenerGivesItsPortBack)
{
    // Read before closing, because port() is 0 afterwards and the number is needed to try the
    // connection.
    const int port = m_listener->port();
    ASSERT_NE(port, 0);
    // TearDown still passes this listener to stop_alarmSession, so stopping one that is already
    // closed has to work.
    m_listener->accept_close();
    EXPECT_EQ(m_listener->port(), 0);
    Client client("127.0.0.1", port);
    // A refused connection shows that the socket itself is closed, not only that port() was reset.
    EXPECT_FALSE(client.connected());
}

} // namespace
