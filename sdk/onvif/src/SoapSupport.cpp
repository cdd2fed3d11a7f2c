#include "SoapSupport.h"

#include "HttpDigest.h"
#include "OnvifLog.h"
#include "XmlBounds.h"
#include "http/HttpAnswer.h"

#include "soapH.h"
#include "wsaapi.h"

#include <kxcommon/TimeScale.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace kxonvif {

namespace {

using Clock = std::chrono::steady_clock;

const char kPeerGuardId[] = "kxonvif-peer-guard";
// A request this large is not ours to repeat; its 401 stays the result.
constexpr std::size_t kMaxRepeatedRequest = 1024 * 1024;

// gSOAP reads positive time-outs as seconds and negative ones as microseconds.
int soapTimeout(int seconds)
{
    const uint64_t ms = kxcommon::scaledMs(uint64_t(seconds) * 1000);
    if (ms % 1000 == 0)
        return int(ms / 1000);
    return -int(ms * 1000);
}

// Per context: the hooks it chains to, the account for a Digest answer, and the state of the request in
// flight.
struct PeerGuard
{
    SOAP_SOCKET (*fopen)(soap *, const char *, const char *, int) = nullptr;
    int (*fsend)(soap *, const char *, std::size_t) = nullptr;
    std::size_t (*frecv)(soap *, char *, std::size_t) = nullptr;
    int (*fparse)(soap *) = nullptr;
    int (*fpreparerecv)(soap *, const char *, std::size_t) = nullptr;
    int (*fprepareinitrecv)(soap *) = nullptr;

    uint64_t totalMs = 0;
    std::string user, password;

    enum class Phase
    {
        Idle,
        Sending,
        Receiving,
    };
    Phase phase = Phase::Idle;
    Clock::time_point deadline;
    std::string endpoint, host;
    int port = 0;
    std::string request; // as sent, to repeat it with an Authorization
    bool requestWhole = true;
    bool headSeen = false;
    bool retried = false;
    std::string pending; // answer bytes read ahead of gSOAP
    std::size_t pendingAt = 0;
    bool inBody = false;
    CXmlDepthScan scan;
    PeerBound exceeded = PeerBound::None;
    bool datagramTaken = false; // UDP: the message's one datagram was read

    void beginRequest()
    {
        phase = Phase::Sending;
        deadline = Clock::now() + std::chrono::milliseconds(totalMs);
        request.clear();
        requestWhole = true;
        headSeen = retried = inBody = false;
        pending.clear();
        pendingAt = 0;
        scan.reset();
        exceeded = PeerBound::None;
    }
};

PeerGuard *guardOf(soap *s)
{
    return static_cast<PeerGuard *>(soap_lookup_plugin(s, kPeerGuardId));
}

bool isUdp(soap *s)
{
    return (s->omode & SOAP_IO_UDP) != 0;
}

SOAP_SOCKET guardOpen(soap *s, const char *endpoint, const char *host, int port)
{
    PeerGuard *g = guardOf(s);
    g->beginRequest();
    g->endpoint = endpoint ? endpoint : "";
    g->host = host ? host : "";
    g->port = port;
    return g->fopen(s, endpoint, host, port);
}

int guardSend(soap *s, const char *data, std::size_t size)
{
    PeerGuard *g = guardOf(s);
    if (!isUdp(s)) {
        if (g->phase != PeerGuard::Phase::Sending)
            g->beginRequest(); // the next request on a kept connection
        if (g->request.size() + size <= kMaxRepeatedRequest)
            g->request.append(data, size);
        else
            g->requestWhole = false;
    }
    return g->fsend(s, data, size);
}

// One receive that ends no later than the request's deadline.
std::size_t boundedRecv(soap *s, PeerGuard *g, char *buffer, std::size_t size)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(g->deadline - Clock::now()).count();
    if (left <= 0) {
        g->exceeded = PeerBound::TimedOut;
        return 0;
    }
    const int saved = s->recv_timeout;
    const int64_t savedUs = saved > 0 ? int64_t(saved) * 1000000 : -int64_t(saved);
    if (saved == 0 || left < savedUs)
        s->recv_timeout = -int(std::max<int64_t>(left, 1000));
    const std::size_t got = g->frecv(s, buffer, size);
    s->recv_timeout = saved;
    if (got == 0 && Clock::now() >= g->deadline)
        g->exceeded = PeerBound::TimedOut;
    return got;
}

