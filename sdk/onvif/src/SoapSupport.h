// Small helpers around a gSOAP context shared by the request wrapper, the token and the search.
#pragma once
#include <string>

struct soap;

namespace kxonvif {

/** Sets the receive, send and connect time-outs, in seconds before the test time scale. */
void setSoapTimeouts(soap *soap, int receiveSeconds, int sendSeconds, int connectSeconds);
/** Gives the context a header (kept when it has one) with a fresh random WS-Addressing MessageID. */
void putMessageId(soap *soap);
/** One line for logs and messages: the fault code, subcode and reason, or the transport error. */
std::string soapErrorText(soap *soap);
/** True when the peer answered with a SOAP fault. */
bool isFault(soap *soap);
/** True when the answer was a fault refusing the request's credentials. */
bool isAuthenticationFault(soap *soap);
/** True when the request failed without an answer (no connection, time-out, connection closed). */
bool isTransportFailure(soap *soap);

} // namespace kxonvif
