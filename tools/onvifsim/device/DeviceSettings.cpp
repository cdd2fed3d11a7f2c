// The simulated camera's network, NTP, account and maintenance operations.
#include "device/DeviceService.h"

#include <algorithm>
#include <cctype>

namespace onvifsim {

int DeviceService::GetNetworkInterfaces(_tds__GetNetworkInterfaces *, _tds__GetNetworkInterfacesResponse &response)
{
    if (int refused = checkToken())
        return refused;
    auto *nic = soap_new_tt__NetworkInterface(soap);
    // The one interface there is. SetNetworkInterfaces accepts exactly this token, so the two must
    // be changed together.
    nic->token = "eth0";
    nic->Enabled = true;
    nic->Info = soap_new_tt__NetworkInterfaceInfo(soap);
    nic->Info->HwAddress = "00:1a:2b:3c:4d:5e";
    nic->IPv4 = soap_new_tt__IPv4NetworkInterface(soap);
    nic->IPv4->Enabled = true;
    nic->IPv4->Config = soap_new_tt__IPv4Configuration(soap);
    auto *address = soap_new_tt__PrefixedIPv4Address(soap);
    address->Address = m_ipAddress;
    address->PrefixLength = m_prefix;
    // The same stored address is reported either way; the DHCP flag only decides whether it
    // appears under FromDHCP or in the Manual list.
    if (m_dhcp) {
        nic->IPv4->Config->DHCP = true;
        nic->IPv4->Config->FromDHCP = address;
    } else
        nic->IPv4->Config->Manual.push_back(address);
    response.NetworkInterfaces.push_back(nic);
    return SOAP_OK;
}

int DeviceService::GetNTP(_tds__GetNTP *, _tds__GetNTPResponse &response)
{
    if (int refused = checkToken())
        return refused;
    response.NTPInformation = soap_new_tt__NTPInformation(soap);
    response.NTPInformation->FromDHCP = false;
    auto *server = soap_new_tt__NetworkHost(soap);
    // The type is held as an int in the class and turned back into the generated enum here.
    server->Type = tt__NetworkHostType(m_ntpType);
    // The address fields are string pointers, and the conditional below picks which one of the
    // three receives the text. The starting type IPv4 fills IPv4Address; after a SetNTP with type
    // DNS the text goes to DNSname, and the other two stay null and out of the reply.
    std::string *text = soap_new_std__string(soap);
    *text = m_ntpAddress;
    (m_ntpType == tt__NetworkHostType__DNS    ? server->DNSname
     : m_ntpType == tt__NetworkHostType__IPv6 ? server->IPv6Address
                                              : server->IPv4Address) = text;
    response.NTPInformation->NTPManual.push_back(server);
    return SOAP_OK;
}

int DeviceService::SetNTP(_tds__SetNTP *request, _tds__SetNTPResponse &)
{
    if (int refused = checkToken())
        return refused;
    // Only the first server of the list is used; further ones are ignored without a fault.
    if (!request || request->NTPManual.empty() || !request->NTPManual[0])
        return soap_sender_fault(soap, "no NTP server", nullptr);
    const tt__NetworkHost &server = *request->NTPManual[0];
    // If several fields are filled, the DNS name wins over IPv4, and IPv4 over IPv6.
    const std::string *text = server.DNSname ? server.DNSname : server.IPv4Address ? server.IPv4Address
                                                                                   : server.IPv6Address;
    // Refused before either member is written, so a bad request leaves the previous server fully
    // in place.
    if (!text)
        return soap_sender_fault(soap, "NTP server without address", nullptr);
    m_ntpType = server.Type;
    m_ntpAddress = *text;
    return SOAP_OK;
}

int DeviceService::SetUser(_tds__SetUser *request, _tds__SetUserResponse &)
{
    if (int refused = checkToken())
        return refused;
    // Only the presence of a user is checked. The configuration is read-only here, so the account
    // that checkToken() compares with stays the same after a successful answer.
    if (!request || request->User.empty())
        return soap_sender_fault(soap, "no user", nullptr);
    return SOAP_OK;
}

int DeviceService::SystemReboot(_tds__SystemReboot *, _tds__SystemRebootResponse &response)
{
    if (int refused = checkToken())
        return refused;
    // Just the message is sent: the process keeps running, and settings made by earlier requests
    // keep their values.
    response.Message = "Rebooting in 30 seconds";
    return SOAP_OK;
}

int DeviceService::SetSystemFactoryDefault(_tds__SetSystemFactoryDefault *request,
                                           _tds__SetSystemFactoryDefaultResponse &)
{
    if (int refused = checkToken())
        return refused;
    if (!request)
        return soap_sender_fault(soap, "no request", nullptr);
    return SOAP_OK;
}

int DeviceService::GetDNS(_tds__GetDNS *, _tds__GetDNSResponse &response)
{
    if (int refused = checkToken())
        return refused;
    response.DNSInformation = soap_new_tt__DNSInformation(soap);
    auto *dns = soap_new_tt__IPAddress(soap);
    dns->Type = tt__IPType__IPv4;
    // The address is an optional string pointer, so it is allocated on the context first and then
    // filled from m_dns.
    dns->IPv4Address = soap_new_std__string(soap);
    *dns->IPv4Address = m_dns;
    response.DNSInformation->DNSManual.push_back(dns);
    return SOAP_OK;
}

int DeviceService::SetDNS(_tds__SetDNS *request, _tds__SetDNSResponse &)
{
    if (int refused = checkToken())
        return refused;
    // The tests run from left to right and each one protects the next dereference. A first entry
    // with only an IPv6 address is refused too, since m_dns is reported as IPv4.
    if (!request || request->DNSManual.empty() || !request->DNSManual[0] || !request->DNSManual[0]->IPv4Address)
        return soap_sender_fault(soap, "no DNS server", nullptr);
    m_dns = *request->DNSManual[0]->IPv4Address;
    return SOAP_OK;
}

int DeviceService::GetNetworkDefaultGateway(_tds__GetNetworkDefaultGateway *,
                                            _tds__GetNetworkDefaultGatewayResponse &response)
{
    if (int refused = checkToken())
        return refused;
    response.NetworkGateway = soap_new_tt__NetworkGateway(soap);
    response.NetworkGateway->IPv4Address.push_back(m_gateway);
    return SOAP_OK;
}

int DeviceService::SetNetworkDefaultGateway(_tds__SetNetworkDefaultGateway *request,
                                            _tds__SetNetworkDefaultGatewayResponse &)
{
    if (int refused = checkToken())
        return refused;
    if (!request || request->IPv4Address.empty())
        return soap_sender_fault(soap, "no gateway", nullptr);
    // The first address replaces the old gateway; its text is not examined, and
    // GetNetworkDefaultGateway returns it as it came.
    m_gateway = request->IPv4Address[0];
    return SOAP_OK;
}

int DeviceService::GetNetworkProtocols(_tds__GetNetworkProtocols *, _tds__GetNetworkProtocolsResponse &response)
{
    if (int refused = checkToken())
        return refused;
    // m_httpPort is 0 until a client sets it, and until then the port really bound is reported.
    // With 8080 bound the first reply says HTTP 8080, HTTPS 443 and RTSP 554.
    const std::pair<tt__NetworkProtocolType, int> kProtocols[] = {
        {tt__NetworkProtocolType__HTTP, m_httpPort ? m_httpPort : m_boundPort},
        {tt__NetworkProtocolType__HTTPS, 443},
        {tt__NetworkProtocolType__RTSP, m_rtspPort},
    };
    for (const auto &row : kProtocols) {
        auto *p = soap_new_tt__NetworkProtocol(soap);
        p->Name = row.first;
        // HTTPS is listed with its port but marked disabled; HTTP and RTSP are always enabled.
        p->Enabled = row.first != tt__NetworkProtocolType__HTTPS;
        p->Port.push_back(row.second);
        response.NetworkProtocols.push_back(p);
    }
    return SOAP_OK;
}

int DeviceService::SetNetworkProtocols(_tds__SetNetworkProtocols *request, _tds__SetNetworkProtocolsResponse &)
{
    if (int refused = checkToken())
        return refused;
    if (!request)
        return soap_sender_fault(soap, "no protocols", nullptr);
    // Entries are taken one by one, and those without a port are skipped. A request with HTTP 8000
    // and HTTPS 8443 changes only HTTP; the next GetNetworkProtocols says 8000 and still 443. The
    // new port is only reported: address() keeps using the bound or configured one. If a protocol
    // occurs twice, the last entry wins, and HTTP port 0 brings back the bound port.
    for (const tt__NetworkProtocol *p : request->NetworkProtocols) {
        if (!p || p->Port.empty())
            continue;
        if (p->Name == tt__NetworkProtocolType__HTTP)
            m_httpPort = p->Port[0];
        else if (p->Name == tt__NetworkProtocolType__RTSP)
            m_rtspPort = p->Port[0];
    }
    return SOAP_OK;
}

int DeviceService::SetNetworkInterfaces(_tds__SetNetworkInterfaces *request, _tds__SetNetworkInterfacesResponse &response)
{
    if (int refused = checkToken())
        return refused;
    // The order matters, as each null test guards the access after it. Nothing has been stored yet
    // when the fault is returned.
    if (!request || request->InterfaceToken != "eth0" || !request->NetworkInterface ||
        !request->NetworkInterface->IPv4)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such interface", nullptr);
    const tt__IPv4NetworkInterfaceSetConfiguration &ipv4 = *request->NetworkInterface->IPv4;
    // DHCP is an optional pointer and a missing one counts as off, so a request carrying only a
    // manual address also ends DHCP.
    m_dhcp = ipv4.DHCP && *ipv4.DHCP;
    // Without a manual entry the earlier address and prefix stay. Switching to DHCP alone
    // therefore reports the old address under FromDHCP.
    if (!ipv4.Manual.empty() && ipv4.Manual[0]) {
        m_ipAddress = ipv4.Manual[0]->Address;
        m_prefix = ipv4.Manual[0]->PrefixLength;
    }
    // As cameras do after an address change.
    response.RebootNeeded = true;
    return SOAP_OK;
}

int DeviceService::GetHostname(_tds__GetHostname *, _tds__GetHostnameResponse &response)
{
    if (int refused = checkToken())
        return refused;
    response.HostnameInformation = soap_new_tt__HostnameInformation(soap);
    response.HostnameInformation->FromDHCP = false;
    // An empty name is answered without the Name element. SetHostname refuses empty names, so this
    // case comes from the configured hostName.
    if (!m_hostName.empty()) {
        response.HostnameInformation->Name = soap_new_std__string(soap);
        *response.HostnameInformation->Name = m_hostName;
    }
    return SOAP_OK;
}

int DeviceService::SetHostname(_tds__SetHostname *request, _tds__SetHostnameResponse &)
{
    if (int refused = checkToken())
        return refused;
    // Letters, digits, '-' and '.', as a host name may hold.
    const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; };
    // 253 characters is the longest host name DNS allows in text form. "cam-1.lan" passes and
    // "cam_1" fails on the underscore. The test takes unsigned char because std::isalnum is
    // undefined for negative values, which bytes above 127 can be in a plain char. The size test
    // also refuses an empty name, which all_of alone would accept.
    if (!request || request->Name.empty() || request->Name.size() > 253 ||
        !std::all_of(request->Name.begin(), request->Name.end(), allowed))
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "invalid host name", nullptr);
    m_hostName = request->Name;
    return SOAP_OK;
}

} // namespace onvifsim
