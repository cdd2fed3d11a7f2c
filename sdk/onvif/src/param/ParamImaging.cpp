#include "param/ParamImaging.h"

namespace kxonvif {

namespace {

constexpr std::size_t kIrCut = 8, kBacklight = 14, kWdr = 18, kWhiteBalance = 21;
constexpr std::size_t kBrightness = 9, kContrast = 10, kSaturation = 11, kSharpness = 13;

} // namespace

bool ImagingParam::readSettings()
{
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
    if (!m_settings)
        return true;
    if (!element)
        return false;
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
    if (element[kIrCut] > tt__IrCutFilterMode__AUTO || element[kBacklight] > 1 || element[kWdr] > 1 ||
        element[kWhiteBalance] > 1)
        return false;
    QueryCameraSet(nullptr);
    // Nothing read, nothing to send back: a set from nothing would reset what the camera keeps.
    if (!m_settings)
        return false;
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
    OnvifProxyGuard<ImagingBindingProxy> guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _timg__GetOptions request;
    request.VideoSourceToken = m_videoSourceToken;
    _timg__GetOptionsResponse response;
    if (guard.proxy().GetOptions(m_endpoint.c_str(), nullptr, &request, response) != SOAP_OK)
        return false;
    if (const tt__ImagingOptions20 *o = response.ImagingOptions) {
        auto take = [](const tt__FloatRange *range, float &min, float &max) {
            if (range)
                min = range->Min, max = range->Max;
        };
        take(o->Brightness, m_ranges.brightnessMin, m_ranges.brightnessMax);
        take(o->ColorSaturation, m_ranges.saturationMin, m_ranges.saturationMax);
        take(o->Contrast, m_ranges.contrastMin, m_ranges.contrastMax);
        take(o->Sharpness, m_ranges.sharpnessMin, m_ranges.sharpnessMax);
    }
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
    // A value without a known maximum has no percentage.
    auto percent = [](const float *value, float max, uint8_t &out) {
        if (!value)
            return true;
        if (max <= 0.0f)
            return false;
        const float p = *value * 100.0f / max;
        out = uint8_t(p < 0.0f ? 0.0f : p > 255.0f ? 255.0f : p);
        return true;
    };
    return percent(m_settings->Brightness, m_ranges.brightnessMax, element[kBrightness]) &&
           percent(m_settings->ColorSaturation, m_ranges.saturationMax, element[kSaturation]) &&
           percent(m_settings->Contrast, m_ranges.contrastMax, element[kContrast]) &&
           percent(m_settings->Sharpness, m_ranges.sharpnessMax, element[kSharpness]);
}

bool CKXParamColor::QueryParam(const KXNetQueryParamParam *block)
{
    QueryImageOptions();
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
    QueryImageOptions();
    GetImageSettings(nullptr);
    if (!m_settings || m_ranges.brightnessMax <= 0.0f || m_ranges.saturationMax <= 0.0f ||
        m_ranges.contrastMax <= 0.0f || m_ranges.sharpnessMax <= 0.0f)
        return false;
    soap *ctx = context();
    auto value = [&](float *&field, uint8_t percent, float max) {
        if (!field)
            field = soap_new_float(ctx);
        *field = float(percent) * max / 100.0f;
    };
    value(m_settings->Brightness, element[kBrightness], m_ranges.brightnessMax);
    value(m_settings->ColorSaturation, element[kSaturation], m_ranges.saturationMax);
    value(m_settings->Contrast, element[kContrast], m_ranges.contrastMax);
    value(m_settings->Sharpness, element[kSharpness], m_ranges.sharpnessMax);
    return writeSettings();
}

} // namespace kxonvif
