// How the simulated camera serves its clients, and its request dump, which the command-line and adapter
// tests read as soon as their request was answered: every request is in it by the time its reply can be
// read.
#include "support/MediaFixtures.h"
#include "support/OnvifSim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

// A connection to the simulator on loopback whose reads give up after 20 s, so a stalled server fails a
// test instead of hanging it; -1 when it could not connect.
int connectTo(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string requestText(const std::string &body)
{
    return "POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Sends one SOAP request on fd and reads until the reply's envelope has closed, without waiting for the
// connection to end (as a client that reads by Content-Length does). Closes fd; returns what was read.
std::string askOn(int fd, const std::string &body)
{
    std::string reply;
    const std::string request = requestText(body);
    if (fd >= 0 && send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        char buf[4096];
        while (reply.find(":Envelope>") == std::string::npos) {
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            reply.append(buf, size_t(n));
        }
    }
    if (fd >= 0)
        close(fd);
    return reply;
}

std::string askOnce(int port, const std::string &body)
{
    return askOn(connectTo(port), body);
}

const char kClockRequest[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                             "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><s:Body>"
                             "<tds:GetSystemDateAndTime/></s:Body></s:Envelope>";

// Connections that stay silent, or stop half-way through their request, are open while another client
// asks: the simulator serves one request at a time, yet none of them may hold the others, and a client
// that is slow to send still gets its answer.
TEST(OnvifSimServe, SlowAndSilentClientsHoldNobody)
{
    struct Case
    {
        const char *name;
        std::string sentFirst; // what the early connection sends before the other client asks
    };
    const std::string request = requestText(kClockRequest);
    const Case cases[] = {
        {"silent", ""},
        {"head only", request.substr(0, request.find("\r\n\r\n") + 4)},
        {"half a body", request.substr(0, request.size() / 2)},
    };
    kxtest::TempDir folder;
    kxtest::OnvifSim sim(folder.path(), {});
    ASSERT_GT(sim.port(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int early = connectTo(sim.port());
        ASSERT_GE(early, 0);
        if (!c.sentFirst.empty()) {
            ASSERT_EQ(send(early, c.sentFirst.data(), c.sentFirst.size(), MSG_NOSIGNAL),
                      ssize_t(c.sentFirst.size()));
        }
        // Long past the moment a server that waits for a request on the newest connection gives up.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int late = connectTo(sim.port());
        ASSERT_GE(late, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_NE(askOn(late, kClockRequest).find("GetSystemDateAndTimeResponse"), std::string::npos)
            << "a client that was slow to send";
        EXPECT_NE(askOnce(sim.port(), kClockRequest).find("GetSystemDateAndTimeResponse"), std::string::npos)
            << "the next client";
        close(early);
    }
}

TEST(OnvifSimDump, EveryRequestIsDumpedBeforeItsReplyIsRead)
{
    kxtest::TempDir folder;
    kxtest::OnvifSim sim(folder.path(), {});
    ASSERT_GT(sim.port(), 0);
    // The gap between a reply and a late dump is short: many rounds make it show.
    for (size_t round = 1; round <= 40; ++round) {
        const std::string marker = "round-" + std::to_string(round) + "-";
        const std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                                 "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><s:Header><!-- " +
                                 marker +
                                 " --></s:Header><s:Body><tds:GetSystemDateAndTime/></s:Body></s:Envelope>";
        const std::string reply = askOnce(sim.port(), body);
        ASSERT_NE(reply.find("GetSystemDateAndTimeResponse"), std::string::npos) << reply;
        const auto dumped = sim.requestsWith(marker);
        ASSERT_EQ(dumped.size(), 1u) << "round " << round;
        EXPECT_EQ(dumped[0], body) << "the whole body, once the reply is there";
    }
}

} // namespace
