// The PTZ and Imaging services of the simulated camera: every request is accepted once its token and
// profile check out; what was asked shows in the request dump. Presets are kept in a list (four to begin
// with), named by tokens of the configured form; a continuous move puts the head at its velocity.
#pragma once
#include "soapImagingBindingService.h"
#include "soapPTZBindingService.h"

#include <string>
#include <vector>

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
    int GetPresets(_tptz__GetPresets *request, _tptz__GetPresetsResponse &response) override;
    int GetPresetTours(_tptz__GetPresetTours *request, _tptz__GetPresetToursResponse &response) override;
    int OperatePresetTour(_tptz__OperatePresetTour *request, _tptz__OperatePresetTourResponse &) override;

private:
    /** SOAP_OK for a request with a good token to the PTZ path for a known profile. */
    int admit(const std::string &profileToken);
    struct Position
    {
        float pan = 0, tilt = 0, zoom = 0;
    };
    struct Preset
    {
        int id;
        std::string name;
        Position at;
    };
    std::string token(int id) const;
    /** The preset of a token, or end() with a ter:NoToken fault set. */
    std::vector<Preset>::iterator find(const std::string &token);

    DeviceService &m_device;
    std::vector<Preset> m_presets;
    int m_nextId = 1;
    Position m_head;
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
