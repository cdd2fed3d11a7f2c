/*
 * Answers HTTP Digest challenges and checks the server's Authentication-Info reply. One
 * DigestDetails map carries a request's state throughout: challenge2auth fills it from the
 * challenge and the credentials, buildDigestAuthorization adds cnonce and nc and writes the
 * header, and Auth_Info needs that same map afterwards to verify rspauth. A nonce confirmed this
 * way goes into a per-host cache with its count raised, and challenge2auth called with an empty
 * challenge takes it from there. The cache is shared between threads and guarded by a mutex.
 */
#include "HttpDigest.h"

#include "MD5.h"
#include "OnvifLog.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <strings.h>

namespace kxonvif {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSeparator(unsigned char c)
{
    // strchr would find the terminating zero too, hence the test for 0. "=" is not in the list, so
    // an unquoted value may contain it.
    return c != 0 && std::strchr("\"(),/:;<>?@[\\]{}", c) != nullptr;
}

bool isTokenChar(unsigned char c)
{
    return c >= 0x20 && c < 0x7F && !isSeparator(c);
}

void skipBlanks(const std::string &text, std::size_t &i)
{
    while (i < text.size() && isBlank(text[i]))
        ++i;
}

std::string value(const DigestDetails &details, const char *key)
{
    // An absent field reads as empty, and responseDigest hashes it that way.
    auto it = details.find(key);
    return it == details.end() ? std::string() : it->second;
}

// "auth" when the server offers it, "" when it offers no qop at all (RFC 2069), false otherwise.
bool chooseQop(const DigestDetails &details, std::string &qop)
{
    auto it = details.find("qop");
    qop.clear();
    if (it == details.end())
        return true;
    const std::string &list = it->second;
    std::size_t start = 0;
    // Items are compared whole after trimming: in "auth-int, auth" the first fails and the second
    // matches. A qop that is present but empty yields one empty item and so returns false, unlike
    // an absent one.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::size_t a = start, b = end;
        while (a < b && isBlank(list[a]))
            ++a;
        while (b > a && isBlank(list[b - 1]))
            --b;
        if (list.compare(a, b - a, "auth") == 0) {
            qop = "auth";
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Appends name="text", with a trailing comma, escaping quotes and backslashes; parseDetails undoes
// that escaping when reading.
void quoted(std::string &out, const char *name, const std::string &text)
{
    out += name;
    out += "=\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += "\",";
}

using HashHex = std::string (*)(const std::string &);

// The hash a challenge's algorithm names (none named: MD5); null for one this client does not answer.
HashHex hashOf(const DigestDetails &details)
{
    const std::string algorithm = value(details, "algorithm");
    if (algorithm.empty() || strcasecmp(algorithm.c_str(), "MD5") == 0)
        return &md5;
    if (strcasecmp(algorithm.c_str(), "SHA-256") == 0)
        return &sha256;
    return nullptr;
}

// The digest of a request (or, with a2Method "", of the server's answer to it: RFC 2617 3.2.3) for the
// qop chosen from the challenge.
std::string responseDigest(const DigestDetails &details, const std::string &qop, const std::string &a2Method)
{
    const HashHex hash = hashOf(details);
    if (!hash)
        return {};
    const std::string ha1 =
        hash(value(details, "username") + ":" + value(details, "realm") + ":" + value(details, "pwd"));
    const std::string ha2 = hash(a2Method + ":" + value(details, "uri"));
    const std::string nonce = value(details, "nonce");
    // Without qop the digest has no counter or client nonce. With it, nc and cnonce are read from
    // details, so they must be stored there before this call.
    if (qop.empty())
        return hash(ha1 + ":" + nonce + ":" + ha2);
    return hash(ha1 + ":" + nonce + ":" + value(details, "nc") + ":" + value(details, "cnonce") + ":" + qop +
                ":" + ha2);
}

// Nonces a server confirmed, per host, oldest first. Several threads may answer challenges at once.
std::mutex g_cacheLock;
// A host's list is never left empty: challenge2auth erases the entry when it takes the last nonce,
// and so can call front() unchecked.
std::map<std::string, std::deque<DigestDetails>> g_nonceCache;

// A nonce serves at most this many requests.
constexpr unsigned long kLastNonceCount = 0x20;

} // namespace

// Reads comma-separated name=value pairs, with values quoted or bare, into details. Names already
// in the map keep their value, so the first of two duplicates wins. Empty text and a trailing
// comma are accepted; on false, the pairs read before the error stay in details.
bool parseDetails(const std::string &text, DigestDetails &details)
{
    std::size_t i = 0;
    for (;;) {
        skipBlanks(text, i);
        if (i >= text.size())
            return true;
        const std::size_t nameStart = i;
        while (i < text.size() && !isBlank(text[i]) && text[i] != '=') {
            if (!isTokenChar(static_cast<unsigned char>(text[i])))
                return false;
            ++i;
        }
        std::string name = text.substr(nameStart, i - nameStart);
        if (name.empty())
            return false;
        skipBlanks(text, i);
        if (i >= text.size() || text[i] != '=')
            return false;
        ++i;
        skipBlanks(text, i);
        std::string val;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash is dropped and the character after it taken literally, so an escaped
                // quote does not end the value.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (!(isBlank(char(c)) || (c >= 0x21 && c <= 0x7E)))
                    return false;
                val += char(c);
                ++i;
            }
            if (i < text.size())
                ++i; // closing quote
        } else {
            while (i < text.size() && text[i] != ',') {
                const unsigned char c = static_cast<unsigned char>(text[i]);
                if (!isBlank(char(c)) && !isTokenChar(c))
                    return false;
                val += char(c);
                ++i;
            }
            // The loop above lets blanks through, so those before the comma are trimmed here.
            while (!val.empty() && isBlank(val.back()))
                val.pop_back();
        }
        skipBlanks(text, i);
        if (i < text.size()) {
            if (text[i] != ',')
                return false;
            ++i;
        }
        details.emplace(std::move(name), std::move(val));
    }
}

