// The Media and Media2 services of the simulated camera: profiles, stream and snapshot addresses,
// served on the Device service's context.
#pragma once
#include "soapMedia2BindingService.h"
#include "soapMediaBindingService.h"

#include <string>
#include <vector>

namespace onvifsim {

class DeviceService;

class MediaService : public MediaBindingService
{
public:
    explicit MediaService(DeviceService &device);
    int GetProfiles(_trt__GetProfiles *, _trt__GetProfilesResponse &response) override;
    int GetStreamUri(_trt__GetStreamUri *request, _trt__GetStreamUriResponse &response) override;
    int GetSnapshotUri(_trt__GetSnapshotUri *request, _trt__GetSnapshotUriResponse &response) override;

    // The video encoders (media/EncoderSettings.cpp).
    int GetVideoEncoderConfigurationOptions(_trt__GetVideoEncoderConfigurationOptions *request,
                                            _trt__GetVideoEncoderConfigurationOptionsResponse &response) override;
    int GetVideoEncoderConfiguration(_trt__GetVideoEncoderConfiguration *request,
                                     _trt__GetVideoEncoderConfigurationResponse &response) override;
    int SetVideoEncoderConfiguration(_trt__SetVideoEncoderConfiguration *request,
                                     _trt__SetVideoEncoderConfigurationResponse &response) override;

    // On-screen texts (media/OsdSettings.cpp).
    int GetOSDs(_trt__GetOSDs *request, _trt__GetOSDsResponse &response) override;
    int GetOSDOptions(_trt__GetOSDOptions *request, _trt__GetOSDOptionsResponse &response) override;
    int CreateOSD(_trt__CreateOSD *request, _trt__CreateOSDResponse &response) override;
    int SetOSD(_trt__SetOSD *request, _trt__SetOSDResponse &) override;
    int DeleteOSD(_trt__DeleteOSD *request, _trt__DeleteOSDResponse &) override;

    /** One text on the picture. */
    struct Osd
    {
        std::string token;
        std::string type; // DateAndTime or Plain
        float x, y;
        std::string dateFormat, timeFormat, plainText;
        std::string extension; // first extension element, as XML ("" = none)
        bool colour;           // carries a font colour (kept by the camera, not by this simulation's store)
    };

    /** What a profile's encoder is set to now; it starts as the profile table says. */
    struct Encoder
    {
        std::string encoding; // Media2's text: H264 or H265
        bool shownAsH264;     // an H.265 encoder that Media lists as an H.264 one (and a Media set turns H.264)
        int width, height;
        float quality;
        int frameRate, bitrate;
        int govLength;
        int profile; // tt__H264Profile
    };

    /** The encoders, by profile index; Media2 reads and sets the same ones. */
    std::vector<Encoder> &encoders() { return m_encoders; }
    /** The encoder of a configuration token, or -1. */
    int encoderIndex(const std::string &token) const;

private:
    /** The encoder configuration as this service reports it (H.264 encoders only). */
    tt__VideoEncoderConfiguration *encoderConfiguration(int index);
    /** Whether this service describes the encoder (it has no H.265 form). */
    bool listed(int index) const;

    DeviceService &m_device;
    std::vector<Encoder> m_encoders;
    std::vector<Osd> m_osds;
};

class Media2Service : public Media2BindingService
{
public:
    Media2Service(DeviceService &device, MediaService &media);
    int GetProfiles(_tr2__GetProfiles *request, _tr2__GetProfilesResponse &response) override;
    int GetVideoEncoderConfigurations(_tr2__GetVideoEncoderConfigurations *request,
                                      _tr2__GetVideoEncoderConfigurationsResponse &response) override;
    int SetVideoEncoderConfiguration(_tr2__SetVideoEncoderConfiguration *request,
                                     _tr2__SetVideoEncoderConfigurationResponse &) override;

private:
    /** A profile's encoder as this service reports it, from the encoders' store. */
    tt__VideoEncoder2Configuration *encoderConfiguration(int index);

    DeviceService &m_device;
    MediaService &m_media;
};

} // namespace onvifsim
