// The analytics service of the simulated camera: one cell motion detector rule ("ActiveCells") and its
// motion engine module (cell layout, sensitivity).
#pragma once
#include "soapAnalyticsBindingService.h"

#include <string>

namespace onvifsim {

class DeviceService;

class AnalyticsService : public AnalyticsBindingService
{
public:
    explicit AnalyticsService(DeviceService &device);
    int GetRules(_tan__GetRules *request, _tan__GetRulesResponse &response) override;
    int ModifyRules(_tan__ModifyRules *request, _tan__ModifyRulesResponse &) override;
    int GetAnalyticsModules(_tan__GetAnalyticsModules *request, _tan__GetAnalyticsModulesResponse &response) override;
    int ModifyAnalyticsModules(_tan__ModifyAnalyticsModules *request, _tan__ModifyAnalyticsModulesResponse &) override;

private:
    int admit(const std::string &configurationToken);
    DeviceService &m_device;
    std::string m_activeCells;
    std::string m_sensitivity = "50";
};

} // namespace onvifsim
