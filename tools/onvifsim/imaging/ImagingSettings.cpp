// The simulated camera's imaging settings. They carry elements the client's bindings do not know
// (exposure, focus, an image stabilisation extension), to show that a set sends back what was read,
// each in its place.
#include "device/DeviceService.h"
#include "ptz/PtzService.h"

namespace onvifsim {

namespace {

// Optional elements are pointers in the gSOAP types, and null means absent, so a value needs
// storage of its own. The memory belongs to ctx and is released with it; callers must not delete
// it.
float *number(soap *ctx, float v)
{
    float *p = soap_new_float(ctx);
    *p = v;
    return p;
}

// Both bounds are inclusive in the schema's sense. Like number(), the result belongs to ctx and
// must not be kept beyond the request.
tt__FloatRange *range(soap *ctx, float min, float max)
{
    auto *r = soap_new_tt__FloatRange(ctx);
    r->Min = min;
    r->Max = max;
    return r;
}

} // namespace

// Builds a fresh reply from m_settings, so it shows whatever the last SetImagingSettings stored.
// Exposure, focus and the extension are fixed text and come out the same each time.
int ImagingService::GetImagingSettings(_timg__GetImagingSettings *request, _timg__GetImagingSettingsResponse &response)
{
    if (int refused = admit(request ? request->VideoSourceToken : ""))
        return refused;
    auto *s = soap_new_tt__ImagingSettings20(soap);
    s->BacklightCompensation = soap_new_tt__BacklightCompensation20(soap);
    s->BacklightCompensation->Mode = tt__BacklightCompensationMode(m_settings.backlight);
    s->Brightness = number(soap, m_settings.brightness);
    s->ColorSaturation = number(soap, m_settings.saturation);
    s->Contrast = number(soap, m_settings.contrast);
    // Exposure and focus sit between contrast and the IR cut filter; the client does not model them.
    s->Exposure.push_back(soap_strdup(soap, "<tt:Mode>AUTO</tt:Mode><tt:MaxGain>42</tt:MaxGain>"));
    s->Focus.push_back(soap_strdup(soap, "<tt:AutoFocusMode>MANUAL</tt:AutoFocusMode>"));
    s->IrCutFilter = soap_new_tt__IrCutFilterMode(soap);
    *s->IrCutFilter = tt__IrCutFilterMode(m_settings.irCut);
    s->Sharpness = number(soap, m_settings.sharpness);
    s->WideDynamicRange = soap_new_tt__WideDynamicRange20(soap);
    s->WideDynamicRange->Mode = tt__WideDynamicMode(m_settings.wdr);
    s->WhiteBalance = soap_new_tt__WhiteBalance20(soap);
    s->WhiteBalance->Mode = tt__WhiteBalanceMode(m_settings.whiteBalance);
    // Copied into the context's memory as ready-made XML. The fragment declares the tt prefix on
    // its own root element.
    s->__any.push_back(soap_strdup(soap, "<tt:Extension xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
                                         "<tt:ImageStabilization><tt:Mode>AUTO</tt:Mode>"
                                         "<tt:Level>0.5</tt:Level></tt:ImageStabilization></tt:Extension>"));
    response.ImagingSettings = s;
    return SOAP_OK;
}

// Merges the request into m_settings: an element that is present replaces the stored value, and an
// absent one leaves it alone. A request with only Brightness 60 changes brightness and nothing
// else. Exposure, focus and extension content is not stored.
int ImagingService::SetImagingSettings(_timg__SetImagingSettings *request, _timg__SetImagingSettingsResponse &)
{
    if (int refused = admit(request ? request->VideoSourceToken : ""))
        return refused;
    const tt__ImagingSettings20 *s = request->ImagingSettings;
    // Checked before any assignment, so a request without settings fails with nothing changed.
    if (!s)
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no settings", nullptr);
    if (s->Brightness)
        m_settings.brightness = *s->Brightness;
    if (s->ColorSaturation)
        m_settings.saturation = *s->ColorSaturation;
    if (s->Contrast)
        m_settings.contrast = *s->Contrast;
    if (s->Sharpness)
        m_settings.sharpness = *s->Sharpness;
    if (s->IrCutFilter)
        m_settings.irCut = *s->IrCutFilter;
    // The three mode settings arrive as structures; the pointer says whether the element was sent,
    // and only its Mode is kept, so any level sent along is dropped.
    if (s->BacklightCompensation)
        m_settings.backlight = s->BacklightCompensation->Mode;
    if (s->WideDynamicRange)
        m_settings.wdr = s->WideDynamicRange->Mode;
    if (s->WhiteBalance)
        m_settings.whiteBalance = s->WhiteBalance->Mode;
    return SOAP_OK;
}

// Reports fixed ranges that do not depend on the current settings. With noSharpnessRange
// configured, Sharpness stays null and the element is left out of the reply.
int ImagingService::GetOptions(_timg__GetOptions *request, _timg__GetOptionsResponse &response)
{
    if (int refused = admit(request ? request->VideoSourceToken : ""))
        return refused;
    response.ImagingOptions = soap_new_tt__ImagingOptions20(soap);
    response.ImagingOptions->Brightness = range(soap, 0, 255);
    response.ImagingOptions->ColorSaturation = range(soap, 0, 255);
    response.ImagingOptions->Contrast = range(soap, 0, 255);
    // Every range is optional; some cameras give none for sharpness.
    if (!m_device.config().noSharpnessRange)
        response.ImagingOptions->Sharpness = range(soap, 0, 100);
    return SOAP_OK;
}

} // namespace onvifsim
