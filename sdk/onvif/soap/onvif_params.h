/* onvif_params.h: soapcpp2 input (imported by onvif.h) for the camera settings the parameter classes read
 * and write: device information, network interfaces, host name, DNS, gateway and ports, NTP, users,
 * maintenance, the Media video encoder configuration with its options, on-screen texts, imaging settings,
 * and the analytics rules and modules.
 *
 * Types that are read and sent back keep the elements this header does not model in __any, in the order
 * they came, so a set returns what was read.
 */

/* ---- Schema types (tt) ------------------------------------------------ */

enum tt__NetworkHostType { tt__NetworkHostType__IPv4, tt__NetworkHostType__IPv6, tt__NetworkHostType__DNS };
enum tt__FactoryDefaultType { tt__FactoryDefaultType__Hard, tt__FactoryDefaultType__Soft };

class tt__NetworkHost
{
  public:
    enum tt__NetworkHostType Type 1;
    std::string *IPv4Address 0;
    std::string *IPv6Address 0;
    std::string *DNSname 0;
};

class tt__NTPInformation
{
  public:
    bool FromDHCP 1;
    std::vector<tt__NetworkHost *> NTPFromDHCP 0;
    std::vector<tt__NetworkHost *> NTPManual 0;
};

class tt__NetworkInterfaceInfo
{
  public:
    std::string *Name 0;
    std::string HwAddress 1;
    int *MTU 0;
};

class tt__PrefixedIPv4Address
{
  public:
    std::string Address 1;
    int PrefixLength 1;
};

class tt__IPv4Configuration
{
  public:
    std::vector<tt__PrefixedIPv4Address *> Manual 0;
    tt__PrefixedIPv4Address *LinkLocal 0;
    tt__PrefixedIPv4Address *FromDHCP 0;
    bool DHCP 1;
};

class tt__IPv4NetworkInterface
{
  public:
    bool Enabled 1;
    tt__IPv4Configuration *Config 1;
};

class tt__NetworkInterface
{
  public:
    bool Enabled 1;
    tt__NetworkInterfaceInfo *Info 0;
    tt__IPv4NetworkInterface *IPv4 0;
    @std::string token 1;
};

class tt__IntRange
{
  public:
    int Min 1;
    int Max 1;
};

class tt__H264Options
{
  public:
    std::vector<tt__VideoResolution *> ResolutionsAvailable 0;
    tt__IntRange *GovLengthRange 1;
    tt__IntRange *FrameRateRange 1;
    tt__IntRange *EncodingIntervalRange 1;
    std::vector<enum tt__H264Profile> H264ProfilesSupported 0;
};

class tt__H264Options2 : public tt__H264Options
{
  public:
    tt__IntRange *BitrateRange 1;
};

class tt__VideoEncoderOptionsExtension
{
  public:
    tt__H264Options2 *H264 0;
};

class tt__VideoEncoderConfigurationOptions
{
  public:
    tt__IntRange *QualityRange 1;
    tt__H264Options *H264 0;
    tt__VideoEncoderOptionsExtension *Extension 0;
};



/* ---- Network settings (tt) ----------------------------------------------- */

enum tt__IPType { tt__IPType__IPv4, tt__IPType__IPv6 };
enum tt__NetworkProtocolType
{
    tt__NetworkProtocolType__HTTP,
    tt__NetworkProtocolType__HTTPS,
    tt__NetworkProtocolType__RTSP
};

class tt__IPAddress
{
  public:
    enum tt__IPType Type 1;
    std::string *IPv4Address 0;
    std::string *IPv6Address 0;
};

class tt__DNSInformation
{
  public:
    bool FromDHCP 1;
    std::vector<std::string> SearchDomain 0;
    std::vector<tt__IPAddress *> DNSFromDHCP 0;
    std::vector<tt__IPAddress *> DNSManual 0;
};

class tt__HostnameInformation
{
  public:
    bool FromDHCP 1;
    std::string *Name 0;
};

