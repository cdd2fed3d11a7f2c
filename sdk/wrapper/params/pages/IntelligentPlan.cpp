// Message 522: the week schedules of the analytics functions, kept in the record schedule block (520) beside
// the record kinds. Which bit carries the general analytics schedule depends on the device: bit 0 of the word
// grid, but bit 3 of the byte grid on the class-6 devices whose interface type is not 50 or 52; devices of
// class 4 have no face or human detection schedule. The record pages edit other bits of the same block, so a
// save reads it again right before the set and changes only this page's bits.
#include "engine/ParamTable.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kByteGrid = 348;
constexpr uint32_t kWordGrid = 732;
constexpr uint32_t kClassNoFaces = 4;
constexpr uint32_t kClassByteGrid = 6;

constexpr Grid kAnalyticsWord{"IntelligentLow", "IntelligentHi", 192, 4, 0, GridSave::Bit, 0};
constexpr Grid kAnalyticsByte{"IntelligentLow", "IntelligentHi", 48, 1, 3, GridSave::Bit, 0};
constexpr Grid kFace{"AI_FDLow", "AI_FDHi", 192, 4, 1, GridSave::Bit, 0};
constexpr Grid kHuman{"AI_PDLow", "AI_PDHi", 192, 4, 2, GridSave::Bit, 0};

constexpr Field kWordRows[] = {weekGrid("Intelligent", kWordGrid, kAnalyticsWord),
                               weekGrid("AI_FD", kWordGrid, kFace), weekGrid("AI_PD", kWordGrid, kHuman)};
constexpr Field kByteRows[] = {weekGrid("Intelligent", kByteGrid, kAnalyticsByte),
                               weekGrid("AI_FD", kWordGrid, kFace), weekGrid("AI_PD", kWordGrid, kHuman)};
constexpr Field kNoFaceRows[] = {weekGrid("Intelligent", kWordGrid, kAnalyticsWord)};

const Page *chooseByDevice(TablePage &page);
void emptyDetectionDays(TablePage &page, size_t, Json::Value &object);

constexpr Page layoutOf(Fields rows)
{
    Page p;
    p.message = 522;
    p.number = 520;
    p.elementSize = 2268;
    p.element = rows;
    p.sharedBlock = true;
    p.hooks.choose = chooseByDevice;
    p.hooks.afterObject = emptyDetectionDays;
    return p;
}

constexpr Page kByteLayout = layoutOf(kByteRows);
constexpr Page kNoFaceLayout = layoutOf(kNoFaceRows);
constexpr const Page *kOtherLayouts[] = {&kByteLayout, &kNoFaceLayout};
constexpr Page kIntelligentPlan = [] {
    Page p = layoutOf(kWordRows);
    p.alternatives(kOtherLayouts);
    return p;
}();

const Page *chooseByDevice(TablePage &page)
{
    const uint32_t kind = (page.login("HighType") >> 8) & 0xF;
    const uint32_t ui = page.login("UiType");
    if (kind == kClassNoFaces)
        return &kNoFaceLayout;
    if (ui != 50 && ui != 52 && kind == kClassByteGrid)
        return &kByteLayout;
    return &kIntelligentPlan;
}

// A device without face and human detection still gets both kinds, every day empty, so the form shows
// the same grid on every device.
void emptyDetectionDays(TablePage &page, size_t, Json::Value &object)
{
    if (&page.layout() != &kNoFaceLayout)
        return;
    for (const Grid *g : {&kFace, &kHuman}) {
        Json::Value days(Json::arrayValue);
        for (int d = 0; d < 7; ++d) {
            Json::Value day(Json::objectValue);
            day[g->lo] = 0u;
            day[g->hi] = 0u;
            days.append(day);
        }
        object[g == &kFace ? "AI_FD" : "AI_PD"] = days;
    }
}

} // namespace

KX_PARAM_TABLE_PAGE(IntelligentPlan, kIntelligentPlan)

} // namespace kxwrap
