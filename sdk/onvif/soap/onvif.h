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

//gsoap trt schema namespace: http://www.onvif.org/ver10/media/wsdl
//gsoap trt schema elementForm: qualified
//gsoap trt schema attributeForm: unqualified

//gsoap tptz schema namespace: http://www.onvif.org/ver20/ptz/wsdl
//gsoap tptz schema elementForm: qualified
//gsoap tptz schema attributeForm: unqualified

//gsoap timg schema namespace: http://www.onvif.org/ver20/imaging/wsdl
//gsoap timg schema elementForm: qualified
//gsoap timg schema attributeForm: unqualified

//gsoap tr2 schema namespace: http://www.onvif.org/ver20/media/wsdl
//gsoap tr2 schema elementForm: qualified
//gsoap tr2 schema attributeForm: unqualified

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


/* ---- Media profiles (tt) ------------------------------------------------ */

/* Durations travel as their ISO 8601 text (PT60S). */
typedef std::string xsd__duration;

enum tt__VideoEncoding { tt__VideoEncoding__JPEG, tt__VideoEncoding__MPEG4, tt__VideoEncoding__H264 };
enum tt__AudioEncoding { tt__AudioEncoding__G711, tt__AudioEncoding__G726, tt__AudioEncoding__AAC };
enum tt__StreamType { tt__StreamType__RTP_Unicast, tt__StreamType__RTP_Multicast };
enum tt__TransportProtocol
{
    tt__TransportProtocol__UDP,
    tt__TransportProtocol__TCP,
    tt__TransportProtocol__RTSP,
    tt__TransportProtocol__HTTP
};
enum tt__UserLevel
{
    tt__UserLevel__Administrator,
    tt__UserLevel__Operator,
    tt__UserLevel__User,
    tt__UserLevel__Anonymous,
    tt__UserLevel__Extended
};

class tt__IntRectangle
{
  public:
    @int x 1;
    @int y 1;
    @int width 1;
    @int height 1;
};

class tt__VideoResolution
{
  public:
    int Width 1;
    int Height 1;
};

class tt__VideoRateControl
{
  public:
    int FrameRateLimit 1;
    int EncodingInterval 1;
    int BitrateLimit 1;
};

enum tt__H264Profile
{
    tt__H264Profile__Baseline,
    tt__H264Profile__Main,
    tt__H264Profile__Extended,
    tt__H264Profile__High
};

class tt__H264Configuration
{
  public:
    int GovLength 1;
    enum tt__H264Profile H264Profile 1;
};

class tt__VideoSourceConfiguration
{
  public:
    std::string Name 1;
    int UseCount 1;
    std::string SourceToken 1;
    tt__IntRectangle *Bounds 1;
    @std::string token 1;
};

class tt__AudioSourceConfiguration
{
  public:
    std::string Name 1;
    int UseCount 1;
    std::string SourceToken 1;
    @std::string token 1;
};

class tt__VideoEncoderConfiguration
{
  public:
    std::string Name 1;
    int UseCount 1;
    enum tt__VideoEncoding Encoding 1;
    tt__VideoResolution *Resolution 1;
    float Quality 1;
    tt__VideoRateControl *RateControl 0;
    tt__H264Configuration *H264 0;
    /* What follows H264 (multicast, session time-out, extensions) is kept as read, so a set sends it back. */
    std::vector<_XML> __any 0;
    @std::string token 1;
};

class tt__AudioEncoderConfiguration
{
  public:
    std::string Name 1;
    int UseCount 1;
    enum tt__AudioEncoding Encoding 1;
    @std::string token 1;
};

class tt__VideoAnalyticsConfiguration
{
  public:
    std::string Name 1;
    int UseCount 1;
    @std::string token 1;
};

class tt__PTZConfiguration
{
  public:
    std::string Name 1;
    int UseCount 1;
    std::string NodeToken 1;
    @std::string token 1;
};

