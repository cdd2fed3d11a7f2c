// Message 863: who may reach the device: a black list and a white list of 64 address ranges each, IPv4 (the
// dotted address in the first four bytes) or IPv6 (16 bytes in network order). Every range of both lists is
// answered whatever the counts say; the counts answered and saved never pass the 64 the lists hold.
#include "engine/ParamTable.h"

#include <algorithm>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kStructSize = 5136;
constexpr uint32_t kRanges = 64;
constexpr uint32_t kRangeSize = 40;
constexpr uint32_t kBlackCount = 8;
constexpr uint32_t kWhiteCount = 12;

constexpr Field kRange[] = {
    array("StartIPAddress", 0, 1, 16),
    array("EndIPAddress", 16, 1, 16),
    u8("IPType", 32),
};

constexpr Field kLists[] = {
    records("Blacklist", 16, kRanges, kRangeSize, kRange),
    records("Whitelist", 16 + kRanges * kRangeSize, kRanges, kRangeSize, kRange),
    u8("EnableIPFilter", 4),
    u8("ChooseIPFilter", 5),
    u8("RestrictedType", 6),
    u32("BlacklistCount", kBlackCount),
    u32("WhitelistCount", kWhiteCount),
};

void capCounts(TablePage &, size_t, Json::Value &object)
{
    for (const char *key : {"BlacklistCount", "WhitelistCount"})
        object[key] = std::min(object[key].asUInt(), kRanges);
}

uint32_t word(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putWord(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

int saveLists(TablePage &page, const Json::Value &entries)
{
    std::vector<uint8_t> bytes = page.mainStructure();
    if (bytes.size() < kStructSize || !page.readInto(page.layout().main, entries, bytes.data(), bytes.size()))
        return CParamBase::kSaveFailed;
    for (uint32_t at : {kBlackCount, kWhiteCount})
        putWord(&bytes[at], std::min(word(&bytes[at]), kRanges));
    putWord(bytes.data(), kStructSize);
    page.mainStructure() = bytes;
    ElementList none(1);
    return page.setList(page.layout().number, page.mainStructure().data(), none);
}

constexpr Page kIPFilterList = [] {
    Page p;
    p.message = 863;
    p.number = 863;
    p.form = Form::Fixed;
    p.mainSize = kStructSize;
    p.request = Request::None;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kLists;
    p.hooks.afterObject = capCounts;
    p.hooks.save = saveLists;
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(IPFilterList, kIPFilterList)

} // namespace kxwrap
