// Parameter classes of the Imaging service: image control (587: infrared cut filter, backlight, wide
// dynamic range, white balance) and colour (508: brightness, contrast, saturation, sharpness in percent).
// Settings are read through a holder the object keeps, so a set sends back everything it read.
#pragma once
#include "OnvifProxyGuard.h"
#include "param/CKXParamBase.h"

#include "soapImagingBindingProxy.h"

#include <memory>

namespace kxonvif {

class ImagingHolder
{
public:
    static constexpr int kSeconds = 20;
    /** GetImagingSettings for the source through a new proxy (the previous answer is freed); null when the
     *  request failed, else the answer (whose settings may be null). */
    _timg__GetImagingSettingsResponse *read(const std::string &endpoint,
                                            const std::string &host, int port, const std::string &user,
                                            const std::string &password, const std::string &sourceToken);
    soap *context() { return m_guard ? m_guard->context() : nullptr; }

private:
    std::unique_ptr<OnvifProxyGuard<ImagingBindingProxy>> m_guard;
    _timg__GetImagingSettingsResponse m_response;
};

class CKXParamImageControl : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 104;
    /** Reads and keeps the settings; fills element when given (false without one, as the set uses it). */
    bool QueryCameraSet(uint8_t *element);
    bool QueryParam(const KXNetQueryParamParam *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;

private:
    ImagingHolder m_holder;
    tt__ImagingSettings20 *m_settings = nullptr;
};

class CKXParamColor : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 24;
    struct Ranges
    {
        float brightnessMin, brightnessMax, saturationMin, saturationMax, contrastMin, contrastMax, sharpnessMin,
            sharpnessMax;
    };
    bool QueryImageOptions();
    bool GetImageSettings(uint8_t *element);
    bool QueryParam(const KXNetQueryParamParam *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;

private:
    ImagingHolder m_holder;
    tt__ImagingSettings20 *m_settings = nullptr;
    Ranges m_ranges{};
};

} // namespace kxonvif
