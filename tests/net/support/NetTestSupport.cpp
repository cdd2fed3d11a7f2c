/*
 * Gives the network tests their low-level tools: test data, message heads and wire bytes, loopback
 * sockets, reference crypto results and temporary files. The socket helpers report failure through
 * their results, such as -1, false, port 0 or an empty vector, so a test has to check these before
 * it goes on. listenOnLoopback is also the base of SynDropListener, which adds a client of its own
 * to fill the queue.
 */
#include "support/NetTestSupport.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace kxnet_test {

std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = patternByte(i, seed);
    return out;
}

kxnet::MsgHeadWrap diagHead(uint16_t sub, uint32_t size, uint8_t protBits)
{
    kxnet::MsgHeadWrap h;
    h.mainType = kMainDiag;
    h.subType = sub;
    h.size = size;
    h.seq = kxnet::MsgHeadWrap::nextSeq();
    h.setProtBits(protBits);
    return h;
}

// Each value takes four bytes in host byte order, so two arguments give a payload of eight bytes.
std::vector<uint8_t> args32(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values) {
        out.resize(out.size() + 4);
        put32(out.data() + out.size() - 4, v);
    }
    return out;
}

bool connectTo(kxnet::KXSyncSocketWrapper &socket, uint16_t port)
{
    // Port 0, the mark of a helper that failed to start, is refused before a socket is created.
    // The time-outs are set before connecting, so they hold from the first transfer on.
    return port != 0 && socket.create("127.0.0.1", port, true) && socket.setTimeout(SO_RCVTIMEO, 20000) &&
           socket.setTimeout(SO_SNDTIMEO, 20000) && socket.connect(5000);
}

SocketPair::SocketPair(bool stream)
{
    int fds[2];
    if (socketpair(AF_UNIX, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0, fds) == 0) {
        client = fds[0];
        peer = fds[1];
        timeval tv{10, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
}

SocketPair::~SocketPair()
{
    // Only the peer end is closed here; client belongs to the socket object it was handed to.
    closePeer();
}

void SocketPair::closePeer()
{
    if (peer >= 0)
        ::close(peer);
    // With -1 stored, a second call or the destructor does not close a descriptor number that may
    // be in use elsewhere by then.
    peer = -1;
}

bool SocketPair::writePeer(const void *data, size_t len) const
{
    auto *p = static_cast<const uint8_t *>(data);
    while (len > 0) {
        // send may take fewer bytes than asked, hence the loop. MSG_NOSIGNAL turns a closed other
        // end into a false result instead of a SIGPIPE that would end the test process.
        ssize_t n = ::send(peer, p, len, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

std::vector<uint8_t> SocketPair::readPeer(size_t len) const
{
    std::vector<uint8_t> out(len);
    size_t got = 0;
    while (got < len) {
        ssize_t n = ::recv(peer, out.data() + got, len - got, 0);
        if (n <= 0)
            return {};
        // A stream may deliver the bytes in pieces. If it ends or times out halfway, the part
        // already read is dropped and the result is empty.
        got += size_t(n);
    }
    return out;
}

std::vector<uint8_t> wireMessage(const kxnet::MsgHeadWrap &head, const std::vector<uint8_t> &extAndPayload)
{
    std::vector<uint8_t> out(16);
    out[0] = head.flags;
    out[1] = head.flagByte;
    put16(out.data() + 2, head.result);
    put16(out.data() + 4, head.mainType);
    put16(out.data() + 6, head.subType);
    // The size field comes from the head and is not counted from extAndPayload, so a test can
    // build a message whose head and data disagree.
    put32(out.data() + 8, head.size);
    put32(out.data() + 12, head.seq);
    out.insert(out.end(), extAndPayload.begin(), extAndPayload.end());
    return out;
}

void ofbInPlace(const uint8_t *key, const uint8_t *iv, std::vector<uint8_t> &data, size_t from)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ofb(), nullptr, key, iv);
    // OFB combines the data with a key stream, so this same call encrypts and decrypts. Bytes
    // before from stay as they are and use up no key stream.
    EVP_EncryptUpdate(ctx, data.data() + from, &len, data.data() + from, int(data.size() - from));
    EVP_CIPHER_CTX_free(ctx);
}

std::string sha1Upper(const std::vector<uint8_t> &data)
{
    unsigned char d[20];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), d, &len, EVP_sha1(), nullptr);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // The high half of the byte comes first: 0xAF gives "AF", and the 20 digest bytes give 40
        // characters.
        out.push_back(kHex[d[i] >> 4]);
        out.push_back(kHex[d[i] & 15]);
    }
    return out;
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/kxnetXXXXXX";
    // mkdtemp writes the final name into the array itself. An empty path marks failure and keeps
    // the destructor from removing anything.
    m_path = mkdtemp(pattern) ? pattern : "";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::vector<uint8_t> readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int listenOnLoopback(int backlog, uint16_t &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is still 0 at bind, which lets the kernel choose one; getsockname then
    // writes the chosen port back into addr.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        ::listen(fd, backlog) != 0 || getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

SynDropListener::SynDropListener()
{
    // Backlog 0 leaves room for one connection that is never accepted; once it is queued, the kernel drops
    // every further SYN.
    uint16_t port = 0;
    m_listener = listenOnLoopback(0, port);
    if (m_listener < 0)
        return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    // Non-blocking, so that connect returns at once and the wait for the handshake is bounded by
    // the poll below.
    m_queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_queued < 0)
        return;
    ::connect(m_queued, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    pollfd p{m_queued, POLLOUT, 0};
    // The port is published only after poll has reported on the queued connection; before that, a
    // test's own connect could take the one free place.
    if (::poll(&p, 1, 5000) == 1)
        m_port = port;
}

SynDropListener::~SynDropListener()
{
    if (m_queued >= 0)
        ::close(m_queued);
    if (m_listener >= 0)
        ::close(m_listener);
}

bool synPendingTo(uint16_t port)
{
    std::ifstream in("/proc/net/tcp");
    std::string line;
    std::getline(in, line); // column names
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const size_t colon = remote.find(':');
        if (colon == std::string::npos || state != "02") // SYN_SENT
            continue;
        // The kernel prints the remote end as hexadecimal address and port: a field ending in
        // ":1F90" means port 8080.
        if (std::stoul(remote.substr(colon + 1), nullptr, 16) == port)
            return true;
    }
    return false;
}

} // namespace kxnet_test
