// Message 815: the encoding of the alarm stream, which the device keeps beside the main stream. Each
// channel's object is its main-stream object (570) with the alarm stream's keys nested under
// "AlarmStream"; the alarm stream is read and written first, and a failure or refusal there ends the
// operation before the main stream is touched.
#include "EncodeRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kAlarmNumber = 815;
constexpr uint32_t kMainNumber = 570;
constexpr uint32_t kSize = encoderows::kStreamElementSize;
constexpr char kAlarmKey[] = "AlarmStream";

void putSize(uint8_t *element)
{
    for (int i = 0; i < 4; ++i)
        element[i] = uint8_t(kSize >> (8 * i));
}

// The alarm stream is the page's second list; the main stream, its own, follows only when this succeeds.
std::string queryAlarmStream(TablePage &page, bool defaults)
{
    // A main list left from an earlier query must not be saved beside an alarm list that failed.
    page.elements().clear();
    if (page.extra().elementSize() != kSize)
        page.extra() = ElementList(kSize);
    const int result = page.queryList(kAlarmNumber, kSize, page.extra(), defaults);
    if (result == KXNET_FAILED)
        return CParamBase::kErr;
    if (result == KXNET_NO_AUTHORITY && !defaults)
        return CParamBase::kNoRight;
    return std::string();
}

// A channel the device gave no alarm stream for has no alarm keys.
void addAlarmStream(TablePage &page, size_t index, Json::Value &object)
{
    if (index >= page.extra().count())
        return;
    Json::Value alarm = page.objectOf(page.layout().element, page.extra().at(index), kSize);
    alarm["ch"] = Json::UInt(index);
    object[kAlarmKey] = alarm;
}

// An entry without "AlarmStream" leaves that channel's alarm stream as held.
int saveBothStreams(TablePage &page, const Json::Value &entries)
{
    if (!entries.isArray())
        return CParamBase::kSaveFailed;
    ElementList &mainList = page.elements();
    ElementList &alarmList = page.extra();
    const Fields &rows = page.layout().element;
    for (Json::ArrayIndex i = 0; i < entries.size() && i < mainList.count(); ++i) {
        const Json::Value &entry = entries[i];
        if (!page.readInto(rows, entry, mainList.at(i), kSize))
            return CParamBase::kSaveFailed;
        putSize(mainList.at(i));
        if (i >= alarmList.count() || !entry.isObject())
            continue;
        const Json::Value *alarm = entry.find(kAlarmKey, kAlarmKey + sizeof kAlarmKey - 1);
        if (!alarm || alarm->isNull())
            continue;
        if (!page.readInto(rows, *alarm, alarmList.at(i), kSize))
            return CParamBase::kSaveFailed;
        putSize(alarmList.at(i));
    }
    const int alarmResult = page.setList(kAlarmNumber, nullptr, alarmList);
    if (alarmResult != CParamBase::kSaveOk)
        return alarmResult;
    return page.setList(kMainNumber, nullptr, mainList);
}

constexpr Page kAlarmEncode = [] {
    Page p;
    p.message = kAlarmNumber;
    p.number = kMainNumber;
    p.elementSize = kSize;
    p.element = encoderows::fieldsOf(encoderows::kMainStreamElement);
    p.hooks.beforeQuery = queryAlarmStream;
    p.hooks.afterObject = addAlarmStream;
    p.hooks.save = saveBothStreams;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmEncode, kAlarmEncode)

} // namespace kxwrap
