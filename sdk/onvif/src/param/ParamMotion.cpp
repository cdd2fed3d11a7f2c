/*
 * Reads and changes a camera's cell motion detector through the ONVIF analytics service. A query
 * collects the active cells from the rules, and the grid size and sensitivity from the first
 * analytics module, in one record and converts that to the motion element. A set goes the other
 * way, rules before module, each time fetching the current configuration, editing it and sending
 * the same object back. The fetched answers are members kept next to the guards whose contexts own
 * their data, so answer and guard are replaced together.
 */
#include "param/ParamMotion.h"

#include "param/PackBits.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <sstream>

namespace kxonvif {

namespace {

constexpr std::size_t kSensitivity = 8, kSwitch = 9, kRows = 52, kColumns = 53, kRegion = 72, kRegionSize = 200;
constexpr int kHolderSeconds = 20;

std::unique_ptr<OnvifProxyGuard<AnalyticsBindingProxy>> holder(const std::string &host, int port,
                                                               const std::string &user, const std::string &password)
{
    // Created on the heap so that the guard, and with it the context holding the answer, can be
    // kept as a member after the request.
    auto guard = std::make_unique<OnvifProxyGuard<AnalyticsBindingProxy>>(host, port, user, password);
    setSoapTimeouts(guard->context(), kHolderSeconds, kHolderSeconds, kHolderSeconds);
    guard->prepare(true);
    return guard;
}

} // namespace

int CKXParamMotion::getSensitivity(int value, bool toLevel)
{
    if (toLevel) {
        // A negative value turns into a huge unsigned one and lands on level 0. Otherwise the
        // first floor reached decides: 80 misses 87 but reaches 75, which is level 1, and anything
        // under 12 is level 7.
        const unsigned v = unsigned(value);
        static const unsigned kFloors[] = {87, 75, 62, 50, 37, 25, 12}; // levels 0 to 6
        for (int level = 0; level < 7; ++level)
            if (v >= kFloors[level])
                return level;
        return 7;
    }
    static const int kValues[] = {100, 87, 75, 62, 50, 37, 25, 12};
    return value >= 0 && value <= 7 ? kValues[value] : 0;
}

bool CKXParamMotion::GetRules(t_Motion_alarm_s *record)
{
    // The pointers in m_rules lead into the old guard's context. Once that is released the answer
    // is cleared as well, so a failing request cannot leave stale pointers for ModifyRules.
    m_rulesHolder.reset();
    m_rules = _tan__GetRulesResponse();
    m_rulesHolder = holder(m_host, m_port, m_user, m_password);
    _tan__GetRules request;
    request.ConfigurationToken = m_analyticsToken;
    if (m_rulesHolder->proxy().GetRules(m_endpoint.c_str(), nullptr, &request, m_rules) != SOAP_OK ||
        m_rules.Rule.empty())
        return false;
    // A null record gives false even after a good request, but m_rules is filled by then, which is
    // what ModifyRules needs.
    if (!record)
        return false;
    for (const tt__Config *rule : m_rules.Rule) {
        if (!rule || !rule->Parameters)
            continue;
        for (const _tt__ItemList_SimpleItem &item : rule->Parameters->SimpleItem)
            if (item.Name.find("ActiveCells") != std::string::npos &&
                !decodeActiveCells(item.Value, record->cells, sizeof record->cells))
                return false;
    }
    return true;
}

bool CKXParamMotion::GetModules(t_Motion_alarm_s *record)
{
    m_modulesHolder.reset();
    m_modules = _tan__GetAnalyticsModulesResponse();
    m_modulesHolder = holder(m_host, m_port, m_user, m_password);
    _tan__GetAnalyticsModules request;
    request.ConfigurationToken = m_analyticsToken;
    if (m_modulesHolder->proxy().GetAnalyticsModules(m_endpoint.c_str(), nullptr, &request, m_modules) != SOAP_OK ||
        m_modules.AnalyticsModule.empty())
        return false;
    if (!record)
        return false;
    const tt__Config *module = m_modules.AnalyticsModule[0];
    if (!module || !module->Parameters)
        return true;
    for (const _tt__ItemList_ElementItem &item : module->Parameters->ElementItem) {
        if (!item.__any)
            return false;
        try {
            // The layout arrives as raw XML text. The property tree does not resolve namespaces,
            // so the tt prefix has to match literally; a missing layout or attribute throws and
            // ends in the catch below.
            std::istringstream xml(item.__any);
            boost::property_tree::ptree tree;
            boost::property_tree::read_xml(xml, tree);
            const boost::property_tree::ptree &layout = tree.get_child("tt:CellLayout");
            const int columns = layout.get<int>("<xmlattr>.Columns");
            const int rows = layout.get<int>("<xmlattr>.Rows");
            if (columns < 0 || rows < 0 || columns > 255 || rows > 255)
                return false;
            record->columns = uint8_t(columns);
            record->rows = uint8_t(rows);
        } catch (const std::exception &) {
            return false;
        }
    }
    for (const _tt__ItemList_SimpleItem &item : module->Parameters->SimpleItem)
        if (item.Name.find("Sensitivity") != std::string::npos)
            record->sensitivity = uint8_t(std::atoi(item.Value.c_str()));
    return true;
}

bool CKXParamMotion::QueryParamEx(const KXNetQueryParamParamEx *block)
{
    t_Motion_alarm_s record{};
    if (!GetRules(&record) || !GetModules(&record))
        return false;
    uint8_t element[kSize] = {};
    // The element carries 200 of the record's 256 map bytes, which is 1600 cells. SetParam applies
    // the same Byte_Change on the way back, so the two loops have to change together.
    for (std::size_t i = 0; i < kRegionSize; ++i)
        element[kRegion + i] = Byte_Change(record.cells[i]);
    element[kColumns] = record.columns;
    element[kRows] = record.rows;
    element[kSensitivity] = uint8_t(getSensitivity(record.sensitivity, true));
    element[kSwitch] = 1;
    deliverEx(block, element, sizeof element);
    return true;
}

bool CKXParamMotion::ModifyRules(const t_Motion_alarm_s *record)
{
    // The result says nothing here because the record is null, so the fetched rules are checked
    // instead. ModifyModules does the same with the modules.
    GetRules(nullptr);
    if (m_rules.Rule.empty() || !m_rules.Rule[0] || !m_rules.Rule[0]->Parameters)
        return false;
    // One bit per cell and one byte more, as cameras expect; never past the map.
    const std::size_t count =
        std::min<std::size_t>((std::size_t(record->columns) * record->rows + 8) / 8, sizeof record->cells);
    // A 22 by 18 grid has 396 cells, giving (396 + 8) / 8 = 50 bytes. With 16 by 12 it is 200 / 8
    // = 25, one more than the 24 that hold the bits. For 2048 cells the sum is 257, and the map
    // size caps it at 256.
    const std::string text = encodeActiveCells(record->cells, count);
    for (_tt__ItemList_SimpleItem &item : m_rules.Rule[0]->Parameters->SimpleItem)
        if (item.Name.find("ActiveCells") != std::string::npos)
            item.Value = text;
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tan__ModifyRules request;
    request.ConfigurationToken = m_analyticsToken;
    // The rule still lives in m_rulesHolder's context, so GetRules must not run again before this
    // call has returned.
    request.Rule.push_back(m_rules.Rule[0]);
    _tan__ModifyRulesResponse response;
    return guard.proxy().ModifyRules(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

bool CKXParamMotion::ModifyModules(const t_Motion_alarm_s *record)
{
    GetModules(nullptr);
    if (m_modules.AnalyticsModule.empty() || !m_modules.AnalyticsModule[0] ||
        !m_modules.AnalyticsModule[0]->Parameters)
        return false;
    for (_tt__ItemList_SimpleItem &item : m_modules.AnalyticsModule[0]->Parameters->SimpleItem)
        if (item.Name.find("Sensitivity") != std::string::npos)
            item.Value = std::to_string(record->sensitivity);
    Guard guard(m_host, m_port, m_user, m_password);
    guard.prepare(true);
    _tan__ModifyAnalyticsModules request;
    request.ConfigurationToken = m_analyticsToken;
    request.AnalyticsModule.push_back(m_modules.AnalyticsModule[0]);
    _tan__ModifyAnalyticsModulesResponse response;
    return guard.proxy().ModifyAnalyticsModules(m_endpoint.c_str(), nullptr, &request, response) == SOAP_OK;
}

bool CKXParamMotion::SetParam(const KXNetSetParamParam *block)
{
    if (!block || !block->list_param)
        return false;
    const auto *element = static_cast<const uint8_t *>(block->list_param);
    // The limit of 2048 cells is what the 256 map bytes of the record can hold.
    if (int(element[kColumns]) * element[kRows] > kMaxCells)
        return false;
    // Zeroed because the element fills just the first 200 map bytes, while ModifyRules may encode
    // more for a large grid.
    t_Motion_alarm_s record{};
    for (std::size_t i = 0; i < kRegionSize; ++i)
        record.cells[i] = Byte_Change(element[kRegion + i]);
    record.columns = element[kColumns];
    record.rows = element[kRows];
    record.sensitivity = uint8_t(getSensitivity(element[kSensitivity], false));
    // The module is changed only after the camera has accepted the rules. If the second step
    // fails, the new rules stay in place.
    return ModifyRules(&record) && ModifyModules(&record);
}

} // namespace kxonvif
