/*
 * Finds devices on the local network over UDP and changes the network settings of one before
 * login. A search splits an address range, or the single broadcast address, into chunks that pool
 * tasks claim from one shared SearchState; the tasks merge their answers there, and its
 * destruction hands the results to the callback. A settings change runs on separate threads, one
 * exchange per local address and message form, and blocks until they have all finished. Both paths
 * build requests with message() and accept only replies that sameExchange() ties to that request
 * by types and sequence number. The port is shared by both and read each time a destination is
 * built.
 */
#include "lan/CLanSearch.h"

#include "CNetLog.h"
#include "MsgHeadWrap.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace kxnet {
namespace {

// These records are copied to and from datagrams as raw bytes, so their size and field offsets are
// part of the wire format. Changing a field must fail here at compile time rather than shift the
// data silently.
static_assert(sizeof(SearchDevRsp) == 448 && offsetof(SearchDevRsp, mac) == 240 &&
                  offsetof(SearchDevRsp, analog_channels) == 354,
              "search answer record");
static_assert(sizeof(KXNetSetNewDevInfoParam) == 744 && offsetof(KXNetSetNewDevInfoParam, mac) == 168 &&
                  offsetof(KXNetSetNewDevInfoParam, point_to_point) == 227,
              "settings block");
static_assert(sizeof(KXNetNewDevInfoShort) == 116 && offsetof(KXNetNewDevInfoShort, mac) == 80,
              "short settings block");

constexpr uint16_t kMainSetLong = 13;
constexpr uint16_t kMainSetShort = 12;
constexpr int kSearchSendTimeoutMs = 1000;
constexpr int kSearchSilenceMs = 250;
constexpr uint64_t kSearchWindowMs = 5000;
constexpr uint32_t kReplyMarkerOffset = 40;

// Atomic because setPort() may run while pool tasks are reading it; a change also reaches the
// addresses a running search has not tried yet.
std::atomic<uint16_t> g_port{CLanSearch::kDefaultPort};

using Clock = std::chrono::steady_clock;

// Splits milliseconds into whole seconds and microseconds: 250 gives 0 s and 250000 us, 1500 gives
// 1 s and 500000 us. A zero timeout would mean waiting without limit, so callers must pass
// positive values. The receive timeout is what ends the reply loops.
void setTimeouts(int fd, int sendMs, int recvMs)
{
    timeval snd{sendMs / 1000, (sendMs % 1000) * 1000};
    timeval rcv{recvMs / 1000, (recvMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv);
}

/** A UDP socket bound to bindIp on a free port; -1 on failure. */
int openUdp(const char *bindIp, bool broadcast)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, bindIp, &local.sin_addr) != 1)
        return -1;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    if ((broadcast && setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) ||
        ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

sockaddr_in destination(uint32_t hostOrder)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(hostOrder);
    to.sin_port = htons(g_port.load());
    return to;
}

