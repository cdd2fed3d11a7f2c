/*
 * Answers PTZ and imaging requests from memory, without simulating motion over time. The handlers
 * here first run their class's admit and hand a non-zero result straight back to gSOAP. The PTZ
 * handlers share one head position: ContinuousMove and GotoPreset write it, and SetPreset copies
 * it into a preset. Presets are stored by number and their tokens built on demand, so lookups and
 * listings agree on the form.
 */
#include "ptz/PtzService.h"

#include "device/DeviceService.h"

#include <cstdio>

namespace onvifsim {

PtzService::PtzService(DeviceService &device) : PTZBindingService(device.soap), m_device(device)
{
    for (const char *name : {"Door", "Gate", "Yard", "Road"}) {
        // Read before push_back advances m_nextId: Door gets id 1 at pan 0.1, tilt -0.1, zoom
        // 0.05, and Road gets id 4 at 0.4, -0.4, 0.2. The next new preset takes id 5.
        const float step = 0.1f * float(m_nextId);
        m_presets.push_back({m_nextId++, name, {step, -step, step / 2}});
    }
}

std::string PtzService::token(int id) const
{
    char text[32];
    const std::string &form = m_device.config().presetTokens;
    // Id 5 becomes Preset_5, P005 or 5; any form but name and padded gives the bare number. %03d
    // is a minimum width, so id 1000 gives P1000.
    std::snprintf(text, sizeof text, form == "name" ? "Preset_%d" : form == "padded" ? "P%03d" : "%d", id);
    return text;
}

std::vector<PtzService::Preset>::iterator PtzService::find(const std::string &wanted)
{
    // Compares the text built for each id, so under the padded form P002 finds id 2 but a plain 2
    // does not.
    for (auto it = m_presets.begin(); it != m_presets.end(); ++it)
        if (token(it->id) == wanted)
            return it;
    soap_sender_fault_subcode(soap, "ter:NoToken", "no such preset", nullptr);
    return m_presets.end();
}

int PtzService::admit(const std::string &profileToken)
{
    // The first check to fail decides the fault the client sees, so a wrong path is reported
    // before a bad token or profile.
    if (int refused = m_device.checkPath("ptz"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    if (!m_device.knownProfile(profileToken))
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such profile", nullptr);
    return SOAP_OK;
}

int PtzService::ContinuousMove(_tptz__ContinuousMove *request, _tptz__ContinuousMoveResponse &)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    // Parts left out of the request keep their old values: a zoom-only move leaves pan and tilt
    // alone.
    if (const tt__PTZSpeed *velocity = request->Velocity) {
        if (velocity->PanTilt)
            m_head.pan = velocity->PanTilt->x, m_head.tilt = velocity->PanTilt->y;
        if (velocity->Zoom)
            m_head.zoom = velocity->Zoom->x;
    }
    return SOAP_OK;
}

int PtzService::Stop(_tptz__Stop *request, _tptz__StopResponse &)
{
    // Leaves m_head as it is, so a preset set after a move and a stop still records that move's
    // velocity.
    return admit(request ? request->ProfileToken : "");
}

int PtzService::SetPreset(_tptz__SetPreset *request, _tptz__SetPresetResponse &response)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    if (!request->PresetToken) {
        // Ids are not reused after a removal, so an old token cannot come to mean a newer preset.
        const int id = m_nextId++;
        m_presets.push_back(
            {id, request->PresetName ? *request->PresetName : "Preset " + std::to_string(id), m_head});
        response.PresetToken = token(id);
        return SOAP_OK;
    }
    auto preset = find(*request->PresetToken);
    // find has already set the fault, so soap->error carries it to the client.
    if (preset == m_presets.end())
        return soap->error;
    preset->at = m_head;
    // Without a name in the request, an overwritten preset keeps the one it had.
    if (request->PresetName)
        preset->name = *request->PresetName;
    response.PresetToken = *request->PresetToken;
    return SOAP_OK;
}

int PtzService::RemovePreset(_tptz__RemovePreset *request, _tptz__RemovePresetResponse &)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    auto preset = find(request->PresetToken);
    if (preset == m_presets.end())
        return soap->error;
    m_presets.erase(preset);
    return SOAP_OK;
}

int PtzService::GotoPreset(_tptz__GotoPreset *request, _tptz__GotoPresetResponse &)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    auto preset = find(request->PresetToken);
    if (preset == m_presets.end())
        return soap->error;
    m_head = preset->at;
    return SOAP_OK;
}

int PtzService::GetPresets(_tptz__GetPresets *request, _tptz__GetPresetsResponse &response)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    for (const Preset &preset : m_presets) {
        // Allocated in the soap context, which owns these objects and keeps them alive until the
        // response is written; they must not be deleted here.
        auto *listed = soap_new_tt__PTZPreset(soap);
        listed->token = soap_new_std__string(soap);
        *listed->token = token(preset.id);
        listed->Name = soap_new_std__string(soap);
        *listed->Name = preset.name;
        listed->PTZPosition = soap_new_tt__PTZVector(soap);
        listed->PTZPosition->PanTilt = soap_new_tt__Vector2D(soap);
        listed->PTZPosition->PanTilt->x = preset.at.pan;
        listed->PTZPosition->PanTilt->y = preset.at.tilt;
        listed->PTZPosition->Zoom = soap_new_tt__Vector1D(soap);
        listed->PTZPosition->Zoom->x = preset.at.zoom;
        response.Preset.push_back(listed);
    }
    return SOAP_OK;
}

int PtzService::GetPresetTours(_tptz__GetPresetTours *request, _tptz__GetPresetToursResponse &response)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    // A tour without a token first: a client must take the first one that has one.
    const char *const kTours[][2] = {{"Draft", nullptr}, {"Patrol", "PresetTour_2"}, {"Night", "PresetTour_3"}};
    for (const auto &row : kTours) {
        auto *tour = soap_new_tt__PresetTour(soap);
        tour->Name = soap_new_std__string(soap);
        *tour->Name = row[0];
        if (row[1]) {
            tour->token = soap_new_std__string(soap);
            *tour->token = row[1];
        }
        response.PresetTour.push_back(tour);
    }
    return SOAP_OK;
}

int PtzService::OperatePresetTour(_tptz__OperatePresetTour *request, _tptz__OperatePresetTourResponse &)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    // These tokens must match the table in GetPresetTours. Draft has none there, so it cannot be
    // operated.
    if (request->PresetTourToken != "PresetTour_2" && request->PresetTourToken != "PresetTour_3")
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such tour", nullptr);
    return SOAP_OK;
}

ImagingService::ImagingService(DeviceService &device) : ImagingBindingService(device.soap), m_device(device) {}

int ImagingService::admit(const std::string &sourceToken)
{
    if (int refused = m_device.checkPath("imaging"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // A null request arrives here as an empty token and gets this fault.
    if (sourceToken != "VideoSource_1")
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such video source", nullptr);
    return SOAP_OK;
}

int ImagingService::Move(_timg__Move *request, _timg__MoveResponse &)
{
    return admit(request ? request->VideoSourceToken : "");
}

int ImagingService::Stop(_timg__Stop *request, _timg__StopResponse &)
{
    return admit(request ? request->VideoSourceToken : "");
}

} // namespace onvifsim
