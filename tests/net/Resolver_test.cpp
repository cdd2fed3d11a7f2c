// Address resolution against small responders on loopback: the device ID lookup over HTTP, the directory
// service and the DDNS redirect, the texts that may go into a request, and whole connections that resolve
// their address first and then log in to a simulated device.
#include "CAddressResolver.h"
#include "CConnectionTable.h"
#include "support/DeviceSession.h"
#include "support/LoopbackResponder.h"
#include "support/StatusRecorder.h"

#include <kxnet.h>

#include <gtest/gtest.h>

#include <string>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// Host and port are inserted as they are, without escaping, so the cases can plant line breaks or
// malformed numbers inside an otherwise valid answer.
std::string lookupAnswer(const std::string &host, const std::string &port)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<?xml version=\"1.0\"?>\n<response "
           "status=\"ok\">"
           "<DevID>KX0001</DevID><RemoteIP>" +
           host + "</RemoteIP><MediaPort>" + port + "</MediaPort></response>";
}

// Points the lookups at the responder (and lists it as a directory host).
void useResponder(const LoopbackResponder &responder, std::vector<std::string> directoryHosts = {"127.0.0.1"})
{
    // The targets are shared by all resolvers and keep their values after a test ends, so a test
    // has to call this before its first request and again when it switches to another responder.
    // Both ports lead to the same responder, whichever kind of lookup runs.
    ResolverTargets &t = CAddressResolver::targets();
    t.httpPort = responder.port();
    t.directoryPort = responder.port();
    t.directoryHosts = std::move(directoryHosts);
}

} // namespace