std::string dotted(uint32_t hostOrder)
{
    in_addr a{htonl(hostOrder)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Builds header plus payload in one buffer and leaves the header in head, because the caller needs
// its sequence number later to recognise replies. payload may be null when size is 0.
std::vector<uint8_t> message(uint16_t mainType, const void *payload, uint32_t size, MsgHeadWrap &head)
{
    head = MsgHeadWrap{};
    head.mainType = mainType;
    head.size = size;
    head.seq = MsgHeadWrap::nextSeq();
    std::vector<uint8_t> out(MsgHeadWrap::kSize + size);
    std::memcpy(out.data(), &head, MsgHeadWrap::kSize);
    if (size)
        std::memcpy(out.data() + MsgHeadWrap::kSize, payload, size);
    return out;
}

// The comparison is signed, so a failed or short receive returns false before any header byte is
// read, leaving head untouched. Once this returns true, got is at least the header size and
// callers may subtract it without wrapping.
bool sameExchange(const MsgHeadWrap &request, const uint8_t *reply, ssize_t got, MsgHeadWrap &head)
{
    if (got < ssize_t(MsgHeadWrap::kSize))
        return false;
    std::memcpy(&head, reply, MsgHeadWrap::kSize);
    return head.mainType == request.mainType && head.subType == request.subType && head.seq == request.seq;
}

// The shared state of one search; the last task to drop its reference delivers the results.
class SearchState
{
public:
    SearchState(const KXNetSearchDevParam &param, uint64_t first, uint64_t count, bool broadcast)
        : m_callback(param.callback), m_user(param.user_param), m_kind(param.kind), m_first(first),
          m_count(count), m_broadcast(broadcast)
    {}
    ~SearchState() { deliver(); }

    // Takes the next chunk of the range; false when none is left.
    bool nextChunk(uint64_t &first, uint64_t &count)
    {
        // Broadcast covers one address, so its chunk is 1. For a range of 25 addresses the claims
        // start at 0, 10 and 20 with counts 10, 10 and 5; the next claim gets 30 and ends that
        // worker. fetch_add gives each worker a distinct start without a lock.
        const uint64_t chunk = m_broadcast ? 1 : CLanSearch::kAddressesPerTask;
        const uint64_t at = m_next.fetch_add(chunk);
        if (at >= m_count)
            return false;
        first = m_first + at;
        count = std::min(chunk, m_count - at);
        return true;
    }

    // Addresses of a chunk are tried one after another, and a silent one costs about 250 ms, so
    // ten silent ones take roughly 2.5 s. Answers gather in a local list so that the lock is held
    // only for the merge, not during network waits.
    void run()
    {
        uint64_t first = 0, count = 0;
        while (nextChunk(first, count)) {
            std::vector<SearchDevRsp> found;
            for (uint64_t i = 0; i < count; ++i)
                searchOne(uint32_t(first + i), found);
            CNetLog::instance().write(LogSwitch::BroadcastStatus, "%u dev searched\n", unsigned(found.size()));
            std::lock_guard<std::mutex> lock(m_lock);
            m_records.insert(m_records.end(), found.begin(), found.end());
        }
    }

private:
    void searchOne(uint32_t address, std::vector<SearchDevRsp> &found)
    {
        // In a range search, addresses ending in .0, .1 or .255 are passed over without sending.
        // The check must not apply to broadcast, whose address ends in 255.
        const uint32_t lastOctet = address & 0xFF;
        if (!m_broadcast && (lastOctet == 0 || lastOctet == 1 || lastOctet == 255))
            return;
        int fd = openUdp("0.0.0.0", m_broadcast);
        if (fd < 0)
            return;
        setTimeouts(fd, kSearchSendTimeoutMs, kSearchSilenceMs);
        MsgHeadWrap request;
        const std::vector<uint8_t> out = message(CLanSearch::searchMainType(m_kind), nullptr, 0, request);
        const sockaddr_in to = destination(address);
        CNetLog::instance().write(LogSwitch::BroadcastStatus, "search dev begin ip=%s, port=%u\n",
                                  dotted(address).c_str(), unsigned(g_port.load()));
        if (::sendto(fd, out.data(), out.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to),
                     sizeof to) == ssize_t(out.size())) {
            const Clock::time_point sent = Clock::now();
            std::vector<uint8_t> reply(65536);
            // Keeps reading because a broadcast can be answered by many devices. The loop ends
            // after 250 ms of silence, or at the first datagram handled more than 5000 ms after
            // sending, so steady traffic cannot hold the task for much longer than that.
            for (;;) {
                const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
                if (got < 0)
                    break;
                MsgHeadWrap head;
                if (sameExchange(request, reply.data(), got, head)) {
                    SearchDevRsp record{};
                    // Copies no more than was received, than the header announces, or than the
                    // record holds. With 300 payload bytes received and 448 announced, 300 are
                    // copied and the rest of the record stays zero.
                    const size_t have = std::min<size_t>(size_t(got) - MsgHeadWrap::kSize, head.size);
                    std::memcpy(&record, reply.data() + MsgHeadWrap::kSize, std::min(have, sizeof record));
                    found.push_back(record);
                } else {
                    CNetLog::instance().write(LogSwitch::BroadcastStatus, "search dev ignore invalid msg\n");
                }
                if (Clock::now() - sent > std::chrono::milliseconds(kSearchWindowMs))
                    break;
            }
        }
        ::close(fd);
    }

    // Runs from the destructor, when no task holds the state any more, so m_records is read
    // without the lock. The first answer for each mac wins; strncmp is bounded because the field
    // may have no terminator. The pointer given to the callback is valid only during that call,
    // and a final null call marks the end, even when nothing was found.
    void deliver()
    {
        if (!m_callback)
            return;
        std::vector<SearchDevRsp> unique;
        for (const SearchDevRsp &r : m_records) {
            const bool seen = std::any_of(unique.begin(), unique.end(), [&](const SearchDevRsp &u) {
                return std::strncmp(u.mac, r.mac, sizeof r.mac) == 0;
            });
            if (!seen)
                unique.push_back(r);
        }
        for (const SearchDevRsp &r : unique)
            m_callback(&r, m_user);
        m_callback(nullptr, m_user);
    }

    KXNetSearchDevCallback m_callback;
    void *m_user;
    uint8_t m_kind;
    uint64_t m_first;
    uint64_t m_count;
    bool m_broadcast;
    // Offset from m_first of the next unclaimed address, not an address itself; it runs past
    // m_count once the range is used up.
    std::atomic<uint64_t> m_next{0};
    // Guards m_records while several tasks append to it.
    std::mutex m_lock;
    std::vector<SearchDevRsp> m_records;
};

// Heap-allocated carrier for one reference to the state, needed because the pool passes a plain
// pointer.
struct SearchTask
{
    std::shared_ptr<SearchState> state;
};

long searchTask(void *argument)
{
    // Takes ownership, so the reference is dropped on return; if it was the last one, the callback
    // runs on this pool thread.
    std::unique_ptr<SearchTask> task(static_cast<SearchTask *>(argument));
    task->state->run();
    return 0;
}

// Starts up to tasks workers over state; the starting reference goes when the caller's copy does.
void startSearch(const std::shared_ptr<SearchState> &state, int tasks)
{
    // A task the pool refuses is deleted here, which gives its reference back, and the accepted
    // ones cover the whole range between them. If none is accepted, the results, just the end
    // marker, are delivered on the caller's thread.
    for (int i = 0; i < tasks; ++i) {
        auto *task = new SearchTask{state};
        if (kxcommon::sl_task_add(&searchTask, task) != 0)
            delete task;
    }
}

// Copies the text first because the field may fill all max bytes without a terminator, which
// inet_pton requires. Host order lets callers compare and count addresses as numbers.
bool parseAddress(const char *text, size_t max, uint32_t &hostOrder)
{
    std::string copy(text, strnlen(text, max));
    in_addr a{};
    if (inet_pton(AF_INET, copy.c_str(), &a) != 1)
        return false;
    hostOrder = ntohl(a.s_addr);
    return true;
}

// One request and its outcome, used by a single thread. payload is borrowed and must outlive that
// thread; result stays -1 unless a device accepts.
struct Exchange
{
    std::string local;
    uint16_t mainType;
    const void *payload;
    uint32_t size;
    std::string marker;
    uint32_t device = 0; // host order
    bool toDevice = false;
    int result = -1;
};

void runExchange(Exchange &ex)
{
    const bool broadcast = !ex.toDevice;
    int fd = openUdp(ex.local.c_str(), broadcast);
    if (fd < 0)
        return;
    // Only the receive waits go through scaledMs; the send waits are fixed.
    if (broadcast)
        setTimeouts(fd, 2000, int(kxcommon::scaledMs(4000)));
    else
        setTimeouts(fd, 3000, int(kxcommon::scaledMs(6000)));
    const sockaddr_in to = destination(broadcast ? INADDR_BROADCAST : ex.device);
    // A connected socket takes datagrams only from the device's address: nobody else can fake its reply.
    if (!broadcast && ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return;
    }
    MsgHeadWrap request;
    const std::vector<uint8_t> out = message(ex.mainType, ex.payload, ex.size, request);
    // The connected socket already has its destination, so no address is passed. The broadcast
    // socket stays unconnected because replies come from the devices' own addresses, not from the
    // broadcast address.
    if (::sendto(fd, out.data(), out.size(), MSG_NOSIGNAL, broadcast ? reinterpret_cast<const sockaddr *>(&to) : nullptr,
                 broadcast ? sizeof to : 0) == ssize_t(out.size())) {
        std::vector<uint8_t> reply(65536);
        for (;;) {
            const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
            if (got < 0)
                break;
            MsgHeadWrap head;
            // Clamped so that a datagram shorter than the header gives 0 instead of wrapping. The
            // length test below then keeps the marker comparison inside the received bytes: an
            // 8-byte marker needs at least 48 payload bytes.
            const size_t payload = size_t(got) - std::min<size_t>(size_t(got), MsgHeadWrap::kSize);
            if (!sameExchange(request, reply.data(), got, head) ||
                payload < kReplyMarkerOffset + ex.marker.size() ||
                std::memcmp(reply.data() + MsgHeadWrap::kSize + kReplyMarkerOffset, ex.marker.data(),
                            ex.marker.size()) != 0)
                continue;
            // The first matching reply decides the exchange, whether it accepts or refuses.
            ex.result = head.result == 0 ? 0 : -1;
            break;
        }
    }
    ::close(fd);
}

} // namespace

