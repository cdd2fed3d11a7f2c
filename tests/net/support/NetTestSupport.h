#pragma once
#include "CSocketOwner.h"
#include "KXSyncSocketWrapper.h"
#include "MsgHeadWrap.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kxnet_test {

// Devsim's diagnostic family.
constexpr uint16_t kMainDiag = 65000;
enum DiagSub : uint16_t
{
    kEcho = 1,
    kMake = 2,
    kFrameSink = 3,
    kFrameSource = 4,
    kRawSink = 5,
    kEchoBadCheck = 6
};
// How devsim saw a request (flag byte of its answers).
enum DiagForm : uint8_t
{
    kFormPlain = 0,
    kFormScrambled = 1,
    kFormEnveloped = 2
};

inline uint8_t patternByte(uint64_t i, uint32_t seed)
{
    return uint8_t((i * 131u + seed) ^ (i >> 11));
}
std::vector<uint8_t> pattern(size_t n, uint32_t seed);

inline void put16(uint8_t *p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}
inline void put32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
inline uint16_t get16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t get32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

/** Header of a devsim diagnostic request. */
kxnet::MsgHeadWrap diagHead(uint16_t sub, uint32_t size, uint8_t protBits = 0);
/** Payload of u32 arguments. */
std::vector<uint8_t> args32(std::initializer_list<uint32_t> values);

/** Creates and connects a stream socket to 127.0.0.1:port with a receive time-out for the tests. */
bool connectTo(kxnet::KXSyncSocketWrapper &socket, uint16_t port);

/** The credentials of a test connection. */
class TestOwner : public kxnet::CSocketOwner
{
public:
    TestOwner(std::string user, std::string password, bool enveloped = false)
        : m_user(std::move(user)), m_password(std::move(password)), m_enveloped(enveloped)
    {}
    std::string srpUserName() const override { return m_user; }
    std::string srpPassword() const override { return m_password; }
    bool controlSocketEnveloped() const override { return m_enveloped; }

private:
    std::string m_user, m_password;
    bool m_enveloped;
};

/** A connected pair of local sockets: client is handed to a socket object, peer stays with the test. */
struct SocketPair
{
    explicit SocketPair(bool stream = true);
    ~SocketPair();
    int client = -1;
    int peer = -1;
    bool writePeer(const void *data, size_t len) const;
    bool writePeer(const std::vector<uint8_t> &bytes) const { return writePeer(bytes.data(), bytes.size()); }
    /** Reads exactly len bytes from the peer end (stream) or one datagram; empty on time-out. */
    std::vector<uint8_t> readPeer(size_t len) const;
    void closePeer();
};

/** A TCP socket listening on 127.0.0.1 at a kernel-chosen port, with the given backlog; -1 on failure. */
int listenOnLoopback(int backlog, uint16_t &port);

/** A loopback listener whose accept queue is full: further connects stay unanswered (their SYNs are
 *  dropped) until it is destroyed. */
class SynDropListener
{
public:
    SynDropListener();
    ~SynDropListener();
    SynDropListener(const SynDropListener &) = delete;
    SynDropListener &operator=(const SynDropListener &) = delete;
    /** 0 when the listener could not be set up. */
    uint16_t port() const { return m_port; }

private:
    int m_listener = -1;
    int m_queued = -1;
    uint16_t m_port = 0;
};

/** True when some local socket is waiting for the answer to its SYN to 127.0.0.1:port. */
bool synPendingTo(uint16_t port);

/** Plain wire bytes of a message, built by the test itself. */
std::vector<uint8_t> wireMessage(const kxnet::MsgHeadWrap &head, const std::vector<uint8_t> &extAndPayload);

/** AES-128-OFB and upper-case SHA-1 text, written here with OpenSSL so the client is checked against them. */
void ofbInPlace(const uint8_t *key, const uint8_t *iv, std::vector<uint8_t> &data, size_t from = 0);
std::string sha1Upper(const std::vector<uint8_t> &data);

/** A folder under /tmp, removed with its files at destruction. */
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return m_path; }

private:
    std::string m_path;
};

std::vector<uint8_t> readFile(const std::string &path);

} // namespace kxnet_test
