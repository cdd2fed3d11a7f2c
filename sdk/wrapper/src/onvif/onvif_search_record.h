// Record search on an ONVIF camera: the camera has none here, so the session answers and searches nothing.
#pragma once
#include "onvif/onvif_base_instance.h"

namespace kxwrap {

class onvif_search_record : public onvif_base_instance
{
public:
    onvif_search_record(const std::shared_ptr<CONVIFDevice> &owner, KXOnvifDeviceHandle client)
        : onvif_base_instance(owner, "onvif_search_record"), m_client(client)
    {}
    /** -3 for a request that does not parse, else 0 with its stream type kept; no callback ever comes. */
    int start(const char *json, kx_search_callback day, kx_search_callback month, void *user);
    int stop() override;
    void get_day_search_record_info() {}
    int streamType() const { return m_streamType; }

private:
    KXOnvifDeviceHandle m_client;
    int m_streamType = 0;
};

} // namespace kxwrap
