// The snapshot client against a camera scripted on a loopback socket: what reaches the callback, what
// goes out on the wire, and the answers that must give no picture at all.
#include "HttpDigest.h"
#include "MD5.h"
#include "hl/io_service.h"
#include "http/HttpAnswer.h"
#include "http/HttpClient.h"
#include "support/Eventually.h"

#include <kxcommon/TimeScale.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kxonvif::http_client::request;
using kxonvif::http_client::request_param;

namespace {

/** Answers the n-th connection with the n-th scripted answer, then closes it (or holds it open, silent,
 *  until the client goes away). Connections beyond the script are closed at once. */
class ScriptedCamera
{
public:
    // One scripted connection. Empty bytes send nothing at all. Without hold the client then sees
    // the stream end; with hold it sees neither more data nor an end.
    struct Answer
    {
        std::string bytes;
        bool hold = false;
    };

    // The socket listens before the thread starts, so a client may connect as soon as the
    // constructor returns: the kernel queues connections until serve() accepts them.
    explicit ScriptedCamera(std::vector<Answer> answers) : m_answers(std::move(answers))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // sin_port is still 0 here, so the kernel picks a free port; getsockname() reads it back
        // into the same struct.
        if (bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            listen(m_listener, 8) != 0 ||
            getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            ADD_FAILURE() << "no loopback listener";
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedCamera()
    {
        // The order matters: the flag lets serve() leave its waits, join() makes sure it has left,
        // and then the listener is closed. Closing it earlier would take the descriptor away while
        // the thread still polls it.
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }

    uint16_t port() const { return m_port; }
    // Hands out a copy made under the lock, because serve() may append on its own thread while the
    // test looks at the list.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    /** Connections the client has closed (or that this side closed) so far. */
    int ended() const { return m_ended; }

private:
    // Waits in slices of 20 ms so that a set m_stop is noticed soon even when nothing arrives. A
    // peer that hung up also gives true, since poll() reports that as an event; the recv() that
    // follows tells the end from data. False means the camera is being destroyed.
    bool waitReadable(int fd)
    {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    void serve()
    {
        // One connection at a time: the next is accepted after the current one is closed, so a
        // client that connects again waits in the listen queue until its earlier connection is
        // done.
        for (std::size_t n = 0; waitReadable(m_listener); ++n) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string head;
            char chunk[1024];
            // A head may arrive in pieces, so reading goes on until the blank line that ends it is
            // in the collected text. A client that closes early leaves a shorter, perhaps empty,
            // head, which is recorded as well.
            while (head.find("\r\n\r\n") == std::string::npos && waitReadable(fd)) {
                const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
                if (got <= 0)
                    break;
                head.append(chunk, std::size_t(got));
            }
            {
                // Recorded before the answer goes out, so whoever has seen the answer also finds
                // its request in the list.
                std::lock_guard<std::mutex> lock(m_lock);
                m_requests.push_back(head);
            }
            if (n < m_answers.size()) {
                const std::string &bytes = m_answers[n].bytes;
                // MSG_NOSIGNAL makes a send to a client that has already closed fail with an
                // error; without it SIGPIPE could end the whole test process.
                if (!bytes.empty() && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
                    ADD_FAILURE() << "answer not sent";
                // Ends the sending direction alone. The client reads the end of the stream, while
                // this side can still receive and so notice when the client closes. Closing
                // outright with unread data in the socket could reset the connection and cost the
                // client part of the answer.
                if (!m_answers[n].hold)
                    shutdown(fd, SHUT_WR);
                // Until the client lets go.
                while (waitReadable(fd) && recv(fd, chunk, sizeof chunk, 0) > 0) {
                }
            }
            ::close(fd);
            // Counted last, after the request was stored and the socket closed: once ended() has
            // reached n, requests() holds at least n entries.
            ++m_ended;
        }
    }

    std::vector<Answer> m_answers;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_ended{0};
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

struct Outcome
{
    std::mutex lock;
    int calls = 0;
    std::vector<uint8_t> body;
    int finished = 0;
    // -1 is no possible count, so the comparison in callsAfter() fails if the end was never
    // reported.
    int callsWhenFinished = -1;
};

// Runs downloads against a ScriptedCamera and gathers their callbacks in m_outcome. A test with
// several downloads calls reset() between them, or else the counts add up.
class HttpClient : public ::testing::Test
{
protected:
    // Time-outs shrink twenty-fold: the default 60 s becomes 3 s, 2 s becomes 100 ms.
    void SetUp() override { kxcommon::setTimeScaleDivisor(20); }
    void TearDown() override { kxcommon::setTimeScaleDivisor(1); }

    // Starts a request and does not itself wait for the outcome; callsAfter() does that. An empty
    // host or path is filled in, so a test names just what it is about, and the port is the
    // camera's, whatever param says.
    void download(ScriptedCamera &camera, request_param param = {}, unsigned timeoutSeconds = 60)
    {
        if (param.host.empty())
            param.host = "127.0.0.1";
        if (param.path.empty())
            param.path = "/snap.jpg";
        param.port = camera.port();
        // The shared_ptr is a temporary, so after this statement the request lives just as long as
        // something else holds a reference to it. The callbacks capture the fixture, which must
        // therefore outlive them.
        std::make_shared<request>()->start(
            param,
            [this](std::vector<uint8_t> &body) {
                std::lock_guard<std::mutex> lock(m_outcome.lock);
                ++m_outcome.calls;
                m_outcome.body = body;
            },
            timeoutSeconds,
            [this] {
                std::lock_guard<std::mutex> lock(m_outcome.lock);
                ++m_outcome.finished;
                // Keeps the count as it stands at the end; a picture callback that came later
                // would raise calls above it and fail the comparison in callsAfter().
                m_outcome.callsWhenFinished = m_outcome.calls;
            });
    }

    void reset()
    {
        std::lock_guard<std::mutex> lock(m_outcome.lock);
        m_outcome.calls = m_outcome.finished = 0;
        m_outcome.callsWhenFinished = -1;
        // One byte that no case expects as its body. Cases that expect an empty body would
        // otherwise pass even if the callback never assigned one.
        m_outcome.body = {1};
    }

    /** Waits until the camera saw connections connections end and the request said it is over; the
     *  number of callbacks then, each of which came before that end. */
    int callsAfter(ScriptedCamera &camera, int connections)
    {
        EXPECT_TRUE(
            kxtest::eventually([&] { return camera.ended() >= connections; }, std::chrono::seconds(20)));
        EXPECT_TRUE(kxtest::eventually(
            [&] {
                std::lock_guard<std::mutex> lock(m_outcome.lock);
                return m_outcome.finished > 0;
            },
            std::chrono::seconds(20)));
        // Done before the lock is taken, since the callbacks need the same mutex and could
        // otherwise be blocked while this call waits.
        kxonvif::hl::io_service::httpClient().sync_dispatch([] {});
        std::lock_guard<std::mutex> lock(m_outcome.lock);
        EXPECT_EQ(m_outcome.finished, 1);
        EXPECT_EQ(m_outcome.callsWhenFinished, m_outcome.calls);
        return m_outcome.calls;
    }

    std::string body()
    {
        std::lock_guard<std::mutex> lock(m_outcome.lock);
        return std::string(m_outcome.body.begin(), m_outcome.body.end());
    }

    Outcome m_outcome;
};

// Bytes that make a lost, doubled or shifted block visible. i * 7 alone repeats every 256 bytes,
// so byte 4096 would equal byte 0; with i / 251 added it is 28672 + 16, which is 16 modulo 256,
// against 0 at the start.
std::string picture(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// extraHeaders goes in as it stands before Content-Length, so each line in it needs its own \r\n.
// The length is taken from body; a test that wants a cut answer shortens the finished text.
std::string ok(const std::string &body, const std::string &extraHeaders = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string unauthorized(const std::string &challengeHeaders)
{
    return "HTTP/1.1 401 Unauthorized\r\n" + challengeHeaders + "Content-Length: 0\r\n\r\n";
}

// The headers of a request, by name (the first of each), and its request line under "".
std::map<std::string, std::string> headersOf(const std::string &request)
{
    std::map<std::string, std::string> headers;
    std::size_t start = 0, end;
    // The blank line ends the loop: there the next \r\n stands at start itself, so end equals
    // start. Text without a final \r\n ends it through npos, and that last piece is ignored.
    while ((end = request.find("\r\n", start)) != std::string::npos && end > start) {
        const std::string line = request.substr(start, end - start);
        // Splits at the first colon followed by a blank, so colons inside a value survive: "Host:
        // [fe80::1]:8080" gives Host and [fe80::1]:8080.
        const std::size_t colon = line.find(": ");
        if (start == 0)
            headers[""] = line;
        else if (colon != std::string::npos)
            headers.emplace(line.substr(0, colon), line.substr(colon + 2));
        start = end + 2;
    }
    return headers;
}

} // namespace

// Content-Length decides where it is given: with 3 announced and abcdef sent, abc is delivered.
// Where it is absent, the end of the stream closes the body, which is why the camera must shut
// down its side. An empty body still counts as a picture and gives its one callback.
TEST_F(HttpClient, DeliversTheWholeBodyOfAnAnswerWithContentLength)
{
    const std::string big = picture(10000); // several receives of 4,096 bytes
    struct Case
    {
        const char *why;
        std::string answer;
        std::string expected;
    } const cases[] = {
        {"body over several receives", ok(big), big},
        {"body in the head's receive", ok("tiny"), "tiny"},
        {"empty body", ok(""), ""},
        {"body longer than announced: the announced bytes",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", "abc"},
        {"header names in any case, blanks around the value",
         "HTTP/1.0 200 OK\r\ncontent-length:  4 \r\n\r\nwxyz", "wxyz"},
        {"no Content-Length: everything up to the close",
         "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n" + big, big},
        {"no Content-Length, nothing before the close", "HTTP/1.1 200 OK\r\n\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        reset();
        ScriptedCamera camera({{c.answer}});
        download(camera);
        EXPECT_EQ(callsAfter(camera, 1), 1);
        EXPECT_EQ(body(), c.expected);
    }
}

// A picture is delivered whole or not at all: a cut or unreadable answer leaves no callback (and so no
// file), and so does a camera that stays silent until the time-out.
TEST_F(HttpClient, AnswersWithoutAWholePictureGiveNoCallback)
{
    // The first case cuts the answer to 6000 characters, head included, so fewer than the 10000
    // announced bytes arrive before the close.
    const std::string big = picture(10000);
    struct Case
    {
        const char *why;
        // One entry per connection the client is expected to make; the loop below takes the size
        // as the expected number of connections and of requests.
        std::vector<ScriptedCamera::Answer> answers;
        // Short where the camera holds the connection in silence, because those cases last the
        // whole time-out. The others get 60 so that the answer or the close decides, not the
        // clock.
        unsigned timeoutSeconds;
    } const cases[] = {
        {"closed in the middle of the body", {{ok(big).substr(0, 6000)}}, 60},
        {"closed in the middle of the head", {{"HTTP/1.1 200 OK\r\nContent-Le"}}, 60},
        {"chunked body",
         {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n0\r\n\r\n"}},
         60},
        {"chunked beside a length", {{ok("abcd", "Transfer-Encoding: chunked\r\n")}}, 60},
        {"no Content-Length, then silence",
         {{"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\nabcd", true}},
         2},
        {"two different lengths",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nabcde"}},
         60},
        {"length that is not a number", {{"HTTP/1.1 200 OK\r\nContent-Length: 4x\r\n\r\nabcd"}}, 60},
        {"another status", {{"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}}, 60},
        {"the camera's login error", {{ok("<html>Login error</html>")}}, 60},
        {"401 without a challenge", {{"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"}}, 60},
        {"a second 401 after authenticating",
         {{unauthorized("WWW-Authenticate: Basic realm=\"cam\"\r\n")},
          {unauthorized("WWW-Authenticate: Basic realm=\"cam\"\r\n")}},
         60},
        {"silence until the time-out", {{"", true}}, 2},
        {"head, then silence until the time-out",
         {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab", true}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        reset();
        ScriptedCamera camera(c.answers);
        download(camera, {}, c.timeoutSeconds);
        EXPECT_EQ(callsAfter(camera, int(c.answers.size())), 0);
        EXPECT_EQ(camera.requests().size(), c.answers.size());
    }
}

// Unlike the failures above, these answers do reach the callback, once and with an empty body: a
// connection closed before any byte, and a 401 whose challenges the client does not take up. Basic
// beside Negotiate belongs here too, although Basic alone is answered.
TEST_F(HttpClient, NothingToAnswerGivesOneEmptyCallback)
{
    struct Case
    {
        const char *why;
        std::string answer;
    } const cases[] = {
        {"closed before a byte", ""},
        {"only a scheme this client does not speak", unauthorized("WWW-Authenticate: Negotiate\r\n")},
        {"Basic beside another scheme", unauthorized("WWW-Authenticate: Negotiate\r\nWWW-Authenticate: Basic "
                                                     "realm=\"cam\"\r\n")},
        {"only Digest forms that cannot be answered",
         unauthorized(
             "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\", qop=\"auth\", algorithm=SHA-512-256\r\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        reset();
        ScriptedCamera camera({{c.answer}});
        download(camera);
        EXPECT_EQ(callsAfter(camera, 1), 1);
        EXPECT_EQ(body(), "");
        EXPECT_EQ(camera.requests().size(), 1u) << "no second request";
    }
}

TEST_F(HttpClient, RequestNamesThePortInHostOnlyOffPort80)
{
    ScriptedCamera camera({{ok("x")}});
    request_param param;
    param.host = "localhost"; // resolved by name
    param.path = "/cgi-bin/snap.cgi?chn=1&Quality=High";
    download(camera, param);
    ASSERT_EQ(callsAfter(camera, 1), 1);
    ASSERT_EQ(camera.requests().size(), 1u);
    // Compares the full text, so an added header, another order or an Authorization without a
    // challenge would fail.
    EXPECT_EQ(camera.requests()[0], "GET /cgi-bin/snap.cgi?chn=1&Quality=High HTTP/1.1\r\nHost: localhost:" +
                                        std::to_string(camera.port()) + "\r\nConnection: keep-alive\r\n\r\n");

    // No connection is made here: the text is built directly, and with the port left at its
    // default Host carries none.
    request_param standard;
    standard.host = "cam.example";
    standard.path = "/a";
    EXPECT_EQ(kxonvif::http_client::buildRequestText(standard, ""),
              "GET /a HTTP/1.1\r\nHost: cam.example\r\nConnection: keep-alive\r\n\r\n");
    // An IPv6 address goes into brackets, or the colon before the port could not be told from
    // those of the address.
    standard.host = "fe80::1";
    standard.port = 8080;
    EXPECT_EQ(headersOf(kxonvif::http_client::buildRequestText(standard, "Basic x"))["Host"],
              "[fe80::1]:8080");
}

// A line break would start a header of its own, a blank would end the request target early, and
// the last path lacks its leading slash. Such a request still reports its end, but the camera
// records nothing and no picture callback comes.
TEST_F(HttpClient, AddressesThatWouldChangeTheRequestAreNotUsed)
{
    ScriptedCamera camera({{ok("x")}});
    for (const char *path : {"/snap.jpg\r\nX-Injected: 1", "/snap jpg", "snap.jpg"}) {
        SCOPED_TRACE(path);
        request_param param;
        param.path = path;
        download(camera, param);
    }
    request_param badHost;
    badHost.host = "127.0.0.1\r\nX: y";
    download(camera, badHost);
    // Four ends, from three paths and one host, added up without reset(). callsAfter() does not
    // fit, since it waits for closed connections and expects a single end.
    ASSERT_TRUE(kxtest::eventually([&] {
        std::lock_guard<std::mutex> lock(m_outcome.lock);
        return m_outcome.finished == 4;
    }));
    EXPECT_TRUE(camera.requests().empty());
    EXPECT_EQ(m_outcome.calls, 0);
}

// The first connection gets the 401, the second the picture. The table fixes the choice: Digest
// goes before Basic even when Basic is offered first, and a Digest form with an algorithm the
// client cannot compute is passed over for the next one.
TEST_F(HttpClient, AChallengeIsAnsweredOnceDigestBeforeBasic)
{
    const std::string digest = "Digest realm=\"cam\", qop=\"auth\", nonce=\"abc123\", opaque=\"op\"";
    const std::string sha256 = "Digest realm=\"cam\", qop=\"auth\", nonce=\"s256\", algorithm=SHA-256";
    struct Case
    {
        const char *why;
        std::string challenges;
        const char *scheme; // of the second request's Authorization
        const char *nonce;  // Digest: the challenge answered
        bool sha;           // Digest: answered with SHA-256
    } const cases[] = {
        {"Digest alone", "WWW-Authenticate: " + digest + "\r\n", "Digest", "abc123", false},
        {"Basic offered first, Digest too",
         "WWW-Authenticate: Basic realm=\"cam\"\r\nWWW-Authenticate: " + digest + "\r\n", "Digest", "abc123",
         false},
        {"a Digest form it cannot answer first, then MD5",
         "WWW-Authenticate: Digest realm=\"cam\", qop=\"auth\", nonce=\"x\", algorithm=SHA-512-256\r\n"
         "WWW-Authenticate: " +
             digest + "\r\n",
         "Digest", "abc123", false},
        {"SHA-256 alone", "WWW-Authenticate: " + sha256 + "\r\n", "Digest", "s256", true},
        {"SHA-256 offered first, MD5 beside it",
         "WWW-Authenticate: " + sha256 + "\r\nWWW-Authenticate: " + digest + "\r\n", "Digest", "s256", true},
        {"Basic alone", "WWW-Authenticate: Basic realm=\"cam\"\r\n", "Basic", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        reset();
        ScriptedCamera camera({{unauthorized(c.challenges)}, {ok("picture")}});
        request_param param;
        param.user = "admin";
        // The colon checks that the password is taken whole: the Digest hash below covers
        // admin:cam:pw:1.
        param.password = "pw:1";
        download(camera, param);
        ASSERT_EQ(callsAfter(camera, 2), 1);
        EXPECT_EQ(body(), "picture");
        const std::vector<std::string> requests = camera.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(headersOf(requests[0]).count("Authorization"), 0u);
        const std::string authorization = headersOf(requests[1])["Authorization"];
        EXPECT_EQ(authorization.substr(0, authorization.find(' ')), c.scheme) << authorization;
        if (std::string(c.scheme) == "Basic") {
            EXPECT_EQ(authorization, "Basic YWRtaW46cHc6MQ=="); // admin:pw:1
            continue;
        }
        kxonvif::DigestDetails sent;
        ASSERT_TRUE(kxonvif::parseDetails(authorization.substr(7), sent));
        EXPECT_EQ(sent["nonce"], c.nonce);
        EXPECT_EQ(sent["uri"], "/snap.jpg");
        auto hash = c.sha ? &kxonvif::sha256 : &kxonvif::md5;
        // The check a server would make: HA1 hashes user, realm and password, HA2 method and path.
        // nc and cnonce are read from the header because the client chose them; response must then
        // be the hash of HA1:nonce:nc:cnonce:auth:HA2.
        const std::string ha1 = hash("admin:cam:pw:1"), ha2 = hash("GET:/snap.jpg");
        EXPECT_EQ(sent["response"],
                  hash(ha1 + ":" + c.nonce + ":" + sent["nc"] + ":" + sent["cnonce"] + ":auth:" + ha2));
    }
}

// Below the limit an unfinished head is Incomplete, so more may be read. A filler of
// kMaxAnswerHead characters goes past the limit, as start comes on top of it. The last head is
// properly ended and fails all the same, so its blank line does not excuse its length.
TEST(HttpAnswerHead, AHeadThatNeverEndsIsRefusedInsteadOfCollected)
{
    const std::string start = "HTTP/1.1 200 OK\r\nX-Filler: ";
    EXPECT_EQ(kxonvif::evaluateAnswerHead(start + std::string(1000, 'x')).kind,
              kxonvif::AnswerHead::Incomplete);
    EXPECT_EQ(kxonvif::evaluateAnswerHead(start + std::string(kxonvif::kMaxAnswerHead, 'x')).kind,
              kxonvif::AnswerHead::Failed);
    EXPECT_EQ(kxonvif::evaluateAnswerHead(start + std::string(kxonvif::kMaxAnswerHead, 'x') +
                                          "\r\nContent-Length: 1\r\n\r\nx")
                  .kind,
              kxonvif::AnswerHead::Failed);
}
