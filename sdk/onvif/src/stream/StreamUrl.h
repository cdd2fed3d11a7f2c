// The address libavformat opens for a stream: aimed at the login host, with the credentials
// percent-encoded as its userinfo. Never logged (see maskUserinfo).
#pragma once
#include <string>

namespace kxonvif {

/** The stream URI a camera reported, pointed at loginHost when it names another host (port and path
 *  kept) and without any userinfo of the camera's; "" when it cannot be read. */
std::string loginHostUrl(const std::string &reported, const std::string &loginHost);
/** url carrying user and password percent-encoded as its userinfo (none when user is empty); "" when
 *  url cannot be read. */
std::string withCredentials(const std::string &url, const std::string &user, const std::string &password);
/** Percent-encodes everything but RFC 3986's unreserved characters. */
std::string percentEncode(const std::string &text);

} // namespace kxonvif
