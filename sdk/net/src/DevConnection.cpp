/*
 * Runs a device's control connection on a worker thread: it finds the address, connects, logs in,
 * then sends heartbeats and receives until the session ends, and starts over while reconnecting is
 * allowed. Other threads send on the same socket under m_sendLock, while the worker reads the
 * answers and hands them to a waiting request(), an asynchronous entry or the message callback.
 * start() prepares the state before the worker exists; stop() sets the flags, wakes the events,
 * shuts the armed sockets down and then waits for the worker.
 */
#include "DevConnection.h"

#include "CAddressResolver.h"
#include "CConnectionStream.h"
#include "CLoginExchange.h"
#include "CNetLibrary.h"
#include "CNetLog.h"
#include "CStatusNames.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kxnet {
namespace {

// The socket time-outs are applied as they stand, whereas the heartbeat, retry and tunnel waits
// pass through scaledMs() where they are used.
constexpr int kSendTimeoutMs = 5000;
constexpr int kRecvTimeoutMs = 15000;
constexpr int kConnectTimeoutMs = 5000;
constexpr uint64_t kHeartbeatMs = 5000;
constexpr uint32_t kMaxUnanswered = 3;
constexpr uint64_t kResolveRetryMs = 5000;
constexpr uint64_t kConnectRetryMs = 1000;
constexpr uint64_t kTunnelWaitMs = 15000;
constexpr int kReconnectAttemptsPerResolution = 5;
constexpr int kResolveFailuresBeforePushGivesUp = 2;
constexpr unsigned kStopPollMs = 100;
// Both offsets point into the device record kept from the login answer: a four-byte session id and
// a two-byte extension length.
constexpr uint32_t kSessionIdOffset = 160;
constexpr uint32_t kExtensionLengthOffset = 182;
constexpr uint32_t kTunnelRecordIdSize = 64;
constexpr uint16_t kMainPushParams = 335;
constexpr uint16_t kMainSavePassword = 416;
constexpr uint16_t kMainAlarmSubscribe = 896;
constexpr uint16_t kSubSubscribe = 196;
constexpr uint16_t kSubUnsubscribe = 198;
constexpr const char *kLoopbackHost = "127.0.0.1";

enum AddressKind : uint32_t
{
    kDirect = 0,
    kIdHttp = 1,
    kDirectory = 10,
    kIdHttpV2 = 11,
    kDdnsRedirect = 23
};

bool isTunnel(uint32_t kind)
{
    switch (kind) {
    case 2:
    case 4:
    case 5:
    case 7:
    case 12:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

// Where a message of the control socket goes, by main type.
enum class Route
{
    Drop,
    Sync,
    SyncElseAsync,
    SyncElseAsyncIf723,
    Async,
    Alarm
};

struct RouteRange
{
    uint16_t first, last;
    Route route;
};

constexpr RouteRange kRoutes[] = {
    {32, 32, Route::Drop},
    {83, 83, Route::Drop},
    {111, 112, Route::SyncElseAsync},
    {429, 429, Route::SyncElseAsync},
    {211, 211, Route::SyncElseAsyncIf723},
    {301, 303, Route::Async},
    {309, 309, Route::Async},
    {321, 321, Route::Async},
    {323, 323, Route::Async},
    {327, 327, Route::Async},
    {331, 331, Route::Async},
    {333, 333, Route::Async},
    {336, 339, Route::Async},
    {365, 367, Route::Async},
    {369, 369, Route::Async},
    {403, 403, Route::Async},
    {412, 413, Route::Async},
    {419, 422, Route::Async},
    {425, 425, Route::Async},
    {427, 427, Route::Async},
    {436, 436, Route::Async},
    {438, 438, Route::Async},
    {626, 626, Route::Async},
    {710, 710, Route::Async},
    {890, 891, Route::Alarm},
};

Route routeOf(uint16_t mainType)
{
    // The first range holding the type decides: 302 lies in 301 to 303 and is asynchronous, while
    // 304 is in no range and goes to a waiting request.
    for (const RouteRange &r : kRoutes)
        if (mainType >= r.first && mainType <= r.last)
            return r.route;
    return Route::Sync;
}

// Main types whose asynchronous entry stays for further answers, and whose registration replaces an old one.
bool isStandingAsync(uint16_t mainType)
{
    return mainType == 309 || mainType == 331;
}

uint64_t nowMs()
{
    // The steady clock keeps heartbeat intervals unaffected by changes to the system time.
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

std::string textOf(const char *text)
{
    return text ? std::string(text) : std::string();
}

void cleanse(std::string &text)
{
    // OPENSSL_cleanse is not optimised away as a plain memset before a release could be. The
    // string keeps its length and holds zero bytes until it is assigned again.
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
}

CNetLog &netLog()
{
    return CNetLog::instance();
}

} // namespace

DevConnection::DevConnection() : m_sock(this) {}

DevConnection::~DevConnection()
{
    cleanse(m_password);
    cleanse(m_paramTexts[2]);
}

bool DevConnection::create(const KXNetConnectionParamEx &param, bool fromReset)
{
    if (!fromReset) {
        m_pushMode = PushMode::None;
        m_pushData.clear();
    }
    return start(param, fromReset);
}

bool DevConnection::createPush(const KXNetConnectionParamEx &param, PushMode mode, const void *data,
                               uint32_t size)
{
    if (mode == PushMode::None)
        return false;
    m_pushMode = mode;
    // Null data gives an empty range whatever the size says, so the payload is then empty.
    m_pushData.assign(static_cast<const uint8_t *>(data),
                      static_cast<const uint8_t *>(data) + (data ? size : 0));
    return start(param, false);
}

bool DevConnection::start(const KXNetConnectionParamEx &param, bool fromReset)
{
    if (param.port > 65535)
        return false;
    // On a reset, param is m_param itself and its texts point into m_paramTexts. Copying them
    // again would wipe the password before reading it, so the stored copies are kept. The SRP pin
    // also survives a reset but is dropped for new parameters, which may name another device.
    if (!fromReset) {
        m_srpPinned = false;
        cleanse(m_paramTexts[2]);
        m_paramTexts[0] = textOf(param.ip_or_id);
        m_paramTexts[1] = textOf(param.user);
        m_paramTexts[2] = textOf(param.password);
        m_paramTexts[3] = textOf(param.ddns_id_server_addr);
        m_param = param;
    }
    // The stored block always points at the stored copies; the caller's texts need not outlive the start.
    m_param.ip_or_id = m_paramTexts[0].c_str();
    m_param.user = m_paramTexts[1].c_str();
    m_param.password = m_paramTexts[2].c_str();
    m_param.ddns_id_server_addr = m_paramTexts[3].c_str();
    const KXNetConnectionParamEx &p = m_param;

    {
        std::lock_guard<std::mutex> guard(m_textLock);
        m_kind = p.p2p_type;
        m_initialPort = uint16_t(p.port);
        m_port = uint16_t(p.port);
        if (m_kind == kDirect) {
            m_host = m_paramTexts[0];
            m_deviceId.clear();
            m_server.clear();
        } else {
            m_deviceId = m_paramTexts[0];
            m_host = kLoopbackHost;
            if (m_kind == kIdHttp || m_kind == kDirectory || m_kind == kIdHttpV2)
                m_server = m_paramTexts[3];
            else if (m_kind == kDdnsRedirect)
                m_server = m_paramTexts[0];
            else
                m_server.clear();
        }
        m_user = m_paramTexts[1];
        // The old password is wiped first, because the assignment may release its buffer or leave
        // its tail behind.
        cleanse(m_password);
        m_password = m_paramTexts[2];
    }
    m_userData = p.user_param;
    m_autoReconnect = p.auto_reconnect != 0;
    m_statusCallback = p.status_callback;
    m_messageCallback = p.alarm_callback;
    m_alarmSubscribe = (p.alarm_subscribe & 1) != 0;
    m_clientByte = p.client_byte;
    m_customerVariant = p.oem_type;
    // The flags and events of an earlier run are cleared before the worker is queued; a leftover
    // stop flag would end the new worker at once.
    m_stopping = false;
    m_loggedIn = false;
    m_tunnelMode = 0;
    m_protBits = 0;
    {
        std::lock_guard<std::mutex> guard(m_infoLock);
        std::memset(m_devInfo, 0, sizeof m_devInfo);
        m_devInfoLength = kInitialDevInfoLength;
    }
    m_trySrp = m_pushMode == PushMode::None;
    m_stopEvent.Reset();
    m_tunnelEvent.Reset();
    m_loggedInEvent.Reset();

    // Reset before queuing and set again if queuing fails, so that a later stop() does not wait
    // for a worker that never ran.
    m_workerEnded.Reset();
    // The task argument is a heap-held shared_ptr. The worker thunk takes ownership once the task
    // is accepted; on refusal it is deleted here. shared_from_this() requires that the connection
    // is already held by a shared_ptr.
    auto *self = new std::shared_ptr<DevConnection>(shared_from_this());
    if (kxcommon::sl_task_add(&DevConnection::workerThunk, self) != 0) {
        delete self;
        m_workerEnded.Set();
        return false;
    }
    return true;
}

long DevConnection::workerThunk(void *argument)
{
    // The worker keeps the connection alive until it has finished with it.
    std::unique_ptr<std::shared_ptr<DevConnection>> self(
        static_cast<std::shared_ptr<DevConnection> *>(argument));
    DevConnection &c = **self;
    // stop() and reset() compare this id with the calling thread to recognise a call made from one
    // of the worker's own callbacks.
    c.m_workerThread = std::this_thread::get_id();
    c.ConnectionFun();
    c.stopTunnel();
    c.m_workerThread = std::thread::id();
    // Signalled after the tunnel is released and the id cleared, because a stop() waiting for it
    // goes on to clear the push data. Releasing self afterwards may destroy the connection on this
    // thread.
    c.m_workerEnded.Set();
    return 0;
}

bool DevConnection::reachedThroughRelay() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    // start() leaves the server empty for the tunnel kinds, and the device id empty for a direct
    // address.
    return !m_deviceId.empty() && m_server.empty();
}

bool DevConnection::isTunnelKind() const
{
    return isTunnel(m_kind);
}

void DevConnection::report(uint32_t status)
{
    reportFor(status, m_userData.load());
}

void DevConnection::reportFor(uint32_t status, void *user)
{
    // Loaded once, so that the pointer tested is also the pointer called if another thread changes
    // it. Nothing is reported once a stop is requested; stop() makes its own final call.
    const KXNetStatusCallback callback = m_statusCallback.load();
    if (callback && !stopRequested())
        callback(status, user);
}

void DevConnection::logStatus(int logSwitch, const char *word)
{
    if (!netLog().enabled(LogSwitch(logSwitch)))
        return;
    std::string who;
    uint16_t port;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        who = m_kind == kDirect ? m_host : m_deviceId;
        port = m_port;
    }
    netLog().write(LogSwitch(logSwitch), "dev(%s,%u) autoreconnect=%d %s\n", who.c_str(), port,
                   m_autoReconnect ? 1 : 0, word);
}

void DevConnection::ConnectionFun()
{
    // Without auto-reconnect the loop goes on only while rounds is below 2. A start that tries SRP
    // begins at 0, which leaves a turn for repeating the login without SRP; a push begins at 1 and
    // gets a single turn.
    int rounds = m_trySrp ? 0 : 1;
    bool resolveNeeded = true;
    int connectAttempts = 0;
    int resolveFailures = 0;
    do {
        m_retryDelay = true;
        if (resolveNeeded) {
            if (!resolve()) {
                logStatus(int(LogSwitch::ConnStatus), statusName(KXNetMsgConnectFail));
                report(KXNetMsgConnectFail);
                // The counter is compared before it is raised, so it stands at 0, 1, 2 and 3 on
                // successive failures and the push gives up on the fourth.
                if (resolveFailures > kResolveFailuresBeforePushGivesUp && m_pushMode != PushMode::None) {
                    m_autoReconnect = false;
                    report(m_pushMode == PushMode::Params ? KXNetMsgPushParamFail : KXNetMsgSavePasswordFail);
                }
                ++resolveFailures;
                if (m_autoReconnect)
                    m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kResolveRetryMs)));
                ++rounds;
                // In a do-while loop, continue jumps to the closing condition, so the stop flag
                // and the round limit are still tested.
                continue;
            }
            if (isTunnelKind()) {
                const uint8_t mode = m_tunnelMode;
                report(mode == 1 ? KXNetTypeP2PRelay : mode == 2 ? KXNetTypeP2PLAN : KXNetTypeP2P);
            }
            connectAttempts = 0;
            resolveFailures = 0;
        }

        // Without a user name there is nothing to log in with: the connection only reports the
        // resolved port and the worker ends without opening the control socket.
        if (m_pushMode == PushMode::None && srpUserName().empty()) {
            KXNetResolvedPort notice{};
            notice.length = kResolvedPortRecord;
            std::string host;
            uint16_t port = 0;
            currentAddress(host, port);
            notice.port = port;
            if (m_messageCallback && !stopRequested())
                m_messageCallback(KXNetMsgResolvedPort, &notice, sizeof notice, m_userData);
            return;
        }

        // A push takes this branch even when it succeeds, since login() then returns
        // pushTransfer()'s result, which is false either way. It has reported its outcome by then,
        // so the worker simply ends.
        if (!connectSocket() || !login()) {
            if (m_pushMode != PushMode::None) {
                m_autoReconnect = false;
                return;
            }
            // m_retryDelay is cleared only when the login asks to be repeated without SRP; that
            // repeat starts at once. The wait is on the stop event, so a stop cuts it short.
            if (m_autoReconnect && m_retryDelay)
                m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kConnectRetryMs)));
            // Four failures reuse the known address; the fifth sends the next round back to
            // resolve(), as the device may have moved.
            if (++connectAttempts >= kReconnectAttemptsPerResolution) {
                resolveNeeded = true;
                connectAttempts = 0;
            }
            ++rounds;
            continue;
        }

        // Flag and event are set before the success report, so a callback can already send from
        // within it.
        m_loggedIn = true;
        m_loggedInEvent.Set();
        logStatus(int(LogSwitch::ConnStatus), statusName(KXNetMsgLoginSuccess));
        report(KXNetMsgLoginSuccess);
        // A change of the flag while the login was on its way is sent now.
        const bool subscribe = m_alarmSubscribe;
        if (subscribe != m_loginSubscribe)
            sendSubscription(subscribe);
        sessionLoop();

        m_loggedIn = false;
        close();
        logStatus(int(LogSwitch::ConnStatus), statusName(KXNetMsgConnectClosed));
        report(KXNetMsgConnectClosed);
        // After a lost session the last address is tried first, and a new lookup happens only
        // after repeated connect or login failures.
        resolveNeeded = false;
        ++rounds;
    } while (!m_stopping && (rounds < 2 || m_autoReconnect));
}

