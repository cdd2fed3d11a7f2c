// One ONVIF request (or a short series) through a generated proxy: SOAP time-outs, a fresh
// WS-Addressing MessageID per request and the WS-Security UsernameToken. The proxy and everything
// its answers hold go with the guard, so callers copy what they need first.
#pragma once
#include "SoapSupport.h"
#include "WSuserToken.h"

#include "wsaapi.h"

#include <string>

namespace kxonvif {

template <class Proxy> class OnvifProxyGuard
{
public:
    static constexpr int kReceiveSeconds = 30;
    static constexpr int kSendSeconds = 20;
    static constexpr int kConnectSeconds = 30;

    OnvifProxyGuard(std::string address, int port, std::string user, std::string password)
        : m_address(std::move(address)), m_port(port), m_user(std::move(user)),
          m_password(std::move(password))
    {
        setSoapTimeouts(m_proxy.soap, kReceiveSeconds, kSendSeconds, kConnectSeconds);
        setHttpCredentials(m_proxy.soap, m_user, m_password);
        m_token.setHttpAccount(m_user, m_password);
    }
    ~OnvifProxyGuard() { m_proxy.destroy(); }
    OnvifProxyGuard(const OnvifProxyGuard &) = delete;
    OnvifProxyGuard &operator=(const OnvifProxyGuard &) = delete;

    Proxy &proxy() { return m_proxy; }
    soap *context() { return m_proxy.soap; }
    const std::string &address() const { return m_address; }
    int port() const { return m_port; }

    /** Readies the next request: a new header with a fresh MessageID and, when authenticate is set,
     *  the UsernameToken (its time from the host's clock when the camera's cannot be read). Returns
     *  whether the token was added; a request without one still goes out (it needs no
     *  authentication, or memory ran out). */
    bool prepare(bool authenticate)
    {
        m_proxy.soap->header = nullptr;
        putMessageId(m_proxy.soap);
        if (!authenticate)
            return false;
        std::string created;
        if (!m_token.get_created(created, m_address, m_port, false))
            return false;
        return m_token.soap_wsse_userToken(m_proxy.soap, created, soap_wsa_rand_uuid(m_proxy.soap), m_user,
                                           m_password);
    }

private:
    Proxy m_proxy;
    std::string m_address;
    int m_port;
    std::string m_user;
    std::string m_password;
    WSuserToken m_token;
};

} // namespace kxonvif
