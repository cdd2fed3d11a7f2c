// LAN search and network settings: answers from the device's own configuration. A settings change only
// updates what the device reports; the host's network is never touched.
#include "lan/LanService.h"

#include "core/Bytes.h"
#include "core/Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace devsim {
namespace {

constexpr uint16_t kMainSetLong = 13;
constexpr uint16_t kMainSetShort = 12;
constexpr size_t kRecordBytes = 448;
// Where a settings answer repeats the first 16 bytes of its request; the answer is therefore 40 +
// 16 = 56 bytes long.
constexpr size_t kMarkerEcho = 40;

// The listed main types are different searches that get the same record back; run echoes the type
// in the answer's header.
bool isSearch(uint16_t mainType)
{
    static const uint16_t kTypes[] = {11, 618, 620, 623, 625, 628, 630};
    for (uint16_t t : kTypes)
        if (t == mainType)
            return true;
    return false;
}

// What the device reports; a settings change rewrites it.
struct Identity
{
    std::string ip;
    uint32_t mediaPort = 0;
    uint32_t webPort = 80;
    uint32_t netMode = 2;
};

// Reads a fixed-width field that ends at its first zero byte or, if it has none, after max bytes.
std::string text(const uint8_t *p, size_t max)
{
    return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), max));
}

// Copies at most width - 1 bytes and writes no terminator, so the field must be zeroed beforehand
// and lie wholly inside out.
void putText(std::vector<uint8_t> &out, size_t at, size_t width, const std::string &value)
{
    std::memcpy(out.data() + at, value.data(), std::min(width - 1, value.size()));
}

std::string dotted(const uint8_t *p)
{
    char buf[20];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    return buf;
}

// Serves one UDP socket from a single thread. m_identity is used only by that thread and needs no
// lock; delayed answers carry a finished copy of their bytes. Changed settings live here and are
// not written back to lanConfig().
class LanService
{
public:
    LanService(int fd, std::string user, std::string password, uint16_t mediaPort)
        : m_fd(fd), m_user(std::move(user)), m_password(std::move(password))
    {
        m_identity.ip = lanConfig().address;
        m_identity.mediaPort = mediaPort;
    }

    void run()
    {
        // Larger than any UDP payload over IPv4, so recvfrom does not cut a datagram.
        std::vector<uint8_t> buf(65536);
        for (;;) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t got =
                ::recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
            // Drops receive errors and datagrams shorter than a header. The cast keeps the
            // comparison signed; without it, -1 would count as a huge length and pass.
            if (got < ssize_t(kHeaderBytes))
                continue;
            // The request's header is reused for the answer, which thereby keeps its seq, main
            // type and sub type. The payload length comes from the datagram, not from the header's
            // size field.
            Header head = decodeHeader(buf.data());
            std::vector<uint8_t> payload(buf.begin() + kHeaderBytes, buf.begin() + got);
            std::vector<uint8_t> answer;
            uint16_t result = 0;
            if (isSearch(head.mainType)) {
                answer = searchAnswer();
                if (lanConfig().wrongSeq)
                    head.seq += 1000;
            } else if (head.mainType == kMainSetLong || head.mainType == kMainSetShort) {
                // A refused change is answered too, with result 1. A marker shorter than 16 bytes
                // is not echoed and leaves zeros.
                result = change(head.mainType, payload) ? 0 : 1;
                answer.assign(kMarkerEcho + 16, 0);
                if (payload.size() >= 16)
                    std::memcpy(answer.data() + kMarkerEcho, payload.data(), 16);
            } else {
                continue;
            }
            head.result = result;
            // Clears the protection and extension bits of the request, since the answer goes out
            // plain and without an extension.
            head.flags = 0;
            head.size = uint32_t(answer.size());
            std::vector<uint8_t> out(kHeaderBytes + answer.size());
            encodeHeader(head, out.data());
            if (!answer.empty())
                std::memcpy(out.data() + kHeaderBytes, answer.data(), answer.size());
            // Only searches are delayed; the answer to a settings change leaves at once.
            const uint32_t delayMs = isSearch(head.mainType) ? lanConfig().answerDelayMs : 0;
            if (delayMs == 0) {
                ::sendto(m_fd, out.data(), out.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
                continue;
            }
            // Later requests are still read meanwhile; the socket lives as long as the process.
            std::thread([fd = m_fd, out = std::move(out), from, len, delayMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                ::sendto(fd, out.data(), out.size(), 0, reinterpret_cast<const sockaddr *>(&from), len);
            }).detach();
        }
    }

private:
    std::vector<uint8_t> searchAnswer() const
    {
        // Built at full record size even when a shorter answer is configured, so the fixed offsets
        // below stay in range; the resize at the end cuts it. With searchPayload 100 the first 100
        // bytes go out, with 600 the record is followed by 152 bytes of 0xEE.
        std::vector<uint8_t> r(std::max<size_t>(kRecordBytes, lanConfig().searchPayload), 0);
        putText(r, 0, 52, m_identity.ip);
        putText(r, 52, 16, "255.0.0.0");
        putText(r, 68, 16, "127.0.0.1");
        put32(r.data() + 116, m_identity.mediaPort);
        put32(r.data() + 120, m_identity.webPort);
        put32(r.data() + 124, m_identity.netMode);
        putText(r, 128, 28, "DEVSIM");
        putText(r, 164, 40, "1.0.0");
        putText(r, 204, 36, lanConfig().name);
        putText(r, 240, 36, lanConfig().mac);
        put32(r.data() + 276, uint32_t(mediaConfig().channels));
        r[354] = uint8_t(mediaConfig().channels);
        // Bytes past the record show that the client cut them.
        for (size_t i = kRecordBytes; i < r.size(); ++i)
            r[i] = 0xEE;
        r.resize(lanConfig().searchPayload);
        return r;
    }

