// Message 547: an on/off switch and the device's list of IPv4 addresses, each with its own enable flag. An
// entry whose first number is 0 is free and ends the list; a list with no free entry is reported whole, so a
// save of what was shown keeps its last entry. A save can only edit the entries the last query delivered:
// those the page leaves out are freed, and as many entries go back as came.
#include "engine/ParamTable.h"

#include <algorithm>

namespace kxwrap {
namespace {

using namespace ptable;

constexpr uint32_t kFirstNumber = 8;

constexpr Field kHeader[] = {
    u8("FilterSwitch", 4),
};

constexpr Field kEntry[] = {
    u8("IPAddr_0", kFirstNumber),
    u8("IPAddr_1", 9),
    u8("IPAddr_2", 10),
    u8("IPAddr_3", 11),
    u8("Enable", 12),
};

// Entries in use: those before the first free one, or all when none is free.
size_t inUse(TablePage &page)
{
    ElementList &list = page.elements();
    for (size_t i = 0; i < list.count(); ++i)
        if (list.at(i)[kFirstNumber] == 0)
            return i;
    return list.count();
}

void answerList(TablePage &page, size_t, Json::Value &object)
{
    const Page &l = page.layout();
    const size_t count = inUse(page);
    object = Json::Value(Json::objectValue);
    object["Count"] = Json::UInt64(count);
    object["FilterSwitch"] = page.objectOf(l.main, page.mainStructure().data(),
                                           page.mainStructure().size())["FilterSwitch"];
    for (size_t i = 0; i < count; ++i)
        object["IpInfo"].append(page.objectOf(l.element, page.elements().at(i), l.elementSize));
}

constexpr uint32_t kSixteenChannels = 1;

// The list's query with the given request; the text query's sixteen-channel form is an alternative layout.
constexpr Page filterPage(Request request)
{
    Page p;
    p.message = 547;
    p.number = 547;
    p.mainSize = 8;
    p.elementSize = 16;
    p.request = request;
    p.defaults = false;
    p.channelKey = nullptr;
    p.answer = Answer::Object;
    p.main = kHeader;
    p.element = kEntry;
    return p;
}

constexpr Page kIPFilter16 = filterPage(Request::Mask16);

constexpr const Page *kMasks[] = {&kIPFilter16};

const Page *chooseMask(TablePage &page)
{
    return page.state() == kSixteenChannels ? &kIPFilter16 : nullptr;
}

// {"ch": 0} asks the first sixteen channels' list, any other channel every channel's.
std::string queryChannels(TablePage &page, const std::string &request)
{
    Json::Value in;
    int64_t channel = 0;
    if (request == "null" || !parsePageText(request, in) || !pageMember(in, "ch", channel))
        return CParamBase::kErr;
    page.state() = channel == 0 ? kSixteenChannels : 0;
    std::string answer = page.QueryAll(false);
    page.state() = 0;
    return answer;
}

int saveList(TablePage &page, const Json::Value &entries)
{
    const Page &l = page.layout();
    const Json::Value &info = entries["IpInfo"];
    if (!info.isNull() && !info.isArray())
        return CParamBase::kSaveFailed;
    ElementList list = page.elements();
    std::vector<uint8_t> header = page.mainStructure();
    const size_t edited = std::min<size_t>(info.size(), list.count());
    for (size_t i = 0; i < edited; ++i)
        if (!page.readInto(l.element, info[Json::ArrayIndex(i)], list.at(i), l.elementSize))
            return CParamBase::kSaveFailed;
    for (size_t i = edited; i < list.count(); ++i)
        list.at(i)[kFirstNumber] = 0;
    if (header.size() < 8 || !page.readInto(l.main, entries, header.data(), header.size()))
        return CParamBase::kSaveFailed;
    header[0] = 8;
    header[1] = header[2] = header[3] = 0;
    page.elements() = list;
    page.mainStructure() = header;
    return page.setList(l.number, page.mainStructure().data(), page.elements());
}

constexpr Page kIPFilter = [] {
    Page p = filterPage(Request::AllChannels);
    p.queryText = true;
    p.hooks.choose = chooseMask;
    p.hooks.afterObject = answerList;
    p.hooks.queryText = queryChannels;
    p.hooks.save = saveList;
    p.alternatives(kMasks);
    return p;
}();

} // namespace

KX_PARAM_TABLE_PAGE(IPFilter, kIPFilter)

} // namespace kxwrap