// The request as sent, with an Authorization header behind its request line.
std::string withAuthorization(const std::string &request, const std::string &authorization)
{
    const std::size_t lineEnd = request.find("\r\n");
    return request.substr(0, lineEnd + 2) + "Authorization: " + authorization + "\r\n" +
           request.substr(lineEnd + 2);
}

// Every WWW-Authenticate value of a 401 head; empty for any other status.
std::vector<std::string> challengesOf(const std::string &head)
{
    std::vector<std::string> challenges;
    if (head.compare(0, 7, "HTTP/1.") != 0 || head.size() < 12 || head.compare(8, 4, " 401") != 0)
        return challenges;
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        at = head.find("\r\n", start);
        const std::string line = head.substr(start, at == std::string::npos ? std::string::npos : at - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && strncasecmp(line.c_str(), "WWW-Authenticate", colon) == 0 &&
            colon == std::strlen("WWW-Authenticate")) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            if (!value.empty())
                challenges.push_back(value);
        }
    }
    return challenges;
}

// The Authorization answering a 401 head, "" when there is nothing this client may answer.
std::string digestAnswer(PeerGuard *g, const std::string &head)
{
    const ChosenAuth chosen = chooseAuth(challengesOf(head));
    if (chosen.scheme != ChosenAuth::Digest)
        return {};
    // The request line names the method and the URI the digest covers.
    const std::size_t methodEnd = g->request.find(' ');
    const std::size_t uriEnd = g->request.find(' ', methodEnd + 1);
    if (methodEnd == std::string::npos || uriEnd == std::string::npos)
        return {};
    const std::string method = g->request.substr(0, methodEnd);
    const std::string uri = g->request.substr(methodEnd + 1, uriEnd - methodEnd - 1);
    for (const std::string &challenge : chosen.digestChallenges) {
        DigestDetails details;
        std::string value;
        if (challenge2auth(challenge, g->user, g->password, g->host, uri, method, value, details))
            return value;
    }
    return {};
}

// Sends the request again with the Digest answer on a new connection: the camera may close after its
// 401, and what is left of that answer is of no use.
bool repeatWithDigest(soap *s, PeerGuard *g, const std::string &authorization)
{
    if (soap_valid_socket(s->socket))
        s->fclosesocket(s, s->socket);
    s->socket = SOAP_INVALID_SOCKET;
    const SOAP_SOCKET socket = g->fopen(s, g->endpoint.c_str(), g->host.c_str(), g->port);
    if (!soap_valid_socket(socket))
        return false;
    s->socket = socket;
    const std::string repeated = withAuthorization(g->request, authorization);
    return g->fsend(s, repeated.data(), repeated.size()) == SOAP_OK;
}

// Reads the answer's head ahead of gSOAP, so that a 401 can be answered before gSOAP takes it as the
// result. False when the connection ended without a byte.
bool readHead(soap *s, PeerGuard *g)
{
    char chunk[4096];
    while (g->pending.find("\r\n\r\n") == std::string::npos && g->pending.size() < kMaxAnswerHead) {
        const std::size_t got = boundedRecv(s, g, chunk, sizeof chunk);
        if (got == 0)
            return !g->pending.empty();
        g->pending.append(chunk, got);
    }
    const std::size_t blank = g->pending.find("\r\n\r\n");
    if (blank == std::string::npos || g->retried || g->user.empty() || !g->requestWhole || g->request.empty())
        return true;
    const std::string authorization = digestAnswer(g, g->pending.substr(0, blank + 2));
    if (authorization.empty())
        return true;
    g->retried = true;
    g->pending.clear();
    g->pendingAt = 0;
    if (!repeatWithDigest(s, g, authorization)) {
        onvifLog(LogCategory::MsgStatus, "soap %s: request not repeated with its Digest answer",
                 g->endpoint.c_str());
        return false;
    }
    return true;
}

