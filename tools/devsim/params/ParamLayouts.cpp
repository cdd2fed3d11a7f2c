// The structure layouts of params/layouts.json, compiled into the program (the build turns the file into
// kParamLayoutsJson) so that a devsim answers the same layouts wherever it is started from.
#include "params/ParamLayouts.h"

#include "core/Bytes.h"

#include <json/reader.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace devsim {

// Turns the built-in JSON into layout records and builds sample structures from them. The first
// look-up parses the whole document into a map keyed by parameter number, checking that each field
// lies within its structure, and ends the process on an error. Later calls share that result.
// Sample entries are written without further bounds checks, so they rely on those made while
// parsing.
extern const char kParamLayoutsJson[];

namespace {

// Result of one parse: a non-empty error means byType may hold only the numbers read before the
// failure.
struct Layouts
{
    std::map<uint32_t, ParamLayout> byType;
    std::string error;
};

uint32_t typeWidth(const std::string &type)
{
    if (type == "u8" || type == "i8")
        return 1;
    if (type == "u16" || type == "i16")
        return 2;
    if (type == "u32" || type == "i32" || type == "f32")
        return 4;
    if (type == "u64")
        return 8;
    return 0;
}

// Reads one field and checks its shape alone; whether it fits its structure is left to readFields.
// The key is set before anything can fail, so the caller can name the field in its message.
bool readField(const Json::Value &v, LayoutField &f, std::string &why)
{
    f.key = v["key"].asString();
    f.offset = v["offset"].asUInt();
    f.width = v["width"].asUInt();
    const std::string type = v["type"].asString();
    f.text = type == "text";
    if (!f.text && typeWidth(type) != f.width) {
        why = "type " + type + " is not " + std::to_string(f.width) + " bytes wide";
        return false;
    }
    if (v.isMember("bits")) {
        f.hasBits = true;
        f.firstBit = v["bits"][0].asUInt();
        f.bitCount = v["bits"][1].asUInt();
        // Bits must lie inside the value: in a one-byte value, first bit 4 with 4 bits ends at 8
        // and passes, while first bit 5 with 4 bits ends at 9 and is refused.
        if (f.bitCount == 0 || f.firstBit + f.bitCount > 8 * f.width) {
            why = "bits outside the value";
            return false;
        }
    }
    f.count = v.get("count", 1).asUInt();
    f.stride = v.get("stride", 0).asUInt();
    if (f.count == 0 || (f.count > 1 && f.stride < f.width)) {
        why = "an array whose entries overlap";
        return false;
    }
    if (v.isMember("grid")) {
        const Json::Value &g = v["grid"];
        f.grid = true;
        f.days = g["days"].asUInt();
        f.slots = g["slots"].asUInt();
        f.dayStride = g["dayStride"].asUInt();
        f.slotStride = g["slotStride"].asUInt();
        f.gridBit = v["bit"].asUInt();
        // Slots stop at 64 because a grid's sample is one 64-bit mask with a bit per slot. With 24
        // slots 4 bytes apart, days must be at least 96 bytes apart.
        if (f.days == 0 || f.slots == 0 || f.slots > 64 || f.slotStride < f.width ||
            f.dayStride < f.slots * f.slotStride || f.gridBit >= 8 * f.width) {
            why = "a grid whose cells overlap";
            return false;
        }
    }
    const Json::Value &sample = v["sample"];
    // Floats are kept as their bit pattern, 1.0 as 0x3F800000, so putValue can write every number
    // as an integer.
    const auto sampleWord = [&type](const Json::Value &s) -> uint64_t {
        if (type != "f32")
            return s.asUInt64();
        const float f = s.asFloat();
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    };
    if (sample.isString())
        f.sampleText = sample.asString();
    else if (sample.isArray())
        for (const Json::Value &s : sample)
            f.samples.push_back(sampleWord(s));
    else if (sample.isNumeric())
        f.samples.push_back(sampleWord(sample));
    return true;
}

// The last byte a field touches, plus one.
uint64_t extentOf(const LayoutField &f)
{
    // Widened to 64 bits so that large strides cannot wrap and slip under the size check. Offset
    // 8, 7 days 96 apart, 24 slots 4 apart and width 4 give 8 + 576 + 92 + 4 = 680.
    if (f.grid)
        return f.offset + uint64_t(f.days - 1) * f.dayStride + uint64_t(f.slots - 1) * f.slotStride + f.width;
    return f.offset + uint64_t(f.count - 1) * f.stride + f.width;
}

bool readFields(const Json::Value &list, uint32_t size, std::vector<LayoutField> &out, std::string &why)
{
    for (const Json::Value &v : list) {
        LayoutField f;
        if (!readField(v, f, why)) {
            why = f.key + ": " + why;
            return false;
        }
        // The size word (and nothing past the structure) is never a field.
        if (f.offset < 4 || extentOf(f) > size) {
            why = f.key + ": outside the structure of " + std::to_string(size) + " bytes";
            return false;
        }
        out.push_back(f);
    }
    return true;
}

Layouts parse()
{
    Layouts out;
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const std::string text(kParamLayoutsJson);
    // A root that parses but is no object leaves the reader's text empty; the prefix added below
    // still makes error non-empty, which is what layouts() tests.
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &out.error) || !root.isObject()) {
        out.error = "layouts.json: " + out.error;
        return out;
    }
    const Json::Value &shared = root["layouts"];
    for (const std::string &name : root.getMemberNames()) {
        char *end = nullptr;
        const unsigned long type = std::strtoul(name.c_str(), &end, 10);
        if (name.empty() || *end)
            continue; // "about", "layouts"
        // Looked up through a const reference, absent members read as null and so become 0, false
        // or an empty list, which makes most settings optional.
        const Json::Value &v = root[name];
        ParamLayout l;
        l.type = uint32_t(type);
        l.channelRequest = v["request"].asString() == "channels";
        l.perChannel = v["perChannel"].asBool();
        l.mainSize = v["main"]["size"].asUInt();
        l.elementSize = v["element"]["size"].asUInt();
        l.selector = v["element"]["selector"].asBool();
        l.elementCount = v["element"].get("count", -1).asInt();
        l.listKept = v["element"]["kept"].asBool();
        l.mainKept = v["main"]["kept"].asBool();
        // Element fields are either given in place or named from the shared "layouts" table, so
        // several numbers can use one list.
        const Json::Value &elementFields = v["element"].isMember("layout")
                                               ? shared[v["element"]["layout"].asString()]
                                               : v["element"]["fields"];
        std::string why;
        // A structure without a list has element size 0 (and then a main structure of its own).
        const bool mainOnly = l.elementSize == 0 && l.mainSize >= 8;
        // A main structure needs 4 bytes for its length word, and an element 8 for its length and
        // selector words. Bad sizes stop the test before any field is read, leaving why empty.
        if ((l.mainSize != 0 && l.mainSize < 4) || (l.elementSize < 8 && !mainOnly) ||
            !readFields(v["main"]["fields"], l.mainSize, l.mainFields, why) ||
            !readFields(elementFields, l.elementSize, l.elementFields, why)) {
            out.error = "layouts.json: " + name + ": " + (why.empty() ? "bad sizes" : why);
            return out;
        }
        out.byType[l.type] = std::move(l);
    }
    return out;
}

