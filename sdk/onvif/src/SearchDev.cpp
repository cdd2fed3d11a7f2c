/*
 * Finds cameras by multicasting a probe from each local address and turning the replies into
 * fixed-layout records. start_Search posts set_params to the I/O thread, which starts one
 * search_Work thread per address. Each thread collects records privately, then merges them into
 * m_results under m_lock; the one that brings m_running to zero posts calldata, which delivers
 * everything on the I/O thread. stop_Search clears the callback there and wakes the threads before
 * joining them. The static helpers parse addresses and scopes and need no search object.
 */
#include "SearchDev.h"

#include "OnvifLog.h"
#include "SoapSupport.h"
#include "hl/io_service.h"
#include "hl/thread.h"

#include "soapwsddProxy.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <kxcommon/TimeScale.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kxonvif {

namespace {

const char kProbeAction[] = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
const char kDiscoveryTo[] = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char kMulticastEndpoint[] = "soap.udp://239.255.255.250:3702/";
const char kVideoTransmitter[] = "dn:NetworkVideoTransmitter";

// Offsets of the record that the camera search fills beyond the named fields: the camera's name and
// hardware texts lie in the (then empty) P2P id area, the vendor-word flags in the reserved tail.
constexpr std::size_t kNameOffset = 320, kNameBytes = 32;
// The name area ends where this one starts (320 + 32 = 352), so changing one offset or size means
// checking its neighbour.
constexpr std::size_t kHardwareOffset = 352, kHardwareLimit = 35;
constexpr std::size_t kHikFlagOffset = 444, kVendorWordFlagOffset = 445;

std::mutex g_addressLock;
std::vector<std::string> g_testAddresses;

// Copies at most limit characters of value into a field of fieldBytes, always zero-terminated.
void copyText(char *field, std::size_t fieldBytes, const std::string &value, std::size_t limit)
{
    // The tighter of limit and fieldBytes - 1 wins: a limit of 32 on a 32-byte field copies 31
    // characters and leaves room for the terminator.
    const std::size_t n = std::min({value.size(), limit, fieldBytes - 1});
    std::memcpy(field, value.data(), n);
    field[n] = '\0';
}

// The value of a scope key: what follows the key and the one character after it, up to a blank.
std::string scopeValue(const char *scopes, const char *key)
{
    // The first occurrence of key counts, wherever it lies in the list, and key must be lower
    // case. With key "hardware", the text "hardware/X200 type/ptz" gives "X200".
    const char *at = SearchDev::strcasestr(scopes, key);
    if (!at)
        return {};
    at += std::strlen(key);
    // A key at the very end of the text has no separator to skip; stepping on regardless would
    // pass the terminator.
    if (*at)
        ++at;
    const char *end = at;
    while (*end && !std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    return std::string(at, end);
}

bool startsWithNoCase(const std::string &text, const char *prefix)
{
    // strcasestr reports the first occurrence, so it equals the start of the text exactly when the
    // text begins with prefix.
    return SearchDev::strcasestr(text.c_str(), prefix) == text.c_str();
}

} // namespace

SearchDev::~SearchDev()
{
    // Only a search that was never stopped gets here with threads unjoined (the last of them may be
    // the one ending it): they free themselves.
    for (pthread_t id : m_threads)
        pthread_detach(id);
    // m_wake is still -1 when eventfd failed in start_Search.
    if (m_wake >= 0)
        ::close(m_wake);
    onvifLog(LogCategory::MsgStatus, "~SearchDev()");
}

const char *SearchDev::strcasestr(const char *text, const char *pattern)
{
    if (!text || !pattern)
        return nullptr;
    std::string lowered(text);
    for (char &c : lowered)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lowered.find(pattern);
    // Lower-casing byte by byte keeps the length, so an offset in the copy is valid in the
    // caller's text too.
    return at == std::string::npos ? nullptr : text + at;
}

const char *SearchDev::GetSuffixStr(const char *text)
{
    if (!strcasestr(text, "http://") || std::strlen(text) < 8)
        return nullptr;
    const char *slash = std::strchr(text + 7, '/');
    return slash ? slash + 1 : nullptr;
}

std::string SearchDev::serviceUrl(const std::string &address, int port, const std::string &reported)
{
    const char *path = GetSuffixStr(reported.c_str());
    if (!path)
        return {};
    // Only the path of the reported address is kept; its host and port give way to the caller's.
    // Path "onvif/x" with address "cam" and port 8080 ends in "cam:8080/onvif/x".
    return "http://" + address + ":" + std::to_string(port) + "/" + path;
}

void SearchDev::nvc_get_ip_port(SearchDevRsp &record, const char *xaddrs)
{
    char first[256] = {};
    // %s stops at a blank, which picks the first address of the list, and the width 255 leaves
    // room for the terminator in first. On no match, or with no '/' after the host, the record is
    // left untouched.
    if (!xaddrs || std::sscanf(xaddrs, "http://%255s", first) != 1)
        return;
    const char *slash = std::strchr(first, '/');
    if (!slash)
        return;
    const std::string host(static_cast<const char *>(first), slash);
    const std::size_t colon = host.find(':');
    if (colon == std::string::npos) {
        copyText(record.ip, 16, host, 15);
        record.media_port = record.web_port = 80;
        return;
    }
    copyText(record.ip, 16, host.substr(0, colon), 15);
    // "cam:8080/onvif" gives host "cam" and port 8080. A port that is not a number, or is
    // negative, becomes 0, unlike a missing one, which means 80.
    const std::string last = host.substr(host.rfind(':') + 1);
    int port = 0;
    if (std::sscanf(last.c_str(), "%d", &port) != 1 || port < 0)
        port = 0;
    record.web_port = record.media_port = uint32_t(port);
}

void SearchDev::buildRecord(const wsdd__ProbeMatchType &match, SearchDevRsp &record)
{
    std::memset(&record, 0, sizeof record);
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&record);
    if (match.XAddrs)
        nvc_get_ip_port(record, match.XAddrs);

