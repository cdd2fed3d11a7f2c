// Message 517: the device's exception alarms (disk full, disk missing or failing, video loss, housing
// opened and two more), six fixed entries, each with its switch and what it sets off.
#include "engine/ParamTable.h"

#include <algorithm>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kEntries = 6;
constexpr uint32_t kEntrySize = 128;
constexpr uint32_t kOutputsOffset = 16;
constexpr uint32_t kOutputs = 16; // the room the entry has before the channel masks

constexpr Field kEntry[] = {
    u32("StructSize", 0).queryOnly(),
    u8("Enable", 8),
    u8("BuzzerMooTime", 9),
    u8("ShowMessage", 10),
    u8("SendEmail", 11),
    u8("AlarmOut", 12),
    u8("AlarmOutTime", 13),
    itemArray("AlarmOutManager", kOutputsOffset, 1, kOutputs).deviceCount("AlarmOutNum"),
    array2D("AlarmOutManagerEx", 32, 1, 3, 32, 32),
};

// The device's pages list disk full first and video loss third, the other way round from its table.
size_t tableEntry(size_t position)
{
    return position == 0 ? 2 : position == 2 ? 0 : position;
}

// One output is driven by "AlarmOut" itself: the per-output bytes are neither shown nor written then.
bool outputsShown(const TablePage &page)
{
    return page.login("AlarmOutNum") >= 2;
}

void positionObject(TablePage &page, size_t position, Json::Value &object)
{
    const size_t e = tableEntry(position);
    const std::vector<uint8_t> zeros(kEntrySize, 0);
    const uint8_t *bytes = e < page.elements().count() ? page.elements().at(e) : zeros.data();
    object = page.objectOf(page.layout().element, bytes, kEntrySize);
    object["ch"] = Json::Int(position);
    if (!outputsShown(page))
        object.removeMember("AlarmOutManager");
}

int saveTable(TablePage &page, const Json::Value &entries)
{
    ElementList table = page.elements();
    const std::vector<uint8_t> zeros(kEntrySize, 0);
    while (table.count() < kEntries)
        table.append(zeros.data());
    const bool outputs = outputsShown(page);
    for (size_t p = 0; p < std::min<size_t>(entries.size(), kEntries); ++p) {
        uint8_t *entry = table.at(tableEntry(p));
        uint8_t kept[kOutputs];
        std::copy_n(entry + kOutputsOffset, kOutputs, kept);
        if (!page.readInto(page.layout().element, entries[Json::ArrayIndex(p)], entry, kEntrySize))
            return CParamBase::kSaveFailed;
        if (!outputs)
            std::copy_n(kept, kOutputs, entry + kOutputsOffset);
    }
    page.elements() = table;
    return page.setList(page.layout().number, nullptr, page.elements());
}

constexpr Page kAlarmAbnormity = [] {
    Page p;
    p.message = 517;
    p.number = 517;
    p.form = Form::Fixed;
    p.elementSize = kEntrySize;
    p.capacity = kEntries;
    p.request = Request::None;
    p.element = kEntry;
    p.hooks.afterObject = positionObject;
    p.hooks.save = saveTable;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmAbnormity, kAlarmAbnormity)

} // namespace kxwrap
