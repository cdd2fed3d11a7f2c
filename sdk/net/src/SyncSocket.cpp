/*
 * Wraps one stream or datagram descriptor with blocking sends and receives. create resolves the
 * peer and opens the socket, while adopt takes over an existing descriptor; connect then waits
 * with a timeout, using the address list that resolve stored, which also supplies the destination
 * of datagram sends. The stream receives loop over recvSome and differ in when they stop.
 * m_firstSend and m_fresh are set for a new connection and cleared by the first send and the first
 * receive. shutdown disconnects but keeps the descriptor, which close then releases.
 */
#include "SyncSocket.h"

#include "CNetLog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kxnet {
namespace {

CNetLog &netLog()
{
    return CNetLog::instance();
}

bool setBlocking(int fd, bool blocking)
{
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl < 0)
        return false;
    fl = blocking ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK);
    return fcntl(fd, F_SETFL, fl) == 0;
}

void setPort(sockaddr *sa, uint16_t port)
{
    if (sa->sa_family == AF_INET) {
        auto *in = reinterpret_cast<sockaddr_in *>(sa);
        if (in->sin_port == 0)
            in->sin_port = htons(port);
    } else if (sa->sa_family == AF_INET6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(sa);
        if (in6->sin6_port == 0)
            in6->sin6_port = htons(port);
    }
}

addrinfo *lookup(const char *host, uint16_t port, bool stream, bool passive)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = stream ? SOCK_STREAM : SOCK_DGRAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    std::string service = std::to_string(port);
    addrinfo *list = nullptr;
    // With no host, getaddrinfo yields the wildcard address when passive and loopback otherwise.
    if (getaddrinfo(host && *host ? host : nullptr, service.c_str(), &hints, &list) != 0)
        return nullptr;
    for (addrinfo *ai = list; ai; ai = ai->ai_next)
        if (ai->ai_addr && (ai->ai_family == AF_INET || ai->ai_family == AF_INET6))
            setPort(ai->ai_addr, port);
    return list;
}

const addrinfo *firstUsable(const addrinfo *list)
{
    for (const addrinfo *ai = list; ai; ai = ai->ai_next)
        if (ai->ai_addr && (ai->ai_family == AF_INET || ai->ai_family == AF_INET6))
            return ai;
    return nullptr;
}

} // namespace

SyncSocket::SyncSocket() = default;

SyncSocket::~SyncSocket()
{
    close();
    freeAddresses();
}

void SyncSocket::logError(const char *operation) const
{
    // Saved first and put back last, because logging may change errno and the caller should still
    // see the failure's value. An errno of 0 logs nothing.
    int err = errno;
    if (err != 0)
        netLog().write(LogSwitch::NetErr, "sock=%d, %s err = %d\n", m_fd, operation, err);
    errno = err;
}

void SyncSocket::freeAddresses()
{
    if (m_addresses)
        freeaddrinfo(m_addresses);
    m_addresses = nullptr;
}

bool SyncSocket::resolve(const char *host, uint16_t port, bool stream, bool passive)
{
    freeAddresses();
    // getaddrinfo reports failure by its return value and may leave errno alone, so a stale value
    // is cleared before logError looks at it.
    errno = 0;
    m_addresses = lookup(host, port, stream, passive);
    if (!firstUsable(m_addresses)) {
        logError("FindAddr");
        freeAddresses();
        return false;
    }
    return true;
}

const addrinfo *SyncSocket::target() const
{
    return firstUsable(m_addresses);
}

bool SyncSocket::create(const char *host, uint16_t port, bool stream)
{
    // Must precede the resets below: closing an open descriptor goes through shutdown, which sets
    // m_shutDown.
    close();
    m_stream = stream;
    m_shutDown = false;
    if (!resolve(host, port, stream, false))
        return false;
    const addrinfo *ai = target();
    m_fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (m_fd < 0) {
        logError("Socket");
        return false;
    }
    // Linux has no per-socket SIGPIPE switch: every send passes MSG_NOSIGNAL instead.
    netLog().write(LogSwitch::NetErr, "create sock = %d\n", m_fd);
    m_firstSend = true;
    m_fresh = true;
    return true;
}

