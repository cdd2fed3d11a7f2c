#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct addrinfo;

namespace kxnet {

/** A socket descriptor with the operations every stream and job of the library uses. Failures write
 *  "sock=%d, <operation> err = %d" lines to the log (network-error switch) and leave the socket open;
 *  the owner decides to close it. Not locked: one sender and one receiver thread at most. */
class SyncSocket
{
public:
    SyncSocket();
    virtual ~SyncSocket();
    SyncSocket(const SyncSocket &) = delete;
    SyncSocket &operator=(const SyncSocket &) = delete;

    /** Resolves host and port (IPv4 or IPv6 only) and creates a stream or datagram socket of the resolved
     *  family; an earlier descriptor is closed first. */
    bool create(const char *host, uint16_t port, bool stream);
    /** Takes over a connected descriptor (socketpair, accept); the first-send and fresh flags are set. */
    void adopt(int fd, bool stream);
    bool bind(const char *host, uint16_t port);
    /** Port the system hands out for an IPv4 datagram socket, in network byte order; 0 on failure. */
    static uint16_t freeLocalPort();

    /** Connects to the resolved address within timeoutMs; sets the first-send and fresh flags. Fails at
     *  once when the socket was shut down since it was created, and returns when it is shut down during
     *  the wait. */
    bool connect(int timeoutMs);
    /** True when the socket became readable (or writable) within timeoutMs and has no pending error. */
    bool wait(bool readable, int timeoutMs, bool *timedOut = nullptr);

    /** One send call; true only when every byte went out. Streams use send, datagrams the resolved address.
     */
    bool sendAll(const void *data, size_t len);
    /** Receives exactly len bytes (stream). */
    bool recvExact(void *data, size_t len);
    /** Receives at least len bytes into a buffer of capacity bytes; *got tells how many arrived. */
    bool recvAtLeast(void *data, size_t len, size_t capacity, size_t *got);
    /** Receives until marker appears or capacity - 1 bytes arrived; the text is NUL-terminated. */
    bool recvUntil(char *data, size_t capacity, const char *marker, size_t *got);
    /** Receives one datagram of at most capacity bytes; a datagram of 0 bytes fails. */
    bool recvFrom(void *data, size_t capacity, size_t *got);

    bool setSockOpt(int level, int name, int value);
    bool getSockOpt(int level, int name, int &value);
    /** SO_SNDTIMEO or SO_RCVTIMEO in milliseconds. */
    bool setTimeout(int name, int timeoutMs);

    /** Shuts both directions down; a blocked receive or connect on another thread returns. */
    void shutdown();
    /** Shuts down, closes and forgets the descriptor. */
    void close();

    int fd() const { return m_fd; }
    bool isStream() const { return m_stream; }

protected:
    void logError(const char *operation) const;
    bool m_firstSend = true; // until the first send call after construction or connect
    bool m_fresh = true;     // until the first receive call after construction or connect

private:
    /** One receive, repeated on EINTR; 0 (logged) when the peer closed or the socket failed. */
    size_t recvSome(void *data, size_t room);
    bool resolve(const char *host, uint16_t port, bool stream, bool passive);
    const addrinfo *target() const;
    void freeAddresses();

    int m_fd = -1;
    bool m_stream = true;
    addrinfo *m_addresses = nullptr;
    // A shutdown before the connect has begun has nothing to cut: the connect looks at this instead.
    std::atomic<bool> m_shutDown{false};
};

} // namespace kxnet
