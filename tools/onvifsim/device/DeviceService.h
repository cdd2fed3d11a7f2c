// The Device service of the simulated camera: clock, capabilities, services and device information,
// with the UsernameToken checked by gSOAP's WS-Security plugin where a camera requires one.
#pragma once
#include "core/SimConfig.h"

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
    /** The Device binding, then the other services on the same context. */
    int dispatch() override;

    /** SOAP_OK when the request's token is the configured account's, else a fault (set on the context). */
    int checkToken();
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
    std::string m_timeZone = "UTC0";
    std::unique_ptr<MediaBindingService> m_media;
    std::unique_ptr<Media2BindingService> m_media2;
    std::unique_ptr<PTZBindingService> m_ptz;
    std::unique_ptr<ImagingBindingService> m_imaging;
    std::unique_ptr<EventService> m_events;
};

} // namespace onvifsim
