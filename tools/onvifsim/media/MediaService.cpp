/*
 * Answers Media and Media2 requests from a fixed profile table and one changeable list of
 * encoders. The constructor seeds the encoders from the table, and a zero-based index ties a row
 * to its encoder and to the tokens that end in index + 1. Media2 keeps a reference to the Media
 * service and works on that same list, so a set through one service shows in the next get through
 * the other. Handlers run the path and token checks first, then turn tokens into an index, then
 * build the reply from objects owned by the soap context.
 */
#include "media/MediaService.h"

#include "device/DeviceService.h"

#include <algorithm>

namespace onvifsim {

namespace {

// The name, audio and ptz fields are read from here for each reply. The encoding, size, frame rate
// and bitrate are only starting values: the constructor copies them into an Encoder, and later
// sets change that copy, not the row.
struct ProfileRow
{
    const char *name;
    const char *encoding; // Media2's text; Media (ver10) knows only H264 among these
    int width, height;
    int frameRate;
    int bitrate;
    int audio; // -1: no audio encoder, else the Media enumeration
    bool ptz;
};

// The position of a row is its identity: row 1, subStream, is "Profile_2" and
// "VideoEncoderConfig_2", so reordering rows changes what the tokens mean. The configured profile
// count shows that many rows from the top and must not exceed the table's length, since the loops
// index it directly.
const ProfileRow kProfiles[] = {
    {"mainStream", "H264", 1920, 1080, 25, 4096, tt__AudioEncoding__G711, true},
    {"subStream", "H265", 704, 576, 15, 1024, tt__AudioEncoding__G726, false},
    {"thirdStream", "H264", 352, 288, 10, 512, -1, false},
    {"fourthStream", "H264", 640, 360, 10, 512, -1, false},
    {"fifthStream", "H264", 320, 180, 5, 256, -1, false},
};

// Tokens count from 1 while indexes count from 0. profileIndex() compares against this same
// function, so the two cannot drift apart.
std::string profileToken(int index)
{
    return "Profile_" + std::to_string(index + 1);
}

// The profile index of a token, or -1.
int profileIndex(const std::string &token, int profiles)
{
    // Whole tokens are compared instead of parsing the number, so "Profile_2" gives 1 but
    // "Profile_02" gives -1. Rows past the configured count are not found either.
    for (int i = 0; i < profiles; ++i)
        if (token == profileToken(i))
            return i;
    return -1;
}

// Each call makes a new object with the same token, so the profiles all name one source
// configuration. The token must equal kSourceConfiguration in OsdSettings.cpp, which the on-screen
// text requests are checked against.
tt__VideoSourceConfiguration *videoSource(soap *ctx)
{
    auto *source = soap_new_tt__VideoSourceConfiguration(ctx);
    source->token = "VideoSourceConfig_1";
    source->Name = "VideoSource";
    source->UseCount = 1;
    source->SourceToken = "VideoSource_1";
    source->Bounds = soap_new_tt__IntRectangle(ctx);
    source->Bounds->width = 1920;
    source->Bounds->height = 1080;
    return source;
}

tt__PTZConfiguration *ptzConfiguration(soap *ctx)
{
    auto *ptz = soap_new_tt__PTZConfiguration(ctx);
    ptz->token = "PTZConfig_1";
    ptz->Name = "PTZ";
    ptz->UseCount = 1;
    ptz->NodeToken = "PTZNode_1";
    return ptz;
}

} // namespace

MediaService::MediaService(DeviceService &device) : MediaBindingService(device.soap), m_device(device)
{
    // The values follow the member order of Encoder: false is shownAsH264, 5.0f the quality and 50
    // the GOV length. The subStream row becomes H265, 704 by 576, quality 5, 15 frames, bitrate
    // 1024. Rows beyond the configured count get an encoder too, which keeps list and table
    // parallel.
    for (const ProfileRow &row : kProfiles)
        m_encoders.push_back(
            {row.encoding, false, row.width, row.height, 5.0f, row.frameRate, row.bitrate, 50, tt__H264Profile__Main});
    // Media2 then reports the first encoder as H265 while Media lists it as H264, until a set
    // through Media turns it into H264. The subStream encoder differs: its flag is false, so Media
    // leaves it out.
    if (device.config().h265Main) {
        m_encoders[0].encoding = "H265";
        m_encoders[0].shownAsH264 = true;
    }
    // The values follow the member order of Osd. A DateAndTime text fills the two formats and a
    // Plain one the plain text, matching the fields GetOSDs sends for each type.
    m_osds.push_back({"OSD_1", "DateAndTime", 0.0f, 0.0f, "dd/MM/yyyy", "hh:mm:ss tt", "", "", true});
    m_osds.push_back({"OSD_2", "Plain", -1.0f, 1.0f, "", "", "Camera 01",
                      "<tt:ChannelName xmlns:tt=\"http://www.onvif.org/ver10/schema\">true</tt:ChannelName>", false});
}

int MediaService::encoderIndex(const std::string &token) const
{
    // The bound is the configured count, not the size of m_encoders. With three profiles
    // "VideoEncoderConfig_4" gives -1, although a fourth encoder exists in the list.
    for (int i = 0; i < m_device.config().profiles; ++i)
        if (token == "VideoEncoderConfig_" + std::to_string(i + 1))
            return i;
    return -1;
}

// The index is not checked here, so it must come from encoderIndex() or a loop over the profiles.
bool MediaService::listed(int index) const
{
    const Encoder &e = m_encoders[std::size_t(index)];
    return e.encoding == "H264" || e.shownAsH264;
}

tt__VideoEncoderConfiguration *MediaService::encoderConfiguration(int i)
{
    const Encoder &e = m_encoders[std::size_t(i)];
    auto *encoder = soap_new_tt__VideoEncoderConfiguration(soap);
    encoder->token = "VideoEncoderConfig_" + std::to_string(i + 1);
    encoder->Name = std::string(kProfiles[i].name) + "Encoder";
    encoder->UseCount = 1;
    // This is fixed whatever the store says, so callers ask listed() first; otherwise an H265
    // encoder would be reported as H264 without being meant to.
    encoder->Encoding = tt__VideoEncoding__H264;
    encoder->Resolution = soap_new_tt__VideoResolution(soap);
    encoder->Resolution->Width = e.width;
    encoder->Resolution->Height = e.height;
    encoder->Quality = e.quality;
    encoder->RateControl = soap_new_tt__VideoRateControl(soap);
    encoder->RateControl->FrameRateLimit = e.frameRate;
    encoder->RateControl->EncodingInterval = 1;
    encoder->RateControl->BitrateLimit = e.bitrate;
    encoder->H264 = soap_new_tt__H264Configuration(soap);
    encoder->H264->GovLength = e.govLength;
    encoder->H264->H264Profile = tt__H264Profile(e.profile);
    return encoder;
}

int MediaService::GetProfiles(_trt__GetProfiles *, _trt__GetProfilesResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // This comes after the two checks, so a request they refuse gets their answer and not this
    // fault.
    if (m_device.config().faultProfiles)
        return soap_sender_fault(soap, "GetProfiles refused", nullptr);
    for (int i = 0; i < m_device.config().profiles; ++i) {
        const ProfileRow &row = kProfiles[i];
        auto *profile = soap_new_tt__Profile(soap);
        profile->token = profileToken(i);
        profile->Name = row.name;
        profile->VideoSourceConfiguration = videoSource(soap);
        profile->VideoAnalyticsConfiguration = soap_new_tt__VideoAnalyticsConfiguration(soap);
        profile->VideoAnalyticsConfiguration->token = "VideoAnalyticsConfig_1";
        profile->VideoAnalyticsConfiguration->Name = "Analytics";
        // The profiles all carry the same analytics token, so its use count is the number of
        // profiles.
        profile->VideoAnalyticsConfiguration->UseCount = m_device.config().profiles;
        // An H.265 encoder cannot be told in this service's enumeration: such a profile comes without one,
        // unless the camera passes it off as H.264.
        if (listed(i))
            profile->VideoEncoderConfiguration = encoderConfiguration(i);
        // The -1 that marks a row without audio must not reach the cast to the enumeration below.
        if (row.audio >= 0) {
            auto *audio = soap_new_tt__AudioEncoderConfiguration(soap);
            audio->token = "AudioEncoderConfig_" + std::to_string(i + 1);
            audio->Name = "AudioEncoder";
            audio->UseCount = 1;
            audio->Encoding = tt__AudioEncoding(row.audio);
            profile->AudioEncoderConfiguration = audio;
        }
        if (row.ptz)
            profile->PTZConfiguration = ptzConfiguration(soap);
        response.Profiles.push_back(profile);
    }
    return SOAP_OK;
}

int MediaService::GetStreamUri(_trt__GetStreamUri *request, _trt__GetStreamUriResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    const int index = request ? profileIndex(request->ProfileToken, m_device.config().profiles) : -1;
    if (index < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such profile", nullptr);
    response.MediaUri = soap_new_tt__MediaUri(soap);
    // Only the first three profiles can have a configured address. The expression yields a
    // temporary string, which the const reference keeps alive to the end of the function.
    const std::string &given = index < 3 ? m_device.config().streamUris[index] : std::string();
    // An empty entry falls back to a made-up address; index 3 ends in "/profile4".
    response.MediaUri->Uri = !given.empty() ? given : "rtsp://127.0.0.1:554/profile" + std::to_string(index + 1);
    response.MediaUri->Timeout = "PT60S";
    return SOAP_OK;
}

int MediaService::GetSnapshotUri(_trt__GetSnapshotUri *request, _trt__GetSnapshotUriResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // The profile only has to exist: each one gets the same snapshot address.
    if (!request || profileIndex(request->ProfileToken, m_device.config().profiles) < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such profile", nullptr);
    response.MediaUri = soap_new_tt__MediaUri(soap);
    response.MediaUri->Uri = m_device.address("snapshot");
    response.MediaUri->Timeout = "PT0S";
    return SOAP_OK;
}

// Both services run on the device's soap context. The media service is held by reference, so it
// has to outlive this object.
Media2Service::Media2Service(DeviceService &device, MediaService &media)
    : Media2BindingService(device.soap), m_device(device), m_media(media)
{
}

// Needs no listed() test, because the encoding is plain text here and can say H265.
tt__VideoEncoder2Configuration *Media2Service::encoderConfiguration(int i)
{
    const MediaService::Encoder &e = m_media.encoders()[std::size_t(i)];
    auto *encoder = soap_new_tt__VideoEncoder2Configuration(soap);
    encoder->token = "VideoEncoderConfig_" + std::to_string(i + 1);
    encoder->Name = std::string(kProfiles[i].name) + "Encoder";
    encoder->UseCount = 1;
    encoder->Encoding = e.encoding;
    encoder->Resolution = soap_new_tt__VideoResolution(soap);
    encoder->Resolution->Width = e.width;
    encoder->Resolution->Height = e.height;
    encoder->Quality = e.quality;
    encoder->RateControl = soap_new_tt__VideoRateControl2(soap);
    encoder->RateControl->FrameRateLimit = float(e.frameRate);
    encoder->RateControl->BitrateLimit = e.bitrate;
    // GovLength is an optional element and therefore a pointer; its int must live on the context,
    // not on the stack.
    encoder->GovLength = soap_new_int(soap);
    *encoder->GovLength = e.govLength;
    return encoder;
}

int Media2Service::GetVideoEncoderConfigurations(_tr2__GetVideoEncoderConfigurations *request,
                                                 _tr2__GetVideoEncoderConfigurationsResponse &response)
{
    if (int refused = m_device.checkPath("media2"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    const std::string *token = request ? request->ConfigurationToken : nullptr;
    const std::string *profile = request ? request->ProfileToken : nullptr;
    const int profiles = m_device.config().profiles;
    if (token && !token->empty() && m_media.encoderIndex(*token) < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    if (profile && !profile->empty() && profileIndex(*profile, profiles) < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such profile", nullptr);
    // An absent or empty filter matches everything, and two given filters must both match.
    // "VideoEncoderConfig_1" together with "Profile_2" passes the checks above but selects
    // nothing, so the reply is an empty list and not a fault.
    for (int i = 0; i < profiles; ++i)
        if ((!token || token->empty() || m_media.encoderIndex(*token) == i) &&
            (!profile || profile->empty() || profileIndex(*profile, profiles) == i))
            response.Configurations.push_back(encoderConfiguration(i));
    return SOAP_OK;
}

int Media2Service::SetVideoEncoderConfiguration(_tr2__SetVideoEncoderConfiguration *request,
                                                _tr2__SetVideoEncoderConfigurationResponse &)
{
    if (int refused = m_device.checkPath("media2"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    const tt__VideoEncoder2Configuration *c = request ? request->Configuration : nullptr;
    const int index = c ? m_media.encoderIndex(c->token) : -1;
    if (index < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    // The encoding is compared exactly, so "h264" is refused. As in the Media service, nothing is
    // written until the whole request has passed.
    if (!c->Resolution || !c->RateControl || (c->Encoding != "H264" && c->Encoding != "H265"))
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "incomplete configuration", nullptr);
    // This is a reference into the Media service's own list, so the change is visible there at
    // once. shownAsH264 is left as it is.
    MediaService::Encoder &e = m_media.encoders()[std::size_t(index)];
    e.encoding = c->Encoding;
    e.width = c->Resolution->Width;
    e.height = c->Resolution->Height;
    e.quality = c->Quality;
    // The store holds whole frames, so the fraction is cut off: 12.5 becomes 12.
    e.frameRate = int(c->RateControl->FrameRateLimit);
    e.bitrate = c->RateControl->BitrateLimit;
    if (c->GovLength)
        e.govLength = *c->GovLength;
    return SOAP_OK;
}

int Media2Service::GetProfiles(_tr2__GetProfiles *request, _tr2__GetProfilesResponse &response)
{
    if (int refused = m_device.checkPath("media2"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // As the service defines it: configurations only for the types asked for.
    const bool all = request && std::find(request->Type.begin(), request->Type.end(), "All") != request->Type.end();
    for (int i = 0; i < m_device.config().profiles; ++i) {
        const ProfileRow &row = kProfiles[i];
        auto *profile = soap_new_tr2__MediaProfile(soap);
        profile->token = profileToken(i);
        profile->Name = row.name;
        // Without an "All" entry the profile goes out with just its token and name.
        if (all) {
            auto *set = soap_new_tr2__ConfigurationSet(soap);
            set->VideoSource = videoSource(soap);
            // Attached for H265 encoders too, where Media's GetProfiles leaves them out.
            set->VideoEncoder = encoderConfiguration(i);
            if (row.audio >= 0) {
                auto *audio = soap_new_tt__AudioEncoder2Configuration(soap);
                audio->token = "AudioEncoderConfig_" + std::to_string(i + 1);
                audio->Name = "AudioEncoder";
                audio->UseCount = 1;
                // Media2 names codecs by text, so the table's Media enumeration is translated:
                // G711 becomes "PCMU", and the only other audio value in the table is G726.
                audio->Encoding = row.audio == tt__AudioEncoding__G711 ? "PCMU" : "G726";
                audio->Bitrate = 64;
                audio->SampleRate = 8;
                set->AudioEncoder = audio;
            }
            if (row.ptz)
                set->PTZ = ptzConfiguration(soap);
            profile->Configurations = set;
        }
        response.Profiles.push_back(profile);
    }
    return SOAP_OK;
}

} // namespace onvifsim
