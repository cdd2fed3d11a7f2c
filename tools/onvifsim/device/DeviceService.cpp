#include "device/DeviceService.h"

#include "wsseapi.h"

#include <cstring>
#include <ctime>

namespace onvifsim {

DeviceService::DeviceService(const SimConfig &config, uint16_t boundPort)
    : DeviceBindingService(SOAP_IO_DEFAULT), m_config(config), m_boundPort(boundPort)
{}

std::string DeviceService::address(const char *path) const
{
    const std::string host = m_config.reportHost.empty() ? "127.0.0.1" : m_config.reportHost;
    const uint16_t port = m_config.reportPort ? m_config.reportPort : m_boundPort;
    return "http://" + host + ":" + std::to_string(port) + path;
}

int DeviceService::checkToken()
{
    if (m_config.user.empty())
        return SOAP_OK;
    const char *user = soap_wsse_get_Username(soap);
    if (!user)
        return soap->error;
    if (m_config.user != user)
        return soap_wsse_fault(soap, wsse__FailedAuthentication, nullptr);
    return soap_wsse_verify_Password(soap, m_config.password.c_str());
}

int DeviceService::GetSystemDateAndTime(_tds__GetSystemDateAndTime *,
                                        _tds__GetSystemDateAndTimeResponse &response)
{
    const time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    auto *clock = soap_new_tt__SystemDateAndTime(soap);
    clock->DateTimeType = tt__SetDateTimeType__Manual;
    clock->DaylightSavings = false;
    clock->TimeZone = soap_new_tt__TimeZone(soap);
    clock->TimeZone->TZ = "UTC0";
    auto dateTime = [&] {
        auto *dt = soap_new_tt__DateTime(soap);
        dt->Date = soap_new_tt__Date(soap);
        dt->Time = soap_new_tt__Time(soap);
        dt->Date->Year = utc.tm_year + 1900;
        dt->Date->Month = utc.tm_mon + 1;
        dt->Date->Day = utc.tm_mday;
        dt->Time->Hour = utc.tm_hour;
        dt->Time->Minute = utc.tm_min;
        dt->Time->Second = utc.tm_sec;
        return dt;
    };
    if (!m_config.noUtcDateTime)
        clock->UTCDateTime = dateTime();
    clock->LocalDateTime = dateTime();
    response.SystemDateAndTime = clock;
    return SOAP_OK;
}

int DeviceService::GetCapabilities(_tds__GetCapabilities *, _tds__GetCapabilitiesResponse &response)
{
    auto *caps = soap_new_tt__Capabilities(soap);
    caps->Device = soap_new_tt__DeviceCapabilities(soap);
    caps->Device->XAddr = address("/onvif/device_service");
    caps->Device->Network = soap_new_tt__NetworkCapabilities(soap);
    caps->Device->Network->IPFilter = soap_new_bool(soap);
    *caps->Device->Network->IPFilter = false;
    caps->Device->Network->ZeroConfiguration = soap_new_bool(soap);
    *caps->Device->Network->ZeroConfiguration = true;
    caps->Device->System = soap_new_tt__SystemCapabilities(soap);
    caps->Device->System->DiscoveryBye = true;
    caps->Device->System->FirmwareUpgrade = true;
    caps->Events = soap_new_tt__EventCapabilities(soap);
    caps->Events->XAddr = address("/onvif/Events");
    caps->Events->WSPullPointSupport = true;
    caps->Imaging = soap_new_tt__ImagingCapabilities(soap);
    caps->Imaging->XAddr = address("/onvif/Imaging");
    caps->Media = soap_new_tt__MediaCapabilities(soap);
    caps->Media->XAddr = address("/onvif/Media");
    caps->Media->StreamingCapabilities = soap_new_tt__RealTimeStreamingCapabilities(soap);
    caps->Media->StreamingCapabilities->RTP_USCORERTSP_USCORETCP = soap_new_bool(soap);
    *caps->Media->StreamingCapabilities->RTP_USCORERTSP_USCORETCP = true;
    caps->PTZ = soap_new_tt__PTZCapabilities(soap);
    caps->PTZ->XAddr = address("/onvif/PTZ");
    response.Capabilities = caps;
    return SOAP_OK;
}

int DeviceService::GetServices(_tds__GetServices *, _tds__GetServicesResponse &response)
{
    if (int refused = checkToken())
        return refused;
    struct Row
    {
        const char *ns;
        const char *path;
        int major, minor;
    };
    static const Row kServices[] = {
        {"http://www.onvif.org/ver10/device/wsdl", "/onvif/device_service", 2, 60},
        {"http://www.onvif.org/ver10/media/wsdl", "/onvif/Media", 2, 60},
        {"http://www.onvif.org/ver20/media/wsdl", "/onvif/Media2", 2, 60},
        {"http://www.onvif.org/ver10/events/wsdl", "/onvif/Events", 2, 60},
    };
    for (const Row &row : kServices) {
        auto *service = soap_new_tds__Service(soap);
        service->Namespace = row.ns;
        service->XAddr = address(row.path);
        service->Version = soap_new_tt__OnvifVersion(soap);
        service->Version->Major = row.major;
        service->Version->Minor = row.minor;
        response.Service.push_back(service);
    }
    return SOAP_OK;
}

int DeviceService::GetDeviceInformation(_tds__GetDeviceInformation *,
                                        _tds__GetDeviceInformationResponse &response)
{
    if (int refused = checkToken())
        return refused;
    response.Manufacturer = "onvifsim";
    response.Model = "SIM-1";
    response.FirmwareVersion = "1.0.0";
    response.SerialNumber = m_config.uuid.substr(m_config.uuid.size() > 12 ? m_config.uuid.size() - 12 : 0);
    response.HardwareId = "SIM-1";
    return SOAP_OK;
}

} // namespace onvifsim
