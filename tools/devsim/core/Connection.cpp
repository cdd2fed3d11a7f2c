/*
 * Runs one accepted socket: run() reads a message, unwraps it, hands it to the dispatcher and
 * repeats until reading fails, a handler returns false or the message limit is reached. Handlers
 * reply through answer(), which wraps the reply in the connection's current mode. A watchdog
 * thread, started only when a time limit is set, shares the device-wide drop state with the other
 * connections. On the way out run() first raises its end flags and then joins the threads it
 * started. Connection itself never closes the descriptor.
 */
#include "core/Connection.h"

#include "device/DeviceProfile.h"

#include "core/Bytes.h"
#include "core/Dispatcher.h"
#include "core/Scrambler.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace devsim {
namespace {
std::atomic<uint32_t> g_accepted{0};
std::atomic<uint32_t> g_lastClosedHeartbeats{0};
// The first connection cut by --drop-after-ms takes the whole device away: every open connection is cut
// with it and later ones are closed as soon as they are accepted, as a device pulled off the network.
std::mutex g_dropLock;
// Watchdogs sleep on this with a condition made of g_gone and their own m_ended, so both flags are
// written under g_dropLock.
std::condition_variable g_dropCond;
bool g_gone = false;
} // namespace

bool Connection::deviceGone()
{
    std::lock_guard<std::mutex> guard(g_dropLock);
    return g_gone;
}

uint32_t Connection::acceptedConnections()
{
    return g_accepted;
}

uint32_t Connection::lastClosedHeartbeats()
{
    return g_lastClosedHeartbeats;
}

SrpSession::~SrpSession()
{
    clear();
}

void SrpSession::clear()
{
    // BN_clear_free wipes a number before freeing it and accepts null. Resetting the pointers lets
    // clear() run again, as it does from the destructor.
    for (BIGNUM **bn : {&A, &b, &B, &v, &salt}) {
        BN_clear_free(*bn);
        *bn = nullptr;
    }
    identity.clear();
}

// An Srp connection starts in Plain; Envelope is reached only through setMode(). The config is
// held by reference and must outlive the connection.
Connection::Connection(int fd, const Config &config)
    : m_fd(fd), m_config(config),
      m_mode(config.personality == Personality::Scramble ? AnswerMode::Scramble : AnswerMode::Plain)
{}

Connection::~Connection() = default;

void Connection::run(const Dispatcher &dispatcher)
{
    ++g_accepted;
    std::thread timer;
    if (m_config.dropAfterMs)
        timer = std::thread([this] { watchdog(); });
    uint32_t messages = 0;
    for (;;) {
        Message msg;
        if (!readMessage(msg))
            break;
        if (m_loggedIn)
            logRequest(msg);
        if (!dispatcher.dispatch(*this, msg))
            break;
        // The limit is tested after dispatch, so with a limit of 3 the third message is still
        // handled before the connection ends.
        if (m_config.dropAfterMessages && ++messages >= m_config.dropAfterMessages)
            break;
    }
    g_lastClosedHeartbeats = m_heartbeats;
    {
        // Setting the flag under the lock keeps a waiter from missing the wake-up between testing
        // m_done and going to sleep.
        std::lock_guard<std::mutex> guard(m_doneLock);
        m_done = true;
    }
    m_doneCond.notify_all();
    {
        std::lock_guard<std::mutex> guard(g_dropLock);
        m_ended = true;
    }
    g_dropCond.notify_all();
    if (timer.joinable())
        timer.join();
    // Joined only after m_done is announced: a body sitting in waitEnded() would otherwise hold up
    // the join until its timeout.
    for (std::thread &t : m_alongside)
        t.join();
}

void Connection::runAlongside(std::function<void()> body)
{
    m_alongside.emplace_back(std::move(body));
}

bool Connection::waitEnded(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_doneLock);
    return m_doneCond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; });
}

// Cuts the connection off once its time is up or the device went away; the reading loop then ends on the
// closed socket.
void Connection::watchdog()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_config.dropAfterMs);
    std::unique_lock<std::mutex> lock(g_dropLock);
    // False means the deadline passed with neither flag set, so this connection is the one that
    // takes the device away. The notify below then wakes the other watchdogs, which see g_gone and
    // cut their own sockets.
    if (!g_dropCond.wait_until(lock, deadline, [this] { return m_ended || g_gone; }))
        g_gone = true;
    const bool cut = !m_ended;
    lock.unlock();
    g_dropCond.notify_all();
    // shutdown() makes a blocked recv return while the descriptor number stays valid for the
    // reading thread.
    if (cut)
        ::shutdown(m_fd, SHUT_RDWR);
}

void Connection::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

