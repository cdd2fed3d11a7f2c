/*
 * Builds stream addresses by parsing a URI into its parts and joining them again with joinUri.
 * Only scheme, host, port and path are carried over, so userinfo is in the result just where
 * withCredentials supplies it.
 */
#include "stream/StreamUrl.h"

#include "http/ServiceUri.h"

namespace kxonvif {
namespace {

std::string joinUri(const ServiceUri &uri, const std::string &userinfo)
{
    std::string url = uri.scheme + "://";
    if (!userinfo.empty())
        url += userinfo + "@";
    // A colon in the host means an IPv6 literal, which needs brackets to keep it apart from the
    // port: ::1 with port 554 gives [::1]:554.
    url += uri.host.find(':') != std::string::npos ? "[" + uri.host + "]" : uri.host;
    if (uri.portGiven)
        url += ":" + std::to_string(uri.port);
    return url + uri.path;
}

} // namespace

std::string loginHostUrl(const std::string &reported, const std::string &loginHost)
{
    ServiceUri uri;
    if (!parseServiceUri(reported, uri))
        return "";
    if (!loginHost.empty())
        pinToLoginHost(uri, loginHost);
    return joinUri(uri, "");
}

std::string percentEncode(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // As unsigned char, bytes from 0x80 up cannot become negative indexes into kHex. An @ (0x40)
    // becomes %40.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string withCredentials(const std::string &url, const std::string &user, const std::string &password)
{
    ServiceUri uri;
    if (!parseServiceUri(url, uri))
        return "";
    return joinUri(uri, user.empty() ? "" : percentEncode(user) + ":" + percentEncode(password));
}

} // namespace kxonvif