bool DevConnection::resolve()
{
    if (m_stopping)
        return false;
    std::string deviceId, server, host;
    uint16_t port;
    {
        // The lookups can take long, so they work on copies and the lock is not held while they
        // run.
        std::lock_guard<std::mutex> guard(m_textLock);
        deviceId = m_deviceId;
        server = m_server;
        host = m_host;
        port = m_port;
    }
    CAddressResolver resolver(this);
    bool ok;
    switch (m_kind) {
    case kDirect:
        return true;
    case kIdHttp:
    case kIdHttpV2:
        ok = resolver.lookupId(deviceId, server, m_kind == kIdHttpV2, host, port);
        break;
    case kDirectory:
        ok = resolver.queryDirectory(deviceId, server, host, port);
        break;
    case kDdnsRedirect:
        // The redirect yields only a host; the port stays the one copied above.
        ok = resolver.followRedirect(server, host);
        break;
    default:
        return isTunnelKind() && resolveTunnel();
    }
    if (ok)
        setAddress(host, port);
    return ok;
}

bool DevConnection::resolveTunnel()
{
    std::shared_ptr<CP2PServer> bridge = CP2PServer::instance(true);
    std::string deviceId;
    uint16_t initialPort;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        // Putting the initial port back makes an answer recognisable below: a port that still
        // equals it means that none has arrived.
        m_port = m_initialPort;
        initialPort = m_initialPort;
        deviceId = m_deviceId;
        m_bridge = bridge;
    }
    uint8_t record[CP2PServer::kRecordSize] = {};
    // At most 63 bytes of the id are copied into the zeroed record, so a terminating zero remains.
    // The port follows at byte 64 and the kind at byte 66.
    std::memcpy(record, deviceId.data(), std::min<size_t>(deviceId.size(), kTunnelRecordIdSize - 1));
    std::memcpy(record + 64, &initialPort, 2);
    record[66] = uint8_t(m_kind);

    // An answer left over from an earlier request must not end this wait.
    m_tunnelEvent.Reset();
    m_waitingTunnel = true;
    stopTunnel();
    // Tested after the event was reset: a stop whose signal was erased by the reset has already
    // set m_stopping, and a later one sets the event again and ends the wait.
    if (m_stopping || !bridge) {
        m_waitingTunnel = false;
        return false;
    }
    const uint64_t id = bridge->StartGetIPAndPort(record, this);
    if (id == 0) {
        m_waitingTunnel = false;
        netLog().write(LogSwitch::P2PStatus, "ip:%s, P2P helper not connected\n", deviceId.c_str());
        return false;
    }
    m_tunnelId = id;
    m_tunnelEvent.Wait(unsigned(kxcommon::scaledMs(kTunnelWaitMs)));
    m_waitingTunnel = false;

    uint16_t port;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        // With an initial port of 8000, an answer of 40001 is taken and reached through the
        // loopback host. After a time-out m_port is still 8000, which becomes 0 and counts as
        // failure.
        port = m_port == initialPort ? 0 : m_port;
        if (port)
            m_host = kLoopbackHost;
    }
    if (port && !m_stopping)
        return true;
    // Covers the time-out as well as a stop that looked for the tunnel id before it was stored and
    // so found nothing to end.
    stopTunnel();
    return false;
}

