// The simulated camera's network, NTP, account and maintenance operations.
#include "device/DeviceService.h"

namespace onvifsim {

int DeviceService::GetNetworkInterfaces(_tds__GetNetworkInterfaces *, _tds__GetNetworkInterfacesResponse &response)
{
    if (int refused = checkToken())
        return refused;
    auto *nic = soap_new_tt__NetworkInterface(soap);
    nic->token = "eth0";
    nic->Enabled = true;
    nic->Info = soap_new_tt__NetworkInterfaceInfo(soap);
    nic->Info->HwAddress = "00:1a:2b:3c:4d:5e";
    nic->IPv4 = soap_new_tt__IPv4NetworkInterface(soap);
    nic->IPv4->Enabled = true;
    nic->IPv4->Config = soap_new_tt__IPv4Configuration(soap);
    auto *address = soap_new_tt__PrefixedIPv4Address(soap);
    address->Address = "127.0.0.1";
    address->PrefixLength = 8;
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
    server->Type = tt__NetworkHostType(m_ntpType);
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
    if (!request || request->NTPManual.empty() || !request->NTPManual[0])
        return soap_sender_fault(soap, "no NTP server", nullptr);
    const tt__NetworkHost &server = *request->NTPManual[0];
    const std::string *text = server.DNSname ? server.DNSname : server.IPv4Address ? server.IPv4Address
                                                                                   : server.IPv6Address;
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
    if (!request || request->User.empty())
        return soap_sender_fault(soap, "no user", nullptr);
    return SOAP_OK;
}

int DeviceService::SystemReboot(_tds__SystemReboot *, _tds__SystemRebootResponse &response)
{
    if (int refused = checkToken())
        return refused;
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

} // namespace onvifsim
