// Remote playback from an ONVIF camera: none here; the session answers without playing.
#pragma once
#include "onvif/onvif_base_instance.h"

namespace kxwrap {

class onvif_remote_playback : public onvif_base_instance
{
public:
    explicit onvif_remote_playback(const std::shared_ptr<CONVIFDevice> &owner)
        : onvif_base_instance(owner, "onvif_remote_playback")
    {}
    /** -3 for a request that does not parse, else 0; nothing is played. */
    int start(const remote_playback_param &param);
    int stop() override { return KX_OK; }
};

} // namespace kxwrap
