/*
 * Runs a helper program and passes tunnel requests to it over a loopback TCP link. Start opens the
 * listener, spawns the helper and puts two workers on the task pool: Recv_ accepts the helper and
 * reads its messages, Send_ writes what m_requests has waiting. StartGetIPAndPort adds an entry
 * and wakes Send_; the answer comes back through serveLink to the requester. m_mapLock guards the
 * entries and m_linkLock the sends; where both are needed, m_mapLock is taken first. Stop wakes
 * both workers and waits for them before it closes the sockets.
 */
#include "CP2PServer.h"

#include "CNetLog.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kxnet {
namespace {

constexpr const char *kHelperName = "RUZ2IDadavi";
constexpr int kListenBacklog = 2;
constexpr int kLinkSocketTimeoutMs = 1000;
constexpr uint64_t kLinkIdleMs = 6000;
constexpr uint32_t kMaxLinkBody = 65536;
constexpr int kHelperGraceMs = 1000;
// An entry is the caller's 104-byte record followed by the bridge's fields: port at 104, mode at
// 106, id at 112, answer bytes from 120 to 135 and state at 136, all within kEntrySize (144).
constexpr uint32_t kIdOffset = 112;
constexpr uint32_t kAnswerOffset = 120;
constexpr uint32_t kAnswerSize = 16;
constexpr uint32_t kStateOffset = 136;
constexpr uint32_t kPortOffset = 104;
constexpr uint32_t kModeOffset = 106;
// Bytes of the request record where a requester's process addresses would go; the helper gets zeros.
constexpr uint32_t kAddressFields = 72;
constexpr uint32_t kAddressFieldsSize = 16;

std::mutex g_instanceLock;
// Never destroyed: a bridge still running at exit must not be stopped from a static destructor, after the
// task pool its workers run on may already be gone. KXNetRelease stops it.
std::shared_ptr<CP2PServer> &g_instance = *new std::shared_ptr<CP2PServer>;

P2PBridgeConfig &storedConfig()
{
    static P2PBridgeConfig config;
    return config;
}

// Gives the directory without a trailing slash: "/opt/app/bin" becomes "/opt/app", and "/tool"
// becomes an empty string, which still makes a valid path once the caller adds "/" and the name.
std::string executableDirectory()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string text(path, size_t(n));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string(".") : text.substr(0, slash);
}

uint64_t rd64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

CNetLog &netLog()
{
    return CNetLog::instance();
}

// The uid and inode of the socket at the other end of an accepted IPv4 loopback connection, from the
// kernel's TCP table (the peer's line has the peer's address as local and ours as remote).
bool peerSocket(int fd, unsigned &uid, unsigned long &inode)
{
    sockaddr_in peer{}, self{};
    socklen_t peerLen = sizeof peer, selfLen = sizeof self;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLen) != 0 || peer.sin_family != AF_INET)
        return false;
    std::FILE *table = std::fopen("/proc/net/tcp", "re");
    if (!table)
        return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, table)) {
        unsigned localAddr, localPort, remoteAddr, remotePort, lineUid;
        unsigned long lineInode;
        if (std::sscanf(line, " %*d: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %u %*d %lu", &localAddr,
                        &localPort, &remoteAddr, &remotePort, &lineUid, &lineInode) != 6)
            continue;
        // The table prints addresses as the raw network-order word but ports as host-order
        // numbers, so only the ports go through ntohs. Port 59527 appears as E887.
        if (localAddr == peer.sin_addr.s_addr && localPort == ntohs(peer.sin_port) &&
            remoteAddr == self.sin_addr.s_addr && remotePort == ntohs(self.sin_port)) {
            uid = lineUid;
            inode = lineInode;
            // Inode 0 means that no open file stands behind the socket, so no process could be
            // matched to it.
            found = inode != 0;
        }
    }
    std::fclose(table);
    return found;
}

