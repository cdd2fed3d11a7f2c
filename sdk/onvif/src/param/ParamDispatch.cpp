/*
 * Maps a message type to the class that serves it and to the camera service that class talks to. A
 * caller finds a row with findParamRow, gets the service address through reportedAddress and
 * creates the object with the row's make function. Both tables are constant, so lookups share no
 * changing state.
 */
#include "param/ParamDispatch.h"

#include "param/ParamDevice.h"
#include "param/ParamImaging.h"
#include "param/ParamLive.h"
#include "param/ParamMotion.h"
#include "param/ParamNetwork.h"
#include "param/ParamStream.h"

namespace kxonvif {

namespace {

// Gives each class a plain function with the same signature, so the table can hold a pointer to
// it.
template <class T> std::unique_ptr<CKXParamBase> make()
{
    return std::make_unique<T>();
}

// Positions on the live page are in a 704 x 576 frame.
std::unique_ptr<CKXParamBase> makeLive()
{
    // This class takes constructor arguments, so the template above cannot build it.
    return std::make_unique<CKXParamLive>(704, 576);
}

// The operations are bit flags: 505 has 2 | 4 = 6, so asking for a plain query (1) finds nothing.
const ParamRow kRows[] = {
    {303, ParamService::Device, 0, kParamRemoteTest, &make<CKXParamMaintain>},
    {502, ParamService::Device, 0, kParamQuery, &make<CKXParamInfo>},
    {505, ParamService::Device, 0, kParamQueryEx | kParamSet, &make<CKXParamUser>},
    {508, ParamService::Imaging, 0, kParamQuery | kParamSet, &make<CKXParamColor>},
    {511, ParamService::Device, 0, kParamQueryEx | kParamSet, &make<CKXParamNetInfo>},
    {516, ParamService::Analytics, 0, kParamQueryEx | kParamSet, &make<CKXParamMotion>},
    {521, ParamService::Device, 0, kParamSet, &make<CKXParamLoadDefault>},
    {524, ParamService::Device, 0, kParamQueryEx | kParamSet, &make<CKXParamSystemTime>},
    {570, ParamService::Media, 0, kParamQuery | kParamSet, &make<CKXParamMainStream>},
    {571, ParamService::Media, 1, kParamQuery | kParamSet, &make<CKXParamSubStream>},
    {573, ParamService::Media, 0, kParamQuery | kParamSet, &makeLive},
    {587, ParamService::Imaging, 0, kParamQuery, &make<CKXParamImageControl>},
};

} // namespace

// The returned row lives in the static table, so callers must not free it.
const ParamRow *findParamRow(uint32_t type, ParamOperation operation)
{
    for (const ParamRow &row : kRows)
        if (row.type == type && (row.operations & operation))
            return &row;
    return nullptr;
}

namespace {

// The address functions hand out the pointer from caps without copying the text.
struct ServiceRow
{
    ParamService service;
    const char *name;
    const char *(*address)(const NVC_capa_s &caps);
};
const ServiceRow kServices[] = {
    {ParamService::Device, "Device", [](const NVC_capa_s &c) -> const char * { return c.device.XAddr; }},
    {ParamService::Media, "Media", [](const NVC_capa_s &c) -> const char * { return c.media.XAddr; }},
    {ParamService::Imaging, "Imaging", [](const NVC_capa_s &c) -> const char * { return c.imaging.XAddr; }},
    {ParamService::Analytics, "Analytics",
     [](const NVC_capa_s &c) -> const char * { return c.analytics.XAddr; }},
};

// A service without a row falls back to Device, so a new ParamService value needs its own row
// here.
const ServiceRow &serviceRow(ParamService service)
{
    for (const ServiceRow &row : kServices)
        if (row.service == service)
            return row;
    return kServices[0];
}

} // namespace

const char *reportedAddress(const ParamRow &row, const NVC_capa_s &caps)
{
    return serviceRow(row.service).address(caps);
}

const char *serviceName(ParamService service)
{
    return serviceRow(service).name;
}

} // namespace kxonvif
