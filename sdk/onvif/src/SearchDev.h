// WS-Discovery (2005/04) camera search: one Probe for network video transmitters from each local IPv4
// address, each answer turned into a SearchDevRsp, all handed to the caller on the I/O thread once
// every address has been quiet for the receive time-out, then the end marker.
#pragma once
#include <kxnet.h>

#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

struct wsdd__ProbeMatchType;

namespace kxonvif {

class SearchDev : public std::enable_shared_from_this<SearchDev>
{
public:
    static constexpr int kDefaultSeconds = 5;

    /** Starts a search with the given time-outs in seconds (any of them 0 keeps all three at 5 s). */
    static std::shared_ptr<SearchDev> start_Search(const KXNetSearchDevParam &param, int connectSeconds,
                                                   int sendSeconds, int receiveSeconds);
    /** Stops the search: once this returns, no record and no end marker is delivered and none of its
     *  threads runs (they are woken and joined). Releases search. */
    static void stop_Search(std::shared_ptr<SearchDev> &search);

    /** Where pattern (lower case) occurs in text, compared without case; text is not changed.
     *  Returns a pointer into text, or nullptr. */
    static const char *strcasestr(const char *text, const char *pattern);
    /** The path of an "http://host[:port]/path" address (what follows the first '/' after the host),
     *  in the caller's case; nullptr when text is no such address. */
    static const char *GetSuffixStr(const char *text);
    /** http://address:port/ followed by the path of the reported service address; "" without a path. */
    static std::string serviceUrl(const std::string &address, int port, const std::string &reported);

    /** Fills ip and ports from the first address of an XAddrs list. */
    static void nvc_get_ip_port(SearchDevRsp &record, const char *xaddrs);
    /** The record of one ProbeMatch (zero-filled first). */
    static void buildRecord(const wsdd__ProbeMatchType &match, SearchDevRsp &record);

    /** Local IPv4 addresses of interfaces that are up, or the list set for tests. */
    static std::vector<std::string> localAddresses();
    /** Tests only: probe from these addresses instead of the interfaces' (empty: the interfaces'). */
    static void setLocalAddressesForTest(std::vector<std::string> addresses);

    int connectSeconds() const { return m_connectSeconds; }
    int sendSeconds() const { return m_sendSeconds; }
    int receiveSeconds() const { return m_receiveSeconds; }
    ~SearchDev();

private:
    SearchDev() = default;
    void set_params(const KXNetSearchDevParam &param);
    void search_Work(const std::string &address);
    void calldata();
    void stop();
    /** Waits up to the receive time-out for an answer; false when quiet or the search is stopped. */
    bool answerArrives(int socket);
    void joinThreads();

    std::mutex m_lock;
    int m_running = 0;
    std::vector<pthread_t> m_threads; // started and not joined yet
    int m_wake = -1;                  // readable once the search is stopped
    bool m_stopped = false; // I/O thread only, as are the callback and user data
    KXNetSearchDevCallback m_callback = nullptr;
    void *m_user = nullptr;
    uint64_t m_spare = 0;
    std::list<SearchDevRsp> m_results;
    int m_connectSeconds = kDefaultSeconds;
    int m_sendSeconds = kDefaultSeconds;
    int m_receiveSeconds = kDefaultSeconds;
};

} // namespace kxonvif
