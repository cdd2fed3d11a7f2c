// Elements of seeded bytes in a devsim store, and the week grids of the record schedule block (520) that
// several pages share: the day masks a kind's bit makes and the bytes a mask sets.
#pragma once
#include "support/PageCalls.h"

#include <gtest/gtest.h>

#include <json/writer.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kxwrap_test {

constexpr size_t kPlanSize = 2268;
constexpr size_t kByteGrid = 348, kWordGrid = 732;

/** Bytes that differ from their neighbours and from the other channels' (seed), the size field right. */
inline Bytes element(size_t size, uint8_t seed)
{
    Bytes e(size);
    for (size_t i = 0; i < size; ++i)
        e[i] = uint8_t(seed + i + i / 256 * 3);
    put32(e, 0, uint32_t(size));
    return e;
}

inline std::vector<Bytes> elements(size_t size, uint8_t seed, int count = 4)
{
    std::vector<Bytes> out;
    for (int channel = 0; channel < count; ++channel)
        out.push_back(element(size, uint8_t(seed + 50 * channel)));
    return out;
}

struct Block
{
    Bytes structure{4, 0, 0, 0};
    std::vector<Bytes> elements;
};

inline std::string storeText(const std::map<uint32_t, Block> &params)
{
    Json::Value root(Json::objectValue);
    for (const auto &[number, block] : params) {
        Json::Value entry(Json::objectValue);
        entry["struct"] = hexOf(block.structure);
        entry["elements"] = Json::Value(Json::arrayValue);
        for (const Bytes &e : block.elements)
            entry["elements"].append(hexOf(e));
        root["params"][std::to_string(number)] = entry;
    }
    return Json::FastWriter().write(root);
}

/** The day's 48-slot mask of a kind's bit: slot k at offset + k * width. */
inline uint64_t dayMask(const Bytes &e, size_t offset, size_t width, uint32_t bit)
{
    uint64_t mask = 0;
    for (size_t k = 0; k < 48; ++k)
        if (word(e, offset + k * width, int(width)) & bit)
            mask |= uint64_t(1) << k;
    return mask;
}

/** One schedule kind: its key, the suffixes of its low and high keys, and where its bit lives. */
struct GridKind
{
    const char *key;
    size_t offset;
    size_t dayStride;
    size_t width;
    uint32_t bit;
    const char *loSuffix = "Lo";
    const char *hiSuffix = "Hi";

    std::string lo() const { return std::string(key) + loSuffix; }
    std::string hi() const { return std::string(key) + hiSuffix; }
};

/** The kind's seven day objects in o are the masks of its bit in e. */
inline void expectGrid(const Json::Value &o, const Bytes &e, const GridKind &kind)
{
    const std::string lo = kind.lo(), hi = kind.hi();
    const Json::Value &days = o[kind.key];
    ASSERT_EQ(days.size(), 7u) << kind.key;
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        const uint64_t mask = dayMask(e, kind.offset + d * kind.dayStride, kind.width, kind.bit);
        EXPECT_EQ(days[d][lo].asUInt(), uint32_t(mask)) << kind.key << " day " << d;
        EXPECT_EQ(days[d][hi].asUInt(), uint32_t(mask >> 32)) << kind.key << " day " << d;
        EXPECT_EQ(keysOf(days[d]), (std::set<std::string>{lo, hi}));
    }
}

/** Sets a kind's bit in the slots of a day's mask and clears it in the others. */
inline void setDay(Bytes &e, const GridKind &kind, size_t day, uint64_t mask)
{
    for (size_t k = 0; k < 48; ++k) {
        const size_t at = kind.offset + day * kind.dayStride + k * kind.width;
        const uint32_t v = word(e, at, int(kind.width));
        const uint32_t next = (mask >> k & 1) ? v | kind.bit : v & ~kind.bit;
        for (size_t i = 0; i < kind.width; ++i)
            e[at + i] = uint8_t(next >> (8 * i));
    }
}

/** The flat shape the camera schedule saves: each kind's low and high keys as arrays of seven numbers. */
inline Json::Value flatOf(const Json::Value &nested)
{
    Json::Value flat(Json::arrayValue);
    for (const Json::Value &o : nested) {
        Json::Value entry(Json::objectValue);
        for (const char *kind : {"Normal", "Motion", "Alarm", "Pir", "Sound"}) {
            for (const char *half : {"Lo", "Hi"}) {
                const std::string key = std::string(kind) + half;
                for (const Json::Value &day : o[kind])
                    entry[key].append(day[key]);
            }
        }
        flat.append(entry);
    }
    return flat;
}

} // namespace kxwrap_test
