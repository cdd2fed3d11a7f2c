#include "ptz/PtzService.h"

#include "device/DeviceService.h"

namespace onvifsim {

PtzService::PtzService(DeviceService &device) : PTZBindingService(device.soap), m_device(device) {}

int PtzService::admit(const std::string &profileToken)
{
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
    return admit(request ? request->ProfileToken : "");
}

int PtzService::Stop(_tptz__Stop *request, _tptz__StopResponse &)
{
    return admit(request ? request->ProfileToken : "");
}

int PtzService::SetPreset(_tptz__SetPreset *request, _tptz__SetPresetResponse &response)
{
    if (int refused = admit(request ? request->ProfileToken : ""))
        return refused;
    response.PresetToken = request->PresetToken ? *request->PresetToken : "1";
    return SOAP_OK;
}

int PtzService::RemovePreset(_tptz__RemovePreset *request, _tptz__RemovePresetResponse &)
{
    return admit(request ? request->ProfileToken : "");
}

int PtzService::GotoPreset(_tptz__GotoPreset *request, _tptz__GotoPresetResponse &)
{
    return admit(request ? request->ProfileToken : "");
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