// The static is initialised once, even when several threads make the first call together.
const Layouts &layouts()
{
    static const Layouts parsed = [] {
        Layouts l = parse();
        if (!l.error.empty()) {
            // A layout typed wrong is a build defect; answering from it would mislead every test.
            std::fprintf(stderr, "devsim: %s\n", l.error.c_str());
            std::exit(2);
        }
        return l;
    }();
    return parsed;
}

// Past the end the last sample repeats: samples 5 and 7 give 7 for entry 3. No samples give 0.
uint64_t sampleAt(const LayoutField &f, uint32_t i)
{
    if (f.samples.empty())
        return 0;
    return f.samples[std::min<size_t>(i, f.samples.size() - 1)];
}

// Reads and writes the value lowest byte first. A bit field changes its own bits only, so several
// can share a word: 0xFF with bits 2 to 4 set to 5 has mask 0x1C and becomes 0xF7.
void putValue(uint8_t *at, const LayoutField &f, uint64_t value)
{
    uint64_t word = 0;
    for (uint32_t b = 0; b < f.width; ++b)
        word |= uint64_t(at[b]) << (8 * b);
    if (f.hasBits) {
        const uint64_t mask = ((uint64_t(1) << f.bitCount) - 1) << f.firstBit;
        word = (word & ~mask) | ((value << f.firstBit) & mask);
    } else {
        word = value;
    }
    for (uint32_t b = 0; b < f.width; ++b)
        at[b] = uint8_t(word >> (8 * b));
}