void CLanSearch::setPort(uint16_t port)
{
    g_port = port;
}

uint16_t CLanSearch::port()
{
    return g_port;
}

uint16_t CLanSearch::searchMainType(uint8_t kind)
{
    // Indexed by kind: 1 gives 618 and 3 gives 620, while 0, 2, 5 and anything above 8 give 11.
    static const uint16_t kByKind[] = {11, 618, 11, 620, 623, 11, 625, 628, 630};
    return kind < sizeof kByKind / sizeof kByKind[0] ? kByKind[kind] : 11;
}

void CLanSearch::searchBroadcast(const KXNetSearchDevParam &param)
{
    startSearch(std::make_shared<SearchState>(param, INADDR_BROADCAST, 1, true), 1);
}

void CLanSearch::searchRange(const KXNetSearchDevParam &param)
{
    uint32_t a = 0, b = 0;
    uint64_t count = 0;
    if (parseAddress(param.start_ip, sizeof param.start_ip, a) &&
        parseAddress(param.stop_ip, sizeof param.stop_ip, b) && b >= a && uint64_t(b) - a + 1 <= kMaxSweepAddresses)
        count = uint64_t(b) - a + 1;
    auto state = std::make_shared<SearchState>(param, a, count, false);
    // Rounds up: 25 addresses make 3 chunks and 3 tasks. 65536 addresses make 6554 chunks, but
    // only 16 tasks, which keep claiming chunks until none is left.
    const uint64_t chunks = (count + kAddressesPerTask - 1) / kAddressesPerTask;
    startSearch(state, int(std::min<uint64_t>(chunks, kMaxSweepTasks)));
}

