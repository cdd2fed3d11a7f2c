// Record download from an ONVIF camera: nothing to download here; the session keeps the status texts a
// download would send.
#pragma once
#include "onvif/onvif_base_instance.h"

#include <string>

namespace kxwrap {

class onvif_download_record : public onvif_base_instance
{
public:
    explicit onvif_download_record(const std::shared_ptr<CONVIFDevice> &owner)
        : onvif_base_instance(owner, "onvif_download_record")
    {}
    /** Stops and answers 0; keeps neither callback nor user pointer. */
    int start(kx_device_handle device, const char *json, kx_status_callback callback, void *user, int flag);
    /** Clears the callback and user pointer; -1. */
    int stop() override;
    void download_pos_fun() {}
    /** {"status", "percent"}: "download percent" below 100, "download ok" at 100, "net error" above. */
    static std::string statusJson(int percent);

private:
    kx_status_callback m_callback = nullptr;
    void *m_user = nullptr;
};

} // namespace kxwrap