    // The MAC address is the tail of a UUID endpoint address: exactly twelve hex digits after the
    // last '-'.
    if (const char *address = match.wsa__EndpointReference.Address) {
        const char *dash = std::strrchr(address, '-');
        if (dash && std::strlen(dash + 1) == 12 && std::all_of(dash + 1, dash + 13, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c));
            })) {
            std::string mac;
            for (int i = 0; i < 6; ++i) {
                // Twelve digits become six pairs and five dashes, 17 characters: "0011aabbccdd"
                // turns into "00-11-aa-bb-cc-dd".
                if (i)
                    mac += '-';
                mac.append(dash + 1 + 2 * i, 2);
            }
            copyText(record.mac, sizeof record.mac, mac, 17);
        }
    }

    if (!match.Scopes || !match.Scopes->__item)
        return;
    const char *scopes = match.Scopes->__item;
    copyText(record.name, sizeof record.name, scopeValue(scopes, "vender"), 35);
    const std::string name = scopeValue(scopes, "name");
    copyText(reinterpret_cast<char *>(bytes + kNameOffset), kNameBytes, name, 32);
    // Without a "vender" scope a word is derived from the camera's name, and the flag at offset
    // 445 marks it as derived. "hikvision" may stand anywhere in the name and sets a second flag;
    // "kestrova" must begin it.
    if (!record.name[0]) {
        bytes[kVendorWordFlagOffset] = 1;
        const char *word = "IPC";
        if (strcasestr(name.c_str(), "hikvision")) {
            word = "HIK-IPC";
            bytes[kHikFlagOffset] = 1;
        } else if (startsWithNoCase(name, "kestrova")) {
            word = "Private";
        }
        copyText(record.name, sizeof record.name, word, 35);
    }
    record.channels = 1;
    // The area runs up to the flag bytes, 444 - 352 = 92 bytes, so the limit of 35 characters is
    // what binds and the flags set above are not overwritten.
    copyText(reinterpret_cast<char *>(bytes + kHardwareOffset), kHikFlagOffset - kHardwareOffset,
             scopeValue(scopes, "hardware"), kHardwareLimit);
    if (startsWithNoCase(name, "kestrova")) {
        copyText(record.version, sizeof record.version, scopeValue(scopes, "software"), 35);
        copyText(record.dev_type, sizeof record.dev_type, scopeValue(scopes, "devicetype"), 35);
        // Replaces media_port alone; web_port keeps the value taken from XAddrs. Without this
        // scope the two stay equal.
        const std::string mediaPort = scopeValue(scopes, "mediaport").substr(0, 4);
        if (!mediaPort.empty())
            record.media_port = uint32_t(std::strtoul(mediaPort.c_str(), nullptr, 10));
        copyText(record.gateway, sizeof record.gateway, scopeValue(scopes, "gateway"), 16);
        copyText(record.netmask, sizeof record.netmask, scopeValue(scopes, "netmask"), 16);
        copyText(record.dns1, sizeof record.dns1, scopeValue(scopes, "netdns"), 16);
    }
}

