// A stand-in for the P2P helper program, started by the bridge under test. It connects back to the bridge's
// loopback port, keeps the link alive and answers every tunnel request with a fixed local port, so the
// connection then logs in to a devsim on that port. What it received goes into a record file for the test.
//
//   kxnet_fake_p2p_helper [--answer-port N] [--mode M] [--keepalive-ms MS] [--idle] [--mute]
//                         [--close-on-request] [--ignore-term] [--record FILE] --port P
//   --idle: never connect (a helper that is running but not the peer a test connects with)
//   --mute: connect but send no keep-alives (the bridge must give the link up)
//   --close-on-request: end the link when the first tunnel request arrives, unanswered
//   --ignore-term: ignore SIGTERM (the bridge must end it with SIGKILL)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t g_terminated = 0;

void onTerm(int)
{
    g_terminated = 1;
}

struct Args
{
    uint16_t port = 0;
    uint16_t answerPort = 0;
    uint8_t mode = 0;
    int keepaliveMs = 200;
    bool idle = false;
    bool mute = false;
    bool closeOnRequest = false;
    bool ignoreTerm = false;
    std::string record;
};

bool readAll(int fd, void *data, size_t len)
{
    auto *p = static_cast<uint8_t *>(data);
    while (len > 0) {
        const ssize_t n = ::recv(fd, p, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool sendMessage(int fd, uint16_t type, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> msg(12, 0);
    const uint32_t len = uint32_t(body.size());
    std::memcpy(msg.data() + 2, &type, 2);
    std::memcpy(msg.data() + 4, &len, 4);
    msg.insert(msg.end(), body.begin(), body.end());
    return ::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) == ssize_t(msg.size());
}

void note(const Args &args, const std::string &line)
{
    if (args.record.empty())
        return;
    if (std::FILE *f = std::fopen(args.record.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string describeRequest(const std::vector<uint8_t> &body)
{
    uint64_t id = 0;
    uint16_t initialPort = 0;
    std::memcpy(&id, body.data() + 112, 8);
    std::memcpy(&initialPort, body.data() + 64, 2);
    bool addressesZero = true;
    for (size_t i = 72; i < 88; ++i)
        addressesZero &= body[i] == 0;
    std::string deviceId(reinterpret_cast<const char *>(body.data()),
                         strnlen(reinterpret_cast<const char *>(body.data()), 64));
    return "id=" + std::to_string(id) + " addr_zero=" + (addressesZero ? "1" : "0") +
           " kind=" + std::to_string(body[66]) + " port=" + std::to_string(initialPort) +
           " devid=" + deviceId;
}

} // namespace

int main(int argc, char **argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--port") {
            args.port = uint16_t(std::atoi(v));
            ++i;
        } else if (a == "--answer-port") {
            args.answerPort = uint16_t(std::atoi(v));
            ++i;
        } else if (a == "--mode") {
            args.mode = uint8_t(std::atoi(v));
            ++i;
        } else if (a == "--keepalive-ms") {
            args.keepaliveMs = std::atoi(v);
            ++i;
        } else if (a == "--record") {
            args.record = v;
            ++i;
        } else if (a == "--idle") {
            args.idle = true;
        } else if (a == "--mute") {
            args.mute = true;
        } else if (a == "--close-on-request") {
            args.closeOnRequest = true;
        } else if (a == "--ignore-term") {
            args.ignoreTerm = true;
        }
    }
    // On termination the messages already received are still read and recorded (the bridge says it is
    // stopping right before it terminates the helper).
    struct sigaction term
    {
    };
    term.sa_handler = args.ignoreTerm ? SIG_IGN : &onTerm;
    sigaction(SIGTERM, &term, nullptr);
    note(args, "ready");
    if (args.idle) {
        while (!g_terminated)
            pause();
        return 0;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(args.port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        return 1;
    note(args, "connected");

    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, g_terminated ? 0 : args.keepaliveMs);
        if (n == 0 && g_terminated)
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            if (!args.mute && !sendMessage(fd, 100, {1, 2, 3, 4}))
                return 0;
            continue;
        }
        if (n < 0)
            return 1;
        uint8_t head[12];
        if (!readAll(fd, head, sizeof head)) {
            note(args, "closed");
            return 0;
        }
        uint16_t type;
        uint32_t len;
        std::memcpy(&type, head + 2, 2);
        std::memcpy(&len, head + 4, 4);
        std::vector<uint8_t> body(len);
        if (len && !readAll(fd, body.data(), len))
            return 0;
        if (type == 102 && len >= 144) {
            note(args, "open " + describeRequest(body));
            if (args.closeOnRequest)
                return 0;
            std::memcpy(body.data() + 104, &args.answerPort, 2);
            body[106] = args.mode;
            for (size_t i = 120; i < 136; ++i)
                body[i] = uint8_t(i);
            sendMessage(fd, 102, body);
        } else if (type == 103 && len >= 144) {
            note(args, "close " + describeRequest(body));
        } else if (type == 101) {
            note(args, "stopping");
        }
    }
}
