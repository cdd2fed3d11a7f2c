// Parameter class of the analytics service: the cell motion detector (516) as the motion element's grid,
// grid size and sensitivity level, through the ONVIF rules ("ActiveCells") and modules (cell layout,
// sensitivity).
#pragma once
#include "OnvifProxyGuard.h"
#include "param/CKXParamBase.h"

#include "soapAnalyticsBindingProxy.h"

#include <memory>

namespace kxonvif {

/** The detector as ONVIF sees it: cells row after row, the first cell in the top bit of the first byte. */
struct t_Motion_alarm_s
{
    uint8_t cells[256];
    uint8_t columns;
    uint8_t rows;
    uint8_t sensitivity; // 0 to 100
};

class CKXParamMotion : public CKXParamBase
{
public:
    static constexpr std::size_t kSize = 440;
    static constexpr int kMaxCells = 2048;

    bool GetRules(t_Motion_alarm_s *record);
    bool GetModules(t_Motion_alarm_s *record);
    bool ModifyRules(const t_Motion_alarm_s *record);
    bool ModifyModules(const t_Motion_alarm_s *record);
    /** ONVIF sensitivity (0-100) to the level 0-7 (0 the most sensitive), or a level back. */
    static int getSensitivity(int value, bool toLevel);
    bool QueryParamEx(const KXNetQueryParamParamEx *block) override;
    bool SetParam(const KXNetSetParamParam *block) override;

private:
    using Guard = OnvifProxyGuard<AnalyticsBindingProxy>;
    std::unique_ptr<Guard> m_rulesHolder;
    _tan__GetRulesResponse m_rules;
    std::unique_ptr<Guard> m_modulesHolder;
    _tan__GetAnalyticsModulesResponse m_modules;
};

} // namespace kxonvif