std::vector<std::string> SearchDev::localAddresses()
{
    {
        std::lock_guard<std::mutex> lock(g_addressLock);
        if (!g_testAddresses.empty())
            return g_testAddresses;
    }
    std::vector<std::string> addresses;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested first; the
        // family test must precede the cast to sockaddr_in below.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || !(it->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN];
        const auto *in = reinterpret_cast<const sockaddr_in *>(it->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            addresses.emplace_back(text);
    }
    freeifaddrs(list);
    return addresses;
}

void SearchDev::setLocalAddressesForTest(std::vector<std::string> addresses)
{
    std::lock_guard<std::mutex> lock(g_addressLock);
    g_testAddresses = std::move(addresses);
}

std::shared_ptr<SearchDev> SearchDev::start_Search(const KXNetSearchDevParam &param, int connectSeconds,
                                                   int sendSeconds, int receiveSeconds)
{
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr before set_params calls shared_from_this.
    std::shared_ptr<SearchDev> search(new SearchDev());
    search->m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (search->m_wake < 0)
        return nullptr;
    if (connectSeconds && sendSeconds && receiveSeconds) {
        search->m_connectSeconds = connectSeconds;
        search->m_sendSeconds = sendSeconds;
        search->m_receiveSeconds = receiveSeconds;
    }
    // Posting keeps the callback state on the I/O thread, and the captured pointer keeps the
    // search alive until set_params has run.
    hl::io_service::library().post([search, param] { search->set_params(param); });
    return search;
}

void SearchDev::stop_Search(std::shared_ptr<SearchDev> &search)
{
    if (!search)
        return;
    // Empties the caller's pointer at once, while held keeps the object alive through the stop and
    // the join.
    std::shared_ptr<SearchDev> held = std::move(search);
    // Stopping must come before joining: it wakes threads waiting in poll and makes a set_params
    // still queued return without starting any, so the thread list is final when joinThreads takes
    // it.
    hl::io_service::library().sync_dispatch([held] { held->stop(); });
    // A thread still running at the process's exit would free its per-thread state after the process
    // freed its own.
    held->joinThreads();
}

void SearchDev::stop()
{
    m_stopped = true;
    // A calldata that is still queued, or is in the middle of its loop, tests this pointer and
    // delivers nothing more.
    m_callback = nullptr;
    // An eventfd takes exactly eight bytes. The counter is never read back, so m_wake stays
    // readable and wakes every search thread, not just one.
    const uint64_t one = 1;
    if (::write(m_wake, &one, sizeof one) != sizeof one)
        onvifLog(LogCategory::MsgStatus, "search stop: wake not written");
    onvifLog(LogCategory::MsgStatus, "stop");
}

void SearchDev::joinThreads()
{
    std::vector<pthread_t> threads;
    {
        // Joining happens outside the lock because search_Work takes m_lock before it ends;
        // holding it here would deadlock. The swap also leaves the destructor nothing to detach.
        std::lock_guard<std::mutex> lock(m_lock);
        threads.swap(m_threads);
    }
    for (pthread_t id : threads)
        hl::thread::join(id);
}