// True when process pid holds the socket inode among its descriptors.
bool processHoldsSocket(pid_t pid, unsigned long inode)
{
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR *fds = ::opendir(dir.c_str());
    if (!fds)
        return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool held = false;
    while (dirent *entry = ::readdir(fds)) {
        char target[64];
        const ssize_t n = ::readlinkat(dirfd(fds), entry->d_name, target, sizeof target - 1);
        if (n > 0 && wanted.compare(0, std::string::npos, target, size_t(n)) == 0) {
            held = true;
            break;
        }
    }
    ::closedir(fds);
    return held;
}

// SO_PEERCRED answers only for local (Unix) sockets; for a loopback TCP peer the same facts, its user and
// its process, come from the kernel's socket table and the process's descriptors.
bool peerIsProcess(int fd, pid_t pid, unsigned &uid)
{
    unsigned long inode = 0;
    uid = unsigned(-1);
    return pid > 0 && peerSocket(fd, uid, inode) && uid == ::getuid() && processHoldsSocket(pid, inode);
}

} // namespace

// g_instanceLock is held through Start, so two first callers cannot start two helpers. callback
// and user count only when this call makes the bridge. A bridge whose Start failed is still stored
// and returned; it never gets connected, so its StartGetIPAndPort returns 0.
std::shared_ptr<CP2PServer> CP2PServer::instance(bool create, KXNetP2PProcessCallback callback, void *user)
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (!g_instance && create) {
        P2PBridgeConfig config = storedConfig();
        g_instance.reset(new CP2PServer(config, callback, user));
        g_instance->Start();
    }
    return g_instance;
}

void CP2PServer::setStatusCallback(KXNetP2PProcessCallback callback, void *user)
{
    // reportStatus calls the callback under the same lock, so once this returns the old callback
    // is no longer running. For the same reason a callback must not call this method.
    std::lock_guard<std::mutex> guard(m_callbackLock);
    m_callback = callback;
    m_callbackUser = user;
}

void CP2PServer::release()
{
    std::shared_ptr<CP2PServer> server;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        // Taken out under the lock but stopped outside it, because Stop waits for the workers, and
        // a status callback running on one may be calling instance.
        server.swap(g_instance);
    }
    if (server)
        server->Stop();
}

void CP2PServer::setConfig(const P2PBridgeConfig &config)
{
    std::lock_guard<std::mutex> guard(g_instanceLock);
    storedConfig() = config;
}

CP2PServer::CP2PServer(const P2PBridgeConfig &config, KXNetP2PProcessCallback callback, void *user)
    : m_config(config), m_callback(callback), m_callbackUser(user)
{}

CP2PServer::~CP2PServer()
{
    Stop();
}

bool CP2PServer::Start()
{
    // Listening comes first: the helper connects as soon as it runs, and a kernel-chosen port must be known
    // before the helper is told it.
    bool listening = m_listener.create("127.0.0.1", m_config.port, true) &&
                     m_listener.setSockOpt(SOL_SOCKET, SO_REUSEADDR, 1) &&
                     m_listener.bind("127.0.0.1", m_config.port) &&
                     ::listen(m_listener.fd(), kListenBacklog) == 0;
    if (listening) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        listening = getsockname(m_listener.fd(), reinterpret_cast<sockaddr *>(&addr), &len) == 0 &&
                    addr.ss_family == AF_INET;
        if (listening)
            m_listenPort = ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
    }
    if (!listening) {
        netLog().write(LogSwitch::P2PStatus, "P2P bridge cannot listen on 127.0.0.1:%u, err = %d\n",
                       m_config.port, errno);
        m_listener.close();
        return false;
    }
    // A helper that fails to start does not end the bridge: m_helperPid stays -1 and acceptHelper
    // turns every peer away. m_running must be set before the workers are added, as both loops end
    // at once when it is false.
    StartDaemonProcess();
    m_running = true;
    m_recvEnded.Reset();
    // A worker that could not be added never sets its event, so it is set here; otherwise Stop
    // would wait without end.
    if (kxcommon::sl_task_add(&CP2PServer::recvThunk, this) != 0)
        m_recvEnded.Set();
    m_sendEnded.Reset();
    if (kxcommon::sl_task_add(&CP2PServer::sendThunk, this) != 0)
        m_sendEnded.Set();
    return true;
}

