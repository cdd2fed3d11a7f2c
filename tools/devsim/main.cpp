// devsim: a simulated own device on 127.0.0.1. Prints the listening port on stdout (and into --port-file),
// then serves every connection on a thread of its own until it is terminated.
#include "core/Config.h"
#include "core/Connection.h"
#include "core/Dispatcher.h"
#include "lan/LanService.h"
#include "media/MediaConfig.h"
#include "media/MediaLibrary.h"
#include "params/ParamStore.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Brings the simulated device up and accepts its connections. The order in main matters: the port
// is announced only once the socket listens, first in the port file and, after the LAN service has
// started, on stdout, so whoever reads it can connect at once. writePortFile writes beside the
// target and renames the result over it, so a reader polling for the path does not find half a
// number.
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

} // namespace

int main(int argc, char **argv)
{
    static devsim::Config config;
    bool helpShown = false;
    // Exit code 2 stands for bad arguments; the start-up failures further down return 1.
    if (!devsim::parseConfig(argc, argv, config, helpShown))
        return helpShown ? 0 : 2;
    // Writing to a connection the client has closed would otherwise end the whole process; now the
    // write fails with an error.
    std::signal(SIGPIPE, SIG_IGN);
    if (!devsim::paramConfig().storePath.empty() &&
        !devsim::ParamStore::instance().open(devsim::paramConfig().storePath))
        return 1;

    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(config.port);
    socklen_t len = sizeof addr;
    // A failed socket call is caught here as well. With port 0 the system picks a free one, and
    // getsockname reads it back into addr.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        std::perror("devsim: listen");
        return 1;
    }
    const uint16_t port = ntohs(addr.sin_port);
    if (!config.portFile.empty() && !writePortFile(config.portFile, port)) {
        std::perror("devsim: port file");
        return 1;
    }
    if (!devsim::startLanService(config.user, config.password, port))
        return 1;
    std::printf("%u\n", port);
    // Output to a pipe is buffered, so without the flush a waiting parent process would not see
    // the port.
    std::fflush(stdout);
    if (devsim::mediaConfig().pregenerate)
        std::thread([] { devsim::MediaLibrary::instance().makeAll(); }).detach();

    static const devsim::Dispatcher dispatcher = devsim::makeDispatcher();
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (devsim::Connection::deviceGone()) {
            ::close(fd);
            continue;
        }
        std::thread([fd] {
            {
                // The inner block destroys conn before the descriptor is closed. config and
                // dispatcher are static, so the detached thread can use them without capturing
                // them.
                devsim::Connection conn(fd, config);
                conn.run(dispatcher);
            }
            ::close(fd);
        }).detach();
    }
}