    // The account and the MAC must be the device's own; then the reported address and ports change.
    bool change(uint16_t mainType, const std::vector<uint8_t> &p)
    {
        const bool longForm = mainType == kMainSetLong;
        // The minimum covers the offsets read below, which makes the indexing valid: the short
        // form's MAC field, 36 bytes at 80, ends exactly at 116.
        if (p.size() < (longForm ? 744u : 116u))
            return false;
        const std::string user = longForm ? text(&p[16], 64) : text(&p[16], 10);
        const std::string password = longForm ? text(&p[80], 64) : text(&p[26], 14);
        const std::string mac = longForm ? text(&p[168], 40) : text(&p[80], 36);
        // The comparison is exact, including upper and lower case in the MAC. Nothing has been
        // changed up to here, so a refused request leaves the identity as it was.
        if (user != m_user || password != m_password || mac != lanConfig().mac)
            return false;
        const uint8_t *ips = longForm ? &p[144] : &p[40];
        // Takes the second four-byte address of the block: bytes 148-151 in the long form, 44-47
        // in the short one.
        m_identity.ip = dotted(ips + 4);
        m_identity.mediaPort = get16(longForm ? &p[216] : &p[64]);
        m_identity.webPort = get16(longForm ? &p[220] : &p[66]);
        m_identity.netMode = longForm ? p[224] : p[68];
        return true;
    }

    int m_fd;
    std::string m_user, m_password;
    Identity m_identity;
};

} // namespace

// The service thread reads this without a lock, so options have to be parsed before
// startLanService.
LanConfig &lanConfig()
{
    static LanConfig config;
    return config;
}

OptionResult parseLanOption(const char *opt, const char *value, bool &takesValue)
{
    LanConfig &config = lanConfig();
    takesValue = true;
    if (!std::strcmp(opt, "--udp-wrong-seq")) {
        takesValue = false;
        config.wrongSeq = true;
        return OptionResult::Taken;
    }
    // strcmp gives 0 for a match, so the condition holds only if none of the names fit. Past this
    // point the option is one of the six, and each needs a value.
    if (std::strcmp(opt, "--udp-address") && std::strcmp(opt, "--udp-port") && std::strcmp(opt, "--mac") &&
        std::strcmp(opt, "--name") && std::strcmp(opt, "--udp-search-payload") &&
        std::strcmp(opt, "--udp-delay"))
        return OptionResult::NotMine;
    if (!value)
        return OptionResult::Bad;
    char *end = nullptr;
    const unsigned long n = std::strtoul(value, &end, 10);
    // True only if the whole text was digits as strtoul reads them: "12x" and "" fail. A number
    // too large comes back as the maximum and is stopped by the range checks.
    const bool numeric = end && !*end && end != value;
    if (!std::strcmp(opt, "--udp-address")) {
        in_addr a{};
        if (inet_pton(AF_INET, value, &a) != 1)
            return OptionResult::Bad;
        config.address = value;
    } else if (!std::strcmp(opt, "--udp-port")) {
        if (!numeric || n == 0 || n > 65535)
            return OptionResult::Bad;
        config.port = uint16_t(n);
    } else if (!std::strcmp(opt, "--mac")) {
        config.mac = value;
    } else if (!std::strcmp(opt, "--name")) {
        config.name = value;
    } else if (!std::strcmp(opt, "--udp-delay")) {
        if (!numeric || n > 60000)
            return OptionResult::Bad;
        config.answerDelayMs = uint32_t(n);
    } else {
        // The one name left is --udp-search-payload. 65000 bytes plus the 16-byte header still fit
        // one IPv4 datagram.
        if (!numeric || n > 65000)
            return OptionResult::Bad;
        config.searchPayload = uint32_t(n);
    }
    return OptionResult::Taken;
}

const char *lanUsage()
{
    return "              [--udp-address A [--udp-port P]] [--mac TEXT] [--name TEXT]\n"
           "              [--udp-search-payload BYTES] [--udp-wrong-seq] [--udp-delay MS]\n";
}

// Returns true without a socket if no address is configured, since the service is optional. The
// bind is done here and not on the thread, so the caller learns of a port that cannot be had.
bool startLanService(const std::string &user, const std::string &password, uint16_t mediaPort)
{
    const LanConfig &config = lanConfig();
    if (config.address.empty())
        return true;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(config.port);
    inet_pton(AF_INET, config.address.c_str(), &addr.sin_addr);
    int one = 1;
    // Several devices share the port on different loopback addresses; a broadcast reaches each.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::perror("devsim: udp");
        return false;
    }
    // The strings are captured by value because the thread is detached and outlives this call and
    // its reference parameters. run does not return, so the service object lasts as long as the
    // thread.
    std::thread([fd, user, password, mediaPort] {
        LanService(fd, user, password, mediaPort).run();
    }).detach();
    return true;
}

} // namespace devsim