std::vector<std::string> CLanSearch::localAddresses()
{
    std::vector<std::string> out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i; i = i->ifa_next) {
            // ifa_addr can be null for an interface without an address, so it is tested before its
            // family is read.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
                (i->ifa_flags & IFF_LOOPBACK))
                continue;
            const uint32_t a = ntohl(reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
            const std::string text = dotted(a);
            if (std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(text);
        }
        freeifaddrs(list);
    }
    // The wildcard keeps setNewDevInfo() from having nothing to send from; the system then picks
    // the source address.
    if (out.empty())
        out.emplace_back("0.0.0.0");
    return out;
}

KXNetSetNewDevInfoParam CLanSearch::longForm(const KXNetNewDevInfoShort &in)
{
    KXNetSetNewDevInfoParam out{};
    std::memcpy(out.marker, in.marker, sizeof in.marker);
    // Copies the text only up to its terminator, so stray bytes after it are not carried over; out
    // starts zeroed.
    std::memcpy(out.user, in.user, strnlen(in.user, sizeof in.user));
    std::memcpy(out.password, in.password, strnlen(in.password, sizeof in.password));
    std::memcpy(out.current_ip, in.current_ip, 4);
    std::memcpy(out.new_ip, in.new_ip, 4);
    std::memcpy(out.netmask, in.netmask, 4);
    std::memcpy(out.gateway, in.gateway, 4);
    std::memcpy(out.dns1, in.dns1, 4);
    std::memcpy(out.dns2, in.dns2, 4);
    out.media_port = in.media_port;
    out.web_port = in.web_port;
    out.net_mode = in.net_mode;
    out.carried1 = in.carried1;
    out.carried2 = in.carried2;
    out.dev_type_number = in.dev_type_number;
    // The short form ends with the 36 bytes of its MAC field; the rest of the long field stays zero.
    std::memcpy(out.mac, in.mac, sizeof in.mac);
    return out;
}