void DevConnection::stopTunnel()
{
    // The exchange hands the id to one caller only, so the worker and a stopping thread cannot
    // both end the same tunnel.
    const uint64_t id = m_tunnelId.exchange(0);
    if (!id)
        return;
    std::shared_ptr<CP2PServer> bridge;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        bridge = m_bridge;
    }
    // Not under the text lock: the bridge calls tunnelAnswered (which takes it) under its map lock.
    if (bridge)
        bridge->StopGetIPAndPort(id);
}

// The port is stored before the event is set, so the woken worker reads the new value. An answer
// outside a wait sets no event but still replaces the port, which the next connect and
// currentAddress() then use.
void DevConnection::tunnelAnswered(uint16_t port, uint8_t mode)
{
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        m_port = port;
    }
    m_tunnelMode = mode;
    if (m_waitingTunnel)
        m_tunnelEvent.Set();
}

bool DevConnection::connectSocket()
{
    logStatus(int(LogSwitch::ConnStatus), statusName(KXNetMsgConnectStart));
    report(KXNetMsgConnectStart);
    std::string host, user;
    uint16_t port;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        host = m_host;
        port = m_port;
        user = m_user;
    }
    // The password never goes into the log.
    netLog().write(LogSwitch::MsgStatus, "dev(%s,%u) name=%s\n", host.c_str(), port, user.c_str());

    bool ok = m_sock.create(host.c_str(), port, true);
    // The socket is armed before anything on it can block, so that a stop can interrupt the
    // connect.
    if (ok && !arm(m_sock))
        ok = false;
    ok = ok && m_sock.setTimeout(SO_SNDTIMEO, kSendTimeoutMs) &&
         m_sock.setTimeout(SO_RCVTIMEO, kRecvTimeoutMs) && m_sock.connect(kConnectTimeoutMs) && !m_stopping;
    if (ok) {
        logStatus(int(LogSwitch::ConnStatus), statusName(KXNetMsgConnectSuccess));
        report(KXNetMsgConnectSuccess);
        return true;
    }
    logStatus(int(LogSwitch::ConnStatus), statusName(KXNetMsgConnectFail));
    report(KXNetMsgConnectFail);
    // Closing happens under the send lock because other threads use m_sock through send().
    std::lock_guard<std::mutex> guard(m_sendLock);
    disarmAndClose(m_sock);
    return false;
}