// Host and port must both be good before either output is written. A port of 70000 does not fit 16
// bits and would turn into 4464 if it were merely cut down, and "90a0" would pass as 90 if reading
// stopped at the first letter.
TEST(Resolver, LookupAnswersAreRead)
{
    struct Case
    {
        const char *why;
        std::string answer;
        bool ok;
        std::string host;
        uint16_t port;
    };
    const Case cases[] = {
        {"host and port", lookupAnswer("10.1.2.3", "9000"), true, "10.1.2.3", 9000},
        {"host name", lookupAnswer("cam7.example.net", "34567"), true, "cam7.example.net", 34567},
        {"no closing response tag", "<response><RemoteIP>10.1.2.3</RemoteIP><MediaPort>9000</MediaPort>",
         false, "", 0},
        {"no port element", "<response><RemoteIP>10.1.2.3</RemoteIP></response>", false, "", 0},
        {"port out of range", lookupAnswer("10.1.2.3", "70000"), false, "", 0},
        {"port not a number", lookupAnswer("10.1.2.3", "90a0"), false, "", 0},
        {"host with a line break", lookupAnswer("10.1.2.3\r\nX: y", "9000"), false, "", 0},
        {"elements before the response do not count",
         "<RemoteIP>1.1.1.1</RemoteIP><response><MediaPort>1</MediaPort></response>", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Start values that no case uses as an answer, so an output written by a failing parse is
        // noticed.
        std::string host = "before";
        uint16_t port = 1;
        EXPECT_EQ(CAddressResolver::parseLookupAnswer(c.answer, host, port), c.ok);
        EXPECT_EQ(host, c.ok ? c.host : "before") << "a failed lookup leaves the address alone";
        EXPECT_EQ(port, c.ok ? c.port : 1);
    }
}

// The port line is required and must be finished by CR LF, because an unfinished line may be a
// cut-off number. An empty host is accepted, and the caller's host then stays in place while the
// port is taken over.
TEST(Resolver, DirectoryAnswersAreRead)
{
    struct Case
    {
        const char *why;
        std::string answer;
        bool ok;
        std::string host;
        uint16_t port;
    };
    const Case cases[] = {
        {"host and port", "IP: 10.9.8.7\r\nSTREAM_PORT: 6036\r\n", true, "10.9.8.7", 6036},
        {"empty host keeps the old one", "IP: \r\nSTREAM_PORT: 6036\r\n", true, "before", 6036},
        {"no port line", "IP: 10.9.8.7\r\n", false, "", 0},
        {"port line without CR LF", "IP: 10.9.8.7\r\nSTREAM_PORT: 6036", false, "", 0},
        {"empty port", "IP: 10.9.8.7\r\nSTREAM_PORT: \r\n", false, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string host = "before";
        uint16_t port = 1;
        EXPECT_EQ(CAddressResolver::parseDirectoryAnswer(c.answer, host, port), c.ok);
        // Outputs are compared on success alone; after a failure their contents are not part of
        // what this test fixes.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(Resolver, RedirectGivesTheHostOnly)
{
    struct Case
    {
        const char *why;
        std::string answer;
        bool ok;
        std::string host;
    };
    const Case cases[] = {
        {"host, port and path", "HTTP/1.1 302 Found\r\nLocation: http://dev1.example.net:8080/index\r\n\r\n",
         true, "dev1.example.net"},
        {"host and path", "HTTP/1.1 302 Found\r\nLocation: http://10.0.0.5/x/y\r\n\r\n", true, "10.0.0.5"},
        {"bare host", "HTTP/1.1 302 Found\r\nLocation: http://10.0.0.6\r\n\r\n", true, "10.0.0.6"},
        {"lower-case header", "HTTP/1.1 301 Moved\r\nlocation: http://10.0.0.7/\r\n\r\n", true, "10.0.0.7"},
        {"no location", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, ""},
        {"not http", "HTTP/1.1 302 Found\r\nLocation: https://10.0.0.8/\r\n\r\n", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string host = "before";
        EXPECT_EQ(CAddressResolver::parseRedirect(c.answer, host), c.ok);
        EXPECT_EQ(host, c.ok ? c.host : "before");
    }
}

TEST(Resolver, RequestsCarryTheirTextsExactly)
{
    LoopbackResponder responder(lookupAnswer("127.0.0.1", "9000"));
    useResponder(responder);
    CAddressResolver resolver(nullptr);
    std::string host;
    uint16_t port = 0;
    ASSERT_TRUE(resolver.lookupId("KX0001", "127.0.0.1", false, host, port));
    // The flag selects the second request form, which has a different path and parameter name. The
    // rest of the request is the same, and the server address reappears as the Host header.
    ASSERT_TRUE(resolver.lookupId("KX0002", "127.0.0.1", true, host, port));
    ASSERT_EQ(responder.requests().size(), 2u);
    EXPECT_EQ(responder.requests()[0], "GET /queryinfo.php?DevID=KX0001? HTTP/1.1\r\nAccept: */*\r\n"
                                       "Accept-Language: zh-cn\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(responder.requests()[1], "GET /get_info?dev_id=KX0002 HTTP/1.1\r\nAccept: */*\r\n"
                                       "Accept-Language: zh-cn\r\nHost: 127.0.0.1\r\n\r\n");

    LoopbackResponder directory("IP: 127.0.0.1\r\nSTREAM_PORT: 9001\r\n");
    // Moves the shared targets to the second responder. The port of 9001 below then proves that
    // the directory's answer replaced the 9000 left by the lookups.
    useResponder(directory);
    ASSERT_TRUE(resolver.queryDirectory("KX0003", "127.0.0.1", host, port));
    EXPECT_EQ(port, 9001);
    ASSERT_EQ(directory.requests().size(), 1u);
    EXPECT_EQ(directory.requests()[0], "DIRGETSVRINFO BMSP/0.3\r\nID:KX0003\r\n\r\n\r\n");
}

// Nothing a caller typed may change the request line or add a header: such texts never reach a socket.
TEST(Resolver, UnsafeTextsAreRefusedBeforeAnyRequest)
{
    // The responder would give a usable answer, so a refused text that still went out would make
    // the call succeed and also show up in requests().
    LoopbackResponder responder(lookupAnswer("127.0.0.1", "9000"));
    // "LocalHost" is listed with capitals so that the later query for "localhost" differs from it
    // in case alone.
    useResponder(responder, {"127.0.0.1", "LocalHost"});
    CAddressResolver resolver(nullptr);
    std::string host;
    uint16_t port = 0;
    // Covers a line break that would start a new header, a character that would begin another
    // query, a path step, a percent escape and an empty ID.
    const char *badIds[] = {"KX1 HTTP/1.1\r\nX-Evil: 1\r\n", "KX1?a=b", "../KX1", "KX1%0d", ""};
    for (const char *id : badIds) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(resolver.lookupId(id, "127.0.0.1", false, host, port));
        EXPECT_FALSE(resolver.queryDirectory(id, "127.0.0.1", host, port));
    }
    EXPECT_FALSE(resolver.lookupId("KX1", "127.0.0.1\r\nX-Evil: 1", false, host, port));
    EXPECT_FALSE(resolver.followRedirect("127.0.0.1/evil", host));
    EXPECT_FALSE(resolver.queryDirectory("KX1", "localhost", host, port)) << "listed names match exactly";
    EXPECT_FALSE(resolver.queryDirectory("KX1", "127.0.0.2", host, port)) << "not a listed name";
    // Checked once at the end, so it covers all the refused calls above, including those of the
    // loop.
    EXPECT_TRUE(responder.requests().empty());
}

TEST(Resolver, IncompleteAnswersFail)
{
    CAddressResolver resolver(nullptr);
    // One host variable runs through all three failures, so the final comparison shows that none
    // of them wrote to it.
    std::string host = "before";
    uint16_t port = 0;
    LoopbackResponder noClose("<response><RemoteIP>127.0.0.1</RemoteIP><MediaPort>9000</MediaPort>");
    useResponder(noClose);
    EXPECT_FALSE(resolver.lookupId("KX0001", "127.0.0.1", false, host, port))
        << "peer closed before </response>";
    LoopbackResponder noPort("IP: 127.0.0.1\r\n");
    useResponder(noPort);
    EXPECT_FALSE(resolver.queryDirectory("KX0001", "127.0.0.1", host, port));
    LoopbackResponder noLocation("HTTP/1.1 200 OK\r\n\r\n");
    useResponder(noLocation);
    EXPECT_FALSE(resolver.followRedirect("127.0.0.1", host));
    EXPECT_EQ(host, "before");
}

// Whole connections: each address kind resolves through its responder to a simulated device, which the
// connection then logs in to.
TEST(Resolver, ConnectionsResolveAndLogIn)
{
    // One simulator serves all the cases. It has to be running first because its port, known only
    // at run time, is written into the answers below.
    DevsimProcess sim(simArgs("srp"));
    const std::string simPort = std::to_string(sim.port());
    struct Case
    {
        const char *why;
        uint32_t kind;
        std::string answer;
        const char *address;
        uint16_t port;
    };
    // The three ID cases start with port 1, so they can log in only if the resolved port replaces
    // it. The redirect case is the reverse: its answer names port 80, which must be ignored, and
    // the simulator's port is given directly.
    const Case cases[] = {
        {"device ID over HTTP", KXNET_ADDR_ID_HTTP, lookupAnswer("127.0.0.1", simPort), "KX0001", 1},
        {"device ID, second form", KXNET_ADDR_ID_HTTP_V2, lookupAnswer("127.0.0.1", simPort), "KX0001", 1},
        {"directory", KXNET_ADDR_DIRECTORY, "IP: 127.0.0.1\r\nSTREAM_PORT: " + simPort + "\r\n", "KX0001", 1},
        {"DDNS redirect", KXNET_ADDR_DDNS_REDIRECT,
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:80/\r\n\r\n", "127.0.0.1", sim.port()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoopbackResponder responder(c.answer);
        useResponder(responder);
        StatusRecorder recorder;
        KXNetConnectionParamEx params = directParams(c.port, recorder, kSimUser, kSimPassword);
        params.p2p_type = c.kind;
        params.ip_or_id = c.address;
        params.ddns_id_server_addr = "127.0.0.1";
        KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
        // A non-fatal check, so that the connection is still stopped when the login does not come.
        // The stop must happen before `recorder` and `responder` go out of scope.
        EXPECT_TRUE(recorder.waitFor(KXNetMsgLoginSuccess));
        KXNetConnectionStop(&handle);
        // Exactly one request shows both that the address was resolved through the responder and
        // that the lookup was not repeated.
        EXPECT_EQ(responder.requests().size(), 1u);
    }
}

TEST(Resolver, FailedResolutionReportsConnectFail)
{
    LoopbackResponder responder("<response></response>");
    useResponder(responder);
    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(9000, recorder, kSimUser, kSimPassword);
    params.p2p_type = KXNET_ADDR_ID_HTTP;
    params.ip_or_id = "KX0001";
    params.ddns_id_server_addr = "127.0.0.1";
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    // The connection is looked up by handle while it is still registered. Waiting for the worker
    // to end makes the list of statuses final before it is compared.
    ASSERT_TRUE(CConnectionTable::find(handle)->waitWorkerEnded(20000));
    // Compares the full list, so a status of another kind or a different number of failures would
    // be noticed as well.
    EXPECT_EQ(recorder.statuses(), (std::vector<uint32_t>{KXNetMsgConnectFail, KXNetMsgConnectFail}));
    KXNetConnectionStop(&handle);
}