std::size_t guardRecv(soap *s, char *buffer, std::size_t size)
{
    PeerGuard *g = guardOf(s);
    if (isUdp(s)) {
        // Each datagram is a message of its own: a cut one ends there rather than taking the next
        // sender's datagram as its rest. The search bounds its waiting itself.
        if (g->datagramTaken)
            return 0;
        g->datagramTaken = true;
        g->scan.reset();
        g->exceeded = PeerBound::None;
        g->inBody = true;
        return g->frecv(s, buffer, size);
    }
    if (g->phase != PeerGuard::Phase::Receiving) {
        g->phase = PeerGuard::Phase::Receiving;
        g->headSeen = false;
    }
    if (!g->headSeen) {
        g->headSeen = true;
        if (!readHead(s, g))
            return 0;
    }
    if (g->pendingAt < g->pending.size()) {
        const std::size_t n = std::min(size, g->pending.size() - g->pendingAt);
        std::memcpy(buffer, g->pending.data() + g->pendingAt, n);
        g->pendingAt += n;
        return n;
    }
    return boundedRecv(s, g, buffer, size);
}

int scanBody(soap *s, PeerGuard *g, const char *data, std::size_t size)
{
    switch (g->scan.feed(data, size)) {
    case CXmlDepthScan::Verdict::Within:
        return SOAP_OK;
    case CXmlDepthScan::Verdict::TooDeep:
        g->exceeded = PeerBound::TooDeep;
        return s->error = SOAP_LEVEL;
    case CXmlDepthScan::Verdict::TooLarge:
        g->exceeded = PeerBound::TooLarge;
        return s->error = SOAP_LENGTH;
    }
    return SOAP_OK;
}

// Bytes on their way to the parser, inflated where the answer was compressed. The HTTP head goes by
// too; the scan starts behind it.
int guardPrepareRecv(soap *s, const char *data, std::size_t size)
{
    PeerGuard *g = guardOf(s);
    if (g->inBody) {
        if (int error = scanBody(s, g, data, size))
            return error;
    }
    return g->fpreparerecv ? g->fpreparerecv(s, data, size) : SOAP_OK;
}

int guardParse(soap *s)
{
    PeerGuard *g = guardOf(s);
    g->inBody = false;
    if (int error = g->fparse(s))
        return error;
    g->inBody = true;
    // What came in the head's receive and follows it; compressed bytes are scanned once inflated.
    if (s->zlib_in == SOAP_ZLIB_NONE && s->bufidx < s->buflen)
        return scanBody(s, g, s->buf + s->bufidx, s->buflen - s->bufidx);
    return SOAP_OK;
}

int guardPrepareInitRecv(soap *s)
{
    PeerGuard *g = guardOf(s);
    g->datagramTaken = false;
    return g->fprepareinitrecv ? g->fprepareinitrecv(s) : SOAP_OK;
}

int guardCopy(soap *, soap_plugin *dst, soap_plugin *src)
{
    dst->data = new PeerGuard(*static_cast<PeerGuard *>(src->data));
    return SOAP_OK;
}

void guardDelete(soap *, soap_plugin *p)
{
    delete static_cast<PeerGuard *>(p->data);
    p->data = nullptr;
}

int guardCreate(soap *s, soap_plugin *p, void *)
{
    auto *g = new PeerGuard;
    g->fopen = s->fopen;
    g->fsend = s->fsend;
    g->frecv = s->frecv;
    g->fparse = s->fparse;
    g->fpreparerecv = s->fpreparerecv;
    g->fprepareinitrecv = s->fprepareinitrecv;
    s->fopen = guardOpen;
    s->fsend = guardSend;
    s->frecv = guardRecv;
    s->fparse = guardParse;
    s->fpreparerecv = guardPrepareRecv;
    s->fprepareinitrecv = guardPrepareInitRecv;
    p->id = kPeerGuardId;
    p->data = g;
    p->fcopy = guardCopy;
    p->fdelete = guardDelete;
    return SOAP_OK;
}

