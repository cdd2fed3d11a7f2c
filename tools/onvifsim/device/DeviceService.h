// The Device service of the simulated camera: clock, capabilities, services and device information,
// with the UsernameToken checked by gSOAP's WS-Security plugin where a camera requires one.
#pragma once
#include "core/SimConfig.h"

#include "soapDeviceBindingService.h"

namespace onvifsim {

class DeviceService : public DeviceBindingService
{
public:
    DeviceService(const SimConfig &config, uint16_t boundPort);

    int GetSystemDateAndTime(_tds__GetSystemDateAndTime *,
                             _tds__GetSystemDateAndTimeResponse &response) override;
    int GetCapabilities(_tds__GetCapabilities *, _tds__GetCapabilitiesResponse &response) override;
    int GetServices(_tds__GetServices *, _tds__GetServicesResponse &response) override;
    int GetDeviceInformation(_tds__GetDeviceInformation *,
                             _tds__GetDeviceInformationResponse &response) override;

private:
    /** SOAP_OK when the request's token is the configured account's, else a fault (set on the context). */
    int checkToken();
    std::string address(const char *path) const;

    const SimConfig &m_config;
    uint16_t m_boundPort;
};

} // namespace onvifsim
