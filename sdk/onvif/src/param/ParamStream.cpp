/*
 * Converts between the byte element of a video encoder's settings and the SOAP messages of ONVIF
 * Media and Media2. A query first reads the H.264 options into the element's resolution table,
 * then reads the current values and looks their size up in that table, so the order of the two
 * steps matters. A write takes its size from a table entry of the caller's element, reads the
 * camera's configuration, changes it and sends it back. H.265 streams go through Media2, others
 * through Media. The query also leaves size and frame rate in members, from which a stream start
 * picks them up.
 */
#include "param/ParamStream.h"

#include "OnvifProxyGuard.h"

#include "OnvifLog.h"

#include "soapMedia2BindingProxy.h"
#include "soapMediaBindingProxy.h"

namespace kxonvif {

namespace {

using Guard = OnvifProxyGuard<MediaBindingProxy>;
using Guard2 = OnvifProxyGuard<Media2BindingProxy>;

// Byte offsets inside the kSize element. The table holds kResolutions entries of kEntrySize bytes:
// 20 + 8 * 12 = 116, so it ends just before the bytes at 119 and 120. A larger table or entry
// would run into them.
constexpr std::size_t kBitRateMode = 8, kCustomBitrate = 10, kBitrateType = 12, kVideoQuality = 13, kNum = 15,
                      kIFrameInterval = 16, kFps = 17, kResolutionIndex = 18, kTable = 20, kEntrySize = 12,
                      kProfileLevel = 119, kUsedEncType = 120;
// Inside a resolution entry.
constexpr std::size_t kRateMin = 0, kRateMax = 1, kWidth = 4, kHeight = 6, kBitrateRange = 8;

// The highest position of a value in the table, or -1.
int bitratePosition(int kbps)
{
    // Only exact table values match: 3072 gives 28, while 100 gives -1.
    int at = -1;
    for (int i = 0; i < 30; ++i)
        if (CKXParamMainStream::kBitrates[i] == kbps)
            at = i;
    return at;
}

// The encoder's values now, as Media or Media2 reports them.
struct CurrentEncoder
{
    bool present = false;
    int quality = 0;
    bool rateControl = false;
    int frameRate = 0, bitrate = 0;
    int govLength = -1;   // -1: not reported
    int h264Profile = -1; // -1: not an H.264 configuration
    // Points into the answer held by the guard's SOAP context, so it is valid only while that
    // guard lives.
    const tt__VideoResolution *resolution = nullptr;
};

// The profile's encoder configuration as Media2 reports it; null when the request fails (then failed is set)
// or the answer does not have it.
tt__VideoEncoder2Configuration *media2Encoder(Guard2 &guard, const std::string &endpoint, const std::string &token,
                                              bool &failed)
{
    // The answer's objects belong to the guard's context, not to the local response. The returned
    // pointer therefore outlives this function, but the caller must keep the guard alive while
    // using it.
    guard.prepare(true);
    _tr2__GetVideoEncoderConfigurations request;
    std::string configuration = token;
    request.ConfigurationToken = &configuration;
    _tr2__GetVideoEncoderConfigurationsResponse response;
    failed = guard.proxy().GetVideoEncoderConfigurations(endpoint.c_str(), nullptr, &request, response) != SOAP_OK;
    if (failed)
        return nullptr;
    // The token is compared again although the request names it, so an answer listing other
    // configurations cannot be mistaken for this one. Finding none returns null with failed still
    // false, which lets the caller tell it from a failed request.
    for (tt__VideoEncoder2Configuration *c : response.Configurations)
        if (c && c->token == token)
            return c;
    return nullptr;
}

} // namespace

// The index in this table is the number used on the wire and the bit in the mask, so entries must
// not be reordered. Thirty entries fit the 32 bits of the mask.
const int32_t CKXParamMainStream::kBitrates[30] = {32,   48,   64,   80,   96,   128,  160,   192,   224,  256,
                                                   320,  384,  448,  512,  640,  768,  896,   1024,  1280, 1536,
                                                   1792, 2048, 4096, 5120, 6144, 8192, 10240, 12288, 3072, 16384};

// Bit i stands for kBitrates[i], and the range runs over positions, not over values. For 64 to 128
// the positions are 2 and 5, which gives bits 2 to 5, or 0x3C. For 3072 to 4096 the positions are
// 28 and 22, so the result is 0.
uint32_t CKXParamMainStream::bitrateMask(int minKbps, int maxKbps)
{
    const int j = bitratePosition(minKbps);
    const int k = bitratePosition(maxKbps);
    if (j < 0 || k < 0 || k < j)
        return 0;
    uint32_t mask = 0;
    for (int i = j; i <= k; ++i)
        mask |= 1u << i;
    return mask;
}

// Fills a local element in two stages, options and then current values, and hands it over only at
// the end, so a failed request returns false with nothing delivered. With a null block the work is
// done just for the members that GetParams reads.
bool CKXParamMainStream::QueryParam(const KXNetQueryParamParam *block)
{
    // Starts zeroed, so whatever the camera does not report reads as 0.
    uint8_t element[kSize] = {};
    // Only the main stream's element carries its own size in the first four bytes; in the sub
    // stream's they stay 0.
    if (!subStream())
        putU32(element, uint32_t(kSize));
    // Declared outside the options block because the later size lookup needs to know how many
    // table entries were filled.
    int n = 0;
    {
        // The options are copied into the element as plain numbers, so this guard and its answer
        // can go at the end of the block. The short time-outs are set on this guard's context
        // alone.
        Guard guard(m_host, m_port, m_user, m_password);
        if (!block)
            setSoapTimeouts(guard.context(), kProbeSeconds, kProbeSeconds, kProbeSeconds);
        guard.prepare(true);
        _trt__GetVideoEncoderConfigurationOptions request;
        std::string configuration = m_encoderToken, profile = m_profileToken;
        request.ConfigurationToken = &configuration;
        request.ProfileToken = &profile;
        _trt__GetVideoEncoderConfigurationOptionsResponse response;
        if (guard.proxy().GetVideoEncoderConfigurationOptions(m_endpoint.c_str(), nullptr, &request, response) !=
            SOAP_OK)
            return false;
        const tt__VideoEncoderConfigurationOptions *options = response.Options;
        const tt__H264Options *h264 = options ? options->H264 : nullptr;
        if (h264) {
            n = int(h264->ResolutionsAvailable.size());
            // The bit-rate range is read from the options' extension; a camera that omits it gets
            // a mask of 0 in each entry.
            const tt__IntRange *bitrates = options->Extension && options->Extension->H264
                                               ? options->Extension->H264->BitrateRange
                                               : nullptr;
            const uint32_t mask = bitrates ? bitrateMask(bitrates->Min, bitrates->Max) : 0;
            // Sizes past the eighth are dropped: a ninth entry would start at byte 116 and
            // overwrite the profile byte at 119. A null size leaves its width and height 0 but
            // keeps its place, so indexes still follow the camera's list.
            for (int i = 0; i < std::min(n, kResolutions); ++i) {
                uint8_t *entry = element + kTable + std::size_t(i) * kEntrySize;
                if (const tt__VideoResolution *size = h264->ResolutionsAvailable[std::size_t(i)]) {
                    putU16(entry + kWidth, uint16_t(size->Width));
                    putU16(entry + kHeight, uint16_t(size->Height));
                }
                // Media gives one frame-rate range for all H.264 sizes, so the same limits are
                // repeated in every entry, as is the bit-rate mask.
                if (h264->FrameRateRange) {
                    entry[kRateMin] = uint8_t(h264->FrameRateRange->Min);
                    entry[kRateMax] = uint8_t(h264->FrameRateRange->Max);
                }
                putU32(entry + kBitrateRange, mask);
            }
            // Supported profiles 0 to 3 become bits 4 to 7: Baseline (0) and High (3) together
            // give 0x90. The low four bits stay free for the current profile.
            for (tt__H264Profile p : h264->H264ProfilesSupported)
                if (int(p) >= 0 && int(p) <= 3)
                    element[kProfileLevel] |= uint8_t(1u << (int(p) + 4));
        }
    }
    // Media has no H.265 form: such a stream's values come from Media2, which describes it as it is.
    CurrentEncoder current;
    // Both guards are declared at this level because current.resolution points into the context of
    // whichever one is used, and it is read after the branch below has ended.
    Guard guard(m_host, m_port, m_user, m_password);
    Guard2 guard2(m_host, m_port, m_user, m_password);
    // An H.265 stream on a camera without a Media2 endpoint falls to the Media branch and takes
    // whatever that reports.
    if (writtenThroughMedia2() && !m_media2Endpoint.empty()) {
        bool failed = false;
        if (const tt__VideoEncoder2Configuration *c = media2Encoder(guard2, m_media2Endpoint, m_encoderToken, failed)) {
            current.present = true;
            current.quality = int(c->Quality);
            if (c->RateControl) {
                current.rateControl = true;
                current.frameRate = int(c->RateControl->FrameRateLimit);
                current.bitrate = c->RateControl->BitrateLimit;
            }
            if (c->GovLength)
                current.govLength = *c->GovLength;
            current.resolution = c->Resolution;
        }
        // Only a failed request ends the query. If Media2 answers without this configuration,
        // current.present stays false and the element is delivered with the options alone.
        if (failed)
            return false;
    } else {
        guard.prepare(true);
        _trt__GetProfiles request;
        _trt__GetProfilesResponse response;
        // The profile is chosen by its place in the answer, 0 for main and 1 for sub, so a camera
        // with a single profile makes the sub stream's query fail. The size test has to come
        // before the index is used.
        if (guard.proxy().GetProfiles(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK ||
            response.Profiles.size() <= profileIndex() || !response.Profiles[profileIndex()])
            return false;
        if (const tt__VideoEncoderConfiguration *c = response.Profiles[profileIndex()]->VideoEncoderConfiguration) {
            current.present = true;
            current.quality = int(c->Quality);
            if (c->RateControl) {
                current.rateControl = true;
                current.frameRate = c->RateControl->FrameRateLimit;
                current.bitrate = c->RateControl->BitrateLimit;
            }
            if (c->H264) {
                current.govLength = c->H264->GovLength;
                current.h264Profile = int(c->H264->H264Profile);
            }
            current.resolution = c->Resolution;
        }
    }
    if (current.present) {
        element[kBitRateMode] = 1;
        element[kBitrateType] = 1;
        element[kNum] = uint8_t(n);
        element[kUsedEncType] = 1;
        element[kVideoQuality] = uint8_t(current.quality);
        if (current.rateControl) {
            element[kFps] = uint8_t(current.frameRate);
            // Taken from the byte just stored, so GetParams and the element give the same number.
            m_frameRate = element[kFps];
            putU16(element + kCustomBitrate, uint16_t(current.bitrate));
        }
        if (current.govLength >= 0)
            element[kIFrameInterval] = uint8_t(current.govLength);
        // Joins the supported bits set earlier: Main and High supported with High in use gives
        // 0xA0 | 3 = 0xA3. SetParam separates the two halves again.
        if (current.h264Profile >= 0)
            element[kProfileLevel] |= uint8_t(current.h264Profile);
        // Finds the current size among the table entries; the first match wins. Without a match
        // the index stays 0 and m_width and m_height keep what they held, which is 0 in a new
        // object.
        if (const tt__VideoResolution *size = current.resolution) {
            for (int i = 0; i < std::min(n, kResolutions); ++i) {
                const uint8_t *entry = element + kTable + std::size_t(i) * kEntrySize;
                if (getU16(entry + kWidth) == size->Width && getU16(entry + kHeight) == size->Height) {
                    element[kResolutionIndex] = uint8_t(i);
                    m_width = size->Width;
                    m_height = size->Height;
                    break;
                }
            }
        }
    }
    if (block)
        deliver(block, element, true);
    return true;
}

bool CKXParamMainStream::writtenThroughMedia2() const
{
    return m_videoEncoding == kEncodingH265;
}

void CKXParamMainStream::GetParams(int &width, int &height, int &frameRate)
{
    width = m_width;
    height = m_height;
    frameRate = m_frameRate;
}

// Works by reading the camera's configuration, changing the fields the element covers and writing
// the whole back, so settings the element does not cover return as the camera gave them.
bool CKXParamMainStream::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->list_param)
        return false;
    const auto *element = static_cast<const uint8_t *>(block->list_param);
    const unsigned index = element[kResolutionIndex];
    // The query puts the supported profiles in the high four bits; only the current one is a profile number.
    const unsigned profile = element[kProfileLevel] & 0x0F;
    // The index is the caller's, and a value of 8 or more would address bytes beyond the table.
    // The profile is checked for the main stream only, because the sub stream never writes it.
    if (index >= unsigned(kResolutions) || (!subStream() && profile > tt__H264Profile__High))
        return false;
    const uint8_t *entry = element + kTable + index * kEntrySize;
    if (writtenThroughMedia2())
        return setThroughMedia2(element, entry);
    // Media lists a profile without an encoder it cannot describe (H.265); only Media2 could write it.
    if (m_encoderToken.empty()) {
        onvifLog(LogCategory::MsgStatus, "profile %s: %s; nothing was sent", m_profileToken.c_str(),
                 m_media2Endpoint.empty()
                     ? "Media names no video encoder for it, and the camera does not offer Media2, which could"
                     : "neither Media nor Media2 names a video encoder for it");
        return false;
    }

    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _trt__GetVideoEncoderConfiguration get;
    get.ConfigurationToken = m_encoderToken;
    _trt__GetVideoEncoderConfigurationResponse got;
    if (guard.proxy().GetVideoEncoderConfiguration(m_endpoint.c_str(), nullptr, &get, got) != SOAP_OK ||
        !got.Configuration)
        return false;
    tt__VideoEncoderConfiguration &c = *got.Configuration;
    soap *ctx = guard.context();
    // Optional parts may be null in the answer. New ones are allocated in the guard's context,
    // which keeps them until the request is sent and frees them with the rest.
    if (!c.Resolution)
        c.Resolution = soap_new_tt__VideoResolution(ctx);
    if (!c.RateControl)
        c.RateControl = soap_new_tt__VideoRateControl(ctx);
    c.Quality = element[kVideoQuality];
    // Width and height come from the table entry in the caller's own element, so the caller must
    // send back the table a query filled, not just an index.
    c.Resolution->Width = getU16(entry + kWidth);
    c.Resolution->Height = getU16(entry + kHeight);
    c.RateControl->FrameRateLimit = element[kFps];
    c.RateControl->BitrateLimit = getU16(element + kCustomBitrate);
    // For the sub stream the encoding, GOP length and profile stay as the camera reported them.
    if (!subStream()) {
        c.Encoding = tt__VideoEncoding__H264;
        if (!c.H264)
            c.H264 = soap_new_tt__H264Configuration(ctx);
        c.H264->GovLength = element[kIFrameInterval];
        c.H264->H264Profile = tt__H264Profile(profile);
    }
    _trt__SetVideoEncoderConfiguration set;
    set.Configuration = &c;
    set.ForcePersistence = true;
    guard.prepare(true);
    _trt__SetVideoEncoderConfigurationResponse done;
    return guard.proxy().SetVideoEncoderConfiguration(m_endpoint.c_str(), nullptr, &set, done) == SOAP_OK;
}

