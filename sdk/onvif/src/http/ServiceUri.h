// Addresses a camera reports for its media (snapshot and stream URIs). The login password goes only to
// the host the user logged in to, so such an address is pointed back at that host before use.
#pragma once
#include <cstdint>
#include <string>

namespace kxonvif {

struct ServiceUri
{
    std::string scheme; // lower case: "http", "rtsp"
    std::string userinfo;
    std::string host; // without the brackets of an IPv6 literal
    uint16_t port = 0;
    bool portGiven = false;
    std::string path; // path and query as given, "/" when absent
};

/** Splits "scheme://[userinfo@]host[:port][/path][?query]". False for a text without "://", an empty
 *  host, a port that is not 1 to 65535, or any control character or space (which would change the
 *  request they are copied into). */
bool parseServiceUri(const std::string &text, ServiceUri &uri);

/** The port given, else the scheme's default (http 80, rtsp 554, 0 for others). */
uint16_t effectivePort(const ServiceUri &uri);

/** Points uri at loginHost when it names another host (compared without case); port and path stay.
 *  Returns true when it changed. */
bool pinToLoginHost(ServiceUri &uri, const std::string &loginHost);

/** text with the user information of its address replaced by "***", for log lines. */
std::string maskUserinfo(const std::string &text);

} // namespace kxonvif