bool CP2PServer::StartDaemonProcess()
{
    const std::string path =
        m_config.helperPath.empty() ? executableDirectory() + "/" + kHelperName : m_config.helperPath;
    std::vector<std::string> args{path};
    args.insert(args.end(), m_config.helperArgs.begin(), m_config.helperArgs.end());
    if (m_config.port == 0) {
        args.push_back("--port");
        args.push_back(std::to_string(m_listenPort));
    }
    // argv points into the strings of args, so it is built after the last push_back; a later one
    // could move the strings.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A spawned program inherits blocked and ignored signals. The empty mask and the restored
    // defaults let the SIGTERM of StopDaemonProcess reach the helper even if this process blocks
    // or ignores it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The helper gets the standard streams only, not the sockets and files of this process.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        netLog().write(LogSwitch::P2PStatus, "P2P helper %s not started, err = %d\n", path.c_str(), rc);
        return false;
    }
    m_helperPid = pid;
    netLog().write(LogSwitch::P2PStatus, "P2P helper started, pid %d\n", int(pid));
    return true;
}

void CP2PServer::StopDaemonProcess()
{
    // The exchange lets a single caller signal and reap the helper; from here on acceptHelper
    // loads -1 and accepts no peer.
    const pid_t pid = m_helperPid.exchange(-1);
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelperGraceMs);
    for (;;) {
        // Polls every 10 ms for up to kHelperGraceMs (1,000 ms), about 100 tries, before SIGKILL.
        // An error other than EINTR means there is no child left to wait for.
        const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Must not be called from a worker, and so not from a status callback, because it waits for both
// workers to end. Later calls return at once, so the destructor may follow release.
void CP2PServer::Stop()
{
    if (m_stopped.exchange(true))
        return;
    // Goes first, so that each worker leaves its loop once woken: the shutdowns below release
    // Recv_ from a read or an accept, and m_work releases Send_.
    m_running = false;
    if (m_connected.Wait(0))
        sendLink(kStopping, nullptr, 0);
    {
        std::lock_guard<std::mutex> guard(m_linkLock);
        m_daemon.shutdown();
    }
    m_work.Set();
    m_listener.shutdown();
    StopDaemonProcess();
    m_sendEnded.Wait(kxcommon::CEvent::kInfinite);
    m_recvEnded.Wait(kxcommon::CEvent::kInfinite);
    // Closed only now that neither worker uses the descriptors; earlier, their numbers could be
    // reused under a running worker.
    std::lock_guard<std::mutex> guard(m_linkLock);
    m_daemon.close();
    m_listener.close();
}

long CP2PServer::recvThunk(void *self)
{
    static_cast<CP2PServer *>(self)->Recv_();
    return 0;
}

long CP2PServer::sendThunk(void *self)
{
    static_cast<CP2PServer *>(self)->Send_();
    return 0;
}

void CP2PServer::reportStatus(const char *json)
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    if (m_callback)
        m_callback(json, m_callbackUser);
}

