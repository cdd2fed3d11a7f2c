// Message 517: the device's exception alarms (disk full, disk missing or failing, video loss, housing
// opened and two more), six fixed entries, each with its switch and what it sets off.
#include "engine/AlarmLinkage.h"

#include <algorithm>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kEntries = 6;
constexpr uint32_t kEntrySize = 128;
constexpr Field kEntry[] = {
    u32("StructSize", 0).queryOnly(),
    u8("Enable", 8),
    buzzerMooTime(9),
    showMessage(10),
    sendEmail(11),
    alarmOut(12),
    alarmOutTime(13),
    // One output is driven by "AlarmOut" itself: its byte is neither shown nor written then.
    alarmOutManagerItems(16, 2),
    alarmOutManagerEx(32),
};

// The device's pages list disk full first and video loss third, the other way round from its table.
size_t tableEntry(size_t position)
{
    return position == 0 ? 2 : position == 2 ? 0 : position;
}

// The table always has its six entries: what the device did not fill (a refused query fills none) is zeros.
void fillTable(ElementList &table)
{
    const std::vector<uint8_t> zeros(kEntrySize, 0);
    while (table.count() < kEntries)
        table.append(zeros.data());
}

int saveTable(TablePage &page, const Json::Value &entries)
{
    ElementList table = page.elements();
    fillTable(table);
    for (size_t p = 0; p < std::min<size_t>(entries.size(), kEntries); ++p) {
        if (!page.readInto(page.layout().element, entries[Json::ArrayIndex(p)], table.at(tableEntry(p)),
                           kEntrySize))
            return CParamBase::kSaveFailed;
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
    p.hooks.save = saveTable;
    return p;
}();

/** The six exceptions in the order the pages list them, whatever the device filled of its table. */
class AbnormityPage : public TablePage
{
public:
    AbnormityPage() : TablePage(kAlarmAbnormity) {}

    std::string QueryAll(bool defaults) override
    {
        const std::string answer = TablePage::QueryAll(defaults);
        if (answer == kErr || answer == kNoRight)
            return answer;
        fillTable(elements());
        Json::Value all(Json::arrayValue);
        for (size_t p = 0; p < kEntries; ++p) {
            Json::Value object = objectOf(layout().element, elements().at(tableEntry(p)), kEntrySize);
            object["ch"] = Json::Int(int(p));
            all.append(object);
        }
        m_element = all[Json::ArrayIndex(kEntries - 1)];
        return writePageText(all);
    }
};

} // namespace

void registerParamPage_AlarmAbnormity();
void registerParamPage_AlarmAbnormity()
{
    ptable::registerTablePage(kAlarmAbnormity, []() -> std::unique_ptr<CParamBase> {
        return std::make_unique<AbnormityPage>();
    });
}

} // namespace kxwrap
