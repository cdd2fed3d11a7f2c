/*
 * Checks a playback request, keeps the caller's status callback and user pointer, and can send
 * that callback one finish status; no player or file is opened.
 */
#include "onvif/onvif_local_playback.h"

#include "CJsonRequest.h"

#include <json/value.h>

namespace kxwrap {

int onvif_local_playback::start(const _local_playback_param_ &param)
{
    stop();
    CJsonRequest request;
    if (!request.parse(param.json))
        return KX_PARSE_JSON_ERROR;
    // The name is read so that valid() can judge the request; it is not kept.
    request.text("file name");
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    m_callback = param.status_callback;
    m_user = param.user;
    m_running = true;
    return KX_OK;
}

int onvif_local_playback::stop()
{
    m_running = false;
    m_callback = nullptr;
    m_user = nullptr;
    return KX_OK;
}

void onvif_local_playback::local_playback_status_callback_fun()
{
    if (!m_callback)
        return;
    Json::Value json(Json::objectValue);
    json["status"] = "play finish";
    m_callback(writeJson(json).c_str(), m_user);
}

} // namespace kxwrap
