// onvifsim: a simulated ONVIF camera on 127.0.0.1. Prints the device service port on stdout (and into
// --port-file), answers WS-Discovery probes on lo with --discovery, and serves until terminated.
#include "core/RequestDump.h"
#include "core/SimConfig.h"
#include "device/DeviceService.h"
#include "discovery/DiscoveryService.h"
#include "events/EventService.h"
#include "snapshot/SnapshotService.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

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
    device.soap->accept_timeout = 0;
    if (!onvifsim::installSnapshotService(device.soap, config))
        return 1;
    device.events().installControl(device.soap);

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
    for (;;) {
        if (!soap_valid_socket(device.accept()))
            continue;
        if (!onvifsim::requestArrives(device.soap->socket, 100)) {
            soap_closesock(device.soap);
            continue;
        }
        device.serve();
        dump.flush();
        device.destroy();
    }
}