class tt__NetworkGateway
{
  public:
    std::vector<std::string> IPv4Address 0;
    std::vector<std::string> IPv6Address 0;
};

class tt__NetworkProtocol
{
  public:
    enum tt__NetworkProtocolType Name 1;
    bool Enabled 1;
    std::vector<int> Port 1;
};

class tt__IPv4NetworkInterfaceSetConfiguration
{
  public:
    bool *Enabled 0;
    std::vector<tt__PrefixedIPv4Address *> Manual 0;
    bool *DHCP 0;
};

class tt__NetworkInterfaceSetConfiguration
{
  public:
    bool *Enabled 0;
    int *MTU 0;
    tt__IPv4NetworkInterfaceSetConfiguration *IPv4 0;
};


/* ---- On-screen display (tt) ---------------------------------------------- */

enum tt__OSDType { tt__OSDType__Text, tt__OSDType__Image, tt__OSDType__Extended };

/* A reference given as the element's text. */
class tt__OSDReference
{
  public:
    std::string __item;
};

class tt__Vector
{
  public:
    @float *x 0;
    @float *y 0;
};

class tt__OSDPosConfiguration
{
  public:
    std::string Type 1;
    tt__Vector *Pos 0;
    std::vector<_XML> __any 0;
};

class tt__OSDTextConfigurationExtension
{
  public:
    std::vector<_XML> __any 0;
};

/* The colours (FontColor, BackgroundColor) are kept in __any, which stands where they stand. */
class tt__OSDTextConfiguration
{
  public:
    std::string Type 1;
    std::string *DateFormat 0;
    std::string *TimeFormat 0;
    int *FontSize 0;
    std::vector<_XML> __any 0;
    std::string *PlainText 0;
    tt__OSDTextConfigurationExtension *Extension 0;
};

class tt__OSDConfiguration
{
  public:
    tt__OSDReference *VideoSourceConfigurationToken 1;
    enum tt__OSDType Type 1;
    tt__OSDPosConfiguration *Position 1;
    tt__OSDTextConfiguration *TextString 0;
    std::vector<_XML> __any 0;
    @std::string token 1;
};

class tt__OSDTextOptions
{
  public:
    std::vector<std::string> Type 1;
    tt__IntRange *FontSizeRange 0;
    std::vector<std::string> DateFormat 0;
    std::vector<std::string> TimeFormat 0;
};

class tt__OSDConfigurationOptions
{
  public:
    _XML MaximumNumberOfOSDs 1;
    std::vector<enum tt__OSDType> Type 1;
    std::vector<std::string> PositionOption 1;
    tt__OSDTextOptions *TextOption 0;
};

/* ---- Imaging settings (tt) ---------------------------------------------- */

enum tt__BacklightCompensationMode { tt__BacklightCompensationMode__OFF, tt__BacklightCompensationMode__ON };
enum tt__IrCutFilterMode { tt__IrCutFilterMode__ON, tt__IrCutFilterMode__OFF, tt__IrCutFilterMode__AUTO };
enum tt__WideDynamicMode { tt__WideDynamicMode__OFF, tt__WideDynamicMode__ON };
enum tt__WhiteBalanceMode { tt__WhiteBalanceMode__AUTO, tt__WhiteBalanceMode__MANUAL };

class tt__BacklightCompensation20
{
  public:
    enum tt__BacklightCompensationMode Mode 1;
    float *Level 0;
};

class tt__WideDynamicRange20
{
  public:
    enum tt__WideDynamicMode Mode 1;
    float *Level 0;
};

class tt__WhiteBalance20
{
  public:
    enum tt__WhiteBalanceMode Mode 1;
    float *CrGain 0;
    float *CbGain 0;
    std::vector<_XML> __any 0;
};

/* Exposure and Focus sit between Contrast and IrCutFilter; a camera's own elements (Exposure, Focus,
 * Extension) are kept in __any and go back behind WhiteBalance. */
