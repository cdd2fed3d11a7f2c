/*
 * Checks a search request and keeps its stream type as a number; both callbacks and the user
 * pointer are ignored.
 */
#include "onvif/onvif_search_record.h"

#include "CJsonRequest.h"
#include "preview.h"

namespace kxwrap {

int onvif_search_record::start(const char *json, kx_search_callback, kx_search_callback, void *)
{
    CJsonRequest request;
    if (!request.parse(json))
        return KX_PARSE_JSON_ERROR;
    const std::string type = request.text("stream type");
    if (!request.valid())
        return KX_PARSE_JSON_ERROR;
    // An unknown text gives 0, the number a stopped session also reports.
    m_streamType = streamNumber(type);
    return KX_OK;
}

int onvif_search_record::stop()
{
    m_running = false;
    m_client = nullptr;
    m_streamType = 0;
    return KX_OK;
}

} // namespace kxwrap
