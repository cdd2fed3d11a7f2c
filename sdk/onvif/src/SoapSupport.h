// Small helpers around a gSOAP context shared by the request wrapper, the token and the search, and
// the bounds every request of the library keeps to whatever the peer does: one total time for the
// whole exchange, a size bound on the answer (after any inflation) and a depth bound on its XML, checked
// before the parser sees the bytes. A 401 naming a Digest challenge is answered once, on a new
// connection, when the context was given credentials.
#pragma once
#include <cstdint>
#include <string>

struct soap;

namespace kxonvif {

/** Which bound ended the last request of a context. */
enum class PeerBound
{
    None,
    TooLarge, // answer over the size bound
    TooDeep,  // XML nested deeper than the depth bound
    TimedOut, // no whole answer within the total time
};

/** Sets the receive, send and connect time-outs, in seconds before the test time scale, and the bounds
 *  above; the whole of one request (connection, request, answer) must end within receiveSeconds. */
void setSoapTimeouts(soap *soap, int receiveSeconds, int sendSeconds, int connectSeconds);
/** The account that answers an HTTP Digest challenge of the camera (copied). Before setSoapTimeouts
 *  or after; without it a 401 stays the request's result. */
void setHttpCredentials(soap *soap, const std::string &user, const std::string &password);
/** The bound that ended the last request, None when it ended otherwise. */
PeerBound peerBound(soap *soap);
/** Gives the context a header (kept when it has one) with a fresh random WS-Addressing MessageID. */
void putMessageId(soap *soap);
/** One line for logs and messages: the bound passed, the fault code, subcode and reason, or the
 *  transport error. */
std::string soapErrorText(soap *soap);
/** True when the peer answered with a SOAP fault. */
bool isFault(soap *soap);
/** True when the answer was a fault refusing the request's credentials. */
bool isAuthenticationFault(soap *soap);
/** True when the camera refused the request: a SOAP fault, or HTTP 401 (after the Digest answer). */
bool isLoginRefusal(soap *soap);
/** True when the request failed without an answer (no connection, time-out, connection closed). */
bool isTransportFailure(soap *soap);

} // namespace kxonvif
