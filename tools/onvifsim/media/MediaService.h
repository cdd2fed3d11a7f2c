// The Media and Media2 services of the simulated camera: profiles, stream and snapshot addresses,
// served on the Device service's context.
#pragma once
#include "soapMedia2BindingService.h"
#include "soapMediaBindingService.h"

namespace onvifsim {

class DeviceService;

class MediaService : public MediaBindingService
{
public:
    explicit MediaService(DeviceService &device);
    int GetProfiles(_trt__GetProfiles *, _trt__GetProfilesResponse &response) override;
    int GetStreamUri(_trt__GetStreamUri *request, _trt__GetStreamUriResponse &response) override;
    int GetSnapshotUri(_trt__GetSnapshotUri *request, _trt__GetSnapshotUriResponse &response) override;

private:
    DeviceService &m_device;
};

class Media2Service : public Media2BindingService
{
public:
    explicit Media2Service(DeviceService &device);
    int GetProfiles(_tr2__GetProfiles *request, _tr2__GetProfilesResponse &response) override;

private:
    DeviceService &m_device;
};

} // namespace onvifsim
