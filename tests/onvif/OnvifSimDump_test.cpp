// The simulated camera's request dump, which the command-line and adapter tests read as soon as their
// request was answered: every request is in it by the time its reply can be read.
#include "support/MediaFixtures.h"
#include "support/OnvifSim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// Sends one SOAP request and reads until the reply's envelope has closed, without waiting for the
// connection to end (as a client that reads by Content-Length does). Returns what was read.
std::string askOnce(int port, const std::string &body)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
        const std::string request = "POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                    "Content-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char buf[4096];
            while (reply.find(":Envelope>") == std::string::npos) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                reply.append(buf, size_t(n));
            }
        }
    }
    close(fd);
    return reply;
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