PeerGuard *installedGuard(soap *s)
{
    if (PeerGuard *g = guardOf(s))
        return g;
    if (soap_register_plugin(s, guardCreate) != SOAP_OK)
        throw std::bad_alloc();
    return guardOf(s);
}

} // namespace

void setSoapTimeouts(soap *soap, int receiveSeconds, int sendSeconds, int connectSeconds)
{
    soap->recv_timeout = soapTimeout(receiveSeconds);
    soap->send_timeout = soapTimeout(sendSeconds);
    soap->connect_timeout = soapTimeout(connectSeconds);
    // gSOAP's own total counts whole seconds from a start of its own: a backstop a second behind the
    // guard's exact one, so that the guard is the one to report it.
    soap->transfer_timeout = soap->recv_timeout > 0 ? soap->recv_timeout + 1 : 0;
    soap->recv_maxlength = kMaxXmlBytes;
    soap->maxlevel = kMaxXmlDepth;
    installedGuard(soap)->totalMs = kxcommon::scaledMs(uint64_t(receiveSeconds) * 1000);
}

void setHttpCredentials(soap *soap, const std::string &user, const std::string &password)
{
    PeerGuard *g = installedGuard(soap);
    g->user = user;
    g->password = password;
}

PeerBound peerBound(soap *soap)
{
    PeerGuard *g = guardOf(soap);
    if (g && g->exceeded != PeerBound::None)
        return g->exceeded;
    // gSOAP's own checks: the length bound, and its guard against inflating at a bomb's ratio.
    if ((soap->recv_maxlength && soap->count > soap->recv_maxlength) ||
        (soap->error == SOAP_ZLIB_ERROR && soap->count > SOAP_MAXINFLATESIZE))
        return PeerBound::TooLarge;
    return PeerBound::None;
}

void putMessageId(soap *soap)
{
    if (!soap->header)
        soap->header = soap_new_SOAP_ENV__Header(soap);
    soap->header->wsa__MessageID = soap_strdup(soap, soap_wsa_rand_uuid(soap));
}

std::string soapErrorText(soap *soap)
{
    if (soap->error == SOAP_OK)
        return "ok";
    switch (peerBound(soap)) {
    case PeerBound::TooLarge:
        return "answer larger than " + std::to_string(kMaxXmlBytes) + " bytes";
    case PeerBound::TooDeep:
        return "answer nested deeper than " + std::to_string(kMaxXmlDepth) + " elements";
    case PeerBound::TimedOut:
        return "no whole answer within " + std::to_string(guardOf(soap)->totalMs) + " ms";
    case PeerBound::None:
        break;
    }
    const char *code = *soap_faultcode(soap);
    const char *subcode = soap_fault_subcode(soap);
    const char *reason = soap_fault_string(soap);
    std::string text = "soap error " + std::to_string(soap->error);
    if (code)
        text += std::string(" ") + code;
    if (subcode)
        text += std::string(" ") + subcode;
    if (reason)
        text += std::string(": ") + reason;
    return text;
}

bool isFault(soap *soap)
{
    return soap->error == SOAP_FAULT || soap->error == SOAP_CLI_FAULT || soap->error == SOAP_SVR_FAULT;
}

bool isLoginRefusal(soap *soap)
{
    return isFault(soap) || soap->error == 401;
}

bool isTransportFailure(soap *soap)
{
    const PeerBound bound = peerBound(soap);
    if (bound == PeerBound::TooLarge || bound == PeerBound::TooDeep)
        return false; // an answer came, one not to be read
    return !isFault(soap) && (soap->error == SOAP_TCP_ERROR || soap->error == SOAP_UDP_ERROR ||
                              soap->error == SOAP_EOF || soap->errnum != 0 || bound == PeerBound::TimedOut);
}

bool isAuthenticationFault(soap *soap)
{
    if (!isFault(soap))
        return false;
    const char *subcode = soap_fault_subcode(soap);
    return subcode && (std::strstr(subcode, "FailedAuthentication") || std::strstr(subcode, "NotAuthorized"));
}

} // namespace kxonvif
