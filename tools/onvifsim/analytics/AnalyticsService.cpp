/*
 * Answers the ONVIF analytics calls of a simulated camera that has one motion rule and one motion
 * module. Each handler first goes through admit, then either builds its reply in the soap
 * context's memory or overwrites one of two stored strings. What a modify call stores is what the
 * matching get call reports afterwards, for as long as the object lives.
 */
#include "analytics/AnalyticsService.h"

#include "device/DeviceService.h"

namespace onvifsim {

namespace {

// 22 x 18 is 396 cells, which at one bit each take 49.5 bytes, hence the 50 bytes of ones in the
// initial active cells. That packed string and the layout's scale are literals that do not follow
// these constants, so change them together.
constexpr int kColumns = 22, kRows = 18;

_tt__ItemList_SimpleItem item(const std::string &name, const std::string &value)
{
    _tt__ItemList_SimpleItem i;
    i.Name = name;
    i.Value = value;
    return i;
}

} // namespace

AnalyticsService::AnalyticsService(DeviceService &device)
    : AnalyticsBindingService(device.soap), m_device(device),
      // Every cell of the 22 x 18 grid (50 bytes of ones, then the byte more cameras send), packed: a run
      // of 50 bytes 0xFF, a run of one 0x00 written as a literal.
      m_activeCells("z/8AAA==")
{}

int AnalyticsService::admit(const std::string &configurationToken)
{
    if (int refused = m_device.checkPath("analytics"))
        return refused;
    if (int refused = m_device.checkToken())
        return refused;
    // Handlers pass "" for a null request. That never equals this token, so a null request is
    // refused here and the code after admit can dereference the request.
    if (configurationToken != "VideoAnalyticsConfig_1")
        return soap_sender_fault_subcode(soap, "ter:InvalidArgVal", "no such configuration", nullptr);
    return SOAP_OK;
}

int AnalyticsService::GetRules(_tan__GetRules *request, _tan__GetRulesResponse &response)
{
    if (int refused = admit(request ? request->ConfigurationToken : ""))
        return refused;
    // The soap context owns what the soap_new functions return and frees it at its own cleanup;
    // deleting it here would free it twice.
    auto *rule = soap_new_tt__Config(soap);
    rule->Name = "MyMotionDetectorRule";
    rule->Type = "tt:CellMotionDetector";
    rule->Parameters = soap_new_tt__ItemList(soap);
    rule->Parameters->SimpleItem = {item("MinCount", "5"), item("AlarmOnDelay", "1000"),
                                    item("AlarmOffDelay", "1000"), item("ActiveCells", m_activeCells)};
    response.Rule.push_back(rule);
    return SOAP_OK;
}

int AnalyticsService::ModifyRules(_tan__ModifyRules *request, _tan__ModifyRulesResponse &)
{
    if (int refused = admit(request ? request->ConfigurationToken : ""))
        return refused;
    // Only ActiveCells is taken over, as sent; other parameters are ignored, so GetRules keeps
    // reporting its fixed values for them. The last occurrence wins, and without one the old cells
    // stay.
    for (const tt__Config *rule : request->Rule)
        if (rule && rule->Parameters)
            for (const _tt__ItemList_SimpleItem &i : rule->Parameters->SimpleItem)
                if (i.Name == "ActiveCells")
                    m_activeCells = i.Value;
    return SOAP_OK;
}

int AnalyticsService::GetAnalyticsModules(_tan__GetAnalyticsModules *request,
                                          _tan__GetAnalyticsModulesResponse &response)
{
    if (int refused = admit(request ? request->ConfigurationToken : ""))
        return refused;
    auto *module = soap_new_tt__Config(soap);
    module->Name = "MyCellMotionModule";
    module->Type = "tt:CellMotionEngine";
    module->Parameters = soap_new_tt__ItemList(soap);
    module->Parameters->SimpleItem = {item("Sensitivity", m_sensitivity)};
    _tt__ItemList_ElementItem layout;
    layout.Name = "Layout";
    // The scale spreads the grid over the range -1 to 1: 22 columns x 0.09 and 18 rows x 0.11 both
    // give 1.98, so starting at -1 the cells end at 0.98.
    const std::string xml = "<tt:CellLayout xmlns:tt=\"http://www.onvif.org/ver10/schema\" Columns=\"" +
                            std::to_string(kColumns) + "\" Rows=\"" + std::to_string(kRows) +
                            "\"><tt:Transformation><tt:Translate x=\"-1.0\" y=\"-1.0\"/>"
                            "<tt:Scale x=\"0.09\" y=\"0.11\"/></tt:Transformation></tt:CellLayout>";
    // The reply holds a bare pointer and is serialized after this method returns, when the local
    // string is gone, so the text is copied into the soap context.
    layout.__any = soap_strdup(soap, xml.c_str());
    module->Parameters->ElementItem.push_back(layout);
    response.AnalyticsModule.push_back(module);
    return SOAP_OK;
}

int AnalyticsService::ModifyAnalyticsModules(_tan__ModifyAnalyticsModules *request,
                                             _tan__ModifyAnalyticsModulesResponse &)
{
    if (int refused = admit(request ? request->ConfigurationToken : ""))
        return refused;
    // The sensitivity is kept as text and comes back exactly as sent. A layout in the request is
    // ignored: the grid is fixed.
    for (const tt__Config *module : request->AnalyticsModule)
        if (module && module->Parameters)
            for (const _tt__ItemList_SimpleItem &i : module->Parameters->SimpleItem)
                if (i.Name == "Sensitivity")
                    m_sensitivity = i.Value;
    return SOAP_OK;
}

} // namespace onvifsim
