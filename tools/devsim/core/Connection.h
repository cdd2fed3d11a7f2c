#pragma once
#include "core/Config.h"
#include "core/Envelope.h"
#include "core/Wire.h"

#include <openssl/bn.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>
#include <mutex>
#include <vector>

namespace devsim {

class Dispatcher;

/** How the device protects what it sends on this connection. */
enum class AnswerMode
{
    Plain,
    Scramble,
    Envelope
};

/** The server side of an SRP-6 exchange on one connection. */
struct SrpSession
{
    SrpSession() = default;
    ~SrpSession();
    SrpSession(const SrpSession &) = delete;
    SrpSession &operator=(const SrpSession &) = delete;
    void clear();

    BIGNUM *A = nullptr;
    BIGNUM *b = nullptr;
    BIGNUM *B = nullptr;
    BIGNUM *v = nullptr;
    BIGNUM *salt = nullptr;
    std::string identity;
};

/** One accepted TCP connection: reads messages in every form, answers in the connection's mode. */
class Connection
{
public:
    Connection(int fd, const Config &config);
    ~Connection();

    /** Reads and dispatches until the peer closes, an error occurs or a handler ends the connection. */
    void run(const Dispatcher &dispatcher);

    bool readExact(void *data, size_t len);
    bool writeAll(const void *data, size_t len);
    bool readMessage(Message &msg);
    /** The socket, for options a family sets on it (a reset instead of an orderly close). */
    int fd() const { return m_fd; }
    /** Ends both directions: a reader on another thread returns. */
    void shutdown();

    /** Answer with the request's main type, sub type and seq. */
    bool answer(const Header &request, uint16_t result, const std::vector<uint8_t> &payload,
                const std::vector<uint8_t> &ext = {}, uint8_t flagByte = 0, bool corruptCheck = false);
    /** Writes a header that claims size bytes and no payload (a message the peer must refuse). */
    bool sendHeaderOnly(const Header &request, uint32_t size);

    const Config &config() const { return m_config; }
    AnswerMode mode() const { return m_mode; }
    void setMode(AnswerMode mode) { m_mode = mode; }
    void setKeys(const SessionKeys &keys) { m_keys = keys; }
    SrpSession &srp() { return m_srp; }

    /** Control-session state: heartbeats received and whether they are answered. */
    uint32_t heartbeats() const { return m_heartbeats; }
    void countHeartbeat() { ++m_heartbeats; }
    bool heartbeatsMuted() const { return m_muteHeartbeats || m_config.silentHeartbeats; }
    void muteHeartbeats() { m_muteHeartbeats = true; }
    /** Set by a successful login: from then on requests go to the request log. */
    void setLoggedIn() { m_loggedIn = true; }
    bool loggedIn() const { return m_loggedIn; }
    /** Runs body on a thread of its own beside the connection; run() waits for it before it returns. */
    void runAlongside(std::function<void()> body);
    /** Waits up to ms; true once the connection has ended. */
    bool waitEnded(uint32_t ms);

    /** Connections accepted by the process so far. */
    static uint32_t acceptedConnections();
    /** True once --drop-after-ms took the device away: new connections are closed at once. */
    static bool deviceGone();
    /** Heartbeats received by the connection that ended last. */
    static uint32_t lastClosedHeartbeats();

private:
    void watchdog();

    int m_fd;
    const Config &m_config;
    AnswerMode m_mode;
    SessionKeys m_keys;
    uint32_t m_counter = 0;
    SrpSession m_srp;
    uint32_t m_heartbeats = 0;
    bool m_muteHeartbeats = false;
    std::mutex m_doneLock;
    std::condition_variable m_doneCond;
    bool m_done = false;
    bool m_ended = false; // guarded by the device-wide drop lock
    std::atomic<bool> m_loggedIn{false};
    std::mutex m_writeLock; // answers from a thread running alongside the connection
    std::vector<std::thread> m_alongside;
};

} // namespace devsim
