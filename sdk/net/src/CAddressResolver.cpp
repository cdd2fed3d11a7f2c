/*
 * Asks a server for the host and port of a device. Each public lookup checks the texts it places
 * in the request, builds that request and passes it to exchange, which collects the reply over a
 * socket of its own; the static parser for that kind of reply then reads it. The parsers write
 * their output parameters only once the whole answer is accepted, so a failed lookup leaves the
 * caller's host and port as they were.
 */
#include "CAddressResolver.h"

#include "CNetLog.h"
#include "CSocketGuard.h"
#include "SyncSocket.h"

#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace kxnet {
namespace {

// Limit for a whole reply, headers included; one that is still incomplete after 8192 bytes fails
// the exchange.
constexpr size_t kAnswerCapacity = 8192;
constexpr int kSendTimeoutMs = 5000;
constexpr int kRecvTimeoutMs = 15000;
constexpr int kConnectTimeoutMs = 5000;
constexpr size_t kMaxText = 255;

// A decimal port of 1-65535 and nothing else.
bool readPort(const std::string &text, uint16_t &port)
{
    // Five digits hold at most 99999, so value cannot overflow below. Leading zeros pass: "00080"
    // reads as 80.
    if (text.empty() || text.size() > 5)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint32_t(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = uint16_t(value);
    return true;
}

// The text of an element: from the first '>' after the name up to the last '<' before "/name".
bool elementText(const std::string &answer, size_t from, const char *name, std::string &text, size_t &end)
{
    const size_t at = answer.find(name, from);
    if (at == std::string::npos)
        return false;
    const size_t open = answer.find('>', at);
    const size_t close = answer.find(std::string("/") + name, at + std::strlen(name));
    if (open == std::string::npos || close == std::string::npos || open > close)
        return false;
    // An empty element has its '<' directly behind open and passes with an empty text; refusing
    // that is left to the caller's checks.
    const size_t lt = answer.rfind('<', close);
    if (lt == std::string::npos || lt <= open)
        return false;
    text = answer.substr(open + 1, lt - open - 1);
    end = close;
    return true;
}

// The text behind marker up to the next CR LF.
bool lineAfter(const std::string &answer, const char *marker, std::string &value)
{
    const size_t at = answer.find(marker);
    if (at == std::string::npos)
        return false;
    const size_t start = at + std::strlen(marker);
    // The CR LF must have arrived, so a line cut off at the end of a partial reply is not taken
    // for a shorter value. exchange depends on this while it is still receiving.
    const size_t crlf = answer.find("\r\n", start);
    if (crlf == std::string::npos)
        return false;
    value = answer.substr(start, crlf - start);
    return true;
}

} // namespace

CAddressResolver::CAddressResolver(CSocketGuard *guard) : m_guard(guard) {}

// One object for the whole process, built on the first call and handed out by reference, so a
// change made through it affects later lookups.
ResolverTargets &CAddressResolver::targets()
{
    // The customer's directory service is not reachable from here; its names stay in the reserved
    // documentation domain until a customer build names its own.
    static ResolverTargets t{80,
                             7026,
                             {"dir1.kxdirectory.example.net", "dir2.kxdirectory.example.net",
                              "dir3.kxdirectory.example.net", "dir4.kxdirectory.example.net",
                              "dir5.kxdirectory.example.net", "dir6.kxdirectory.example.net",
                              "dir7.kxdirectory.example.net", "dir8.kxdirectory.example.net"}};
    return t;
}

bool CAddressResolver::isSafeText(const std::string &text)
{
    if (text.empty() || text.size() > kMaxText)
        return false;
    // Characters such as CR, LF, space, '&' and '/' would change the structure of the request the
    // text is placed in.
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool CAddressResolver::parseLookupAnswer(const std::string &answer, std::string &host, uint16_t &port)
{
    const size_t response = answer.find("<response");
    if (response == std::string::npos || answer.find("</response>", response) == std::string::npos)
        return false;
    std::string hostText, portText;
    size_t end = 0;
    // The second search starts at the end of the first element, so MediaPort counts only behind
    // RemoteIP. Passing end twice works because from is taken by value.
    if (!elementText(answer, response, "RemoteIP", hostText, end) ||
        !elementText(answer, end, "MediaPort", portText, end))
        return false;
    uint16_t p = 0;
    if (!isSafeText(hostText) || !readPort(portText, p))
        return false;
    host = hostText;
    port = p;
    return true;
}

bool CAddressResolver::parseDirectoryAnswer(const std::string &answer, std::string &host, uint16_t &port)
{
    std::string hostText, portText;
    if (answer.find("IP: ") == std::string::npos || answer.find("STREAM_PORT: ") == std::string::npos)
        return false;
    if (!lineAfter(answer, "STREAM_PORT: ", portText) || !lineAfter(answer, "IP: ", hostText))
        return false;
    uint16_t p = 0;
    if (!readPort(portText, p) || (!hostText.empty() && !isSafeText(hostText)))
        return false;
    // An empty IP line is a valid answer: host keeps the value the caller passed in and only the
    // port is taken.
    if (!hostText.empty())
        host = hostText;
    port = p;
    return true;
}

bool CAddressResolver::parseRedirect(const std::string &answer, std::string &host)
{
    std::string value;
    if (!lineAfter(answer, "Location:", value) && !lineAfter(answer, "location:", value))
        return false;
    const size_t scheme = value.find("http://");
    if (scheme == std::string::npos)
        return false;
    const size_t start = scheme + 7;
    // The host ends at the port's colon or at the path, whichever comes first.
    const size_t end = value.find_first_of(":/", start);
    std::string text = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!isSafeText(text))
        return false;
    host = text;
    return true;
}

bool CAddressResolver::exchange(const std::string &server, uint16_t port, const std::string &request,
                                Until until, std::string &answer)
{
    SyncSocket socket;
    if (!socket.create(server.c_str(), port, true))
        return false;
    // Armed before connect, so that the guard can already interrupt the connection attempt.
    if (m_guard && !m_guard->arm(socket))
        return false;
    bool ok = socket.setTimeout(SO_SNDTIMEO, kSendTimeoutMs) &&
              socket.setTimeout(SO_RCVTIMEO, kRecvTimeoutMs) && socket.connect(kConnectTimeoutMs) &&
              socket.sendAll(request.data(), request.size());
    if (ok) {
        // Received until the answer reads whole; a peer that closes or a full buffer ends it earlier.
        char buf[kAnswerCapacity];
        size_t have = 0;
        ok = false;
        while (have < sizeof buf) {
            size_t got = 0;
            if (!socket.recvAtLeast(buf + have, 1, sizeof buf - have, &got))
                break;
            have += got;
            answer.assign(buf, have);
            std::string host;
            uint16_t p = 0;
            // A lookup reply ends at its closing tag even if its content is bad; parseLookupAnswer
            // judges that afterwards. For the other two kinds the loop goes on until their parser
            // accepts the text. host and p are discarded, because the caller parses the answer
            // again.
            if ((until == Until::LookupAnswer && answer.find("</response>") != std::string::npos) ||
                (until == Until::DirectoryAnswer && parseDirectoryAnswer(answer, host, p)) ||
                (until == Until::Redirect && parseRedirect(answer, host))) {
                ok = true;
                break;
            }
        }
    }
    // Reached on success and failure alike once the guard is armed, and before socket goes out of
    // scope.
    if (m_guard)
        m_guard->disarmAndClose(socket);
    return ok;
}

bool CAddressResolver::lookupId(const std::string &deviceId, const std::string &server, bool secondForm,
                                std::string &host, uint16_t &port)
{
    const char *kind = secondForm ? "LOGIN_TYPE_TALSO_ID_V2" : "LOGIN_TYPE_ID";
    CNetLog::instance().write(LogSwitch::MsgStatus, "%s, start get ID:%s\n", kind, deviceId.c_str());
    bool ok = false;
    // A refused name skips the exchange but still reaches the stop line below, so each start in
    // the log has its stop.
    if (!isSafeText(deviceId) || !isSafeText(server)) {
        CNetLog::instance().write(LogSwitch::MsgStatus,
                                  "device ID or lookup server refused: not a plain name\n");
    } else {
        const std::string request = (secondForm ? "GET /get_info?dev_id=" + deviceId + " HTTP/1.1\r\n"
                                                : "GET /queryinfo.php?DevID=" + deviceId + "? HTTP/1.1\r\n") +
                                    "Accept: */*\r\nAccept-Language: zh-cn\r\nHost: " + server + "\r\n\r\n";
        std::string answer;
        ok = exchange(server, targets().httpPort, request, Until::LookupAnswer, answer) &&
             parseLookupAnswer(answer, host, port);
    }
    CNetLog::instance().write(LogSwitch::MsgStatus, "LOGIN_TYPE_ID, stop get ID:%s, result:%d\n", deviceId.c_str(), ok ? 1 : 0);
    return ok;
}

bool CAddressResolver::queryDirectory(const std::string &deviceId, const std::string &server,
                                      std::string &host, uint16_t &port)
{
    bool listed = false;
    for (const std::string &name : targets().directoryHosts)
        listed |= name == server;
    if (!listed || !isSafeText(deviceId)) {
        CNetLog::instance().write(LogSwitch::MsgStatus,
                                  "directory query refused: server not listed or bad ID\n");
        return false;
    }
    const std::string request = "DIRGETSVRINFO BMSP/0.3\r\nID:" + deviceId + "\r\n\r\n\r\n";
    std::string answer;
    // Can return true with host unchanged, when the directory sends an empty IP line, so the
    // caller needs a usable host in it beforehand.
    return exchange(server, targets().directoryPort, request, Until::DirectoryAnswer, answer) &&
           parseDirectoryAnswer(answer, host, port);
}

bool CAddressResolver::followRedirect(const std::string &server, std::string &host)
{
    if (!isSafeText(server)) {
        CNetLog::instance().write(LogSwitch::MsgStatus, "DDNS name refused: not a plain name\n");
        return false;
    }
    const std::string request =
        "GET / HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nHost: " + server + "\r\n\r\n";
    std::string answer;
    return exchange(server, targets().httpPort, request, Until::Redirect, answer) &&
           parseRedirect(answer, host);
}

} // namespace kxnet
