#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kxnet {

class CSocketGuard;

/** Where the lookups go. Production uses the fixed ports and the customer's directory host names; tests
 *  point them at responders on loopback. */
struct ResolverTargets
{
    uint16_t httpPort = 80;
    uint16_t directoryPort = 7026;
    std::vector<std::string> directoryHosts;
};

/** The lookups that turn a device ID or a DDNS name into the host and port a connection uses: device ID
 *  over HTTP (two forms), the customer directory service and the DDNS redirect. Each exchange uses a fresh
 *  socket that the guard can cut short, and closes it at the end. Texts put into requests are limited to
 *  [A-Za-z0-9._-]; anything else fails the lookup before a socket is made. */
class CAddressResolver
{
public:
    /** guard may be NULL (nothing can then cut a lookup short but its time-outs). */
    explicit CAddressResolver(CSocketGuard *guard);

    /** Device ID over HTTP at server: "/queryinfo.php" (secondForm false) or "/get_info" (true). */
    bool lookupId(const std::string &deviceId, const std::string &server, bool secondForm, std::string &host,
                  uint16_t &port);
    /** Device ID at the customer directory server (port 7026); only for the listed host names. */
    bool queryDirectory(const std::string &deviceId, const std::string &server, std::string &host,
                        uint16_t &port);
    /** The host named by the redirect a DDNS name answers with; the port is not taken from it. */
    bool followRedirect(const std::string &server, std::string &host);

    /** True for a non-empty text of at most 255 characters from [A-Za-z0-9._-]. */
    static bool isSafeText(const std::string &text);

    /** Readers of the answers, exposed for tests. */
    static bool parseLookupAnswer(const std::string &answer, std::string &host, uint16_t &port);
    static bool parseDirectoryAnswer(const std::string &answer, std::string &host, uint16_t &port);
    static bool parseRedirect(const std::string &answer, std::string &host);

    /** The targets in use; tests replace them before any connection resolves. */
    static ResolverTargets &targets();

private:
    enum class Until
    {
        LookupAnswer,
        DirectoryAnswer,
        Redirect
    };
    bool exchange(const std::string &server, uint16_t port, const std::string &request, Until until,
                  std::string &answer);

    CSocketGuard *m_guard;
};

} // namespace kxnet
