// The simulated camera's H.264 encoder options and configurations. A configuration carries one element
// beyond those the client's bindings know, to show that a set sends back what was read.
#include "device/DeviceService.h"
#include "media/MediaService.h"

namespace onvifsim {

namespace {

// The object belongs to the soap context, like the others the handlers make with soap_new_ calls,
// so nobody deletes it by hand; it must not be kept beyond the request it was made for.
tt__IntRange *range(soap *ctx, int min, int max)
{
    auto *r = soap_new_tt__IntRange(ctx);
    r->Min = min;
    r->Max = max;
    return r;
}

const int kSizes[][2] = {{1920, 1080}, {1280, 720}, {704, 576}, {352, 288}};

} // namespace

// The answer is the same for each encoder: the token is only checked for existence, and an absent
// or empty one is accepted. With two profiles configured, "VideoEncoderConfig_3" resolves to -1
// and is refused.
int MediaService::GetVideoEncoderConfigurationOptions(_trt__GetVideoEncoderConfigurationOptions *request,
                                                      _trt__GetVideoEncoderConfigurationOptionsResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    if (request && request->ConfigurationToken && !request->ConfigurationToken->empty() &&
        encoderIndex(*request->ConfigurationToken) < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    auto *options = soap_new_tt__VideoEncoderConfigurationOptions(soap);
    options->QualityRange = range(soap, 0, 10);
    auto *h264 = soap_new_tt__H264Options(soap);
    for (const auto &size : kSizes) {
        auto *r = soap_new_tt__VideoResolution(soap);
        r->Width = size[0];
        r->Height = size[1];
        h264->ResolutionsAvailable.push_back(r);
    }
    h264->GovLengthRange = range(soap, 1, 100);
    h264->FrameRateRange = range(soap, 1, 25);
    h264->EncodingIntervalRange = range(soap, 1, 1);
    h264->H264ProfilesSupported = {tt__H264Profile__Baseline, tt__H264Profile__Main, tt__H264Profile__High};
    options->H264 = h264;
    options->Extension = soap_new_tt__VideoEncoderOptionsExtension(soap);
    auto *h264Ext = soap_new_tt__H264Options2(soap);
    // Copies the base part, so both option blocks point at the same resolution and range objects.
    // That works because the context owns them, not the blocks. The copy has to follow the filling
    // of h264; only the bitrate range is particular to the extended type.
    static_cast<tt__H264Options &>(*h264Ext) = *h264;
    h264Ext->BitrateRange = range(soap, 512, m_device.config().bitrateMax);
    options->Extension->H264 = h264Ext;
    response.Options = options;
    return SOAP_OK;
}

int MediaService::GetVideoEncoderConfiguration(_trt__GetVideoEncoderConfiguration *request,
                                               _trt__GetVideoEncoderConfigurationResponse &response)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // A missing request and an unknown token both end as -1 and share one fault.
    const int index = request ? encoderIndex(request->ConfigurationToken) : -1;
    if (index < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    // An H.265 encoder has no form in this service: the answer comes without a configuration.
    if (!listed(index))
        return SOAP_OK;
    response.Configuration = encoderConfiguration(index);
    // soap_strdup puts the text on the context's heap, where it lasts until the reply has been
    // sent.
    response.Configuration->__any.push_back(
        soap_strdup(soap, "<tt:SessionTimeout xmlns:tt=\"http://www.onvif.org/ver10/schema\">PT60S</tt:SessionTimeout>"));
    return SOAP_OK;
}

int MediaService::SetVideoEncoderConfiguration(_trt__SetVideoEncoderConfiguration *request,
                                               _trt__SetVideoEncoderConfigurationResponse &)
{
    if (int refused = m_device.checkPath("media"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    const tt__VideoEncoderConfiguration *c = request ? request->Configuration : nullptr;
    const int index = c ? encoderIndex(c->token) : -1;
    if (index < 0)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    if (!listed(index))
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "not a Media configuration", nullptr);
    // The checks all come before the first write to the encoder, so a refused set leaves the
    // stored values as they were. The two pointers tested here are followed further down.
    if (!c->Resolution || !c->RateControl || c->Encoding != tt__VideoEncoding__H264)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "incomplete configuration", nullptr);
    Encoder &e = m_encoders[std::size_t(index)];
    // A camera that passes an H.265 encoder off as H.264 does what it is told: the stream becomes H.264.
    e.encoding = "H264";
    // With the flag cleared, listed() still holds because the encoding is now "H264", and Media2
    // reports H264 from here on as well.
    e.shownAsH264 = false;
    e.width = c->Resolution->Width;
    e.height = c->Resolution->Height;
    e.quality = c->Quality;
    e.frameRate = c->RateControl->FrameRateLimit;
    e.bitrate = c->RateControl->BitrateLimit;
    // The H264 block is optional: without it the GOV length and profile keep their earlier values.
    if (c->H264) {
        e.govLength = c->H264->GovLength;
        e.profile = c->H264->H264Profile;
    }
    return SOAP_OK;
}

} // namespace onvifsim
