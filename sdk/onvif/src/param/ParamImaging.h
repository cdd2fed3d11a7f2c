// Parameter classes of the Imaging service: image control (587: infrared cut filter, backlight, wide
// dynamic range, white balance) and colour (508: brightness, contrast, saturation, sharpness in percent
// of the maximum the camera gives for each).
// Settings are read through a proxy the object keeps, so a set sends back everything it read.
#pragma once
#include "OnvifProxyGuard.h"
#include "param/CKXParamBase.h"

#include "soapImagingBindingProxy.h"

#include <memory>

namespace kxonvif {

// What both classes share: the settings, read through a proxy the object keeps (they live in its context),
// and their set.
class ImagingParam : public CKXParamBase
{
protected:
    static constexpr int kSeconds = 20;
    /** GetImagingSettings for the source through a new proxy (the previous answer is freed). False when
     *  the request failed; m_settings is then null, as it is when the answer had none. */
    bool readSettings();
    /** SetImagingSettings with m_settings, not kept over a restart. */
    bool writeSettings();
    soap *context() { return m_guard ? m_guard->context() : nullptr; }

    tt__ImagingSettings20 *m_settings = nullptr;

private:
    std::unique_ptr<OnvifProxyGuard<ImagingBindingProxy>> m_guard;
    _timg__GetImagingSettingsResponse m_response;
};

class CKXParamImageControl : public ImagingParam
{
public:
    static constexpr std::size_t kSize = 104;
    /** Reads and keeps the settings; fills element when given (false without one, as the set uses it). */
    bool QueryCameraSet(uint8_t *element);
    bool QueryParam(const KXNetQueryParamParam *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;
};

class CKXParamColor : public ImagingParam
{
public:
    static constexpr std::size_t kSize = 24;
    /** Brightness, saturation, contrast and sharpness, in the order of kColourFields. */
    static constexpr std::size_t kValues = 4;
    /** A value's range as the camera gives it; a camera may leave any out. */
    struct Range
    {
        bool given = false;
        float min = 0, max = 0;
    };
    /** GetOptions: the ranges given (a range with no positive maximum counts as none). False when the
     *  request failed. */
    bool QueryImageOptions();
    /** Reads and keeps the settings; puts each value with a range into element as a percentage of its
     *  maximum, leaving the bytes of the others as they were. */
    bool GetImageSettings(uint8_t *element);
    bool QueryParam(const KXNetQueryParamParam *block) override;
    /** Sends the settings read with the values of element: a value without a range is left out, one
     *  whose percentage is the one read goes back exactly as read. */
    bool SetParam(const KXNetSetParamParam *block) override;

private:
    Range m_ranges[kValues];
};

} // namespace kxonvif