bool CP2PServer::acceptHelper()
{
    for (;;) {
        const int fd = ::accept4(m_listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return false;
        }
        // Only the helper we started may act as the tunnel daemon: its answers decide where logins go.
        const pid_t helper = m_helperPid.load();
        unsigned peerUid = 0;
        const bool known = peerIsProcess(fd, helper, peerUid);
        if (!known || !m_running) {
            if (!known)
                netLog().write(LogSwitch::P2PStatus,
                               "P2P link refused: peer of uid %u is not the helper %d\n", peerUid,
                               int(helper));
            ::close(fd);
            if (!m_running)
                return false;
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(m_linkLock);
            m_daemon.adopt(fd, true);
            m_daemon.setTimeout(SO_RCVTIMEO, kLinkSocketTimeoutMs);
            m_daemon.setTimeout(SO_SNDTIMEO, kLinkSocketTimeoutMs);
        }
        netLog().write(LogSwitch::P2PStatus, "P2P helper connected, pid %d\n", int(helper));
        // Connected before it is announced: a caller that reacts to "success" may ask for a tunnel at once.
        m_connected.Set();
        reportStatus("{\"status\":\"success\"}");
        return true;
    }
}

bool CP2PServer::sendLink(uint16_t type, const uint8_t *body, uint32_t len)
{
    // The header has type at 2 and body length at 4, in host byte order, and zeros elsewhere.
    // Header and body leave in one sendAll under the lock, so messages from different threads
    // cannot mix. A kOpenTunnel entry takes 12 + 144 = 156 bytes.
    std::vector<uint8_t> message(kLinkHeadSize + len, 0);
    std::memcpy(message.data() + 2, &type, 2);
    std::memcpy(message.data() + 4, &len, 4);
    if (len)
        std::memcpy(message.data() + kLinkHeadSize, body, len);
    std::lock_guard<std::mutex> guard(m_linkLock);
    return m_daemon.fd() >= 0 && m_daemon.sendAll(message.data(), message.size());
}

// Each return leads to linkLost in Recv_. The reads need no m_linkLock, because m_daemon is closed
// only by this worker or after it has ended.
void CP2PServer::serveLink()
{
    std::vector<uint8_t> body;
    while (m_running) {
        bool timedOut = false;
        if (!m_daemon.wait(true, int(kxcommon::scaledMs(kLinkIdleMs)), &timedOut))
            return;
        uint8_t head[kLinkHeadSize];
        if (!m_daemon.recvExact(head, sizeof head))
            return;
        uint16_t type;
        uint32_t len;
        std::memcpy(&type, head + 2, 2);
        std::memcpy(&len, head + 4, 4);
        // Checked before the buffer is sized: 65,536 is accepted, while 65,537 ends the link,
        // since the unread body would be taken for the next header.
        if (len > kMaxLinkBody)
            return;
        body.assign(len, 0);
        if (len && !m_daemon.recvExact(body.data(), len))
            return;

        if (type == kKeepAlive) {
            sendLink(kKeepAlive, body.data(), len);
        } else if (type == kOpenTunnel && len >= kEntrySize) {
            const uint64_t id = rd64(body.data() + kIdOffset);
            std::lock_guard<std::mutex> guard(m_mapLock);
            auto it = m_requests.find(id);
            // A late answer to a request dropped meanwhile: nobody wants the tunnel any more, so
            // the helper's own entry goes back to it as a close.
            if (it == m_requests.end() || (it->second.state & kStopRequested)) {
                sendLink(kCloseTunnel, body.data(), len);
                if (it != m_requests.end())
                    m_requests.erase(it);
                continue;
            }
            Entry &e = it->second;
            // A sent entry goes from 2 (kSent) to 4: kAnswered alone remains, which tells
            // StopGetIPAndPort that there is a tunnel to close.
            e.state = (e.state & ~uint32_t(kNew | kSent | kAnswered)) | kAnswered;
            std::memcpy(e.body + kAnswerOffset, body.data() + kAnswerOffset, kAnswerSize);
            std::memcpy(e.body + kPortOffset, body.data() + kPortOffset, 3);
            uint16_t port;
            std::memcpy(&port, body.data() + kPortOffset, 2);
            if (e.requester)
                e.requester->tunnelAnswered(port, body[kModeOffset]);
        }
    }
}