// Takes ownership of fd, which close will release. No address is resolved, so a datagram socket
// can send only if an earlier resolve left a list.
void SyncSocket::adopt(int fd, bool stream)
{
    close();
    m_fd = fd;
    m_stream = stream;
    m_shutDown = false;
    m_firstSend = true;
    m_fresh = true;
}

bool SyncSocket::bind(const char *host, uint16_t port)
{
    // A separate list, freed below, so the peer addresses in m_addresses stay untouched.
    addrinfo *list = lookup(host, port, m_stream, true);
    const addrinfo *ai = firstUsable(list);
    bool ok = ai && ::bind(m_fd, ai->ai_addr, ai->ai_addrlen) == 0;
    if (!ok)
        logError("Bind");
    if (list)
        freeaddrinfo(list);
    return ok;
}

uint16_t SyncSocket::freeLocalPort()
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        netLog().write(LogSwitch::NetErr, "create sock = %d\n", fd);
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
        port = addr.sin_port;
    ::close(fd);
    return port;
}

bool SyncSocket::connect(int timeoutMs)
{
    m_firstSend = true;
    m_fresh = true;
    const addrinfo *ai = target();
    if (m_fd < 0 || !ai)
        return false;
    if (!setBlocking(m_fd, false)) {
        logError("Connect_");
        return false;
    }
    // A non-blocking connect usually returns at once with EINPROGRESS; wait then polls for
    // writability and reads the outcome from SO_ERROR.
    if (::connect(m_fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
        logError("Connect_");
        setBlocking(m_fd, true);
        return false;
    }
    // From here a shutdown disconnects the pending connect and wakes the wait.
    bool ok = !m_shutDown && wait(false, timeoutMs) && !m_shutDown;
    // Sends and receives here expect a blocking socket, so a connection that cannot be switched
    // back counts as failed.
    if (!setBlocking(m_fd, true))
        ok = false;
    return ok;
}

// Returns true when the socket is ready with no pending error. A timeout and an error both give
// false, and timedOut tells them apart.
bool SyncSocket::wait(bool readable, int timeoutMs, bool *timedOut)
{
    if (timedOut)
        *timedOut = false;
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, short(readable ? POLLIN : POLLOUT), 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        logError("Select");
        return false;
    }
    if (n == 0) {
        if (timedOut)
            *timedOut = true;
        return false;
    }
    // poll also wakes for a refused connection or a reset, so readiness alone proves no success;
    // SO_ERROR fetches the pending error and clears it.
    int soError = 0;
    socklen_t len = sizeof soError;
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) {
        logError("GetSockopt");
        return false;
    }
    if (soError != 0) {
        errno = soError;
        logError(readable ? "Select" : "Connect_");
        return false;
    }
    return true;
}

bool SyncSocket::sendAll(const void *data, size_t len)
{
    // Cleared before any check, so a failed attempt also counts as the first send.
    m_firstSend = false;
    if (m_fd < 0)
        return false;
    const addrinfo *ai = m_stream ? nullptr : target();
    if (!m_stream && !ai)
        return false;
    ssize_t n;
    do {
        n = m_stream ? ::send(m_fd, data, len, MSG_NOSIGNAL)
                     : ::sendto(m_fd, data, len, MSG_NOSIGNAL, ai->ai_addr, ai->ai_addrlen);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || size_t(n) != len) {
        logError(m_stream ? "Send" : "SendTo");
        return false;
    }
    return true;
}

// Returns the bytes of one recv, or 0 for an orderly close and for an error alike, an expired
// receive timeout included. The loops below therefore take 0 as failure.
size_t SyncSocket::recvSome(void *data, size_t room)
{
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, room, 0);
        if (n > 0)
            return size_t(n);
        if (n == 0) {
            netLog().write(LogSwitch::NetErr, "%s recv 0 bytes  socket=%d error:%d\n", "Recv", m_fd, errno);
            return 0;
        }
        if (errno != EINTR) {
            logError("Recv");
            return 0;
        }
    }
}

