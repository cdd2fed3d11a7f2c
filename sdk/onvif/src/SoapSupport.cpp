#include "SoapSupport.h"

#include "soapH.h"
#include "wsaapi.h"

#include <kxcommon/TimeScale.h>

#include <cstring>

namespace kxonvif {

namespace {

// gSOAP reads positive time-outs as seconds and negative ones as microseconds.
int soapTimeout(int seconds)
{
    const uint64_t ms = kxcommon::scaledMs(uint64_t(seconds) * 1000);
    if (ms % 1000 == 0)
        return int(ms / 1000);
    return -int(ms * 1000);
}

} // namespace

void setSoapTimeouts(soap *soap, int receiveSeconds, int sendSeconds, int connectSeconds)
{
    soap->recv_timeout = soapTimeout(receiveSeconds);
    soap->send_timeout = soapTimeout(sendSeconds);
    soap->connect_timeout = soapTimeout(connectSeconds);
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

bool isTransportFailure(soap *soap)
{
    return !isFault(soap) && (soap->error == SOAP_TCP_ERROR || soap->error == SOAP_UDP_ERROR ||
                              soap->error == SOAP_EOF || soap->errnum != 0);
}

bool isAuthenticationFault(soap *soap)
{
    if (!isFault(soap))
        return false;
    const char *subcode = soap_fault_subcode(soap);
    return subcode && (std::strstr(subcode, "FailedAuthentication") || std::strstr(subcode, "NotAuthorized"));
}

} // namespace kxonvif
