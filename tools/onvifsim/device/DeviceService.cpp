/*
 * Answers the camera's Device requests and passes what the Device binding does not know to the
 * Media, Media2, PTZ, imaging, analytics and event services, all on one gSOAP context. An
 * operation first passes checkToken() or the weaker checkGuard(), then builds its reply from the
 * configuration and the settings kept in members. Reply objects come from soap_new_ calls, so the
 * context owns them and they must not be deleted here. Values set by one request live in this
 * object and show up in later replies; m_config is only read. path() and address() give the
 * capability and service replies one common source of URLs.
 */
#include "device/DeviceService.h"

#include "analytics/AnalyticsService.h"
#include "core/PeerShapes.h"
#include "events/EventService.h"
#include "media/MediaService.h"
#include "ptz/PtzService.h"

#include "wsseapi.h"

#include <cstring>
#include <ctime>
#include <functional>

namespace onvifsim {

// config is kept by reference and must outlive the service. The initialisers rely on the members'
// declaration order: m_media has to exist before m_media2 is given a reference to it. Each service
// receives *this before the constructor body has run, so its own constructor must not count on the
// time zone or host name.
DeviceService::DeviceService(const SimConfig &config, uint16_t boundPort)
    : DeviceBindingService(SOAP_IO_DEFAULT), m_config(config), m_boundPort(boundPort),
      m_media(std::make_unique<MediaService>(*this)),
      m_media2(std::make_unique<Media2Service>(*this, static_cast<MediaService &>(*m_media))),
      m_ptz(std::make_unique<PtzService>(*this)), m_imaging(std::make_unique<ImagingService>(*this)),
      m_analytics(std::make_unique<AnalyticsService>(*this)),
      m_events(std::make_unique<EventService>(*this))
{
    m_timeZone = config.timeZone;
    m_hostName = config.hostName;
}

// Defaulted here and not in the header, where EventService is only declared: the unique_ptr needs
// the complete type to delete it.
DeviceService::~DeviceService() = default;

std::string DeviceService::path(const std::string &service) const
{
    if (service == "device")
        return "/onvif/device_service";
    if (service == "snapshot")
        return "/onvif/snapshot.jpg";
    // Service name, usual path, path with mixedCasePaths. For "media" that gives /onvif/Media or
    // /onvif/Media_Svc/MainStream; the device and snapshot paths above are the same in both modes.
    static const char *const kNames[][3] = {
        {"media", "/onvif/Media", "/onvif/Media_Svc/MainStream"},
        {"media2", "/onvif/Media2", "/onvif/Media2_Svc/AllTypes"},
        {"events", "/onvif/Events", "/onvif/Events_Svc"},
        {"imaging", "/onvif/Imaging", "/onvif/Imaging_Svc"},
        {"ptz", "/onvif/PTZ", "/onvif/PTZ_Svc"},
        {"analytics", "/onvif/Analytics", "/onvif/Analytics_Svc"},
    };
    for (const auto &row : kNames)
        if (service == row[0])
            return m_config.mixedCasePaths ? row[2] : row[1];
    // A name outside the table still gets a path, so a misspelt service name shows up as an odd
    // URL and not as an error.
    return "/onvif/" + service;
}

std::string DeviceService::address(const std::string &service) const
{
    const std::string host = m_config.reportHost.empty() ? "127.0.0.1" : m_config.reportHost;
    const uint16_t port = m_config.reportPort ? m_config.reportPort : m_boundPort;
    return "http://" + host + ":" + std::to_string(port) + path(service);
}

int DeviceService::checkPath(const std::string &service)
{
    // Without mixedCasePaths no path is compared at all, so a request is accepted wherever it was
    // posted. With it the comparison is exact, case included.
    if (!m_config.mixedCasePaths || path(service) == soap->path)
        return SOAP_OK;
    return soap->error = 404;
}

int DeviceService::dispatch()
{
    // The Device binding goes first. SOAP_NO_METHOD means that it did not recognise the operation;
    // any other result, a fault included, is final and keeps the loop below from trying another
    // service.
    int result = DeviceBindingService::dispatch();
    // A service the camera does not offer answers as one it never heard of.
    const std::pair<const char *, std::function<int()>> kOthers[] = {
        {"media", [&] { return m_media->dispatch(soap); }},
        {"media2", [&] { return m_media2->dispatch(soap); }},
        {"ptz", [&] { return m_ptz->dispatch(soap); }},
        {"imaging", [&] { return m_imaging->dispatch(soap); }},
        {"analytics", [&] { return m_analytics->dispatch(soap); }},
        {"events", [&] { return m_events->dispatch(soap); }},
    };
    for (const auto &other : kOthers)
        if (result == SOAP_NO_METHOD && m_config.offers(other.first)) {
            // The failed attempt before left its "no method" error on the shared context; it is
            // cleared so that the next service does not start with an error already set.
            soap->error = SOAP_OK;
            result = other.second();
        }
    return result;
}

bool DeviceService::knownProfile(const std::string &token) const
{
    // Tokens count from 1 and must match exactly: with profiles = 3, "Profile_3" is known while
    // "Profile_4" and "Profile_03" are not.
    for (int i = 1; i <= m_config.profiles; ++i)
        if (token == "Profile_" + std::to_string(i))
            return true;
    return false;
}

int DeviceService::checkToken()
{
    // No account means no check in any mode, so this comes before soapAuth is looked at.
    if (m_config.user.empty())
        return SOAP_OK;
    // In this mode the HTTP Digest result decides alone and a WS-Security token in the request is
    // not read.
    if (m_config.soapAuth == SoapAuth::Digest)
        return checkSoapDigest(soap, m_config);
    // In DigestAndToken mode the Digest answer must be right before the token is read; in Token
    // mode this passes straight through.
    if (int refused = checkGuard())
        return refused;
    const char *user = soap_wsse_get_Username(soap);
    if (!user)
        return soap->error;
    // The name is compared first because the password check below knows only the password, not
    // whose it is.
    if (m_config.user != user)
        return soap_wsse_fault(soap, wsse__FailedAuthentication, nullptr);
    return soap_wsse_verify_Password(soap, m_config.password.c_str());
}

int DeviceService::checkGuard()
{
    // Only DigestAndToken is checked here. In plain Digest mode checkToken() does the check
    // itself, so operations that call just this guard are open to everyone in that mode.
    if (m_config.soapAuth != SoapAuth::DigestAndToken)
        return SOAP_OK;
    return checkSoapDigest(soap, m_config);
}

int DeviceService::GetSystemDateAndTime(_tds__GetSystemDateAndTime *,
                                        _tds__GetSystemDateAndTimeResponse &response)
{
    // The guard is used instead of checkToken() because a client needs the camera's time before it
    // can build a token with a fresh timestamp.
    if (int refused = checkGuard())
        return refused;
    if (m_config.faultClock)
        return soap_receiver_fault(soap, "clock unavailable", nullptr);
    // time() follows the offset given to setClockOffset(): with 3600 the reply is one hour ahead
    // of the host.
    const time_t now = time(nullptr);
    tm utc;
    gmtime_r(&now, &utc);
    auto *clock = soap_new_tt__SystemDateAndTime(soap);
    clock->DateTimeType = tt__SetDateTimeType__Manual;
    clock->DaylightSavings = false;
    clock->TimeZone = soap_new_tt__TimeZone(soap);
    clock->TimeZone->TZ = m_timeZone;
    // Each call allocates a new object, so the UTC and local entries of the reply never share one.
    auto dateTime = [&] {
        auto *dt = soap_new_tt__DateTime(soap);
        dt->Date = soap_new_tt__Date(soap);
        dt->Time = soap_new_tt__Time(soap);
        // tm counts years from 1900 and months from 0: 124 and 2 become 2024 and 3.
        dt->Date->Year = utc.tm_year + 1900;
        dt->Date->Month = utc.tm_mon + 1;
        dt->Date->Day = utc.tm_mday;
        dt->Time->Hour = utc.tm_hour;
        dt->Time->Minute = utc.tm_min;
        dt->Time->Second = utc.tm_sec;
        return dt;
    };
    // A pointer left null drops the element from the reply, which is how both no...DateTime
    // switches work.
    if (!m_config.noUtcDateTime)
        clock->UTCDateTime = dateTime();
    if (!m_config.noLocalDateTime)
        clock->LocalDateTime = dateTime();
    response.SystemDateAndTime = clock;
    // gSOAP keeps this pointer and does not copy the text, so it must outlive the sending of the
    // reply; a literal does.
    if (m_config.marker)
        soap->http_extra_header = "X-Firmware: standard-xarina";
    return SOAP_OK;
}

int DeviceService::GetCapabilities(_tds__GetCapabilities *, _tds__GetCapabilitiesResponse &response)
{
    // As with the clock, no WS-Security token is asked for. The request's category is not read
    // either: the reply holds the full set whatever was asked.
    if (int refused = checkGuard())
        return refused;
    auto *caps = soap_new_tt__Capabilities(soap);
    caps->Device = soap_new_tt__DeviceCapabilities(soap);
    caps->Device->XAddr = address("device");
    caps->Device->Network = soap_new_tt__NetworkCapabilities(soap);
    // Optional booleans are pointers in the generated types: null would leave the element out, so
    // even false needs an allocated value.
    caps->Device->Network->IPFilter = soap_new_bool(soap);
    *caps->Device->Network->IPFilter = false;
    caps->Device->Network->ZeroConfiguration = soap_new_bool(soap);
    *caps->Device->Network->ZeroConfiguration = true;
    caps->Device->System = soap_new_tt__SystemCapabilities(soap);
    caps->Device->System->DiscoveryBye = true;
    caps->Device->System->FirmwareUpgrade = true;
    if (m_config.offers("events")) {
        caps->Events = soap_new_tt__EventCapabilities(soap);
        caps->Events->XAddr = address("events");
        // With eventsPush the event service is still reported, only without pull points.
        caps->Events->WSPullPointSupport = !m_config.eventsPush;
    }
    // Two different switches: noImaging hides the service from this reply while dispatch() still
    // serves it; a service missing from offers() is neither listed nor served. noMedia works the
    // same way below.
    if (!m_config.noImaging && m_config.offers("imaging")) {
        caps->Imaging = soap_new_tt__ImagingCapabilities(soap);
        caps->Imaging->XAddr = address("imaging");
    }
    if (!m_config.noMedia && m_config.offers("media")) {
        caps->Media = soap_new_tt__MediaCapabilities(soap);
        caps->Media->XAddr = address("media");
        caps->Media->StreamingCapabilities = soap_new_tt__RealTimeStreamingCapabilities(soap);
        caps->Media->StreamingCapabilities->RTP_USCORERTSP_USCORETCP = soap_new_bool(soap);
        *caps->Media->StreamingCapabilities->RTP_USCORERTSP_USCORETCP = true;
    }
    if (m_config.offers("analytics")) {
        caps->Analytics = soap_new_tt__AnalyticsCapabilities(soap);
        caps->Analytics->XAddr = address("analytics");
        caps->Analytics->RuleSupport = true;
        caps->Analytics->AnalyticsModuleSupport = true;
    }
    if (m_config.offers("ptz")) {
        caps->PTZ = soap_new_tt__PTZCapabilities(soap);
        caps->PTZ->XAddr = address("ptz");
    }
    response.Capabilities = caps;
    return SOAP_OK;
}

int DeviceService::GetServices(_tds__GetServices *, _tds__GetServicesResponse &response)
{
    if (int refused = checkToken())
        return refused;
    if (m_config.faultServices)
        return soap_sender_fault(soap, "GetServices refused", nullptr);
    struct Row
    {
        const char *ns;
        const char *service;
        int major, minor;
    };
    static const Row kServices[] = {
        {"http://www.onvif.org/ver10/device/wsdl", "device", 2, 60},
        {"http://www.onvif.org/ver10/media/wsdl", "media", 2, 60},
        {"http://www.onvif.org/ver20/media/wsdl", "media2", 2, 60},
        {"http://www.onvif.org/ver10/events/wsdl", "events", 2, 60},
    };
    for (const Row &row : kServices) {
        // noMedia removes only the "media" row. "media2" stays, so a client can still find media
        // through this reply when GetCapabilities shows none.
        if ((m_config.noMedia && std::strcmp(row.service, "media") == 0) || !m_config.offers(row.service))
            continue;
        auto *service = soap_new_tds__Service(soap);
        service->Namespace = row.ns;
        service->XAddr = address(row.service);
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
    // The last 12 characters of the uuid, so cameras with different uuid endings get different
    // serial numbers. A shorter uuid is used whole; without the size test the unsigned subtraction
    // would wrap and substr() would throw.
    response.SerialNumber = m_config.uuid.substr(m_config.uuid.size() > 12 ? m_config.uuid.size() - 12 : 0);
    response.HardwareId = "SIM-1";
    return SOAP_OK;
}

int DeviceService::GetUsers(_tds__GetUsers *, _tds__GetUsersResponse &response)
{
    if (int refused = checkToken())
        return refused;
    // The first entry follows the configured account, "admin" standing in when there is none.
    // "viewer" exists only in this list; checkToken() compares with m_config.user alone.
    const std::pair<const char *, tt__UserLevel> kUsers[] = {
        {m_config.user.empty() ? "admin" : m_config.user.c_str(), tt__UserLevel__Administrator},
        {"viewer", tt__UserLevel__User},
    };
    for (const auto &row : kUsers) {
        auto *user = soap_new_tt__User(soap);
        user->Username = row.first;
        user->UserLevel = row.second;
        response.User.push_back(user);
    }
    return SOAP_OK;
}

int DeviceService::SetSystemDateAndTime(_tds__SetSystemDateAndTime *request, _tds__SetSystemDateAndTimeResponse &)
{
    if (int refused = checkToken())
        return refused;
    if (!request)
        return soap_sender_fault(soap, "no request", nullptr);
    // The zone is stored as sent and reported by the next GetSystemDateAndTime. A request without
    // one keeps the old zone and still succeeds.
    if (request->TimeZone)
        m_timeZone = request->TimeZone->TZ;
    return SOAP_OK;
}

} // namespace onvifsim