void CP2PServer::linkLost()
{
    // Reset before m_mapLock is taken. StartGetIPAndPort tests m_connected under that lock, so a
    // new request either sees the link gone or is in the map in time to be failed below.
    m_connected.Reset();
    {
        std::lock_guard<std::mutex> guard(m_linkLock);
        m_daemon.close();
    }
    bool hadRequests;
    {
        std::lock_guard<std::mutex> guard(m_mapLock);
        hadRequests = !m_requests.empty();
        // An answered requester gets no second call here, and one whose stop was asked for may be
        // gone.
        for (auto &[id, e] : m_requests)
            if (!(e.state & (kAnswered | kStopRequested)) && e.requester)
                e.requester->tunnelAnswered(0, 0);
        m_requests.clear();
    }
    netLog().write(LogSwitch::P2PStatus, "P2P helper link lost\n");
    if (hadRequests)
        reportStatus("{\"status\":\"fail\"}");
}

// Serves one link at a time and, when it is lost, waits for the same process to connect again; no
// new helper is started.
void CP2PServer::Recv_()
{
    while (m_running && acceptHelper()) {
        serveLink();
        linkLost();
    }
    m_recvEnded.Set();
}

void CP2PServer::Send_()
{
    while (m_running) {
        m_work.Wait(kxcommon::CEvent::kInfinite);
        if (!m_running)
            break;
        // One wake-up may stand for several Set calls, so the whole map is walked.
        std::lock_guard<std::mutex> guard(m_mapLock);
        for (auto it = m_requests.begin(); it != m_requests.end();) {
            Entry &e = it->second;
            if (e.state & kStopRequested) {
                if (e.state & kAnswered)
                    sendLink(kCloseTunnel, e.body, kEntrySize);
                it = m_requests.erase(it);
                continue;
            }
            if (e.state & kNew) {
                // kNew is dropped before the send, so an entry is offered to the helper once. The
                // state copied into the body is therefore 0 for a new request; kSent is kept on
                // this side only.
                e.state &= ~uint32_t(kNew | kAnswered);
                std::memcpy(e.body + kStateOffset, &e.state, 4);
                if (sendLink(kOpenTunnel, e.body, kEntrySize))
                    e.state |= kSent;
            }
            ++it;
        }
    }
    m_sendEnded.Set();
}

uint64_t CP2PServer::StartGetIPAndPort(const uint8_t *record, CTunnelRequester *requester)
{
    const uint64_t id = ++m_requestCounter;
    Entry e{};
    std::memcpy(e.body, record, kRecordSize);
    std::memset(e.body + kAddressFields, 0, kAddressFieldsSize);
    std::memcpy(e.body + kIdOffset, &id, 8);
    e.requester = requester;
    e.state = kNew;
    {
        std::lock_guard<std::mutex> guard(m_mapLock);
        // Added before the link is tested, so that the loop below answers the new request along
        // with the older ones.
        m_requests.emplace(id, e);
        if (!m_connected.Wait(0)) {
            // A request whose stop was asked for may belong to a connection that is gone.
            for (auto &[key, pending] : m_requests)
                if (pending.requester && !(pending.state & kStopRequested))
                    pending.requester->tunnelAnswered(0, 0);
            m_requests.clear();
            return 0;
        }
    }
    m_work.Set();
    return id;
}

// After this returns, the requester gets no more calls for this id: answers are given under the
// same lock, to entries still present and not marked kStopRequested. An unknown id, such as one
// dropped by linkLost, also returns 1.
int CP2PServer::StopGetIPAndPort(uint64_t id)
{
    std::lock_guard<std::mutex> guard(m_mapLock);
    auto it = m_requests.find(id);
    if (it == m_requests.end())
        return 1;
    if (it->second.state & kAnswered) {
        it->second.state |= kStopRequested;
        m_work.Set();
    } else {
        // No tunnel is known yet; should an answer still come, serveLink finds no entry and has
        // the helper close it.
        m_requests.erase(it);
    }
    return 1;
}

} // namespace kxnet
