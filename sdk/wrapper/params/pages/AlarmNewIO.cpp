// Message 808: the larger alarm input block, three linkage groups per input with PTZ linkage per channel.
// The query answers group 0 of every input; a save's entry k fills group k / n of input k mod n (n inputs),
// so entries past the first n reach the other groups.
#include "engine/AlarmLinkage.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kElementSize = 3632;
constexpr uint32_t kGroups = 3;

template <uint32_t G> struct Group
{
    static constexpr uint32_t at = 8 + 152 * G;
    static constexpr Field rows[] = {
        u8("IoAlarmSet", at),
        alarmOutTime(at + 1),
        buzzerMooTime(at + 2),
        recordDelayTime(at + 3),
        record(at + 4),
        u8("LinkFlag", at + 5), // bit 0 message, 1 e-mail, 2 full screen, 4-7 FTP and cloud uploads
        recordChannelBytes(at + 8),
        alarmOutRows(at + 40),
        alarmOut(at + 136),
        ptzEnable(464 + 32 * G),
        ptzPreset(560 + kLinkChannels * G),
        ptzPatrol(1328 + kLinkChannels * G),
        ptzPattern(2096 + kLinkChannels * G),
        ptzMode(2864 + kLinkChannels * G),
    };
};

const Fields kGroupRows[kGroups] = {Group<0>::rows, Group<1>::rows, Group<2>::rows};

int saveGroups(TablePage &page, const Json::Value &entries)
{
    ElementList list = page.elements();
    const size_t n = list.count();
    if (n == 0)
        return CParamBase::kSaveFailed;
    const size_t filled = std::min<size_t>(entries.size(), n * kGroups);
    for (size_t k = 0; k < filled; ++k) {
        if (!page.readInto(kGroupRows[k / n], entries[Json::ArrayIndex(k)], list.at(k % n), kElementSize))
            return CParamBase::kSaveFailed;
    }
    page.elements() = list;
    return page.setList(page.layout().number, nullptr, page.elements());
}

constexpr Page kAlarmNewIO = [] {
    Page p;
    p.message = 808;
    p.number = 808;
    p.elementSize = kElementSize;
    p.element = Group<0>::rows;
    p.channelKey = nullptr;
    p.hooks.save = saveGroups;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmNewIO, kAlarmNewIO)

} // namespace kxwrap