class tt__ImagingSettings20
{
  public:
    tt__BacklightCompensation20 *BacklightCompensation 0;
    float *Brightness 0;
    float *ColorSaturation 0;
    float *Contrast 0;
    std::vector<_XML> Exposure 0; // not modelled (at most one): kept as read, sent back in its place
    std::vector<_XML> Focus 0;
    enum tt__IrCutFilterMode *IrCutFilter 0;
    float *Sharpness 0;
    tt__WideDynamicRange20 *WideDynamicRange 0;
    tt__WhiteBalance20 *WhiteBalance 0;
    std::vector<_XML> __any 0;
};

class tt__FloatRange
{
  public:
    float Min 1;
    float Max 1;
};

class tt__ImagingOptions20
{
  public:
    tt__FloatRange *Brightness 0;
    tt__FloatRange *ColorSaturation 0;
    tt__FloatRange *Contrast 0;
    tt__FloatRange *Sharpness 0;
};

/* ---- Analytics rules and modules (tt) ----------------------------------- */

class _tt__ItemList_SimpleItem
{
  public:
    @std::string Name 1;
    @std::string Value 1;
};

class _tt__ItemList_ElementItem
{
  public:
    _XML __any;
    @std::string Name 1;
};

class tt__ItemList
{
  public:
    std::vector<_tt__ItemList_SimpleItem> SimpleItem 0;
    std::vector<_tt__ItemList_ElementItem> ElementItem 0;
    std::vector<_XML> __any 0;
};

class tt__Config
{
  public:
    tt__ItemList *Parameters 1;
    @std::string Name 1;
    @std::string Type 1;
};

/* ---- Device service messages (tds) --------------------------------------- */

class _tds__GetNetworkInterfaces
{
};

class _tds__GetNetworkInterfacesResponse
{
  public:
    std::vector<tt__NetworkInterface *> NetworkInterfaces 0;
};

class _tds__GetNTP
{
};

class _tds__GetNTPResponse
{
  public:
    tt__NTPInformation *NTPInformation 1;
};

class _tds__SetNTP
{
  public:
    bool FromDHCP 1;
    std::vector<tt__NetworkHost *> NTPManual 0;
};

class _tds__SetNTPResponse
{
};

class _tds__SetUser
{
  public:
    std::vector<tt__User *> User 1;
};

class _tds__SetUserResponse
{
};

class _tds__SystemReboot
{
};

class _tds__SystemRebootResponse
{
  public:
    std::string Message 1;
};

class _tds__SetSystemFactoryDefault
{
  public:
    enum tt__FactoryDefaultType FactoryDefault 1;
};

class _tds__SetSystemFactoryDefaultResponse
{
};

class _tds__GetHostname
{
};

class _tds__GetHostnameResponse
{
  public:
    tt__HostnameInformation *HostnameInformation 1;
};

class _tds__SetHostname
{
  public:
    std::string Name 1;
};

class _tds__SetHostnameResponse
{
};


class _tds__GetDNS
{
};

class _tds__GetDNSResponse
{
  public:
    tt__DNSInformation *DNSInformation 1;
};

class _tds__SetDNS
{
  public:
    bool FromDHCP 1;
    std::vector<std::string> SearchDomain 0;
    std::vector<tt__IPAddress *> DNSManual 0;
};

class _tds__SetDNSResponse
{
};

class _tds__GetNetworkDefaultGateway
{
};

class _tds__GetNetworkDefaultGatewayResponse
{
  public:
    tt__NetworkGateway *NetworkGateway 1;
};

class _tds__SetNetworkDefaultGateway
{
  public:
    std::vector<std::string> IPv4Address 0;
    std::vector<std::string> IPv6Address 0;
};

class _tds__SetNetworkDefaultGatewayResponse
{
};

class _tds__GetNetworkProtocols
{
};

class _tds__GetNetworkProtocolsResponse
{
  public:
    std::vector<tt__NetworkProtocol *> NetworkProtocols 0;
};

