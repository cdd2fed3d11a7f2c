// Client side of HTTP Digest authentication (RFC 2617 with MD5, RFC 7616's SHA-256, and RFC 2069 for
// servers that offer no qop).
#pragma once
#include <map>
#include <string>

namespace kxonvif {

/** One challenge's parameters by name, plus the request's "username", "pwd", "uri" and "method" and the
 *  "cnonce" and "nc" of the last Authorization built. The first value of a name wins. */
using DigestDetails = std::map<std::string, std::string>;

/** Parses an auth-param list (name=token or name="quoted") into details.
 *  Returns true when the whole text was consumed; false on any malformed parameter. */
bool parseDetails(const std::string &text, DigestDetails &details);

/** Builds the Authorization value answering a WWW-Authenticate challenge and appends it to out.
 *  Returns false, appending nothing, when the challenge holds no "Digest" parameter list that parses,
 *  offers only quality-of-protection kinds other than "auth", or names an algorithm other than MD5 and
 *  SHA-256.
 *  An empty challenge answers with the oldest details that Auth_Info kept for host (removing them), and
 *  is false when there are none. */
bool challenge2auth(const std::string &challenge, const std::string &username, const std::string &password,
                    const std::string &host, const std::string &uri, const std::string &method,
                    std::string &out, DigestDetails &details);

/** Checks an Authentication-Info header line ("Authentication-Info: rspauth=...") against details,
 *  the details of the request it answers. When the server's response digest is right, the details
 *  with the next nonce count are kept for host, so that a later request may reuse the nonce
 *  (challenge2auth with an empty challenge) until it served 32 requests. False when the line does
 *  not parse or rspauth is missing or wrong; nothing is kept then. */
bool Auth_Info(const std::string &line, const std::string &host, DigestDetails &details);

/** Forgets every nonce Auth_Info kept. */
void clearAuthInfoCache();

/** Lower-cases the ASCII letters of a zero-terminated buffer in place. */
void tolower(char *text);

/** The Authorization value for parsed details with a given client nonce (challenge2auth draws a random
 *  one). Same refusals as challenge2auth. */
bool buildDigestAuthorization(DigestDetails &details, const std::string &cnonce, std::string &out);

/** A random version-4 UUID in its 36-character lower-case text form. */
std::string randomUuidText();

} // namespace kxonvif
