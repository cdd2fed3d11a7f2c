// Stream addresses a camera reports: credentials go only to the host the user logged in to, travel
// percent-encoded in the userinfo libavformat reads, and never reach a log line.
#pragma once
#include <string>

namespace kxonvif {

struct UrlParts
{
    std::string scheme;   // "rtsp"
    std::string userinfo; // without '@'
    std::string host;     // without brackets
    std::string port;     // "" when none
    std::string rest;     // path and query, from the first '/' (may be empty)
};

/** Splits scheme://[userinfo@]host[:port][/rest]; false when there is no "://" or no host. */
bool splitUrl(const std::string &url, UrlParts &parts);
/** Joins parts (brackets around an IPv6 host). */
std::string joinUrl(const UrlParts &parts);

/** url with its host replaced by loginHost when it names another host (port and path kept) and any
 *  userinfo the camera put in it removed. An unreadable url comes back unchanged. */
std::string loginHostUrl(const std::string &url, const std::string &loginHost);
/** url carrying user and password percent-encoded as its userinfo; none when user is empty. */
std::string withCredentials(const std::string &url, const std::string &user, const std::string &password);
/** url for a log line: any userinfo shown as "***". */
std::string maskedUrl(const std::string &url);
/** Percent-encodes everything but RFC 3986's unreserved characters. */
std::string percentEncode(const std::string &text);

} // namespace kxonvif