class _tds__SetNetworkProtocols
{
  public:
    std::vector<tt__NetworkProtocol *> NetworkProtocols 1;
};

class _tds__SetNetworkProtocolsResponse
{
};

class _tds__SetNetworkInterfaces
{
  public:
    std::string InterfaceToken 1;
    tt__NetworkInterfaceSetConfiguration *NetworkInterface 1;
};

class _tds__SetNetworkInterfacesResponse
{
  public:
    bool RebootNeeded 1;
};

/* ---- Media service messages (trt) ----------------------------------------- */

class _trt__GetVideoEncoderConfigurationOptions
{
  public:
    std::string *ConfigurationToken 0;
    std::string *ProfileToken 0;
};

class _trt__GetVideoEncoderConfigurationOptionsResponse
{
  public:
    tt__VideoEncoderConfigurationOptions *Options 1;
};

class _trt__GetVideoEncoderConfiguration
{
  public:
    std::string ConfigurationToken 1;
};

/* Required by the standard; optional here so an answer without one reads as absent, not as an empty one. */
class _trt__GetVideoEncoderConfigurationResponse
{
  public:
    tt__VideoEncoderConfiguration *Configuration 0;
};

class _trt__SetVideoEncoderConfiguration
{
  public:
    tt__VideoEncoderConfiguration *Configuration 1;
    bool ForcePersistence 1;
};

class _trt__SetVideoEncoderConfigurationResponse
{
};

/* ---- Media2 service messages (tr2): the encoder of a stream Media cannot describe (H.265) ----------- */

class _tr2__GetVideoEncoderConfigurations
{
  public:
    std::string *ConfigurationToken 0;
    std::string *ProfileToken 0;
};

class _tr2__GetVideoEncoderConfigurationsResponse
{
  public:
    std::vector<tt__VideoEncoder2Configuration *> Configurations 0;
};

class _tr2__SetVideoEncoderConfiguration
{
  public:
    tt__VideoEncoder2Configuration *Configuration 1;
};

class _tr2__SetVideoEncoderConfigurationResponse
{
};


class _trt__GetOSDs
{
  public:
    std::string *ConfigurationToken 0;
};

class _trt__GetOSDsResponse
{
  public:
    std::vector<tt__OSDConfiguration *> OSDs 0;
};

class _trt__GetOSDOptions
{
  public:
    std::string ConfigurationToken 1;
};

class _trt__GetOSDOptionsResponse
{
  public:
    tt__OSDConfigurationOptions *OSDOptions 0;
};

class _trt__CreateOSD
{
  public:
    tt__OSDConfiguration *OSD 1;
};

class _trt__CreateOSDResponse
{
  public:
    std::string OSDToken 1;
};

class _trt__SetOSD
{
  public:
    tt__OSDConfiguration *OSD 1;
};

class _trt__SetOSDResponse
{
};

class _trt__DeleteOSD
{
  public:
    std::string OSDToken 1;
};

class _trt__DeleteOSDResponse
{
};

/* ---- Device service operations ---------------------------------------------- */

//gsoap tds service method-style: GetNetworkInterfaces document
//gsoap tds service method-encoding: GetNetworkInterfaces literal
//gsoap tds service method-action: GetNetworkInterfaces http://www.onvif.org/ver10/device/wsdl/GetNetworkInterfaces
int __tds__GetNetworkInterfaces(_tds__GetNetworkInterfaces *tds__GetNetworkInterfaces,
                                _tds__GetNetworkInterfacesResponse &tds__GetNetworkInterfacesResponse);

//gsoap tds service method-style: GetNTP document
//gsoap tds service method-encoding: GetNTP literal
//gsoap tds service method-action: GetNTP http://www.onvif.org/ver10/device/wsdl/GetNTP
int __tds__GetNTP(_tds__GetNTP *tds__GetNTP, _tds__GetNTPResponse &tds__GetNTPResponse);

