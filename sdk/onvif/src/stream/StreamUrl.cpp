#include "stream/StreamUrl.h"

#include <strings.h>

namespace kxonvif {

bool splitUrl(const std::string &url, UrlParts &parts)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return false;
    parts = UrlParts{};
    parts.scheme = url.substr(0, schemeEnd);
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    parts.rest = url.substr(authorityEnd);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        parts.userinfo = authority.substr(0, at);
        authority.erase(0, at + 1);
    }
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        parts.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return false;
            parts.port = authority.substr(close + 2);
        }
    } else {
        const size_t colon = authority.rfind(':');
        parts.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            parts.port = authority.substr(colon + 1);
    }
    return !parts.host.empty();
}

std::string joinUrl(const UrlParts &parts)
{
    std::string url = parts.scheme + "://";
    if (!parts.userinfo.empty())
        url += parts.userinfo + "@";
    url += parts.host.find(':') != std::string::npos ? "[" + parts.host + "]" : parts.host;
    if (!parts.port.empty())
        url += ":" + parts.port;
    return url + parts.rest;
}

std::string loginHostUrl(const std::string &url, const std::string &loginHost)
{
    UrlParts parts;
    if (!splitUrl(url, parts))
        return url;
    parts.userinfo.clear();
    if (!loginHost.empty() && strcasecmp(parts.host.c_str(), loginHost.c_str()) != 0)
        parts.host = loginHost;
    return joinUrl(parts);
}

std::string percentEncode(const std::string &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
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
    UrlParts parts;
    if (!splitUrl(url, parts))
        return url;
    parts.userinfo.clear();
    if (!user.empty())
        parts.userinfo = percentEncode(user) + ":" + percentEncode(password);
    return joinUrl(parts);
}

std::string maskedUrl(const std::string &url)
{
    UrlParts parts;
    if (!splitUrl(url, parts))
        return url.find('@') == std::string::npos ? url : "(address withheld)";
    if (!parts.userinfo.empty())
        parts.userinfo = "***";
    return joinUrl(parts);
}

} // namespace kxonvif
