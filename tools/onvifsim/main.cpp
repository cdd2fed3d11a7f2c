// onvifsim: a simulated ONVIF camera on 127.0.0.1. Prints the device service port on stdout (and into
// --port-file), answers WS-Discovery probes on lo with --discovery, and serves until terminated.
#include "core/PeerShapes.h"
#include "core/RequestDump.h"
#include "core/SimConfig.h"
#include "device/DeviceService.h"
#include "discovery/DiscoveryService.h"
#include "events/EventService.h"
#include "snapshot/SnapshotService.h"

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool writePortFile(const std::string &path, uint16_t port)
{
    const std::string tmp = path + ".tmp";
    std::FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    bool ok = std::fprintf(f, "%u\n", port) > 0;
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

uint16_t boundPort(SOAP_SOCKET socket)
{
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (getsockname(socket, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 0;
    return ntohs(addr.sin_port);
}

// A connection that has sent nothing for this long is given up (an event subscriber keeps one open
// without a request to learn its own address).
constexpr auto kIdleLimit = std::chrono::seconds(60);
// Once a request has begun, the rest of it (and the reply) must move within this many seconds.
constexpr int kTransferSeconds = 5;
constexpr size_t kMaxWaiting = 64;

struct Waiting
{
    SOAP_SOCKET socket;
    std::chrono::steady_clock::time_point since;
    size_t peerLength;
    decltype(soap::peer) peer;
};

// Requests are served one at a time, but accepted connections wait side by side: the first one whose
// request arrives is served, so a client that connects and says nothing (or is slow to) holds nobody.
[[noreturn]] void serveForever(onvifsim::DeviceService &device, onvifsim::RequestDump &dump)
{
    soap *ctx = device.soap;
    ctx->recv_timeout = kTransferSeconds;
    ctx->send_timeout = kTransferSeconds;
    std::vector<Waiting> waiting;
    for (;;) {
        std::vector<pollfd> fds{{ctx->master, POLLIN, 0}};
        for (const Waiting &w : waiting)
            fds.push_back({w.socket, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), std::min(1000, device.events().msUntilDue())) < 0)
            continue;
        device.events().tick();
        const auto now = std::chrono::steady_clock::now();
        std::vector<Waiting> ready;
        std::vector<Waiting> still;
        for (size_t i = 0; i < waiting.size(); ++i) {
            if (fds[i + 1].revents)
                ready.push_back(waiting[i]);
            else if (now - waiting[i].since > kIdleLimit)
                ::close(waiting[i].socket);
            else
                still.push_back(waiting[i]);
        }
        waiting.swap(still);
        if (fds[0].revents & POLLIN) {
            if (soap_valid_socket(device.accept())) {
                if (waiting.size() >= kMaxWaiting) {
                    ::close(waiting.front().socket);
                    waiting.erase(waiting.begin());
                }
                waiting.push_back({ctx->socket, now, ctx->peerlen, ctx->peer});
                ctx->socket = SOAP_INVALID_SOCKET;
            }
        }
        for (const Waiting &w : ready) {
            ctx->socket = w.socket;
            ctx->peer = w.peer;
            ctx->peerlen = w.peerLength;
            device.serve();
            // A request that failed half-way leaves its connection open.
            if (soap_valid_socket(ctx->socket))
                soap_force_closesock(ctx);
            dump.flush();
            device.destroy();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    static onvifsim::SimConfig config;
    if (!onvifsim::parseConfig(argc, argv, config))
        return config.helpShown ? 0 : 2;
    std::signal(SIGPIPE, SIG_IGN);
    onvifsim::setClockOffset(config.clockOffsetSeconds);

    onvifsim::DeviceService probeForPort(config, 0);
    probeForPort.soap->bind_flags = SO_REUSEADDR;
    if (!soap_valid_socket(probeForPort.bind("127.0.0.1", config.port, 64))) {
        std::fprintf(stderr, "onvifsim: device service not bound\n");
        return 1;
    }
    const uint16_t port = boundPort(probeForPort.soap->master);
    onvifsim::DeviceService device(config, port);
    device.soap->master = probeForPort.soap->master;
    probeForPort.soap->master = SOAP_INVALID_SOCKET;
    if (!onvifsim::installSnapshotService(device.soap, config))
        return 1;
    device.events().installControl(device.soap);
    onvifsim::installAnswerShapes(device.soap, config);

    static onvifsim::DiscoveryService discovery(config, "http://127.0.0.1:" + std::to_string(port) +
                                                            "/onvif/device_service");
    if (config.discovery) {
        if (!discovery.open())
            return 1;
        std::thread([] { discovery.serveForever(); }).detach();
    }

    if (!config.portFile.empty() && !writePortFile(config.portFile, port)) {
        std::perror("onvifsim: port file");
        return 1;
    }
    std::printf("%u\n", port);
    std::fflush(stdout);

    onvifsim::RequestDump dump(device.soap, config.dumpDir);
    serveForever(device, dump);
}