//gsoap tds service method-style: SetNTP document
//gsoap tds service method-encoding: SetNTP literal
//gsoap tds service method-action: SetNTP http://www.onvif.org/ver10/device/wsdl/SetNTP
int __tds__SetNTP(_tds__SetNTP *tds__SetNTP, _tds__SetNTPResponse &tds__SetNTPResponse);

//gsoap tds service method-style: SetUser document
//gsoap tds service method-encoding: SetUser literal
//gsoap tds service method-action: SetUser http://www.onvif.org/ver10/device/wsdl/SetUser
int __tds__SetUser(_tds__SetUser *tds__SetUser, _tds__SetUserResponse &tds__SetUserResponse);

//gsoap tds service method-style: SystemReboot document
//gsoap tds service method-encoding: SystemReboot literal
//gsoap tds service method-action: SystemReboot http://www.onvif.org/ver10/device/wsdl/SystemReboot
int __tds__SystemReboot(_tds__SystemReboot *tds__SystemReboot, _tds__SystemRebootResponse &tds__SystemRebootResponse);

//gsoap tds service method-style: SetSystemFactoryDefault document
//gsoap tds service method-encoding: SetSystemFactoryDefault literal
//gsoap tds service method-action: SetSystemFactoryDefault http://www.onvif.org/ver10/device/wsdl/SetSystemFactoryDefault
int __tds__SetSystemFactoryDefault(_tds__SetSystemFactoryDefault *tds__SetSystemFactoryDefault,
                                   _tds__SetSystemFactoryDefaultResponse &tds__SetSystemFactoryDefaultResponse);

//gsoap tds service method-style: GetHostname document
//gsoap tds service method-encoding: GetHostname literal
//gsoap tds service method-action: GetHostname http://www.onvif.org/ver10/device/wsdl/GetHostname
int __tds__GetHostname(_tds__GetHostname *tds__GetHostname, _tds__GetHostnameResponse &tds__GetHostnameResponse);

//gsoap tds service method-style: SetHostname document
//gsoap tds service method-encoding: SetHostname literal
//gsoap tds service method-action: SetHostname http://www.onvif.org/ver10/device/wsdl/SetHostname
int __tds__SetHostname(_tds__SetHostname *tds__SetHostname, _tds__SetHostnameResponse &tds__SetHostnameResponse);


/* ---- Device service network operations ------------------------------------ */

//gsoap tds service method-style: GetDNS document
//gsoap tds service method-encoding: GetDNS literal
//gsoap tds service method-action: GetDNS http://www.onvif.org/ver10/device/wsdl/GetDNS
int __tds__GetDNS(_tds__GetDNS *tds__GetDNS, _tds__GetDNSResponse &tds__GetDNSResponse);

//gsoap tds service method-style: SetDNS document
//gsoap tds service method-encoding: SetDNS literal
//gsoap tds service method-action: SetDNS http://www.onvif.org/ver10/device/wsdl/SetDNS
int __tds__SetDNS(_tds__SetDNS *tds__SetDNS, _tds__SetDNSResponse &tds__SetDNSResponse);

//gsoap tds service method-style: GetNetworkDefaultGateway document
//gsoap tds service method-encoding: GetNetworkDefaultGateway literal
//gsoap tds service method-action: GetNetworkDefaultGateway http://www.onvif.org/ver10/device/wsdl/GetNetworkDefaultGateway
int __tds__GetNetworkDefaultGateway(_tds__GetNetworkDefaultGateway *tds__GetNetworkDefaultGateway,
                                    _tds__GetNetworkDefaultGatewayResponse &tds__GetNetworkDefaultGatewayResponse);

//gsoap tds service method-style: SetNetworkDefaultGateway document
//gsoap tds service method-encoding: SetNetworkDefaultGateway literal
//gsoap tds service method-action: SetNetworkDefaultGateway http://www.onvif.org/ver10/device/wsdl/SetNetworkDefaultGateway
int __tds__SetNetworkDefaultGateway(_tds__SetNetworkDefaultGateway *tds__SetNetworkDefaultGateway,
                                    _tds__SetNetworkDefaultGatewayResponse &tds__SetNetworkDefaultGatewayResponse);

