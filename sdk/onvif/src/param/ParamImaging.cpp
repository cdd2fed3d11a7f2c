/*
 * Reads and changes a camera's picture settings, mapping them to bytes at fixed offsets in the 587
 * and 508 elements. A set first reads the current settings, edits that copy and sends it back
 * whole, so what the element does not cover is preserved. The copy lives in the soap context of
 * the proxy that ImagingParam keeps, and is valid until the next readSettings. Colour values
 * travel as percentages, so the camera's ranges must be fetched before values are converted.
 */
#include "param/ParamImaging.h"

namespace kxonvif {

namespace {

constexpr std::size_t kIrCut = 8, kBacklight = 14, kWdr = 18, kWhiteBalance = 21;
// These offsets belong to the 508 element, those above to the 587 element.
constexpr std::size_t kBrightness = 9, kContrast = 10, kSaturation = 11, kSharpness = 13;

// Pointers to members let one loop treat the four values alike. A row's index is also its index in
// m_ranges.
struct ColourField
{
    std::size_t offset; // byte in the 508 element
    float *tt__ImagingSettings20::*value;
    tt__FloatRange *tt__ImagingOptions20::*range;
};
constexpr ColourField kColourFields[CKXParamColor::kValues] = {
    {kBrightness, &tt__ImagingSettings20::Brightness, &tt__ImagingOptions20::Brightness},
    {kSaturation, &tt__ImagingSettings20::ColorSaturation, &tt__ImagingOptions20::ColorSaturation},
    {kContrast, &tt__ImagingSettings20::Contrast, &tt__ImagingOptions20::Contrast},
    {kSharpness, &tt__ImagingSettings20::Sharpness, &tt__ImagingOptions20::Sharpness},
};

// The maximum alone sets the scale, and the fraction is cut off: 127 of 255 is 49.8 and gives 49.
// The range must have a positive maximum, which QueryImageOptions ensures. Clamping comes before
// the cast because converting an out-of-range float to a byte is undefined.
uint8_t percentOf(float value, const CKXParamColor::Range &range)
{
    const float p = value * 100.0f / range.max;
    return uint8_t(p < 0.0f ? 0.0f : p > 255.0f ? 255.0f : p);
}

// Clamped to the camera's range: with 10 to 100, a percentage of 0 gives 10 and 150 gives 100.
float valueOf(uint8_t percent, const CKXParamColor::Range &range)
{
    const float v = float(percent) * range.max / 100.0f;
    return v < range.min ? range.min : v > range.max ? range.max : v;
}

} // namespace

bool ImagingParam::readSettings()
{
    // The order matters: m_settings points into the old proxy's context, so it is cleared before
    // the proxy goes, and the old response is replaced because its pointers have lost their
    // target.
    m_settings = nullptr;
    m_guard.reset();
    m_response = _timg__GetImagingSettingsResponse();
    m_guard = std::make_unique<OnvifProxyGuard<ImagingBindingProxy>>(m_host, m_port, m_user, m_password);
    setSoapTimeouts(m_guard->context(), kSeconds, kSeconds, kSeconds);
    m_guard->prepare(true);
    _timg__GetImagingSettings request;
    request.VideoSourceToken = m_videoSourceToken;
    if (m_guard->proxy().GetImagingSettings(m_endpoint.c_str(), nullptr, &request, m_response) != SOAP_OK)
        return false;
    m_settings = m_response.ImagingSettings;
    return true;
}

bool ImagingParam::writeSettings()
{
    // A second proxy sends the set while m_guard stays alive, because m_settings still lives in
    // its context.
    OnvifProxyGuard<ImagingBindingProxy> guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _timg__SetImagingSettings request;
    request.VideoSourceToken = m_videoSourceToken;
    request.ImagingSettings = m_settings;
    bool persistence = false;
    request.ForcePersistence = &persistence;
    _timg__SetImagingSettingsResponse response;
    return guard.proxy().SetImagingSettings(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

/* ---- 587 ---- */

bool CKXParamImageControl::QueryCameraSet(uint8_t *element)
{
    if (!readSettings())
        return false;
    // An answer without settings is not a failure: the element stays as it was.
    if (!m_settings)
        return true;
    if (!element)
        return false;
    // Each part is optional in the reply. An absent one leaves its byte untouched, so after
    // QueryParam it reads as 0, just like the first mode of that setting.
    if (m_settings->IrCutFilter)
        element[kIrCut] = uint8_t(*m_settings->IrCutFilter);
    if (m_settings->BacklightCompensation)
        element[kBacklight] = uint8_t(m_settings->BacklightCompensation->Mode);
    if (m_settings->WideDynamicRange)
        element[kWdr] = uint8_t(m_settings->WideDynamicRange->Mode);
    if (m_settings->WhiteBalance)
        element[kWhiteBalance] = uint8_t(m_settings->WhiteBalance->Mode);
    return true;
}

bool CKXParamImageControl::QueryParam(const KXNetQueryParamParam *block)
{
    uint8_t element[kSize] = {};
    if (!QueryCameraSet(element))
        return false;
    deliver(block, element, true);
    return true;
}

bool CKXParamImageControl::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->list_param)
        return false;
    const auto *element = static_cast<const uint8_t *>(block->list_param);
    // The bytes are cast to schema enums further down, so values outside them are refused here,
    // before any request is made.
    if (element[kIrCut] > tt__IrCutFilterMode__AUTO || element[kBacklight] > 1 || element[kWdr] > 1 ||
        element[kWhiteBalance] > 1)
        return false;
    // The result is ignored because a null element makes it false even after a good read;
    // m_settings tells whether the read worked.
    QueryCameraSet(nullptr);
    // Nothing read, nothing to send back: a set from nothing would reset what the camera keeps.
    if (!m_settings)
        return false;
    // Missing parts are allocated in the same context as the settings, so they live exactly as
    // long and are freed together.
    soap *ctx = context();
    tt__ImagingSettings20 &s = *m_settings;
    if (!s.BacklightCompensation)
        s.BacklightCompensation = soap_new_tt__BacklightCompensation20(ctx);
    if (!s.IrCutFilter)
        s.IrCutFilter = soap_new_tt__IrCutFilterMode(ctx);
    if (!s.WhiteBalance)
        s.WhiteBalance = soap_new_tt__WhiteBalance20(ctx);
    if (!s.WideDynamicRange)
        s.WideDynamicRange = soap_new_tt__WideDynamicRange20(ctx);
    // Wide dynamic range and backlight compensation exclude each other.
    s.BacklightCompensation->Mode =
        tt__BacklightCompensationMode(element[kWdr] == 1 ? 0 : element[kBacklight]);
    *s.IrCutFilter = tt__IrCutFilterMode(element[kIrCut]);
    s.WhiteBalance->Mode = tt__WhiteBalanceMode(element[kWhiteBalance]);
    s.WideDynamicRange->Mode = tt__WideDynamicMode(element[kWdr]);
    return writeSettings();
}

/* ---- 508 ---- */

bool CKXParamColor::QueryImageOptions()
{
    // Cleared first, so a failed request cannot leave ranges from an earlier one in use.
    for (Range &range : m_ranges)
        range = Range{};
    OnvifProxyGuard<ImagingBindingProxy> guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _timg__GetOptions request;
    request.VideoSourceToken = m_videoSourceToken;
    _timg__GetOptionsResponse response;
    if (guard.proxy().GetOptions(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    if (const tt__ImagingOptions20 *o = response.ImagingOptions)
        for (std::size_t i = 0; i < kValues; ++i)
            if (const tt__FloatRange *range = o->*kColourFields[i].range)
                if (range->Max > 0.0f)
                    m_ranges[i] = Range{true, range->Min, range->Max};
    return true;
}

bool CKXParamColor::GetImageSettings(uint8_t *element)
{
    if (!readSettings())
        return false;
    if (!m_settings)
        return true;
    if (!element)
        return false;
    // Depends on QueryImageOptions having run: without a range a value cannot be expressed as a
    // percentage.
    for (std::size_t i = 0; i < kValues; ++i)
        if (const float *value = m_settings->*kColourFields[i].value; value && m_ranges[i].given)
            element[kColourFields[i].offset] = percentOf(*value, m_ranges[i]);
    return true;
}

bool CKXParamColor::QueryParam(const KXNetQueryParamParam *block)
{
    if (!QueryImageOptions())
        return false;
    uint8_t element[kSize] = {};
    if (!GetImageSettings(element))
        return false;
    deliver(block, element, true);
    return true;
}

bool CKXParamColor::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->list_param)
        return false;
    const auto *element = static_cast<const uint8_t *>(block->list_param);
    // Ranges come first, as they decide below which values can be set at all.
    if (!QueryImageOptions())
        return false;
    GetImageSettings(nullptr);
    if (!m_settings)
        return false;
    soap *ctx = context();
    for (std::size_t i = 0; i < kValues; ++i) {
        // A reference to the pointer itself, so that setting it to null takes the value out of the
        // request.
        float *&field = m_settings->*kColourFields[i].value;
        const uint8_t percent = element[kColourFields[i].offset];
        if (!m_ranges[i].given) {
            // No range, no meaning for a percentage: the camera keeps what it has.
            field = nullptr;
            continue;
        }
        // A percentage read back unchanged keeps the camera's own value, which it may not reproduce.
        if (field && percentOf(*field, m_ranges[i]) == percent)
            continue;
        // The camera has a range but reported no current value, so room for one is made in the
        // context of the settings.
        if (!field)
            field = soap_new_float(ctx);
        *field = valueOf(percent, m_ranges[i]);
    }
    return writeSettings();
}

} // namespace kxonvif