std::string randomUuidText()
{
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
        throw std::runtime_error("RAND_bytes failed");
    // Sets the version 4 and variant bits of a random UUID: 0xAB in byte 6 becomes 0x4B, and 0xFF
    // in byte 8 becomes 0xBF.
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[b[i] >> 4];
        text += kHex[b[i] & 15];
    }
    return text;
}

// Appends the header value to out, which stays untouched when the qop or algorithm is refused.
bool buildDigestAuthorization(DigestDetails &details, const std::string &cnonce, std::string &out)
{
    std::string qop;
    if (!chooseQop(details, qop)) {
        onvifLog(LogCategory::MsgStatus, "digest: no supported qop offered");
        return false;
    }
    const std::string algorithm = value(details, "algorithm");
    if (!hashOf(details)) {
        onvifLog(LogCategory::MsgStatus, "digest: unsupported algorithm");
        return false;
    }
    std::string header = "Digest ";
    quoted(header, "username", value(details, "username"));
    for (const char *key : {"realm", "nonce", "uri"})
        if (details.count(key))
            quoted(header, key, details[key]);
    if (!algorithm.empty())
        header += "algorithm=" + algorithm + ",";
    if (!qop.empty()) {
        details["cnonce"] = cnonce;
        // emplace starts the count at 1 for a new nonce but keeps the raised count of one from the
        // cache.
        const std::string nc = details.emplace("nc", "00000001").first->second;
        header += "qop=" + qop + ",nc=" + nc + ",";
        quoted(header, "cnonce", cnonce);
    }
    // Comes after cnonce and nc are stored, because responseDigest takes both from details.
    header += "response=\"" + responseDigest(details, qop, value(details, "method")) + "\"";
    if (details.count("opaque")) {
        header += ",";
        quoted(header, "opaque", details["opaque"]);
        // quoted ends with a comma, which must not close the header.
        header.pop_back();
    }
    out += header;
    return true;
}

bool challenge2auth(const std::string &challenge, const std::string &username, const std::string &password,
                    const std::string &host, const std::string &uri, const std::string &method,
                    std::string &out, DigestDetails &details)
{
    if (challenge.empty()) {
        DigestDetails kept;
        {
            std::lock_guard<std::mutex> lock(g_cacheLock);
            auto it = g_nonceCache.find(host);
            if (it == g_nonceCache.end()) {
                onvifLog(LogCategory::MsgStatus, "digest: no nonce kept for the host");
                return false;
            }
            // The nonce leaves the cache while in use, so two threads cannot send the same count.
            // It returns only through Auth_Info; if this request fails, it is gone.
            kept = std::move(it->second.front());
            it->second.pop_front();
            if (it->second.empty())
                g_nonceCache.erase(it);
        }
        kept["username"] = username;
        kept["pwd"] = password;
        kept["uri"] = uri;
        kept["method"] = method;
        if (!buildDigestAuthorization(kept, randomUuidText(), out))
            return false;
        details = std::move(kept);
        return true;
    }
    // Set before parsing: since parseDetails does not overwrite, a challenge cannot replace these
    // fields. For the same reason, a realm or nonce left in details from an earlier challenge
    // would win over the new one.
    details["username"] = username;
    details["pwd"] = password;
    details["uri"] = uri;
    details["method"] = method;
    const std::size_t at = challenge.find("Digest");
    if (at == std::string::npos || !parseDetails(challenge.substr(at + 6), details)) {
        onvifLog(LogCategory::MsgStatus, "digest: malformed challenge");
        return false;
    }
    return buildDigestAuthorization(details, randomUuidText(), out);
}

// Returns true only when rspauth matches the digest computed from the request's own details,
// whether or not the nonce is then kept.
bool Auth_Info(const std::string &line, const std::string &host, DigestDetails &details)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    if (!parseDetails(line.substr(colon + 1), details)) {
        onvifLog(LogCategory::MsgStatus, "digest: malformed Authentication-Info");
        return false;
    }
    std::string qop;
    auto rspauth = details.find("rspauth");
    if (rspauth == details.end() || !chooseQop(details, qop) || !hashOf(details) ||
        rspauth->second != responseDigest(details, qop, ""))
        return false;
    // Left in place, it would be cached too, and parseDetails would then keep the old value over
    // the next answer's rspauth.
    details.erase(rspauth);
    auto nc = details.find("nc");
    if (nc == details.end())
        return true;
    char *end = nullptr;
    const unsigned long count = std::strtoul(nc->second.c_str(), &end, 16);
    // Counts are hexadecimal: "0000001F" (31) is stored as "00000020" (32), and an answer to count
    // 32 retires the nonce.
    if (nc->second.empty() || *end || count >= kLastNonceCount)
        return true;
    char next[16];
    std::snprintf(next, sizeof next, "%08lX", count + 1);
    nc->second = next;
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_nonceCache[host].push_back(details);
    return true;
}

void clearAuthInfoCache()
{
    std::lock_guard<std::mutex> lock(g_cacheLock);
    g_nonceCache.clear();
}

// Lowers ASCII letters in place, whatever the locale; other bytes stay as they are.
void tolower(char *text)
{
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z')
            *text = char(*text - 'A' + 'a');
}

} // namespace kxonvif
