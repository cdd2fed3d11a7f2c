// Every table page's rows over random structures, and random JSON read into copies of them. The input:
// a page (and layout) index, which rows, the login value device counts read, how much of the structure is
// there, then the structure's bytes and the JSON text. Text that does not parse becomes the object of the
// bytes with values swapped for the wrong types, so the typed paths of every row are reached. Guard bytes
// behind the structure catch a write past its end.
#include "engine/ParamTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace kxwrap;
using namespace kxwrap::ptable;

namespace {

// Beside the library's pages, one of every kind and flag, its last rows reaching to the structure's end so
// a short structure cuts them.
constexpr Field kPart[] = {u16("a", 0), i32("b", 2), text("t", 6, 5)};
constexpr Field kFormatParts[] = {u8("a", 8), text("t", 20, 4), u32("c", 12)};
constexpr Grid kBits{"Lo", "Hi", 48, 1, 7, GridSave::Bit, 0};
constexpr Grid kFill{"FLo", "FHi", 192, 4, 31, GridSave::Fill, 0xFFFFFFFFu};
constexpr Grid kFlat{"XLo", "XHi", 48, 1, 0, GridSave::FlatBit, 0};
constexpr Field kRows[] = {
    u8("u8", 8),
    i16("i16", 9),
    u32("u32", 11).jsonSigned(),
    scalar("u64", 15, Kind::Unsigned, 8),
    scalar("i64", 23, Kind::Signed, 8),
    bitsOf("bits", 31, 4, 29, 3),
    bitsOf("wide", 35, 8, 0, 64),
    text("text", 43, 16).presentIf(8, 1, 0x80),
    text("secret", 59, 8).secret(),
    ipv4("ip", 67),
    ipv4("ipArr", 71, IpForm::Array).guarded(),
    ipv4("ipNum", 75, IpForm::Number).saveOnly(),
    formatted("fmt", "%d/%s:%08x%%%", kFormatParts),
    array("arr", 79, 4, 9, 5, Kind::Signed).deviceCount("AlarmOutNum"),
    itemArray("items", 124, 2, 40, 3).deviceCount("AlarmOutNum"),
    array2D("grid", 244, 1, 5, 7, 9),
    records("recs", 290, 7, 11, kPart).deviceCount("AlarmOutNum"),
    object("obj", 370, kPart),
    weekGrid("days", 400, kBits),
    weekGrid("fills", 740, kFill),
    weekGrid("flat", 400, kFlat),
    u8("ro", 2083).queryOnly(),
    text("tail", 2084, 12),
};
constexpr uint32_t kSize = 2096;
constexpr Field kMain[] = {u8("m", 4), object("inner", 5, kPart), records("recs", 16, 3, 4, kPart)};
constexpr Page kEveryKind = [] {
    Page p;
    p.message = 0x7FFF0001u;
    p.number = 0xFFFF;
    p.elementSize = kSize;
    p.mainSize = 28;
    p.element = kRows;
    p.main = kMain;
    return p;
}();

std::unique_ptr<CParamBase> makeEveryKind()
{
    return std::make_unique<TablePage>(kEveryKind);
}

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

struct Input
{
    const uint8_t *data;
    size_t size;
    uint8_t byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
};

// A value of another type, or an edge of the right one, by pick.
Json::Value odd(uint8_t pick)
{
    switch (pick % 14) {
    case 0: return Json::Value();
    case 1: return -1;
    case 2: return 1e300;
    case 3: return 1.5;
    case 4: return "x";
    case 5: return "255.255.255.255";
    case 6: return Json::Value(Json::arrayValue);
    case 7: return Json::Value(Json::objectValue);
    case 8: return true;
    case 9: return Json::UInt64(~uint64_t(0));
    case 10: return Json::Int64(INT64_MIN);
    case 11: {
        Json::Value many(Json::arrayValue);
        for (int i = 0; i < 300; ++i)
            many.append(i);
        return many;
    }
    case 12: {
        Json::Value item;
        item["item"] = "x";
        return item;
    }
    default: return std::string(300, 'z');
    }
}

// Swaps values of value for odd ones where in's bytes say so, at every depth.
void mutate(Json::Value &value, Input &in, int depth)
{
    if (depth > 6 || !in.size)
        return;
    if (value.isObject()) {
        for (const std::string &key : value.getMemberNames()) {
            const uint8_t b = in.byte();
            if (b < 40)
                value[key] = odd(b);
            else if (b < 60)
                value.removeMember(key);
            else
                mutate(value[key], in, depth + 1);
        }
    } else if (value.isArray()) {
        for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
            const uint8_t b = in.byte();
            if (b < 40)
                value[i] = odd(b);
            else
                mutate(value[i], in, depth + 1);
        }
        if (in.byte() < 30)
            value.append(odd(in.byte()));
    }
}

bool guardsIntact(const std::vector<uint8_t> &bytes, size_t size)
{
    for (size_t i = size; i < bytes.size(); ++i)
        if (bytes[i] != kGuardByte)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<const Page *> &pages = [] {
        registerTablePage(kEveryKind, makeEveryKind);
        return std::ref(tablePages());
    }();
    if (pages.empty() || size < 6)
        return 0;
    Input in{data, size};
    const Page &page = *pages[in.byte() % pages.size()];
    const uint8_t which = in.byte() % 3;
    const Fields rows = which == 0 ? page.element : which == 1 ? page.main : (page.one.count ? page.one : page.element);
    const uint32_t structSize = which == 1 ? page.mainSize : page.elementSize;
    uint32_t login = in.byte();
    if (login >= 250)
        login = 0xFFFFFFFFu - (255 - login);
    // Mostly the whole structure; sometimes a short one, whose rows past its end must be skipped.
    const uint8_t part = in.byte();
    const size_t have = part >= 128 ? structSize : size_t(structSize) * part / 128;

    std::vector<uint8_t> bytes(have + kGuard, kGuardByte);
    const size_t copied = std::min(have, in.size);
    std::memcpy(bytes.data(), in.data, copied);
    std::memset(bytes.data() + copied, 0, have - copied);
    in.data += copied;
    in.size -= copied;

    TablePage table(page);
    table.fixLogin(login);
    Json::Value object = table.objectOf(rows, bytes.data(), have);
    if (!guardsIntact(bytes, have))
        __builtin_trap();

    Json::Value entry;
    if (!parsePageText(std::string(reinterpret_cast<const char *>(in.data), in.size), entry)) {
        entry = object;
        mutate(entry, in, 0);
    }
    std::vector<uint8_t> copy = bytes;
    table.readInto(rows, entry, copy.data(), have);
    if (!guardsIntact(copy, have))
        __builtin_trap();
    // What was read in is read out again, as a query after the save would.
    table.objectOf(rows, copy.data(), have);
    writePageText(object);
    return 0;
}