bool SearchDev::answerArrives(int socket)
{
    pollfd fds[] = {{socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
    const uint64_t ms = kxcommon::scaledMs(uint64_t(m_receiveSeconds) * 1000);
    // A time-out or a poll error counts as quiet, and a stop outranks a waiting answer. The full
    // time-out starts anew with each call, so it measures the silence since the last reply, not
    // the length of the search.
    return ::poll(fds, 2, int(ms)) > 0 && !fds[1].revents && fds[0].revents;
}

void SearchDev::set_params(const KXNetSearchDevParam &param)
{
    if (m_stopped)
        return;
    m_callback = param.callback;
    m_user = param.user_param;
    m_spare = param.kind;
    std::vector<std::string> addresses = localAddresses();
    // With no usable interface one probe still goes out, from the unspecified address, which
    // leaves the choice of interface to the system.
    if (addresses.empty())
        addresses.emplace_back("0.0.0.0");
    // Held until all threads are started and counted. Otherwise, with two addresses, a quick first
    // thread could take m_running from 1 to 0 before the second was counted and post the delivery
    // too early.
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::string &address : addresses) {
        std::shared_ptr<SearchDev> self = shared_from_this();
        try {
            m_threads.push_back(hl::thread::start([self, address] { self->search_Work(address); }, false));
            ++m_running;
        } catch (const std::exception &e) {
            onvifLog(LogCategory::MsgStatus, "search thread for %s not started: %s", address.c_str(),
                     e.what());
        }
    }
    // No thread is left to post the delivery, so it is posted here and the caller still gets the
    // end marker. A direct call would deadlock, since calldata takes the m_lock held here.
    if (m_running == 0)
        hl::io_service::library().post([self = shared_from_this()] { self->calldata(); });
}

void SearchDev::search_Work(const std::string &address)
{
    std::list<SearchDevRsp> found;
    {
        wsddProxy proxy(SOAP_IO_UDP);
        soap *ctx = proxy.soap;
        setSoapTimeouts(ctx, m_receiveSeconds, m_sendSeconds, m_connectSeconds);
        in_addr interfaceAddress{};
        inet_pton(AF_INET, address.c_str(), &interfaceAddress);
        // The context stores just this pointer, so interfaceAddress has to stay in scope until the
        // probe is sent.
        ctx->ipv4_multicast_if = reinterpret_cast<char *>(&interfaceAddress);
        // A time to live of 1 keeps the probe on the local network segment.
        ctx->ipv4_multicast_ttl = 1;

        // Has to come before the next two lines, which write through ctx->header.
        putMessageId(ctx);
        ctx->header->wsa__To = soap_strdup(ctx, kDiscoveryTo);
        ctx->header->wsa__Action = soap_strdup(ctx, kProbeAction);
        wsdd__ProbeType probe;
        soap_default_wsdd__ProbeType(ctx, &probe);
        probe.Types = soap_strdup(ctx, kVideoTransmitter);
        probe.Scopes = soap_new_wsdd__ScopesType(ctx);
        probe.Scopes->__item = soap_strdup(ctx, "");
        if (proxy.send_Probe(kMulticastEndpoint, kProbeAction, &probe) != SOAP_OK) {
            onvifLog(LogCategory::MsgStatus, "probe from %s not sent: %s", address.c_str(),
                     soapErrorText(ctx).c_str());
        } else {
            // Ends on silence, a stop or a failed socket; records collected so far are kept in
            // each case.
            while (soap_valid_socket(ctx->socket) && answerArrives(ctx->socket)) {
                __wsdd__ProbeMatches answer;
                if (proxy.recv_ProbeMatches(answer) != SOAP_OK) {
                    // An unreadable reply (a broken device, another protocol) is skipped: a camera's
                    // may follow within the quiet time. A failing socket ends the listening.
                    const bool socketFailed = ctx->error == SOAP_UDP_ERROR || ctx->errnum != 0;
                    onvifLog(LogCategory::MsgStatus, "reply to the probe from %s skipped: %s",
                             address.c_str(), soapErrorText(ctx).c_str());
                    if (socketFailed)
                        break;
                    continue;
                }
                const wsdd__ProbeMatchesType *matches = answer.wsdd__ProbeMatches;
                if (matches && matches->__sizeProbeMatch > 0 && matches->ProbeMatch) {
                    SearchDevRsp record;
                    // Uses the first match of a reply. The texts are copied into the record's own
                    // fields, so it outlives the context memory freed by proxy.destroy().
                    buildRecord(matches->ProbeMatch[0], record);
                    found.push_back(record);
                }
            }
        }
        proxy.destroy();
    }
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Merging and counting down share one lock, so the thread that reaches zero knows that the
        // records of all the others are already in m_results.
        m_results.splice(m_results.end(), found);
        last = --m_running == 0;
    }
    if (last)
        hl::io_service::library().post([self = shared_from_this()] { self->calldata(); });
}

void SearchDev::calldata()
{
    std::list<SearchDevRsp> results;
    {
        // Takes the records out under the lock and releases it before the callback runs, so caller
        // code never executes with m_lock held.
        std::lock_guard<std::mutex> lock(m_lock);
        results.swap(m_results);
    }
    if (!m_callback)
        return;
    for (const SearchDevRsp &record : results)
        if (m_callback)
            m_callback(&record, m_user);
    // A null record is the end marker; it is sent even when no camera answered.
    if (m_callback)
        m_callback(nullptr, m_user);
}

} // namespace kxonvif