bool DevConnection::login()
{
    if (m_pushMode != PushMode::None)
        return pushTransfer();

    LoginParams params;
    {
        std::lock_guard<std::mutex> guard(m_textLock);
        params.user = m_user;
        params.password = m_password;
    }
    // This comes from the device record of the previous login; start() zeroes the record, so the
    // first login passes 0.
    params.sessionId = sessionId();
    params.alarmSubscribe = m_alarmSubscribe;
    // Kept so that ConnectionFun() can tell whether the flag changed while the login was running.
    m_loginSubscribe = params.alarmSubscribe;
    params.clientByte = m_clientByte;
    params.customerVariant = m_customerVariant;
    params.protectionOn = CNetLibrary::protectionOn();
    params.trySrp = m_trySrp;
    params.srpRequired = m_srpPinned;
    // A provisional value for the login itself; a successful login replaces it with the bits it
    // settled on.
    m_protBits = params.protectionOn ? uint8_t(ProtBits::Scrambled) : 0;

    logStatus(int(LogSwitch::LoginStatus), statusName(KXNetMsgLoginRequest));
    report(KXNetMsgLoginRequest);
    LoginOutcome out = CLoginExchange::run(m_sock, params);
    cleanse(params.password);
    m_trySrp = out.trySrp;

    switch (out.step) {
    case LoginStep::LoggedIn: {
        m_protBits = out.protBits;
        // Once a login has gone through SRP, later ones are run with srpRequired set, until
        // create() is given new parameters.
        m_srpPinned = m_srpPinned || out.viaSrp;
        std::lock_guard<std::mutex> guard(m_infoLock);
        std::memcpy(m_devInfo, out.payload.data(), std::min<size_t>(out.payload.size(), kDevInfoSize));
        m_devInfoLength = uint32_t(std::min<size_t>(out.payload.size(), kDevInfoSize));
        return true;
    }
    case LoginStep::Refused:
        logStatus(int(LogSwitch::LoginStatus), statusName(uint32_t(out.status)));
        report(uint32_t(out.status));
        break;
    case LoginStep::RetryWithoutSrp:
        // The socket is still closed below, so the repeat runs on a fresh connection, with
        // m_trySrp as the exchange left it.
        m_retryDelay = false;
        break;
    case LoginStep::ForwardAnswer:
        if (m_messageCallback)
            m_messageCallback(KXNetMsgLoginForbidIP, out.payload.empty() ? nullptr : out.payload.data(),
                              uint32_t(out.payload.size()), m_userData);
        break;
    }
    std::lock_guard<std::mutex> guard(m_sendLock);
    disarmAndClose(m_sock);
    return false;
}

