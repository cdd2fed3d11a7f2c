// Local playback through the ONVIF adapter: record files of ONVIF streams are ordinary player files,
// played by the own devices' session; this one opens nothing.
#pragma once
#include "onvif/onvif_base_instance.h"

#include <string>

namespace kxwrap {

class onvif_local_playback : public onvif_base_instance
{
public:
    explicit onvif_local_playback(const std::shared_ptr<CONVIFDevice> &owner)
        : onvif_base_instance(owner, "onvif_local_playback")
    {}
    /** -3 for a request that does not parse; else keeps the status callback and user pointer and answers 0.
     */
    int start(const _local_playback_param_ &param);
    int stop() override;
    int capture_picture(const char *) override { return KX_OK; }
    /** {"status": "play finish"} to the kept callback. */
    void local_playback_status_callback_fun();

private:
    kx_status_callback m_callback = nullptr;
    void *m_user = nullptr;
};

} // namespace kxwrap