//gsoap tds service method-style: GetNetworkProtocols document
//gsoap tds service method-encoding: GetNetworkProtocols literal
//gsoap tds service method-action: GetNetworkProtocols http://www.onvif.org/ver10/device/wsdl/GetNetworkProtocols
int __tds__GetNetworkProtocols(_tds__GetNetworkProtocols *tds__GetNetworkProtocols,
                               _tds__GetNetworkProtocolsResponse &tds__GetNetworkProtocolsResponse);

//gsoap tds service method-style: SetNetworkProtocols document
//gsoap tds service method-encoding: SetNetworkProtocols literal
//gsoap tds service method-action: SetNetworkProtocols http://www.onvif.org/ver10/device/wsdl/SetNetworkProtocols
int __tds__SetNetworkProtocols(_tds__SetNetworkProtocols *tds__SetNetworkProtocols,
                               _tds__SetNetworkProtocolsResponse &tds__SetNetworkProtocolsResponse);

//gsoap tds service method-style: SetNetworkInterfaces document
//gsoap tds service method-encoding: SetNetworkInterfaces literal
//gsoap tds service method-action: SetNetworkInterfaces http://www.onvif.org/ver10/device/wsdl/SetNetworkInterfaces
int __tds__SetNetworkInterfaces(_tds__SetNetworkInterfaces *tds__SetNetworkInterfaces,
                                _tds__SetNetworkInterfacesResponse &tds__SetNetworkInterfacesResponse);

/* ---- Media2 service operations ---------------------------------------------- */

//gsoap tr2 service method-style: GetVideoEncoderConfigurations document
//gsoap tr2 service method-encoding: GetVideoEncoderConfigurations literal
//gsoap tr2 service method-action: GetVideoEncoderConfigurations http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderConfigurations
int __tr2__GetVideoEncoderConfigurations(
    _tr2__GetVideoEncoderConfigurations *tr2__GetVideoEncoderConfigurations,
    _tr2__GetVideoEncoderConfigurationsResponse &tr2__GetVideoEncoderConfigurationsResponse);

//gsoap tr2 service method-style: SetVideoEncoderConfiguration document
//gsoap tr2 service method-encoding: SetVideoEncoderConfiguration literal
//gsoap tr2 service method-action: SetVideoEncoderConfiguration http://www.onvif.org/ver20/media/wsdl/SetVideoEncoderConfiguration
int __tr2__SetVideoEncoderConfiguration(
    _tr2__SetVideoEncoderConfiguration *tr2__SetVideoEncoderConfiguration,
    _tr2__SetVideoEncoderConfigurationResponse &tr2__SetVideoEncoderConfigurationResponse);

/* ---- Media service operations ----------------------------------------------- */

//gsoap trt service method-style: GetVideoEncoderConfigurationOptions document
//gsoap trt service method-encoding: GetVideoEncoderConfigurationOptions literal
//gsoap trt service method-action: GetVideoEncoderConfigurationOptions http://www.onvif.org/ver10/media/wsdl/GetVideoEncoderConfigurationOptions
int __trt__GetVideoEncoderConfigurationOptions(
    _trt__GetVideoEncoderConfigurationOptions *trt__GetVideoEncoderConfigurationOptions,
    _trt__GetVideoEncoderConfigurationOptionsResponse &trt__GetVideoEncoderConfigurationOptionsResponse);

//gsoap trt service method-style: GetVideoEncoderConfiguration document
//gsoap trt service method-encoding: GetVideoEncoderConfiguration literal
//gsoap trt service method-action: GetVideoEncoderConfiguration http://www.onvif.org/ver10/media/wsdl/GetVideoEncoderConfiguration
int __trt__GetVideoEncoderConfiguration(
    _trt__GetVideoEncoderConfiguration *trt__GetVideoEncoderConfiguration,
    _trt__GetVideoEncoderConfigurationResponse &trt__GetVideoEncoderConfigurationResponse);