// Sends the stored block without a login, waits for one answer and reports the outcome. The socket
// is closed in both cases and false is returned, because a push connection never enters the
// session loop.
bool DevConnection::pushTransfer()
{
    MsgHeadWrap head;
    head.mainType = m_pushMode == PushMode::Params ? kMainPushParams : kMainSavePassword;
    head.size = uint32_t(m_pushData.size());
    head.seq = MsgHeadWrap::nextSeq();
    auto answer = std::make_unique<MsgBuf>();
    const bool ok =
        m_sock.SendMsg(head, m_pushData.data()) && m_sock.RecvMsg(*answer) && answer->head.result == 0;
    const uint32_t status = m_pushMode == PushMode::Params
                                ? (ok ? KXNetMsgPushParamSent : KXNetMsgPushParamFail)
                                : (ok ? KXNetMsgSavePasswordSent : KXNetMsgSavePasswordFail);
    logStatus(int(LogSwitch::ConnStatus), "MsgInfo");
    report(status);
    std::lock_guard<std::mutex> guard(m_sendLock);
    disarmAndClose(m_sock);
    return false;
}

void DevConnection::sessionLoop()
{
    auto buf = std::make_unique<MsgBuf>();
    const uint64_t interval = kxcommon::scaledMs(kHeartbeatMs);
    uint32_t unanswered = 0;
    uint64_t last = nowMs();
    std::string who;
    uint16_t port;
    currentAddress(who, port);
    if (m_kind != kDirect)
        who = m_deviceId;
    const bool tunnel = isTunnelKind();

    while (!stopRequested()) {
        uint64_t now = nowMs();
        if (now - last >= interval) {
            // Any received message sets the count back to 0. With an unscaled interval of 5 s and
            // a silent device, heartbeats go out at 5, 10, 15 and 20 s, and at 25 s the count of 4
            // ends the session.
            if (unanswered > kMaxUnanswered) {
                if (tunnel)
                    netLog().write(LogSwitch::P2PStatus,
                                   "ip:%s, devconnection send heartbeat 5 times failed\n", who.c_str());
                return;
            }
            MsgHeadWrap heartbeat;
            heartbeat.mainType = kMainHeartbeat;
            heartbeat.seq = MsgHeadWrap::nextSeq();
            heartbeat.setProtBits(m_protBits);
            bool sent;
            {
                // Callers send on the same socket: one writer at a time keeps messages and the envelope
                // counter whole.
                std::lock_guard<std::mutex> guard(m_sendLock);
                sent = m_sock.SendMsg(heartbeat, nullptr);
            }
            if (!sent)
                return;
            netLog().write(LogSwitch::MsgStatus, "dev(%s,%u) Send heatbeat, Time=%u\n", who.c_str(), port,
                           unsigned(now / 1000));
            ++unanswered;
            last = now;
        }
        const uint64_t due = last + interval;
        // Waits only until the next heartbeat is due, and at least 1 ms: if it became due
        // meanwhile, the loop soon comes round to send it instead of passing 0 or a wrapped
        // difference.
        const int waitMs = int(std::max<uint64_t>(1, due > now ? due - now : 1));
        bool timedOut = false;
        if (!m_sock.wait(true, waitMs, &timedOut)) {
            if (timedOut)
                continue;
            if (tunnel)
                netLog().write(LogSwitch::P2PStatus, "ip:%s, devconnection select error\n", who.c_str());
            return;
        }
        if (!m_sock.RecvMsg(*buf)) {
            if (tunnel)
                netLog().write(LogSwitch::P2PStatus, "ip:%s, devconnection recv error\n", who.c_str());
            return;
        }
        const MsgHeadWrap &h = buf->head;
        netLog().write(LogSwitch::MsgStatus,
                       "dev(%s,%u) autoreconnect=%d recv MsgType=%u, MsgSubType=%u, MsgSize=%u, AckFlag=%u, "
                       "Seq=%u\n",
                       who.c_str(), port, m_autoReconnect ? 1 : 0, h.mainType, h.subType, h.size, h.result,
                       h.seq);
        unanswered = 0;
        dispatch(*buf);
        buf->freeHeap();
    }
}

