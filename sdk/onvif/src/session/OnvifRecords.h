// What a device session learns at connect time and hands to its streams, PTZ and parameter objects.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

namespace kxonvif {

/** Copies text into a zero-terminated field of N bytes, cut to N - 1 characters. */
template <std::size_t N> void copyField(char (&field)[N], const std::string &text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

/** Profile_info_s::videoEncoding: Media's numbers; H.265, which Media cannot name, takes the frame head's. */
enum VideoEncodingNumber : uint8_t
{
    kEncodingJpeg = 0,
    kEncodingMpeg4 = 1,
    kEncodingH264 = 2,
    kEncodingH265 = 7
};

struct Profile_info_s
{
    char mediaToken[64], mediaName[64];
    char media2Token[64], media2Name[64];
    char videoSourceToken[64], videoSourceName[64], videoSourceSourceToken[64];
    char audioSourceToken[64], audioSourceName[64], audioSourceSourceToken[64];
    char videoEncoderToken[64], videoEncoderName[64];
    char videoEncodingName[64];
    uint16_t width, height;
    uint8_t audioEncoding; // G711 0, G726 1, AAC 2
    uint8_t videoEncoding; // VideoEncodingNumber
    float frameRateLimit;
    int32_t bitrateLimit;
    char audioEncoderToken[64], audioEncoderName[64];
    char audioEncodingName[64];
    char analyticsToken[64], analyticsName[64];
    char ptzToken[64], ptzName[64], ptzNodeToken[64];
    char metadataToken[64], metadataName[64];
};

struct AnalyticsCapa
{
    char XAddr[256];
    uint8_t RuleSupport, AnalyticsModuleSupport;
};
struct DeviceCapa
{
    char XAddr[256];
    uint8_t IPFilter, ZeroConfiguration, IPVersion6, DynDNS;
    uint8_t DiscoveryResolve, DiscoveryBye, RemoteDiscovery, SystemBackup, SystemLogging, FirmwareUpgrade;
};
struct EventsCapa
{
    char XAddr[256];
    uint8_t WSSubscriptionPolicySupport, WSPullPointSupport, WSPausableSubscriptionManagerInterfaceSupport;
};
struct AddressCapa
{
    char XAddr[256];
};
struct MediaCapa
{
    char XAddr[256];
    uint8_t RTPMulticast, RTP_TCP, RTP_RTSP_TCP;
};

/** The capability records of one session, zero-filled until the camera reports them. */
struct NVC_capa_s
{
    AnalyticsCapa analytics;
    DeviceCapa device;
    EventsCapa events;
    AddressCapa imaging;
    MediaCapa media;
    AddressCapa ptz;
    AddressCapa media2;
};

} // namespace kxonvif