//gsoap trt service method-style: SetVideoEncoderConfiguration document
//gsoap trt service method-encoding: SetVideoEncoderConfiguration literal
//gsoap trt service method-action: SetVideoEncoderConfiguration http://www.onvif.org/ver10/media/wsdl/SetVideoEncoderConfiguration
int __trt__SetVideoEncoderConfiguration(
    _trt__SetVideoEncoderConfiguration *trt__SetVideoEncoderConfiguration,
    _trt__SetVideoEncoderConfigurationResponse &trt__SetVideoEncoderConfigurationResponse);


//gsoap trt service method-style: GetOSDs document
//gsoap trt service method-encoding: GetOSDs literal
//gsoap trt service method-action: GetOSDs http://www.onvif.org/ver10/media/wsdl/GetOSDs
int __trt__GetOSDs(_trt__GetOSDs *trt__GetOSDs, _trt__GetOSDsResponse &trt__GetOSDsResponse);

//gsoap trt service method-style: GetOSDOptions document
//gsoap trt service method-encoding: GetOSDOptions literal
//gsoap trt service method-action: GetOSDOptions http://www.onvif.org/ver10/media/wsdl/GetOSDOptions
int __trt__GetOSDOptions(_trt__GetOSDOptions *trt__GetOSDOptions, _trt__GetOSDOptionsResponse &trt__GetOSDOptionsResponse);

//gsoap trt service method-style: CreateOSD document
//gsoap trt service method-encoding: CreateOSD literal
//gsoap trt service method-action: CreateOSD http://www.onvif.org/ver10/media/wsdl/CreateOSD
int __trt__CreateOSD(_trt__CreateOSD *trt__CreateOSD, _trt__CreateOSDResponse &trt__CreateOSDResponse);

//gsoap trt service method-style: SetOSD document
//gsoap trt service method-encoding: SetOSD literal
//gsoap trt service method-action: SetOSD http://www.onvif.org/ver10/media/wsdl/SetOSD
int __trt__SetOSD(_trt__SetOSD *trt__SetOSD, _trt__SetOSDResponse &trt__SetOSDResponse);

//gsoap trt service method-style: DeleteOSD document
//gsoap trt service method-encoding: DeleteOSD literal
//gsoap trt service method-action: DeleteOSD http://www.onvif.org/ver10/media/wsdl/DeleteOSD
int __trt__DeleteOSD(_trt__DeleteOSD *trt__DeleteOSD, _trt__DeleteOSDResponse &trt__DeleteOSDResponse);

/* ---- Imaging service messages and operations (timg) --------------------- */

class _timg__GetImagingSettings
{
  public:
    std::string VideoSourceToken 1;
};

class _timg__GetImagingSettingsResponse
{
  public:
    tt__ImagingSettings20 *ImagingSettings 0;
};

class _timg__SetImagingSettings
{
  public:
    std::string VideoSourceToken 1;
    tt__ImagingSettings20 *ImagingSettings 1;
    bool *ForcePersistence 0;
};

class _timg__SetImagingSettingsResponse
{
};

class _timg__GetOptions
{
  public:
    std::string VideoSourceToken 1;
};

class _timg__GetOptionsResponse
{
  public:
    tt__ImagingOptions20 *ImagingOptions 0;
};

//gsoap timg service method-style: GetImagingSettings document
//gsoap timg service method-encoding: GetImagingSettings literal
//gsoap timg service method-action: GetImagingSettings http://www.onvif.org/ver20/imaging/wsdl/GetImagingSettings
int __timg__GetImagingSettings(_timg__GetImagingSettings *timg__GetImagingSettings,
                               _timg__GetImagingSettingsResponse &timg__GetImagingSettingsResponse);

