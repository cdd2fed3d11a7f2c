/*
 * Accepts a playback request that parses and refuses one that does not, reading no field.
 */
#include "onvif/onvif_remote_playback.h"

#include "CJsonRequest.h"

namespace kxwrap {

int onvif_remote_playback::start(const remote_playback_param &param)
{
    stop();
    CJsonRequest request;
    return request.parse(param.json) ? KX_OK : KX_PARSE_JSON_ERROR;
}

} // namespace kxwrap
