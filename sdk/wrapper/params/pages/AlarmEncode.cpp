// Message 815: the encoding of the alarm stream, which the device keeps beside the main stream. Each
// channel's object is its main-stream object (570) with the alarm stream's keys nested under
// "AlarmStream"; the alarm stream is read and written first, and a failure or refusal there ends the
// operation before the main stream is written.
#include "EncodeRows.h"

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kAlarmNumber = 815;
constexpr uint32_t kMainNumber = 570;
constexpr uint32_t kSize = encoderows::kStreamElementSize;
constexpr char kAlarmKey[] = "AlarmStream";

// state(): 1 while the alarm list holds what the device answered.
std::string fetchAlarmStream(TablePage &page, bool defaults)
{
    page.state() = 0;
    if (page.extra().elementSize() != kSize)
        page.extra() = ElementList(kSize);
    const int result = page.queryList(kAlarmNumber, kSize, page.extra(), defaults);
    if (result == KXNET_FAILED)
        return CParamBase::kErr;
    if (result == KXNET_NO_AUTHORITY && !defaults)
        return CParamBase::kNoRight;
    page.state() = 1;
    return std::string();
}

// The main stream, the page's own list, is read only when the alarm stream was.
std::string queryAlarmStream(TablePage &page, bool defaults)
{
    // A main list left from an earlier query must not be saved beside an alarm list that failed.
    page.elements().clear();
    return fetchAlarmStream(page, defaults);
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

// Edits copies, so a value of the wrong type leaves what the page held and sends nothing. An entry without
// "AlarmStream" leaves that channel's alarm stream as held.
int saveBothStreams(TablePage &page, const Json::Value &entries)
{
    // A save with no alarm stream held reads it first (the main stream is read already).
    if (page.state() == 0) {
        const std::string failed = fetchAlarmStream(page, false);
        if (!failed.empty())
            return failed == CParamBase::kNoRight ? CParamBase::kSaveNoRight : CParamBase::kSaveFailed;
    }
    if (!entries.isArray() || page.elements().count() == 0)
        return CParamBase::kSaveFailed;
    ElementList mainList = page.elements();
    ElementList alarmList = page.extra();
    const Fields &rows = page.layout().element;
    for (Json::ArrayIndex i = 0; i < entries.size() && i < mainList.count(); ++i) {
        const Json::Value &entry = entries[i];
        if (!page.readInto(rows, entry, mainList.at(i), kSize))
            return CParamBase::kSaveFailed;
        if (i >= alarmList.count() || !entry.isObject())
            continue;
        const Json::Value *alarm = entry.find(kAlarmKey, kAlarmKey + sizeof kAlarmKey - 1);
        if (alarm && !alarm->isNull() && !page.readInto(rows, *alarm, alarmList.at(i), kSize))
            return CParamBase::kSaveFailed;
    }
    page.elements() = mainList;
    page.extra() = alarmList;
    const int alarmResult = page.setList(kAlarmNumber, nullptr, page.extra());
    if (alarmResult != CParamBase::kSaveOk)
        return alarmResult;
    return page.setList(kMainNumber, nullptr, page.elements());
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