//gsoap timg service method-style: SetImagingSettings document
//gsoap timg service method-encoding: SetImagingSettings literal
//gsoap timg service method-action: SetImagingSettings http://www.onvif.org/ver20/imaging/wsdl/SetImagingSettings
int __timg__SetImagingSettings(_timg__SetImagingSettings *timg__SetImagingSettings,
                               _timg__SetImagingSettingsResponse &timg__SetImagingSettingsResponse);

//gsoap timg service method-style: GetOptions document
//gsoap timg service method-encoding: GetOptions literal
//gsoap timg service method-action: GetOptions http://www.onvif.org/ver20/imaging/wsdl/GetOptions
int __timg__GetOptions(_timg__GetOptions *timg__GetOptions, _timg__GetOptionsResponse &timg__GetOptionsResponse);

/* ---- Analytics service messages and operations (tan) --------------------- */

//gsoap tan schema namespace: http://www.onvif.org/ver20/analytics/wsdl
//gsoap tan schema elementForm: qualified
//gsoap tan schema attributeForm: unqualified

class _tan__GetRules
{
  public:
    std::string ConfigurationToken 1;
};

class _tan__GetRulesResponse
{
  public:
    std::vector<tt__Config *> Rule 0;
};

class _tan__ModifyRules
{
  public:
    std::string ConfigurationToken 1;
    std::vector<tt__Config *> Rule 1;
};

class _tan__ModifyRulesResponse
{
};

class _tan__GetAnalyticsModules
{
  public:
    std::string ConfigurationToken 1;
};

class _tan__GetAnalyticsModulesResponse
{
  public:
    std::vector<tt__Config *> AnalyticsModule 0;
};

class _tan__ModifyAnalyticsModules
{
  public:
    std::string ConfigurationToken 1;
    std::vector<tt__Config *> AnalyticsModule 1;
};

class _tan__ModifyAnalyticsModulesResponse
{
};

//gsoap tan service name: AnalyticsBinding
//gsoap tan service type: Analytics
//gsoap tan service namespace: http://www.onvif.org/ver20/analytics/wsdl
//gsoap tan service transport: http://schemas.xmlsoap.org/soap/http

//gsoap tan service method-style: GetRules document
//gsoap tan service method-encoding: GetRules literal
//gsoap tan service method-action: GetRules http://www.onvif.org/ver20/analytics/wsdl/GetRules
int __tan__GetRules(_tan__GetRules *tan__GetRules, _tan__GetRulesResponse &tan__GetRulesResponse);

//gsoap tan service method-style: ModifyRules document
//gsoap tan service method-encoding: ModifyRules literal
//gsoap tan service method-action: ModifyRules http://www.onvif.org/ver20/analytics/wsdl/ModifyRules
int __tan__ModifyRules(_tan__ModifyRules *tan__ModifyRules, _tan__ModifyRulesResponse &tan__ModifyRulesResponse);

//gsoap tan service method-style: GetAnalyticsModules document
//gsoap tan service method-encoding: GetAnalyticsModules literal
//gsoap tan service method-action: GetAnalyticsModules http://www.onvif.org/ver20/analytics/wsdl/GetAnalyticsModules
int __tan__GetAnalyticsModules(_tan__GetAnalyticsModules *tan__GetAnalyticsModules,
                               _tan__GetAnalyticsModulesResponse &tan__GetAnalyticsModulesResponse);

//gsoap tan service method-style: ModifyAnalyticsModules document
//gsoap tan service method-encoding: ModifyAnalyticsModules literal
//gsoap tan service method-action: ModifyAnalyticsModules http://www.onvif.org/ver20/analytics/wsdl/ModifyAnalyticsModules
int __tan__ModifyAnalyticsModules(_tan__ModifyAnalyticsModules *tan__ModifyAnalyticsModules,
                                  _tan__ModifyAnalyticsModulesResponse &tan__ModifyAnalyticsModulesResponse);