// Ends a session in a fixed order. Resetting the event makes send() refuse new messages, and the
// shutdown makes a send in progress fail, so that it gives up m_sendLock before the socket is
// closed. Waiting requests wake with done still false and return failure; streams are told, and
// pending asynchronous entries get an empty answer.
void DevConnection::close()
{
    m_loggedInEvent.Reset();
    m_sock.shutdown();
    {
        std::lock_guard<std::mutex> guard(m_syncLock);
        for (PendingSync *p : m_sync)
            p->event->Set();
        m_sync.clear();
    }
    {
        std::lock_guard<std::mutex> guard(m_streamLock);
        for (CConnectionStream *s : m_streams)
            s->connectionClosed();
    }
    std::lock_guard<std::mutex> guard(m_sendLock);
    disarmAndClose(m_sock);
    clearAsyncTable();
}

bool DevConnection::arm(SyncSocket &socket)
{
    std::lock_guard<std::mutex> guard(m_armLock);
    // stop() sets m_stopping before it walks the list under this lock, so a socket is either on
    // the list in time or refused here.
    if (m_stopping || socket.fd() < 0)
        return false;
    m_armed.push_back(socket.fd());
    return true;
}

void DevConnection::disarmAndClose(SyncSocket &socket)
{
    {
        // The descriptor leaves the list before it is closed. Otherwise its number could be given
        // to a new file or socket, which a stop would then shut down.
        std::lock_guard<std::mutex> guard(m_armLock);
        m_armed.erase(std::remove(m_armed.begin(), m_armed.end(), socket.fd()), m_armed.end());
    }
    socket.close();
}

// Shutting down wakes a blocked call but keeps the descriptor open, so closing is left to the
// thread that uses the socket.
void DevConnection::shutdownArmed()
{
    std::lock_guard<std::mutex> guard(m_armLock);
    for (int fd : m_armed)
        ::shutdown(fd, SHUT_RDWR);
}

void DevConnection::stop()
{
    m_loggedIn = false;
    m_autoReconnect = false;
    // Set before the events below, so that a worker woken by them already sees the stop.
    m_stopping = true;
    m_waitingTunnel = false;
    m_tunnelEvent.Set();
    m_stopEvent.Set();
    if (isTunnelKind())
        stopTunnel();
    shutdownArmed();
    if (m_workerThread.load() == std::this_thread::get_id()) {
        // Called from one of this connection's callbacks: the worker ends by itself once it returns.
        return;
    }
    // Each blocking call of the worker is on an armed socket or an event the stop has set; the repeated
    // shutdown only covers a socket armed between two looks.
    while (!m_workerEnded.Wait(kStopPollMs))
        shutdownArmed();
    // Cleared only after the worker has ended, because pushTransfer() sends directly from this
    // buffer.
    m_pushData.clear();
    logStatus(int(LogSwitch::ConnStatus), statusName(KXNetMsgConnectStop));
    // Called directly, since report() stays silent once a stop is requested.
    if (const KXNetStatusCallback callback = m_statusCallback.load())
        callback(KXNetMsgConnectStop, m_userData.load());
}

