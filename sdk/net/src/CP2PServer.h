#pragma once
#include "KXSyncSocketWrapper.h"

#include <kxcommon/Event.h>
#include <kxnet.h>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxnet {

/** Whoever asked for a tunnel: told the tunnel's local port (0 = failed) and its mode. */
class CTunnelRequester
{
public:
    virtual ~CTunnelRequester() = default;
    /** Called on the bridge's receive worker (or inside StartGetIPAndPort) under the request map lock:
     *  must not call back into the bridge. */
    virtual void tunnelAnswered(uint16_t port, uint8_t mode) = 0;
};

/** How the bridge finds its helper. Production: "RUZ2IDadavi" next to the executable, port 59527. */
struct P2PBridgeConfig
{
    std::string helperPath;              // empty: the executable's directory + "/RUZ2IDadavi"
    std::vector<std::string> helperArgs; // after the program name
    uint16_t port = 59527;               // 0: chosen by the kernel and handed to the helper as "--port N"
};

/** The bridge to the P2P helper program: starts the helper (no shell), listens on a loopback port for it,
 *  accepts only the process it started (a peer socket of the same user, held by the spawned process),
 *  exchanges tunnel requests and answers with it, and stops only that process. One per process, made on
 *  first use and ended by release(). */
class CP2PServer
{
public:
    static constexpr uint32_t kRecordSize = 104;
    static constexpr uint32_t kEntrySize = 144;
    static constexpr uint32_t kLinkHeadSize = 12;

    enum LinkType : uint16_t
    {
        kKeepAlive = 100,
        kStopping = 101,
        kOpenTunnel = 102,
        kCloseTunnel = 103
    };

    /** The running bridge; made (and started) when create is set and there is none. A new bridge starts with
     *  callback as its status callback, so that no report can come before it. */
    static std::shared_ptr<CP2PServer> instance(bool create, KXNetP2PProcessCallback callback = nullptr,
                                                void *user = nullptr);
    /** Stops and forgets the bridge; the helper we started is ended. */
    static void release();
    /** Replaces the configuration of bridges made afterwards. Tests only. */
    static void setConfig(const P2PBridgeConfig &config);

    /** Replaces the status callback (NULL: none). */
    void setStatusCallback(KXNetP2PProcessCallback callback, void *user);

    ~CP2PServer();
    CP2PServer(const CP2PServer &) = delete;
    CP2PServer &operator=(const CP2PServer &) = delete;

    /** Queues a tunnel request (104-byte record) for the helper. Returns its id, or 0 when no helper is
     *  connected: then every pending request, this one included, is answered with port 0 and dropped. */
    uint64_t StartGetIPAndPort(const uint8_t *record, CTunnelRequester *requester);
    /** Drops the request; an answered (open) tunnel is closed at the helper first. Returns 1. */
    int StopGetIPAndPort(uint64_t id);

    uint16_t listenPort() const { return m_listenPort; }
    pid_t helperPid() const { return m_helperPid.load(); }
    bool helperConnected() { return m_connected.Wait(0); }

private:
    enum State : uint32_t
    {
        kNew = 1,
        kSent = 2,
        kAnswered = 4,
        kStopRequested = 8
    };
    struct Entry
    {
        uint8_t body[kEntrySize];
        CTunnelRequester *requester;
        uint32_t state;
    };

    CP2PServer(const P2PBridgeConfig &config, KXNetP2PProcessCallback callback, void *user);
    bool Start();
    void Stop();
    bool StartDaemonProcess();
    void StopDaemonProcess();
    static long recvThunk(void *self);
    static long sendThunk(void *self);
    void Recv_();
    void Send_();
    bool acceptHelper();
    void serveLink();
    void linkLost();
    bool sendLink(uint16_t type, const uint8_t *body, uint32_t len);
    void reportStatus(const char *json);

    const P2PBridgeConfig m_config;
    std::atomic<uint64_t> m_requestCounter{0};
    KXSyncSocketWrapper m_listener;
    KXSyncSocketWrapper m_daemon;
    std::mutex m_linkLock; // sends on the daemon socket, and its shutdown and close
    uint16_t m_listenPort = 0;
    std::atomic<pid_t> m_helperPid{-1};
    kxcommon::CEvent m_connected{true, false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    std::mutex m_mapLock;
    std::map<uint64_t, Entry> m_requests;
    kxcommon::CEvent m_work{false, false};
    std::mutex m_callbackLock;
    KXNetP2PProcessCallback m_callback;
    void *m_callbackUser;
    kxcommon::CEvent m_recvEnded{true, true};
    kxcommon::CEvent m_sendEnded{true, true};
};

} // namespace kxnet