void fillSamples(std::vector<uint8_t> &bytes, const std::vector<LayoutField> &fields)
{
    for (const LayoutField &f : fields) {
        if (f.text) {
            // Longer text is cut at the field's width; shorter text leaves the bytes after it as
            // they were.
            std::copy_n(f.sampleText.begin(), std::min<size_t>(f.sampleText.size(), f.width),
                        bytes.begin() + f.offset);
        } else if (f.grid) {
            // One mask serves every day: 0x6 sets slots 1 and 2 of each.
            const uint64_t mask = sampleAt(f, 0);
            for (uint32_t d = 0; d < f.days; ++d)
                for (uint32_t s = 0; s < f.slots; ++s) {
                    uint8_t *cell = bytes.data() + f.offset + d * f.dayStride + s * f.slotStride;
                    // Picks the byte holding the bit and keeps its neighbours, as other fields may
                    // use the same cells: bit 10 is bit 2 of byte 1.
                    cell[f.gridBit / 8] = uint8_t((cell[f.gridBit / 8] & ~(1u << (f.gridBit % 8))) |
                                                  (((mask >> s) & 1) << (f.gridBit % 8)));
                }
        } else {
            for (uint32_t i = 0; i < f.count; ++i)
                putValue(bytes.data() + f.offset + i * f.stride, f, sampleAt(f, i));
        }
    }
}

} // namespace

// The pointer stays valid until the program exits, since the map never changes after parsing.
const ParamLayout *paramLayout(uint32_t type)
{
    const auto &byType = layouts().byType;
    auto it = byType.find(type);
    return it == byType.end() ? nullptr : &it->second;
}

// Channel 3 gives 8 and channel 31 gives 0x80000000; a 32-bit word has no bit left for channel 32,
// which gives 0xFFFF0020.
uint32_t channelSelector(uint32_t channel)
{
    return channel < 32 ? 1u << channel : 0xFFFF0000u + channel;
}

ParamStore::Entry sampleEntry(const ParamLayout &layout, uint32_t channels)
{
    ParamStore::Entry e;
    // Without a main structure the entry still carries a bare 4-byte length word.
    e.structure.assign(layout.mainSize ? layout.mainSize : 4, 0);
    put32(e.structure.data(), uint32_t(e.structure.size()));
    fillSamples(e.structure, layout.mainFields);
    // Element size 0 means no list, whatever count the layout gives; otherwise a fixed count, even
    // 0, wins over the number of channels.
    const uint32_t count = layout.elementSize == 0    ? 0
                           : layout.elementCount >= 0 ? uint32_t(layout.elementCount)
                                                      : channels;
    for (uint32_t n = 0; n < count; ++n) {
        std::vector<uint8_t> element(layout.elementSize, 0);
        put32(element.data(), layout.elementSize);
        if (layout.selector)
            put32(element.data() + 4, channelSelector(n));
        // Samples go in after the selector, so a field laid over byte 4 replaces it. The length
        // word is out of reach, as fields start at offset 4 or later.
        fillSamples(element, layout.elementFields);
        e.elements.push_back(std::move(element));
    }
    return e;
}

} // namespace devsim
