/* onvif.h: soapcpp2 input for the ONVIF client and the simulated camera.
 *
 * Only the types and operations the library sends are declared, with the element names, namespaces
 * and actions of the published ONVIF device service and schema. Elements a camera sends beyond these
 * are skipped when read. SOAP 1.2 envelopes; WS-Addressing 2004/08 and WS-Discovery 2005/04 come from
 * gSOAP's own import headers, as does WS-Security.
 */

#import "wsdd10.h"
#import "wsse.h"
#import "stlvector.h"

//gsoap tt schema namespace: http://www.onvif.org/ver10/schema
//gsoap tt schema elementForm: qualified
//gsoap tt schema attributeForm: unqualified

//gsoap tds schema namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap tds schema elementForm: qualified
//gsoap tds schema attributeForm: unqualified

//gsoap dn schema namespace: http://www.onvif.org/ver10/network/wsdl

//gsoap ter schema namespace: http://www.onvif.org/ver10/error

/* ---- Schema types (tt) ------------------------------------------------ */

enum tt__SetDateTimeType { tt__SetDateTimeType__Manual, tt__SetDateTimeType__NTP };

enum tt__CapabilityCategory
{
    tt__CapabilityCategory__All,
    tt__CapabilityCategory__Analytics,
    tt__CapabilityCategory__Device,
    tt__CapabilityCategory__Events,
    tt__CapabilityCategory__Imaging,
    tt__CapabilityCategory__Media,
    tt__CapabilityCategory__PTZ
};

class tt__Time
{
  public:
    int Hour 1;
    int Minute 1;
    int Second 1;
};

class tt__Date
{
  public:
    int Year 1;
    int Month 1;
    int Day 1;
};

class tt__DateTime
{
  public:
    tt__Time *Time 1;
    tt__Date *Date 1;
};

class tt__TimeZone
{
  public:
    std::string TZ 1;
};

class tt__SystemDateAndTime
{
  public:
    enum tt__SetDateTimeType DateTimeType 1;
    bool DaylightSavings 1;
    tt__TimeZone *TimeZone 0;
    tt__DateTime *UTCDateTime 0;
    tt__DateTime *LocalDateTime 0;
};

class tt__AnalyticsCapabilities
{
  public:
    std::string XAddr 1;
    bool RuleSupport 1;
    bool AnalyticsModuleSupport 1;
};

class tt__NetworkCapabilities
{
  public:
    bool *IPFilter 0;
    bool *ZeroConfiguration 0;
    bool *IPVersion6 0;
    bool *DynDNS 0;
};

class tt__SystemCapabilities
{
  public:
    bool DiscoveryResolve 1;
    bool DiscoveryBye 1;
    bool RemoteDiscovery 1;
    bool SystemBackup 1;
    bool SystemLogging 1;
    bool FirmwareUpgrade 1;
};

class tt__DeviceCapabilities
{
  public:
    std::string XAddr 1;
    tt__NetworkCapabilities *Network 0;
    tt__SystemCapabilities *System 0;
};

class tt__EventCapabilities
{
  public:
    std::string XAddr 1;
    bool WSSubscriptionPolicySupport 1;
    bool WSPullPointSupport 1;
    bool WSPausableSubscriptionManagerInterfaceSupport 1;
};

class tt__ImagingCapabilities
{
  public:
    std::string XAddr 1;
};

class tt__RealTimeStreamingCapabilities
{
  public:
    bool *RTPMulticast 0;
    bool *RTP_USCORETCP 0;
    bool *RTP_USCORERTSP_USCORETCP 0;
};

class tt__MediaCapabilities
{
  public:
    std::string XAddr 1;
    tt__RealTimeStreamingCapabilities *StreamingCapabilities 1;
};

class tt__PTZCapabilities
{
  public:
    std::string XAddr 1;
};

class tt__Capabilities
{
  public:
    tt__AnalyticsCapabilities *Analytics 0;
    tt__DeviceCapabilities *Device 0;
    tt__EventCapabilities *Events 0;
    tt__ImagingCapabilities *Imaging 0;
    tt__MediaCapabilities *Media 0;
    tt__PTZCapabilities *PTZ 0;
};

class tt__OnvifVersion
{
  public:
    int Major 1;
    int Minor 1;
};

/* ---- Device service messages (tds) --------------------------------------- */

class tds__Service
{
  public:
    std::string Namespace 1;
    std::string XAddr 1;
    tt__OnvifVersion *Version 1;
};

class _tds__GetSystemDateAndTime
{
};

class _tds__GetSystemDateAndTimeResponse
{
  public:
    tt__SystemDateAndTime *SystemDateAndTime 1;
};

class _tds__GetCapabilities
{
  public:
    std::vector<enum tt__CapabilityCategory> Category 0;
};

class _tds__GetCapabilitiesResponse
{
  public:
    tt__Capabilities *Capabilities 1;
};

class _tds__GetServices
{
  public:
    bool IncludeCapability 1;
};

class _tds__GetServicesResponse
{
  public:
    std::vector<tds__Service *> Service 1;
};

class _tds__GetDeviceInformation
{
};

class _tds__GetDeviceInformationResponse
{
  public:
    std::string Manufacturer 1;
    std::string Model 1;
    std::string FirmwareVersion 1;
    std::string SerialNumber 1;
    std::string HardwareId 1;
};

/* ---- Device service binding ------------------------------------------------ */

//gsoap tds service name: DeviceBinding
//gsoap tds service type: Device
//gsoap tds service namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap tds service transport: http://schemas.xmlsoap.org/soap/http

//gsoap tds service method-style: GetSystemDateAndTime document
//gsoap tds service method-encoding: GetSystemDateAndTime literal
//gsoap tds service method-action: GetSystemDateAndTime http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime
int __tds__GetSystemDateAndTime(_tds__GetSystemDateAndTime *tds__GetSystemDateAndTime,
                                _tds__GetSystemDateAndTimeResponse &tds__GetSystemDateAndTimeResponse);

//gsoap tds service method-style: GetCapabilities document
//gsoap tds service method-encoding: GetCapabilities literal
//gsoap tds service method-action: GetCapabilities http://www.onvif.org/ver10/device/wsdl/GetCapabilities
int __tds__GetCapabilities(_tds__GetCapabilities *tds__GetCapabilities,
                           _tds__GetCapabilitiesResponse &tds__GetCapabilitiesResponse);

//gsoap tds service method-style: GetServices document
//gsoap tds service method-encoding: GetServices literal
//gsoap tds service method-action: GetServices http://www.onvif.org/ver10/device/wsdl/GetServices
int __tds__GetServices(_tds__GetServices *tds__GetServices, _tds__GetServicesResponse &tds__GetServicesResponse);

//gsoap tds service method-style: GetDeviceInformation document
//gsoap tds service method-encoding: GetDeviceInformation literal
//gsoap tds service method-action: GetDeviceInformation http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation
int __tds__GetDeviceInformation(_tds__GetDeviceInformation *tds__GetDeviceInformation,
                                _tds__GetDeviceInformationResponse &tds__GetDeviceInformationResponse);

/* ---- Discovery type names -------------------------------------------------- */

/* Probes name the wanted device type as dn:NetworkVideoTransmitter; declaring the name binds the dn
 * prefix in the generated namespace table. */
typedef std::string dn__NetworkVideoTransmitter;
