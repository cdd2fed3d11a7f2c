/*
 * Splits address texts with plain string searches, scheme first, then authority, then path, and
 * adjusts or masks the result. parseServiceUri fills a ServiceUri that effectivePort and
 * pinToLoginHost then work on; effectivePort compares the scheme exactly and so relies on the
 * lower-casing done by the parse. maskUserinfo takes the raw text instead, so it also works on
 * addresses that do not parse.
 */
#include "http/ServiceUri.h"

#include <strings.h>

namespace kxonvif {

namespace {

bool hasControlOrSpace(const std::string &text)
{
    // Unsigned, because a byte from 0x80 up would be negative in a signed char and count as a
    // control character.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F)
            return true;
    return false;
}

} // namespace

bool parseServiceUri(const std::string &text, ServiceUri &uri)
{
    // Clears what an earlier parse left. After a false return uri may be partly filled.
    uri = ServiceUri{};
    const std::size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0 || hasControlOrSpace(text))
        return false;
    for (std::size_t i = 0; i < sep; ++i)
        uri.scheme += char(text[i] >= 'A' && text[i] <= 'Z' ? text[i] - 'A' + 'a' : text[i]);
    const std::size_t authorityStart = sep + 3;
    std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = text.size();
    std::string authority = text.substr(authorityStart, authorityEnd - authorityStart);
    // The last "@" separates, so "a@b@cam" gives the user information "a@b" and the host "cam".
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        uri.userinfo = authority.substr(0, at);
        authority.erase(0, at + 1);
    }
    std::string portText;
    // The colons inside a bracketed IPv6 literal are not port separators; only what follows "]"
    // can be a port.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        uri.host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            portText = rest.substr(1);
            uri.portGiven = true;
        }
    } else {
        const std::size_t colon = authority.find(':');
        uri.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            uri.portGiven = true;
        }
    }
    if (uri.host.empty())
        return false;
    if (uri.portGiven) {
        // Digits only and at most five of them, so std::stoul cannot throw; 99999 gets past here
        // and fails the range check.
        if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long port = std::stoul(portText);
        if (port < 1 || port > 65535)
            return false;
        uri.port = uint16_t(port);
    }
    uri.path = text.substr(authorityEnd);
    const std::size_t fragment = uri.path.find('#');
    if (fragment != std::string::npos)
        uri.path.erase(fragment);
    if (uri.path.empty() || uri.path[0] != '/')
        uri.path.insert(0, "/");
    return true;
}

uint16_t effectivePort(const ServiceUri &uri)
{
    if (uri.portGiven)
        return uri.port;
    if (uri.scheme == "http")
        return 80;
    if (uri.scheme == "rtsp")
        return 554;
    return 0;
}

bool pinToLoginHost(ServiceUri &uri, const std::string &loginHost)
{
    if (loginHost.empty() || strcasecmp(uri.host.c_str(), loginHost.c_str()) == 0)
        return false;
    uri.host = loginHost;
    return true;
}

std::string maskUserinfo(const std::string &text)
{
    const std::size_t sep = text.find("://");
    if (sep == std::string::npos)
        return text;
    const std::size_t authorityStart = sep + 3;
    // Up to the last "@" before any query: a password with an unescaped "/" is masked too, a log line may
    // lose a little of a path, never a secret.
    const std::size_t at = text.rfind('@', text.find('?', authorityStart));
    if (at == std::string::npos || at < authorityStart)
        return text;
    return text.substr(0, authorityStart) + "***" + text.substr(at);
}

} // namespace kxonvif
