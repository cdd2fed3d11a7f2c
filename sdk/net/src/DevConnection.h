#pragma once
#include "AsyncRequest.h"
#include "CP2PServer.h"
#include "CSocketGuard.h"
#include "CSocketOwner.h"
#include "KXSyncSocketWrapper.h"
#include "MsgBuf.h"

#include <kxcommon/Event.h>
#include <kxnet.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxnet {

class CConnectionStream;

/** One-shot push connections: instead of a login, one block is sent and answered. */
enum class PushMode : uint8_t
{
    None = 0,
    Params = 1,      // main type 335
    SavePassword = 2 // main type 416
};

/** One session with one own device: address resolution, connect, login, heartbeats, the receive loop and
 *  its dispatch, reconnection, and the request machinery every family sends through. The worker runs on
 *  the task pool and holds the object alive until it ends; stop() waits for it.
 *  Thread: create, stop and reset from one controlling thread at a time; the request calls from any. */
class DevConnection : public CSocketOwner,
                      public CSocketGuard,
                      public CTunnelRequester,
                      public std::enable_shared_from_this<DevConnection>
{
public:
    static constexpr uint32_t kDevInfoSize = 3280;
    static constexpr uint32_t kInitialDevInfoLength = 1232;
    static constexpr uint32_t kResolvedPortRecord = 136;

    DevConnection();
    ~DevConnection() override;
    DevConnection(const DevConnection &) = delete;
    DevConnection &operator=(const DevConnection &) = delete;

    /** Takes the parameters and starts the worker. Unless fromReset, the block and its texts are copied for
     *  reset(). The object must be owned by a shared_ptr. False for a port above 65,535 or when the pool
     *  refuses the worker. */
    bool create(const KXNetConnectionParamEx &param, bool fromReset = false);
    /** create() for a push connection: sends data (copied) instead of logging in, then ends. */
    bool createPush(const KXNetConnectionParamEx &param, PushMode mode, const void *data, uint32_t size);
    /** Ends the connection for good: cuts blocking calls short, waits for the worker (not when called from
     *  the worker itself) and reports KXNetMsgConnectStop as the last status. */
    void stop();
    /** stop(), then create() again from the parameters of the first start. */
    bool reset();

    /** Sends on the control socket while logged in. */
    bool send(const MsgHeadWrap &head, const void *payload);
    /** Sends and waits up to timeoutMs (scaled for tests) for the answer with the same main type, sub type
     *  and sequence number. timeoutMs 0: true once sent. wake, when given, is the event waited on: whoever
     *  sets it (the answer, a closed session or the caller's own stop) ends the wait; set before the call,
     *  the request fails at once. */
    bool request(const MsgHeadWrap &head, const void *payload, MsgBuf &answer, uint32_t timeoutMs,
                 kxcommon::CEvent *wake = nullptr);
    /** False when an entry with the same main type, sub type and sequence number exists (main types 309 and
     *  331 replace it instead). */
    bool registerAsync(const AsyncEntry &entry);
    void unregisterAsync(uint32_t seq);

    /** A message of the control socket, as the receive loop hands it on. */
    void dispatch(MsgBuf &msg);
    /** Every pending asynchronous entry gets one call without data; the table is emptied. */
    void clearAsyncTable();

    void addStream(CConnectionStream *stream);
    void removeStream(CConnectionStream *stream);
    /** Hands a status of a stream hung on this connection to the connection's status callback with the
     *  stream client's user pointer; dropped while the connection is stopping or has no callback. */
    void reportFor(uint32_t status, void *user);

    uint8_t protBits() const { return m_protBits; }
    /** True for a connection by device ID with no directory server (a relayed peer). */
    bool reachedThroughRelay() const;
    uint32_t sessionId() const;
    bool isLoggedIn() const { return m_loggedIn; }
    kxcommon::CEvent &loggedInEvent() { return m_loggedInEvent; }
    void currentAddress(std::string &host, uint16_t &port) const;
    void setAddress(const std::string &host, uint16_t port);
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    /** Keeps the choice for later logins and sends the (un)subscription now when logged in. */
    void alarmSubscribe(bool on);
    bool copyDevInfo(void *buffer, uint32_t length) const;
    void copyDevInfoEx(void *buffer, uint32_t length) const;
    /** True once the worker has ended (or never ran) within ms milliseconds. */
    bool waitWorkerEnded(unsigned ms) { return m_workerEnded.Wait(ms); }

    // CSocketOwner
    std::string srpUserName() const override;
    std::string srpPassword() const override;
    bool controlSocketEnveloped() const override;
    // CSocketGuard
    bool arm(SyncSocket &socket) override;
    void disarmAndClose(SyncSocket &socket) override;
    // CTunnelRequester
    void tunnelAnswered(uint16_t port, uint8_t mode) override;

private:
    struct PendingSync
    {
        const MsgHeadWrap *head;
        kxcommon::CEvent *event;
        bool done;
        MsgBuf *answer;
    };

    bool start(const KXNetConnectionParamEx &param, bool fromReset);
    static long workerThunk(void *argument);
    void ConnectionFun();
    bool resolve();
    bool resolveTunnel();
    bool connectSocket();
    bool login();
    bool pushTransfer();
    void sessionLoop();
    void close();
    void stopTunnel();
    void shutdownArmed();
    bool offerSync(MsgBuf &msg);
    bool offerAsync(MsgBuf &msg);
    void report(uint32_t status);
    void logStatus(int logSwitch, const char *word);
    bool stopRequested() { return m_stopEvent.Wait(0); }
    bool sendSubscription(bool on);
    bool isTunnelKind() const;

    // parameters
    KXNetConnectionParamEx m_param{};
    std::string m_paramTexts[4];   // address, user, password, server of the first start
    mutable std::mutex m_textLock; // texts below that other threads read
    std::string m_user;
    std::string m_password;
    std::string m_host;
    uint16_t m_port = 0;
    std::string m_deviceId;
    std::string m_server;
    uint16_t m_initialPort = 0;
    uint32_t m_kind = 0;
    uint8_t m_clientByte = 0;
    uint32_t m_customerVariant = 0;
    // Read by preview workers while a reset sets them again.
    std::atomic<void *> m_userData{nullptr};
    std::atomic<KXNetStatusCallback> m_statusCallback{nullptr};
    KXNetMessageCallback m_messageCallback = nullptr;
    std::atomic<bool> m_alarmSubscribe{false};
    bool m_loginSubscribe = false; // the flag the last login carried
    std::atomic<bool> m_autoReconnect{false};
    PushMode m_pushMode = PushMode::None;
    std::vector<uint8_t> m_pushData;

    // session state
    std::atomic<uint8_t> m_protBits{0};
    bool m_trySrp = true;
    bool m_srpPinned = false; // logged in with SRP once: kept for every later login of this connection
    bool m_retryDelay = true;
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_infoLock;
    uint8_t m_devInfo[kDevInfoSize] = {};
    uint32_t m_devInfoLength = kInitialDevInfoLength;

    // tunnel
    std::atomic<uint64_t> m_tunnelId{0};
    std::atomic<uint8_t> m_tunnelMode{0};
    std::atomic<bool> m_waitingTunnel{false};
    std::shared_ptr<CP2PServer> m_bridge;

    KXSyncSocketWrapper m_sock;
    std::mutex m_sendLock;
    std::mutex m_armLock;
    std::vector<int> m_armed;
    kxcommon::CEvent m_loggedInEvent{true, false};
    kxcommon::CEvent m_workerEnded{true, true};
    kxcommon::CEvent m_stopEvent{true, false};
    kxcommon::CEvent m_tunnelEvent{false, false};
    std::atomic<std::thread::id> m_workerThread{};

    std::recursive_mutex m_asyncLock; // held while an answer's callback runs, which may (un)register
    std::map<uint32_t, AsyncEntry> m_async;
    std::mutex m_syncLock;
    std::vector<PendingSync *> m_sync;
    std::mutex m_streamLock;
    std::vector<CConnectionStream *> m_streams;
};

} // namespace kxnet