bool DevConnection::reset()
{
    // From one of its own callbacks the old worker would still run beside the new one.
    if (m_workerThread.load() == std::this_thread::get_id())
        return false;
    stop();
    m_loggedInEvent.Reset();
    m_stopEvent.Reset();
    m_tunnelEvent.Reset();
    // start() clears m_stopping and takes the auto-reconnect setting from the stored parameters
    // again, which stop() had switched off.
    return create(m_param, true);
}

void DevConnection::alarmSubscribe(bool on)
{
    // Stored before sending: without a login the send is refused, and the next login carries the
    // flag instead.
    m_alarmSubscribe = on;
    sendSubscription(on);
}

bool DevConnection::sendSubscription(bool on)
{
    MsgHeadWrap head;
    head.mainType = kMainAlarmSubscribe;
    head.subType = on ? kSubSubscribe : kSubUnsubscribe;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(m_protBits);
    return send(head, nullptr);
}

bool DevConnection::send(const MsgHeadWrap &head, const void *payload)
{
    std::lock_guard<std::mutex> guard(m_sendLock);
    // Tested while holding the lock that close() needs for closing the socket, so the socket
    // cannot be closed between this test and the send.
    if (!m_loggedInEvent.Wait(0))
        return false;
    return m_sock.SendMsg(head, payload);
}

// Sends a message and waits until the worker has copied the matching answer into the caller's
// buffer. Called from a callback on the worker thread it can only time out, because that thread is
// the one that reads answers. With timeoutMs 0 it returns right after sending and takes no answer.
// Setting a caller's wake event early ends the wait, and the result is then false unless the
// answer had arrived.
bool DevConnection::request(const MsgHeadWrap &head, const void *payload, MsgBuf &answer, uint32_t timeoutMs,
                            kxcommon::CEvent *wake)
{
    kxcommon::CEvent own(false, false);
    kxcommon::CEvent &event = wake ? *wake : own;
    PendingSync pending{&head, &event, false, &answer};
    {
        // Listed before sending, as the answer may come in before send() returns.
        std::lock_guard<std::mutex> guard(m_syncLock);
        m_sync.push_back(&pending);
    }
    const bool sent = send(head, payload);
    if (sent && timeoutMs)
        event.Wait(unsigned(kxcommon::scaledMs(timeoutMs)));
    // Once out of the list no answer can reach the buffer: a late one is dropped by the receive loop.
    std::lock_guard<std::mutex> guard(m_syncLock);
    m_sync.erase(std::remove(m_sync.begin(), m_sync.end(), &pending), m_sync.end());
    return sent && (timeoutMs == 0 || pending.done);
}

// Entries are stored by sequence number. One with the same main type, sub type and number is
// replaced for the standing types 309 and 331; for other types the new registration is refused and
// the old one stays.
bool DevConnection::registerAsync(const AsyncEntry &entry)
{
    std::lock_guard<std::recursive_mutex> guard(m_asyncLock);
    for (auto it = m_async.begin(); it != m_async.end(); ++it) {
        const MsgHeadWrap &h = it->second.head;
        if (h.mainType == entry.head.mainType && h.subType == entry.head.subType && h.seq == entry.head.seq) {
            if (!isStandingAsync(h.mainType))
                return false;
            m_async.erase(it);
            break;
        }
    }
    m_async[entry.head.seq] = entry;
    return true;
}

void DevConnection::unregisterAsync(uint32_t seq)
{
    std::lock_guard<std::recursive_mutex> guard(m_asyncLock);
    m_async.erase(seq);
}

void DevConnection::clearAsyncTable()
{
    std::lock_guard<std::recursive_mutex> guard(m_asyncLock);
    std::map<uint32_t, AsyncEntry> pending;
    // The table is emptied before the entries are called, so a callback that registers or
    // unregisters does not disturb this loop. The recursive mutex lets it do so on the same
    // thread.
    pending.swap(m_async);
    for (auto &[seq, entry] : pending)
        dispatchAnswer(entry, nullptr, 0, 0);
}

bool DevConnection::offerSync(MsgBuf &msg)
{
    std::lock_guard<std::mutex> guard(m_syncLock);
    for (auto it = m_sync.begin(); it != m_sync.end(); ++it) {
        PendingSync *p = *it;
        if (p->head->mainType != msg.head.mainType || p->head->subType != msg.head.subType ||
            p->head->seq != msg.head.seq)
            continue;
        // Copied under the lock, so request() cannot return and release the buffer meanwhile. The
        // event is set even if the copy fails, which ends the wait at once with a false result.
        p->done = p->answer->copyFrom(msg);
        p->event->Set();
        m_sync.erase(it);
        return true;
    }
    return false;
}