class tt__MetadataConfiguration
{
  public:
    std::string Name 1;
    int UseCount 1;
    @std::string token 1;
};

class tt__Profile
{
  public:
    std::string Name 1;
    tt__VideoSourceConfiguration *VideoSourceConfiguration 0;
    tt__AudioSourceConfiguration *AudioSourceConfiguration 0;
    tt__VideoEncoderConfiguration *VideoEncoderConfiguration 0;
    tt__AudioEncoderConfiguration *AudioEncoderConfiguration 0;
    tt__VideoAnalyticsConfiguration *VideoAnalyticsConfiguration 0;
    tt__PTZConfiguration *PTZConfiguration 0;
    tt__MetadataConfiguration *MetadataConfiguration 0;
    @std::string token 1;
};

class tt__Transport
{
  public:
    enum tt__TransportProtocol Protocol 1;
};

class tt__StreamSetup
{
  public:
    enum tt__StreamType Stream 1;
    tt__Transport *Transport 1;
};

class tt__MediaUri
{
  public:
    std::string Uri 1;
    bool InvalidAfterConnect 1;
    bool InvalidAfterReboot 1;
    xsd__duration Timeout 1;
};

class tt__User
{
  public:
    std::string Username 1;
    std::string *Password 0;
    enum tt__UserLevel UserLevel 1;
};

/* Media2 configurations: the encoding is a text (H264, H265, ...). */
class tt__VideoRateControl2
{
  public:
    float FrameRateLimit 1;
    int BitrateLimit 1;
    @bool *ConstantBitRate 0;
};

class tt__VideoEncoder2Configuration
{
  public:
    std::string Name 1;
    int UseCount 1;
    std::string Encoding 1;
    tt__VideoResolution *Resolution 1;
    tt__VideoRateControl2 *RateControl 0;
    float Quality 1;
    /* Elements after Quality (extensions) are kept as read, so a set sends them back. */
    std::vector<_XML> __any 0;
    @std::string token 1;
    @int *GovLength 0;
    @std::string *Profile 0;
};

class tt__AudioEncoder2Configuration
{
  public:
    std::string Name 1;
    int UseCount 1;
    std::string Encoding 1;
    int Bitrate 1;
    int SampleRate 1;
    @std::string token 1;
};

class tr2__ConfigurationSet
{
  public:
    tt__VideoSourceConfiguration *VideoSource 0;
    tt__AudioSourceConfiguration *AudioSource 0;
    tt__VideoEncoder2Configuration *VideoEncoder 0;
    tt__AudioEncoder2Configuration *AudioEncoder 0;
    tt__VideoAnalyticsConfiguration *Analytics 0;
    tt__PTZConfiguration *PTZ 0;
    tt__MetadataConfiguration *Metadata 0;
};

class tr2__MediaProfile
{
  public:
    std::string Name 1;
    tr2__ConfigurationSet *Configurations 0;
    @std::string token 1;
};



/* ---- PTZ and focus (tt) ------------------------------------------------- */

enum tt__PTZPresetTourOperation
{
    tt__PTZPresetTourOperation__Start,
    tt__PTZPresetTourOperation__Stop,
    tt__PTZPresetTourOperation__Pause,
    tt__PTZPresetTourOperation__Extended
};

class tt__Vector2D
{
  public:
    @float x 1;
    @float y 1;
    @std::string *space 0;
};

class tt__Vector1D
{
  public:
    @float x 1;
    @std::string *space 0;
};

class tt__PTZSpeed
{
  public:
    tt__Vector2D *PanTilt 0;
    tt__Vector1D *Zoom 0;
};

class tt__PTZVector
{
  public:
    tt__Vector2D *PanTilt 0;
    tt__Vector1D *Zoom 0;
};

class tt__PTZPreset
{
  public:
    std::string *Name 0;
    tt__PTZVector *PTZPosition 0;
    @std::string *token 0;
};