bool SyncSocket::recvExact(void *data, size_t len)
{
    m_fresh = false;
    auto *p = static_cast<uint8_t *>(data);
    size_t got = 0;
    // A stream may deliver in pieces: when 16 bytes arrive as 10 and 6, the second pass writes at
    // offset 10 and asks for 6.
    while (got < len) {
        const size_t n = recvSome(p + got, len - got);
        if (n == 0)
            return false;
        got += n;
    }
    return true;
}

bool SyncSocket::recvAtLeast(void *data, size_t len, size_t capacity, size_t *got)
{
    m_fresh = false;
    if (got)
        *got = 0;
    if (len > capacity)
        return false;
    auto *p = static_cast<uint8_t *>(data);
    size_t have = 0;
    // Runs at least once and reads up to capacity, not len: with len 16 and capacity 100, 40
    // waiting bytes are all taken and *got is 40. The caller must keep the surplus 24, which are
    // gone from the socket.
    do {
        const size_t n = recvSome(p + have, capacity - have);
        if (n == 0)
            return false;
        have += n;
        if (got)
            *got = have;
    } while (have < len && have < capacity);
    return true;
}

bool SyncSocket::recvUntil(char *data, size_t capacity, const char *marker, size_t *got)
{
    m_fresh = false;
    if (got)
        *got = 0;
    if (!data || capacity < 2 || !marker || !*marker)
        return false;
    const size_t markerLen = std::strlen(marker);
    size_t have = 0;
    data[0] = '\0';
    while (have < capacity - 1) {
        const size_t n = recvSome(data + have, capacity - 1 - have);
        if (n == 0)
            return false;
        have += n;
        data[have] = '\0';
        if (got)
            *got = have;
        // Searches from the start each time, so a marker split across two reads is found. Data
        // behind the marker may already be in the buffer.
        if (memmem(data, have, marker, markerLen))
            return true;
    }
    // A full buffer also returns true, so true alone does not prove the marker is present.
    return true;
}

bool SyncSocket::recvFrom(void *data, size_t capacity, size_t *got)
{
    m_fresh = false;
    if (got)
        *got = 0;
    ssize_t n;
    do {
        n = ::recvfrom(m_fd, data, capacity, 0, nullptr, nullptr);
    } while (n < 0 && errno == EINTR);
    // An empty datagram also yields 0 and is treated as a failure.
    if (n == 0) {
        netLog().write(LogSwitch::NetErr, "%s recv 0 bytes\n", "RecvFrom");
        return false;
    }
    if (n < 0) {
        logError("RecvFrom");
        return false;
    }
    if (got)
        *got = size_t(n);
    return true;
}

bool SyncSocket::setSockOpt(int level, int name, int value)
{
    if (::setsockopt(m_fd, level, name, &value, sizeof value) != 0) {
        logError("SetSockOpt");
        return false;
    }
    return true;
}

bool SyncSocket::getSockOpt(int level, int name, int &value)
{
    socklen_t len = sizeof value;
    if (::getsockopt(m_fd, level, name, &value, &len) != 0) {
        logError("GetSockopt");
        return false;
    }
    return true;
}

bool SyncSocket::setTimeout(int name, int timeoutMs)
{
    // 2500 ms becomes 2 s and 500000 µs. The option must be one that takes a timeval, such as
    // SO_RCVTIMEO.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::setsockopt(m_fd, SOL_SOCKET, name, &tv, sizeof tv) != 0) {
        logError("SetSockOpt");
        return false;
    }
    return true;
}

void SyncSocket::shutdown()
{
    if (m_fd < 0)
        return;
    // Set before the system call, so a connect woken by it already sees the flag.
    m_shutDown = true;
    ::shutdown(m_fd, SHUT_RDWR);
    netLog().write(LogSwitch::NetErr, "kill sock = %d\n", m_fd);
}

void SyncSocket::close()
{
    if (m_fd < 0)
        return;
    // Disconnects first, since ::close alone does not wake a call blocked on the descriptor.
    shutdown();
    ::close(m_fd);
    m_fd = -1;
}

} // namespace kxnet