bool DevConnection::offerAsync(MsgBuf &msg)
{
    std::lock_guard<std::recursive_mutex> guard(m_asyncLock);
    auto it = m_async.find(msg.head.seq);
    if (it == m_async.end())
        return false;
    // A copy is used because the callback may unregister its own entry; the table is therefore
    // searched again afterwards.
    const AsyncEntry entry = it->second;
    dispatchAnswer(entry, msg.payload(), msg.head.size, msg.head.result);
    it = m_async.find(msg.head.seq);
    if (it == m_async.end())
        return true;
    const uint16_t main = it->second.head.mainType;
    // An ordinary entry is used up by one answer. Types 309 and 331 stay for more, and 429 stays
    // until its entry is marked final.
    if (!isStandingAsync(main) && !(main == 429 && !it->second.final))
        m_async.erase(it);
    return true;
}

void DevConnection::dispatch(MsgBuf &msg)
{
    switch (routeOf(msg.head.mainType)) {
    case Route::Drop:
        return;
    case Route::Sync:
        offerSync(msg);
        return;
    case Route::SyncElseAsync:
        if (!offerSync(msg))
            offerAsync(msg);
        return;
    case Route::SyncElseAsyncIf723:
        if (!offerSync(msg) && msg.head.subType == 723)
            offerAsync(msg);
        return;
    case Route::Async:
        offerAsync(msg);
        return;
    case Route::Alarm: {
        std::string host;
        uint16_t port;
        currentAddress(host, port);
        netLog().write(LogSwitch::MsgStatus,
                       "dev(%s,%u), AlarmReport:msgsize=%d,msgsubtype = %d,msgextsize=%d", host.c_str(), port,
                       int(msg.head.size), msg.head.subType, int(msg.head.extLen()));
        // The sub type serves as the message number for the callback. The payload belongs to the
        // receive buffer, which the session loop releases right after dispatch, so a callback must
        // copy what it wants to keep.
        if (m_messageCallback)
            m_messageCallback(msg.head.subType, msg.head.size ? msg.payload() : nullptr, msg.head.size,
                              m_userData);
        return;
    }
    }
}

// Only the pointer is kept, so a stream has to call removeStream() before it is destroyed.
void DevConnection::addStream(CConnectionStream *stream)
{
    std::lock_guard<std::mutex> guard(m_streamLock);
    m_streams.push_back(stream);
}

void DevConnection::removeStream(CConnectionStream *stream)
{
    // Waits while close() is notifying streams, so close() no longer touches the stream once this
    // returns. For the same reason connectionClosed() must not call back into here: the mutex is
    // not recursive.
    std::lock_guard<std::mutex> guard(m_streamLock);
    m_streams.erase(std::remove(m_streams.begin(), m_streams.end(), stream), m_streams.end());
}

uint32_t DevConnection::sessionId() const
{
    std::lock_guard<std::mutex> guard(m_infoLock);
    uint32_t id;
    std::memcpy(&id, m_devInfo + kSessionIdOffset, 4);
    return id;
}

void DevConnection::currentAddress(std::string &host, uint16_t &port) const
{
    // Both values are read under one lock, so a host is not paired with the port of another
    // address.
    std::lock_guard<std::mutex> guard(m_textLock);
    host = m_host;
    port = m_port;
}

void DevConnection::setAddress(const std::string &host, uint16_t port)
{
    std::lock_guard<std::mutex> guard(m_textLock);
    m_host = host;
    m_port = port;
}

bool DevConnection::copyDevInfo(void *buffer, uint32_t length) const
{
    if (!m_loggedIn)
        return false;
    std::lock_guard<std::mutex> guard(m_infoLock);
    if (!m_loggedIn)
        return false;
    uint16_t extension;
    std::memcpy(&extension, m_devInfo + kExtensionLengthOffset, 2);
    // A record of 300 bytes with an extension of 100 leaves 200 to copy, fewer if the buffer is
    // shorter. An extension length beyond the record leaves 0, and the caller gets a zeroed
    // buffer.
    const uint32_t withoutExtension = extension <= m_devInfoLength ? m_devInfoLength - extension : 0;
    std::memset(buffer, 0, length);
    std::memcpy(buffer, m_devInfo, std::min({withoutExtension, m_devInfoLength, length}));
    return true;
}

void DevConnection::copyDevInfoEx(void *buffer, uint32_t length) const
{
    std::lock_guard<std::mutex> guard(m_infoLock);
    uint16_t extension;
    std::memcpy(&extension, m_devInfo + kExtensionLengthOffset, 2);
    // The extension is the record's tail: with 300 bytes, an extension of 100 and a buffer of 200,
    // n is 100 and the copy starts at byte 200. Buffer bytes past n are left untouched.
    const uint32_t n = std::min({length, m_devInfoLength, uint32_t(extension)});
    std::memset(buffer, 0, n);
    std::memcpy(buffer, m_devInfo + m_devInfoLength - n, n);
}

std::string DevConnection::srpUserName() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_user;
}

std::string DevConnection::srpPassword() const
{
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_password;
}

bool DevConnection::controlSocketEnveloped() const
{
    return m_sock.protMode() == ProtMode::Envelope;
}

} // namespace kxnet
