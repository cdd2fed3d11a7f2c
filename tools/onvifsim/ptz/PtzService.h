// The PTZ and Imaging services of the simulated camera: every request is accepted once its token and
// profile check out; what was asked shows in the request dump.
#pragma once
#include "soapImagingBindingService.h"
#include "soapPTZBindingService.h"

namespace onvifsim {

class DeviceService;

class PtzService : public PTZBindingService
{
public:
    explicit PtzService(DeviceService &device);
    int ContinuousMove(_tptz__ContinuousMove *request, _tptz__ContinuousMoveResponse &) override;
    int Stop(_tptz__Stop *request, _tptz__StopResponse &) override;
    int SetPreset(_tptz__SetPreset *request, _tptz__SetPresetResponse &response) override;
    int RemovePreset(_tptz__RemovePreset *request, _tptz__RemovePresetResponse &) override;
    int GotoPreset(_tptz__GotoPreset *request, _tptz__GotoPresetResponse &) override;
    int GetPresetTours(_tptz__GetPresetTours *request, _tptz__GetPresetToursResponse &response) override;
    int OperatePresetTour(_tptz__OperatePresetTour *request, _tptz__OperatePresetTourResponse &) override;

private:
    /** SOAP_OK for a request with a good token to the PTZ path for a known profile. */
    int admit(const std::string &profileToken);
    DeviceService &m_device;
};

class ImagingService : public ImagingBindingService
{
public:
    explicit ImagingService(DeviceService &device);
    int Move(_timg__Move *request, _timg__MoveResponse &) override;
    int Stop(_timg__Stop *request, _timg__StopResponse &) override;

    // Imaging settings and their options (imaging/ImagingSettings.cpp).
    int GetImagingSettings(_timg__GetImagingSettings *request, _timg__GetImagingSettingsResponse &response) override;
    int SetImagingSettings(_timg__SetImagingSettings *request, _timg__SetImagingSettingsResponse &) override;
    int GetOptions(_timg__GetOptions *request, _timg__GetOptionsResponse &response) override;

    /** The settings the camera keeps (ONVIF enumeration values and raw values in the options' ranges). */
    struct Settings
    {
        float brightness = 50, saturation = 128, contrast = 100, sharpness = 10;
        int irCut = 2, backlight = 0, wdr = 0, whiteBalance = 0;
    };

private:
    int admit(const std::string &sourceToken);
    DeviceService &m_device;
    Settings m_settings;
};

} // namespace onvifsim
