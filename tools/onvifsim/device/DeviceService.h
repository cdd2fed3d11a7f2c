// The Device service of the simulated camera: clock, capabilities, services and device information,
// with the UsernameToken checked by gSOAP's WS-Security plugin where a camera requires one.
#pragma once
#include "core/SimConfig.h"

#include "soapAnalyticsBindingService.h"
#include "soapDeviceBindingService.h"
#include "soapImagingBindingService.h"
#include "soapPTZBindingService.h"
#include "soapMedia2BindingService.h"
#include "soapMediaBindingService.h"

#include <memory>

namespace onvifsim {

class EventService;

class DeviceService : public DeviceBindingService
{
public:
    DeviceService(const SimConfig &config, uint16_t boundPort);
    ~DeviceService() override;

    int GetSystemDateAndTime(_tds__GetSystemDateAndTime *,
                             _tds__GetSystemDateAndTimeResponse &response) override;
    int GetCapabilities(_tds__GetCapabilities *, _tds__GetCapabilitiesResponse &response) override;
    int GetServices(_tds__GetServices *, _tds__GetServicesResponse &response) override;
    int GetDeviceInformation(_tds__GetDeviceInformation *,
                             _tds__GetDeviceInformationResponse &response) override;
    int GetUsers(_tds__GetUsers *, _tds__GetUsersResponse &response) override;
    int SetSystemDateAndTime(_tds__SetSystemDateAndTime *request,
                             _tds__SetSystemDateAndTimeResponse &response) override;
    // Camera settings of the parameter requests (device/DeviceSettings.cpp).
    int GetNetworkInterfaces(_tds__GetNetworkInterfaces *, _tds__GetNetworkInterfacesResponse &response) override;
    int GetNTP(_tds__GetNTP *, _tds__GetNTPResponse &response) override;
    int SetNTP(_tds__SetNTP *request, _tds__SetNTPResponse &response) override;
    int SetUser(_tds__SetUser *request, _tds__SetUserResponse &response) override;
    int SystemReboot(_tds__SystemReboot *, _tds__SystemRebootResponse &response) override;
    int GetDNS(_tds__GetDNS *, _tds__GetDNSResponse &response) override;
    int SetDNS(_tds__SetDNS *request, _tds__SetDNSResponse &) override;
    int GetNetworkDefaultGateway(_tds__GetNetworkDefaultGateway *,
                                 _tds__GetNetworkDefaultGatewayResponse &response) override;
    int SetNetworkDefaultGateway(_tds__SetNetworkDefaultGateway *request,
                                 _tds__SetNetworkDefaultGatewayResponse &) override;
    int GetNetworkProtocols(_tds__GetNetworkProtocols *, _tds__GetNetworkProtocolsResponse &response) override;
    int SetNetworkProtocols(_tds__SetNetworkProtocols *request, _tds__SetNetworkProtocolsResponse &) override;
    int SetNetworkInterfaces(_tds__SetNetworkInterfaces *request, _tds__SetNetworkInterfacesResponse &response) override;
    int SetSystemFactoryDefault(_tds__SetSystemFactoryDefault *request,
                                _tds__SetSystemFactoryDefaultResponse &response) override;
    int GetHostname(_tds__GetHostname *, _tds__GetHostnameResponse &response) override;
    int SetHostname(_tds__SetHostname *request, _tds__SetHostnameResponse &) override;

    /** The Device binding, then the other services on the same context. */
    int dispatch() override;

    /** SOAP_OK when the request's token is the configured account's, else a fault (set on the context). */
    int checkToken();
    /** SOAP_OK unless the web server in front wants HTTP Digest on every request and this one has no
     *  right answer (401 with the challenge, before any token is looked at). */
    int checkGuard();
    /** The reported address of a service ("device", "media", "media2", "events", "imaging", "ptz",
     *  "analytics", "snapshot"). */
    std::string address(const std::string &service) const;
    /** The path a service is served at. */
    std::string path(const std::string &service) const;
    /** SOAP_OK when the request came to the service's path; with mixed-case paths another spelling is
     *  answered 404, as a case-sensitive web server would. */
    int checkPath(const std::string &service);
    const SimConfig &config() const { return m_config; }
    /** Whether a profile token names one of the served profiles. */
    bool knownProfile(const std::string &token) const;
    EventService &events() { return *m_events; }

private:

    const SimConfig &m_config;
    uint16_t m_boundPort;
    std::string m_timeZone;
    // NTP server set last (type as tt__NetworkHostType, address text).
    int m_ntpType = tt__NetworkHostType__IPv4;
    std::string m_ntpAddress = "192.0.2.10";
    // The interface as reported (the listening socket stays as it is).
    std::string m_ipAddress = "127.0.0.1";
    int m_prefix = 8;
    bool m_dhcp = false;
    std::string m_gateway = "127.0.0.254";
    std::string m_dns = "127.0.0.53";
    std::string m_hostName;
    int m_httpPort = 0; // 0: the bound port
    int m_rtspPort = 554;
    std::unique_ptr<MediaBindingService> m_media;
    std::unique_ptr<Media2BindingService> m_media2;
    std::unique_ptr<PTZBindingService> m_ptz;
    std::unique_ptr<ImagingBindingService> m_imaging;
    std::unique_ptr<AnalyticsBindingService> m_analytics;
    std::unique_ptr<EventService> m_events;
};

} // namespace onvifsim