class tt__PresetTour
{
  public:
    std::string *Name 0;
    @std::string *token 0;
};

class tt__ContinuousFocus
{
  public:
    float Speed 1;
};

class tt__FocusMove
{
  public:
    tt__ContinuousFocus *Continuous 0;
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


class _tds__GetUsers
{
};

class _tds__GetUsersResponse
{
  public:
    std::vector<tt__User *> User 0;
};

class _tds__SetSystemDateAndTime
{
  public:
    enum tt__SetDateTimeType DateTimeType 1;
    bool DaylightSavings 1;
    tt__TimeZone *TimeZone 0;
    tt__DateTime *UTCDateTime 0;
};

class _tds__SetSystemDateAndTimeResponse
{
};

/* ---- Media service messages (trt) ----------------------------------------- */

class _trt__GetProfiles
{
};

class _trt__GetProfilesResponse
{
  public:
    std::vector<tt__Profile *> Profiles 0;
};

class _trt__GetStreamUri
{
  public:
    tt__StreamSetup *StreamSetup 1;
    std::string ProfileToken 1;
};

class _trt__GetStreamUriResponse
{
  public:
    tt__MediaUri *MediaUri 1;
};

class _trt__GetSnapshotUri
{
  public:
    std::string ProfileToken 1;
};

class _trt__GetSnapshotUriResponse
{
  public:
    tt__MediaUri *MediaUri 1;
};

/* ---- Media2 service messages (tr2) ---------------------------------------- */

class _tr2__GetProfiles
{
  public:
    std::string *Token 0;
    std::vector<std::string> Type 0;
};

class _tr2__GetProfilesResponse
{
  public:
    std::vector<tr2__MediaProfile *> Profiles 0;
};


/* ---- PTZ service messages (tptz) ------------------------------------------ */

class _tptz__ContinuousMove
{
  public:
    std::string ProfileToken 1;
    tt__PTZSpeed *Velocity 1;
    xsd__duration *Timeout 0;
};

class _tptz__ContinuousMoveResponse
{
};

class _tptz__Stop
{
  public:
    std::string ProfileToken 1;
    bool *PanTilt 0;
    bool *Zoom 0;
};

class _tptz__StopResponse
{
};

class _tptz__SetPreset
{
  public:
    std::string ProfileToken 1;
    std::string *PresetName 0;
    std::string *PresetToken 0;
};

class _tptz__SetPresetResponse
{
  public:
    std::string PresetToken 1;
};

class _tptz__RemovePreset
{
  public:
    std::string ProfileToken 1;
    std::string PresetToken 1;
};

class _tptz__RemovePresetResponse
{
};

class _tptz__GotoPreset
{
  public:
    std::string ProfileToken 1;
    std::string PresetToken 1;
    tt__PTZSpeed *Speed 0;
};

class _tptz__GotoPresetResponse
{
};

class _tptz__GetPresets
{
  public:
    std::string ProfileToken 1;
};

class _tptz__GetPresetsResponse
{
  public:
    std::vector<tt__PTZPreset *> Preset 0;
};

class _tptz__GetPresetTours
{
  public:
    std::string ProfileToken 1;
};

class _tptz__GetPresetToursResponse
{
  public:
    std::vector<tt__PresetTour *> PresetTour 0;
};

class _tptz__OperatePresetTour
{
  public:
    std::string ProfileToken 1;
    std::string PresetTourToken 1;
    enum tt__PTZPresetTourOperation Operation 1;
};

class _tptz__OperatePresetTourResponse
{
};

/* ---- Imaging service messages (timg) -------------------------------------- */

class _timg__Move
{
  public:
    std::string VideoSourceToken 1;
    tt__FocusMove *Focus 1;
};

class _timg__MoveResponse
{
};

class _timg__Stop
{
  public:
    std::string VideoSourceToken 1;
};

class _timg__StopResponse
{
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

//gsoap tds service method-style: GetUsers document
//gsoap tds service method-encoding: GetUsers literal
//gsoap tds service method-action: GetUsers http://www.onvif.org/ver10/device/wsdl/GetUsers
int __tds__GetUsers(_tds__GetUsers *tds__GetUsers, _tds__GetUsersResponse &tds__GetUsersResponse);

//gsoap tds service method-style: SetSystemDateAndTime document
//gsoap tds service method-encoding: SetSystemDateAndTime literal
//gsoap tds service method-action: SetSystemDateAndTime http://www.onvif.org/ver10/device/wsdl/SetSystemDateAndTime
int __tds__SetSystemDateAndTime(_tds__SetSystemDateAndTime *tds__SetSystemDateAndTime,
                                _tds__SetSystemDateAndTimeResponse &tds__SetSystemDateAndTimeResponse);

/* ---- Media service binding ------------------------------------------------- */

//gsoap trt service name: MediaBinding
//gsoap trt service type: Media
//gsoap trt service namespace: http://www.onvif.org/ver10/media/wsdl
//gsoap trt service transport: http://schemas.xmlsoap.org/soap/http

//gsoap trt service method-style: GetProfiles document
//gsoap trt service method-encoding: GetProfiles literal
//gsoap trt service method-action: GetProfiles http://www.onvif.org/ver10/media/wsdl/GetProfiles
int __trt__GetProfiles(_trt__GetProfiles *trt__GetProfiles, _trt__GetProfilesResponse &trt__GetProfilesResponse);

//gsoap trt service method-style: GetStreamUri document
//gsoap trt service method-encoding: GetStreamUri literal
//gsoap trt service method-action: GetStreamUri http://www.onvif.org/ver10/media/wsdl/GetStreamUri
int __trt__GetStreamUri(_trt__GetStreamUri *trt__GetStreamUri, _trt__GetStreamUriResponse &trt__GetStreamUriResponse);

//gsoap trt service method-style: GetSnapshotUri document
//gsoap trt service method-encoding: GetSnapshotUri literal
//gsoap trt service method-action: GetSnapshotUri http://www.onvif.org/ver10/media/wsdl/GetSnapshotUri
int __trt__GetSnapshotUri(_trt__GetSnapshotUri *trt__GetSnapshotUri,
                          _trt__GetSnapshotUriResponse &trt__GetSnapshotUriResponse);

/* ---- Media2 service binding ------------------------------------------------ */

//gsoap tr2 service name: Media2Binding
//gsoap tr2 service type: Media2
//gsoap tr2 service namespace: http://www.onvif.org/ver20/media/wsdl
//gsoap tr2 service transport: http://schemas.xmlsoap.org/soap/http

//gsoap tr2 service method-style: GetProfiles document
//gsoap tr2 service method-encoding: GetProfiles literal
//gsoap tr2 service method-action: GetProfiles http://www.onvif.org/ver20/media/wsdl/GetProfiles
int __tr2__GetProfiles(_tr2__GetProfiles *tr2__GetProfiles, _tr2__GetProfilesResponse &tr2__GetProfilesResponse);

/* ---- PTZ service binding --------------------------------------------------- */

//gsoap tptz service name: PTZBinding
//gsoap tptz service type: PTZ
//gsoap tptz service namespace: http://www.onvif.org/ver20/ptz/wsdl
//gsoap tptz service transport: http://schemas.xmlsoap.org/soap/http

//gsoap tptz service method-style: ContinuousMove document
//gsoap tptz service method-encoding: ContinuousMove literal
//gsoap tptz service method-action: ContinuousMove http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove
int __tptz__ContinuousMove(_tptz__ContinuousMove *tptz__ContinuousMove, _tptz__ContinuousMoveResponse &tptz__ContinuousMoveResponse);

//gsoap tptz service method-style: Stop document
//gsoap tptz service method-encoding: Stop literal
//gsoap tptz service method-action: Stop http://www.onvif.org/ver20/ptz/wsdl/Stop
int __tptz__Stop(_tptz__Stop *tptz__Stop, _tptz__StopResponse &tptz__StopResponse);

//gsoap tptz service method-style: SetPreset document
//gsoap tptz service method-encoding: SetPreset literal
//gsoap tptz service method-action: SetPreset http://www.onvif.org/ver20/ptz/wsdl/SetPreset
int __tptz__SetPreset(_tptz__SetPreset *tptz__SetPreset, _tptz__SetPresetResponse &tptz__SetPresetResponse);

//gsoap tptz service method-style: RemovePreset document
//gsoap tptz service method-encoding: RemovePreset literal
//gsoap tptz service method-action: RemovePreset http://www.onvif.org/ver20/ptz/wsdl/RemovePreset
int __tptz__RemovePreset(_tptz__RemovePreset *tptz__RemovePreset, _tptz__RemovePresetResponse &tptz__RemovePresetResponse);

//gsoap tptz service method-style: GotoPreset document
//gsoap tptz service method-encoding: GotoPreset literal
//gsoap tptz service method-action: GotoPreset http://www.onvif.org/ver20/ptz/wsdl/GotoPreset
int __tptz__GotoPreset(_tptz__GotoPreset *tptz__GotoPreset, _tptz__GotoPresetResponse &tptz__GotoPresetResponse);

//gsoap tptz service method-style: GetPresets document
//gsoap tptz service method-encoding: GetPresets literal
//gsoap tptz service method-action: GetPresets http://www.onvif.org/ver20/ptz/wsdl/GetPresets
int __tptz__GetPresets(_tptz__GetPresets *tptz__GetPresets, _tptz__GetPresetsResponse &tptz__GetPresetsResponse);

//gsoap tptz service method-style: GetPresetTours document
//gsoap tptz service method-encoding: GetPresetTours literal
//gsoap tptz service method-action: GetPresetTours http://www.onvif.org/ver20/ptz/wsdl/GetPresetTours
int __tptz__GetPresetTours(_tptz__GetPresetTours *tptz__GetPresetTours, _tptz__GetPresetToursResponse &tptz__GetPresetToursResponse);

//gsoap tptz service method-style: OperatePresetTour document
//gsoap tptz service method-encoding: OperatePresetTour literal
//gsoap tptz service method-action: OperatePresetTour http://www.onvif.org/ver20/ptz/wsdl/OperatePresetTour
int __tptz__OperatePresetTour(_tptz__OperatePresetTour *tptz__OperatePresetTour, _tptz__OperatePresetTourResponse &tptz__OperatePresetTourResponse);

/* ---- Imaging service binding ----------------------------------------------- */

//gsoap timg service name: ImagingBinding
//gsoap timg service type: Imaging
//gsoap timg service namespace: http://www.onvif.org/ver20/imaging/wsdl
//gsoap timg service transport: http://schemas.xmlsoap.org/soap/http

//gsoap timg service method-style: Move document
//gsoap timg service method-encoding: Move literal
//gsoap timg service method-action: Move http://www.onvif.org/ver20/imaging/wsdl/Move
int __timg__Move(_timg__Move *timg__Move, _timg__MoveResponse &timg__MoveResponse);

//gsoap timg service method-style: Stop document
//gsoap timg service method-encoding: Stop literal
//gsoap timg service method-action: Stop http://www.onvif.org/ver20/imaging/wsdl/Stop
int __timg__Stop(_timg__Stop *timg__Stop, _timg__StopResponse &timg__StopResponse);

/* ---- Discovery type names -------------------------------------------------- */

/* Probes name the wanted device type as dn:NetworkVideoTransmitter; declaring the name binds the dn
 * prefix in the generated namespace table. */
typedef std::string dn__NetworkVideoTransmitter;

/* ---- Camera settings of the parameter classes ----------------------------- */

#import "onvif_params.h"

/* ---- Event service ------------------------------------------------------------ */

#import "events.h"