bool CKXParamMainStream::setThroughMedia2(const uint8_t *element, const uint8_t *entry)
{
    // Media would take the configuration as H.264, and a camera may switch the stream to it.
    if (m_media2Endpoint.empty()) {
        onvifLog(LogCategory::MsgStatus,
                 "encoder %s: an H.265 stream is written only through Media2, which the camera does not offer; "
                 "nothing was sent",
                 m_encoderToken.c_str());
        return false;
    }
    // One guard serves both the read and the write, because c lives in its context.
    Guard2 guard(m_host, m_port, m_user, m_password);
    bool failed = false;
    tt__VideoEncoder2Configuration *c = media2Encoder(guard, m_media2Endpoint, m_encoderToken, failed);
    if (!c) {
        onvifLog(LogCategory::MsgStatus, "encoder %s: Media2 does not give its configuration; nothing was sent",
                 m_encoderToken.c_str());
        return false;
    }
    soap *ctx = guard.context();
    if (!c->Resolution)
        c->Resolution = soap_new_tt__VideoResolution(ctx);
    if (!c->RateControl)
        c->RateControl = soap_new_tt__VideoRateControl2(ctx);
    // The encoding stays as the camera reported it.
    c->Quality = element[kVideoQuality];
    c->Resolution->Width = getU16(entry + kWidth);
    c->Resolution->Height = getU16(entry + kHeight);
    c->RateControl->FrameRateLimit = element[kFps];
    c->RateControl->BitrateLimit = getU16(element + kCustomBitrate);
    // GovLength is an optional pointer here, so it needs storage before the assignment. The
    // element's profile byte is not used on this path.
    if (!subStream()) {
        if (!c->GovLength)
            c->GovLength = soap_new_int(ctx);
        *c->GovLength = element[kIFrameInterval];
    }
    _tr2__SetVideoEncoderConfiguration set;
    set.Configuration = c;
    guard.prepare(true);
    _tr2__SetVideoEncoderConfigurationResponse done;
    return guard.proxy().SetVideoEncoderConfiguration(m_media2Endpoint.c_str(), nullptr, &set, done) == SOAP_OK;
}

// Uses a new stream object for each call, so no size or rate from an earlier query can show
// through. On false the three outputs are left untouched.
bool ParamEncoderQuery::query(int streamType, const streamInfo &info, const std::string &address, int port,
                              const std::string &user, const std::string &password, int &width, int &height,
                              int &frameRate)
{
    std::unique_ptr<CKXParamMainStream> stream;
    if (streamType == 0)
        stream = std::make_unique<CKXParamMainStream>();
    else if (streamType == 1)
        stream = std::make_unique<CKXParamSubStream>();
    else
        return false;
    // init has to come first, as the query takes its addresses, login and tokens from members. The
    // null block then selects the short time-outs and skips the delivery.
    stream->init(info.serviceUrl, address, port, user, password, info.profile);
    if (!stream->QueryParam(nullptr))
        return false;
    stream->GetParams(width, height, frameRate);
    return true;
}

} // namespace kxonvif