int CLanSearch::setNewDevInfo(const KXNetSetNewDevInfoParam &param)
{
    KXNetNewDevInfoShort shortForm{};
    std::memcpy(shortForm.marker, param.marker, sizeof param.marker);
    std::memcpy(shortForm.user, param.user, std::min(sizeof shortForm.user, strnlen(param.user, sizeof param.user)));
    std::memcpy(shortForm.password, param.password,
                std::min(sizeof shortForm.password, strnlen(param.password, sizeof param.password)));
    // One copy moves the 16 bytes starting at current_ip, so both structures must keep the same
    // fields in the same order there; longForm() copies current_ip, new_ip, netmask and gateway
    // separately.
    std::memcpy(shortForm.current_ip, param.current_ip, 16);
    std::memcpy(shortForm.dns1, param.dns1, 4);
    std::memcpy(shortForm.dns2, param.dns2, 4);
    shortForm.media_port = param.media_port;
    shortForm.web_port = param.web_port;
    shortForm.net_mode = param.net_mode;
    shortForm.carried1 = param.carried1;
    shortForm.carried2 = param.carried2;
    shortForm.dev_type_number = param.dev_type_number;
    std::memcpy(shortForm.mac, param.mac, sizeof shortForm.mac);
    const bool needShort = strnlen(param.user, sizeof param.user) < 10 ||
                           strnlen(param.password, sizeof param.password) < 14;

    uint32_t device = 0;
    if (param.point_to_point)
        device = uint32_t(param.current_ip[0]) << 24 | uint32_t(param.current_ip[1]) << 16 |
                 uint32_t(param.current_ip[2]) << 8 | param.current_ip[3];
    const std::string marker(param.marker, strnlen(param.marker, sizeof param.marker));

    // The list must be complete before the first thread starts, since threads hold references to
    // its elements and growth would move them.
    std::vector<Exchange> exchanges;
    for (const std::string &local : localAddresses()) {
        exchanges.push_back({local, kMainSetLong, &param, sizeof param, marker, device, param.point_to_point != 0});
        if (needShort)
            exchanges.push_back({local, kMainSetShort, &shortForm, sizeof shortForm, marker, device, param.point_to_point != 0});
    }
    std::vector<std::thread> threads;
    // With the space reserved, emplace_back does not reallocate, so starting the thread is the
    // step that can fail. An exchange whose thread did not start keeps -1 and the others carry on.
    threads.reserve(exchanges.size());
    for (Exchange &ex : exchanges) {
        try {
            threads.emplace_back(runExchange, std::ref(ex));
        } catch (const std::system_error &) {
            CNetLog::instance().write(LogSwitch::NetErr, "settings change: no thread\n");
        }
    }
    // Joining must come before the return, since the threads read param and shortForm and write
    // their results into exchanges. It also makes those results readable without a lock.
    for (std::thread &t : threads)
        t.join();
    return std::any_of(exchanges.begin(), exchanges.end(), [](const Exchange &ex) { return ex.result == 0; })
               ? 1
               : 0;
}

} // namespace kxnet
