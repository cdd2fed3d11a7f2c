// Message 582: video tamper detection (the lens blocked or covered), one block per device, and what it sets
// off.
#include "engine/ParamTable.h"

#include <cctype>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kDelayOffset = 16;

// "RecordDelayTime" goes out as a number, yet the device's own form sends its selection as text: the save
// takes either, below, so the engine leaves it alone.
constexpr Field kBlock[] = {
    u8("EnableBlock", 9),
    u8("EnableEmail", 10),
    u8("RecordDelayTime", kDelayOffset).queryOnly(),
    u8("EnableRecord", 17),
    u8("EnableIOout", 18),
};

/** A whole decimal number written as text, blanks around it allowed; false for anything else. */
bool decimalText(const std::string &text, int64_t &out)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > (INT64_MAX - 9) / 10)
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (i == digits)
        return false;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i != text.size())
        return false;
    out = negative ? -value : value;
    return true;
}

/** The delay from a number or a numeric text; absent or null keeps the byte, other text fails the save. */
bool readDelay(const Json::Value &in, uint8_t *block)
{
    if (!in.isMember("RecordDelayTime"))
        return true;
    const Json::Value &value = in["RecordDelayTime"];
    if (value.isNull())
        return true;
    int64_t delay = 0;
    if (!(value.isString() ? decimalText(value.asString(), delay) : pageInteger(value, delay)))
        return false;
    block[kDelayOffset] = uint8_t(delay);
    return true;
}

int saveBlock(TablePage &page, const Json::Value &in)
{
    const Page &l = page.layout();
    std::vector<uint8_t> block = page.mainStructure();
    if (block.size() != l.mainSize || !page.readInto(l.main, in, block.data(), block.size()) ||
        !readDelay(in, block.data()))
        return CParamBase::kSaveFailed;
    page.mainStructure() = block;
    ElementList none(1);
    return page.setList(l.number, page.mainStructure().data(), none);
}

constexpr Page kAlarmBlock = [] {
    Page p;
    p.message = 582;
    p.number = 582;
    p.mainSize = 60;
    p.request = Request::Structure;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kBlock;
    p.hooks.save = saveBlock;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(AlarmBlock, kAlarmBlock)

} // namespace kxwrap
