/* onvif_params.h: soapcpp2 input (imported by onvif.h) for the camera settings the parameter classes read
 * and write: device information, network interfaces, NTP, users, maintenance, and the Media video
 * encoder configuration with its options.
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
