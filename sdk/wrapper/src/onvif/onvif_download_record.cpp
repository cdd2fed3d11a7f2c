/*
 * Answers download requests without contacting a camera and builds the status JSON of a download.
 * start ignores its arguments and the answer of stop, which it calls only to clear the kept
 * pointers.
 */
#include "onvif/onvif_download_record.h"

#include "CJsonRequest.h"

#include <json/value.h>

namespace kxwrap {

int onvif_download_record::start(kx_device_handle, const char *, kx_status_callback, void *, int)
{
    stop();
    return KX_OK;
}

int onvif_download_record::stop()
{
    m_callback = nullptr;
    m_user = nullptr;
    return KX_FAILED;
}

std::string onvif_download_record::statusJson(int percent)
{
    Json::Value json(Json::objectValue);
    json["status"] = percent < 100 ? "download percent" : percent == 100 ? "download ok" : "net error";
    json["percent"] = percent;
    return writeJson(json);
}

} // namespace kxwrap