bool Connection::readExact(void *data, size_t len)
{
    auto *p = static_cast<uint8_t *>(data);
    while (len > 0) {
        ssize_t n = ::recv(m_fd, p, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the peer's orderly close; in the middle of a message it counts as failure too.
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool Connection::writeAll(const void *data, size_t len)
{
    auto *p = static_cast<const uint8_t *>(data);
    while (len > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        ssize_t n = ::send(m_fd, p, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= size_t(n);
    }
    return true;
}

bool Connection::readMessage(Message &msg)
{
    uint8_t raw[kHeaderBytes];
    if (!readExact(raw, sizeof raw))
        return false;
    // The first byte holds the extension length in its upper six bits and the form in the lower
    // two: 0x0A means 8 extension bytes, scrambled.
    const size_t ext = raw[0] & 0xFC;
    std::vector<uint8_t> extBytes(ext);
    if (ext && !readExact(extBytes.data(), ext))
        return false;
    const bool scrambled = (raw[0] & 3) == 2;
    if (scrambled) {
        // The header from byte 2 on and the extension were scrambled as one run, so they are
        // joined before unscrambling. The payload is a separate run.
        std::vector<uint8_t> run(raw + 2, raw + kHeaderBytes);
        run.insert(run.end(), extBytes.begin(), extBytes.end());
        unscrambleRun(run.data(), run.size());
        std::memcpy(raw + 2, run.data(), kHeaderBytes - 2);
        if (ext)
            std::memcpy(extBytes.data(), run.data() + kHeaderBytes - 2, ext);
    }
    Header head = decodeHeader(raw);
    // Checked before the allocation, since the size is whatever the peer claims.
    if (head.size > kMaxPayload) {
        std::fprintf(stderr, "devsim: refused a message of %u bytes\n", head.size);
        return false;
    }
    std::vector<uint8_t> payload(head.size);
    if (head.size && !readExact(payload.data(), head.size))
        return false;
    if (scrambled)
        unscrambleRun(payload.data(), payload.size());

    if (head.mainType != kMainEnvelope) {
        msg.head = head;
        msg.ext = std::move(extBytes);
        msg.payload = std::move(payload);
        msg.form = scrambled ? Form::Scrambled : Form::Plain;
        return true;
    }
    std::vector<uint8_t> inner;
    if (m_mode != AnswerMode::Envelope || !openEnvelope(std::move(payload), m_keys, inner)) {
        std::fprintf(stderr, "devsim: an envelope did not open\n");
        return false;
    }
    msg.head = decodeHeader(inner.data());
    const size_t innerExt = msg.head.extLen();
    // openEnvelope() has already checked that the inner header, extension and payload fit, so
    // these ranges stay inside inner.
    msg.ext.assign(inner.begin() + long(kHeaderBytes), inner.begin() + long(kHeaderBytes + innerExt));
    msg.payload.assign(inner.begin() + long(kHeaderBytes + innerExt), inner.end());
    msg.form = Form::Enveloped;
    return true;
}

bool Connection::answer(const Header &request, uint16_t result, const std::vector<uint8_t> &payload,
                        const std::vector<uint8_t> &ext, uint8_t flagByte, bool corruptCheck)
{
    // Held through the write, so that replies from several threads neither interleave on the
    // socket nor leave out of counter order.
    std::lock_guard<std::mutex> guard(m_writeLock);
    Header h;
    // Extensions must be a multiple of four bytes and at most 252, because the low two bits carry
    // the form.
    h.flags = uint8_t(ext.size() & 0xFC);
    h.flagByte = flagByte;
    h.result = result;
    h.mainType = request.mainType;
    h.subType = request.subType;
    h.size = uint32_t(payload.size());
    h.seq = request.seq;

    std::vector<uint8_t> bytes(kHeaderBytes);
    if (m_mode == AnswerMode::Scramble)
        h.flags |= 2;
    encodeHeader(h, bytes.data());
    bytes.insert(bytes.end(), ext.begin(), ext.begin() + long(h.extLen()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());

    if (m_mode == AnswerMode::Envelope) {
        // Unsealed answers advance the counter too: after two plain answers the first sealed one
        // carries 3, both inside the envelope and as the outer seq.
        std::vector<uint8_t> sealed = sealEnvelope(bytes, ++m_counter, m_keys, corruptCheck);
        Header outer;
        outer.flagByte = flagByte;
        outer.mainType = kMainEnvelope;
        outer.size = uint32_t(sealed.size());
        outer.seq = m_counter;
        // Header and body in one send: split, each answer would wait on the peer's delayed acknowledgement.
        std::vector<uint8_t> wire(kHeaderBytes + sealed.size());
        encodeHeader(outer, wire.data());
        std::memcpy(wire.data() + kHeaderBytes, sealed.data(), sealed.size());
        return writeAll(wire.data(), wire.size());
    }
    ++m_counter;
    if (m_mode == AnswerMode::Scramble) {
        scrambleRun(bytes.data() + 2, kHeaderBytes - 2 + h.extLen());
        scrambleRun(bytes.data() + kHeaderBytes + h.extLen(), payload.size());
    }
    return writeAll(bytes.data(), bytes.size());
}

bool Connection::sendHeaderOnly(const Header &request, uint32_t size)
{
    // Copying the request keeps its types and seq; the flags are replaced so that no extension is
    // announced.
    Header h = request;
    h.flags = m_mode == AnswerMode::Scramble ? 2 : 0;
    h.result = 0;
    h.size = size;
    uint8_t head[kHeaderBytes];
    encodeHeader(h, head);
    if (m_mode == AnswerMode::Scramble)
        scrambleRun(head + 2, kHeaderBytes - 2);
    return writeAll(head, sizeof head);
}

} // namespace devsim
