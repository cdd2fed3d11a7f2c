// The line-crossing (566), zone-intrusion (703), person-intrusion (725) and red-mantle (726) pages against
// devsim's store, seeded with every byte different so that a line, point or value one place off shows.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace kxwrap_test;

namespace {

constexpr int kChannels = 2;

Bytes slice(const Bytes &b, size_t from, size_t to)
{
    return Bytes(b.begin() + long(from), b.begin() + long(to));
}

void put16(Bytes &b, size_t at, int16_t v)
{
    b[at] = uint8_t(uint16_t(v));
    b[at + 1] = uint8_t(uint16_t(v) >> 8);
}

void putFloat(Bytes &b, size_t at, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(b, at, bits);
}

float floatAt(const Bytes &b, size_t at)
{
    const uint32_t bits = word(b, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

class PerimeterPages : public ::testing::Test
{
protected:
    /** Seeds numbers, lets edit(number, channel, bytes) change each element, starts devsim. */
    template <typename Edit> void start(std::vector<uint32_t> numbers, Edit edit, int channels = kChannels)
    {
        m_channels = channels;
        for (uint32_t number : numbers)
            tool.seed(number, channels);
        Json::Value all = device.store();
        for (uint32_t number : numbers) {
            for (int ch = 0; ch < channels; ++ch) {
                Json::Value &element = all["params"][std::to_string(number)]["elements"][ch];
                Bytes bytes = bytesOf(element.asString());
                edit(number, ch, bytes);
                element = hexOf(bytes);
            }
        }
        device.writeStore(compact(all));
        ASSERT_TRUE(device.start({"--channels", std::to_string(channels)}));
    }
    /** Seeds number, lets edit change element 0's bytes, starts devsim. */
    template <typename Edit> void startFirst(uint32_t number, Edit edit)
    {
        start(std::vector<uint32_t>{number}, [&edit](uint32_t, int ch, Bytes &b) {
            if (ch == 0)
                edit(b);
        });
    }
    Bytes stored(uint32_t number, int channel) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][channel].asString());
    }
    Json::Value queryOk(uint32_t message)
    {
        int result = 0;
        const Json::Value all = queryPageJson(device.handle(), message, 1000, &result);
        EXPECT_EQ(result, KX_OK);
        EXPECT_EQ(all.size(), unsigned(m_channels));
        return all;
    }

    int m_channels = kChannels;
    LoggedInDevice device;
    ParamStoreTool tool{device};
};

// ---- rule lines ----

class RuleLines : public PerimeterPages, public ::testing::WithParamInterface<uint32_t>
{
};

// A line whose start x is negative is not in use and reads as zeros; a save of two lines rewrites those
// alone, a zeroed unused line keeps the device's bytes, and without output rows the rows are cleared.
TEST_P(RuleLines, TwoLinesSavedTheOthersAsQueried)
{
    const uint32_t number = GetParam();
    startFirst(number, [](Bytes &b) {
        put16(b, 32, -1); // line 0 unused
        put16(b, 34, 7);
        put16(b, 36, 8);
        put16(b, 38, 9);
        put16(b, 40, 0); // line 1 in use, a negative member
        put16(b, 42, -3);
        put16(b, 44, 100);
        put16(b, 46, 200);
        b[30] = 0xFF;
    });
    Json::Value all = queryOk(number);
    ASSERT_TRUE(!HasFailure());
    const Json::Value &lines = all[0]["RuleLine"];
    ASSERT_EQ(lines.size(), 32u);
    EXPECT_EQ(compact(lines[0]), R"({"x1":0,"x2":0,"y1":0,"y2":0})");
    EXPECT_EQ(compact(lines[1]), R"({"x1":0,"x2":100,"y1":-3,"y2":200})");
    EXPECT_EQ(all[0]["AIChannel"].asInt(), -1);
    EXPECT_EQ(all[0]["AlarmOutManager"].size(), 4u);
    EXPECT_EQ(all[0]["AlarmOutManagerEx"].size(), 3u);

    const Bytes before = stored(number, 0);
    const Bytes otherBefore = stored(number, 1);
    Json::Value two(Json::arrayValue);
    two.append(lines[0]);
    Json::Value edited;
    edited["x1"] = 10;
    edited["y1"] = -20;
    edited["x2"] = 694;
    edited["y2"] = 566;
    two.append(edited);
    all[0]["RuleLine"] = two;
    all[0]["AIChannel"] = 3;
    all[0].removeMember("AlarmOutManagerEx");
    all[0].removeMember("AlarmOutManager");
    ASSERT_EQ(savePage(device.handle(), number, all), KX_OK);

    const Bytes after = stored(number, 0);
    EXPECT_EQ(slice(after, 32, 40), slice(before, 32, 40)) << "the unused line sent back as zeros";
    Bytes line1(8);
    put16(line1, 0, 10);
    put16(line1, 2, -20);
    put16(line1, 4, 694);
    put16(line1, 6, 566);
    EXPECT_EQ(slice(after, 40, 48), line1);
    EXPECT_EQ(slice(after, 48, 288), slice(before, 48, 288)) << "lines 2 to 31";
    EXPECT_EQ(after[30], 3);
    EXPECT_EQ(slice(after, 12, 16), slice(before, 12, 16)) << "outputs without their key";
    EXPECT_EQ(slice(after, 328, 424), Bytes(96, 0));
    EXPECT_EQ(word(after, 0), 424u);
    EXPECT_EQ(stored(number, 1), otherBefore);

    // And the other way: -1 stores 0xFF.
    all = queryOk(number);
    all[1]["AIChannel"] = -1;
    ASSERT_EQ(savePage(device.handle(), number, all), KX_OK);
    EXPECT_EQ(stored(number, 1)[30], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(LineAndZone, RuleLines, ::testing::Values(566u, 703u));

// ---- single-precision tuning values ----

// The device's singles are answered to 4 decimals, halves away from zero; a value no single holds is null.
TEST_F(PerimeterPages, TuningValuesAnsweredToFourDecimals)
{
    struct Case
    {
        uint32_t number;
        size_t at;
        const char *key;
        float stored;
        double answered; // NAN: null
    };
    const Case cases[] = {
        {725, 144, "minPersonConf", 0.3f, 0.3},
        {725, 140, "imgResizeFactor", 0.12345f, 0.1235},
        {725, 168, "minOverlapRatio", -0.00005f, -0.0001},
        {725, 172, "pesRectRatio", -0.12f, -0.12},
        {725, 176, "pesRectMaxRatio", 12345.67f, 12345.6699},
        {725, 180, "footRectRatioFrom", INFINITY, NAN},
        {725, 184, "footRectRatioTo", NAN, NAN},
        {726, 8, "fImgResizeFactor", 0.12345f, 0.1235},
        {726, 68, "reinitWaitSeconds", 30.0f, 30.0},
    };
    start({725, 726}, [&cases](uint32_t number, int ch, Bytes &b) {
        for (const Case &c : cases)
            if (c.number == number && ch == 0)
                putFloat(b, c.at, c.stored);
    });
    for (uint32_t number : {725u, 726u}) {
        SCOPED_TRACE(number);
        const Json::Value all = queryOk(number);
        for (const Case &c : cases) {
            if (c.number != number)
                continue;
            SCOPED_TRACE(c.key);
            const Json::Value &v = all[0][c.key];
            if (std::isnan(c.answered)) {
                EXPECT_TRUE(v.isNull()) << compact(v);
            } else {
                ASSERT_TRUE(v.isDouble()) << compact(v);
                EXPECT_EQ(v.asDouble(), c.answered);
            }
        }
    }
}

// A save stores the single nearest to the number sent, not its 4-decimal rounding; a number no single holds
// or a text fails the save and the device keeps its bytes; null keeps the value.
TEST_F(PerimeterPages, TuningValuesSavedAsSingles)
{
    startFirst(725, [](Bytes &b) { putFloat(b, 184, INFINITY); });
    Json::Value all = queryOk(725);
    ASSERT_TRUE(all[0]["footRectRatioTo"].isNull());
    all[0]["imgResizeFactor"] = 0.123456789;
    all[0]["minPersonConf"] = 0.1235;
    ASSERT_EQ(savePage(device.handle(), 725, all), KX_OK);
    Bytes after = stored(725, 0);
    EXPECT_EQ(floatAt(after, 140), 0.123456789f);
    EXPECT_EQ(floatAt(after, 144), 0.1235f);
    EXPECT_TRUE(std::isinf(floatAt(after, 184))) << "null keeps the stored value";
    EXPECT_EQ(queryOk(725)[0]["imgResizeFactor"].asDouble(), 0.1235);

    const Json::Value bad[] = {Json::Value(1e39), Json::Value("0.5")};
    for (const Json::Value &v : bad) {
        all[0]["minPersonConf"] = v;
        EXPECT_EQ(savePage(device.handle(), 725, all), KX_FAILED) << compact(v);
        EXPECT_EQ(stored(725, 0), after);
    }
}

// ---- the intrusion polygon ----

// The answer holds as many points as the count says, 16 at most, none (and no key) for 0.
TEST_F(PerimeterPages, PolygonAnsweredByItsCount)
{
    const int32_t counts[] = {0, 3, 17, -2};
    start(
        {725}, [&counts](uint32_t, int ch, Bytes &b) { put32(b, 8, uint32_t(counts[ch])); }, 4);
    const Json::Value all = queryOk(725);
    for (int ch = 0; ch < 4; ++ch) {
        const int32_t n = counts[ch];
        SCOPED_TRACE(n);
        const Json::Value &one = all[ch];
        const Bytes b = stored(725, ch);
        const int32_t shown = n > 16 ? 16 : n;
        EXPECT_EQ(one["totalPoints"].asInt(), shown);
        if (shown <= 0) {
            EXPECT_FALSE(one.isMember("points"));
            continue;
        }
        ASSERT_EQ(one["points"].size(), unsigned(shown));
        for (int k = 0; k < shown; ++k) {
            EXPECT_EQ(one["points"][k]["x"].asInt(), int32_t(word(b, 12 + 8 * size_t(k))));
            EXPECT_EQ(one["points"][k]["y"].asInt(), int32_t(word(b, 16 + 8 * size_t(k))));
        }
    }
}

// A count with fewer points writes the missing ones as (0, 0) and keeps the points past the count; a count
// above 16 stores 16 and writes no further than the polygon.
TEST_F(PerimeterPages, PolygonSavedUpToItsCount)
{
    startFirst(725, [](Bytes &) {});
    const Bytes before = stored(725, 0);
    Json::Value all = queryOk(725);
    Json::Value points(Json::arrayValue);
    for (int k = 0; k < 2; ++k) {
        Json::Value p;
        p["x"] = 100 + k;
        p["y"] = 200 + k;
        points.append(p);
    }
    all[0]["totalPoints"] = 4;
    all[0]["points"] = points;
    ASSERT_EQ(savePage(device.handle(), 725, all), KX_OK);
    Bytes after = stored(725, 0);
    EXPECT_EQ(word(after, 8), 4u);
    EXPECT_EQ(word(after, 12), 100u);
    EXPECT_EQ(word(after, 24), 201u);
    EXPECT_EQ(slice(after, 28, 44), Bytes(16, 0)) << "points 2 and 3";
    EXPECT_EQ(slice(after, 44, 140), slice(before, 44, 140)) << "points past the count";

    Json::Value many(Json::arrayValue);
    for (int k = 0; k < 20; ++k) {
        Json::Value p;
        p["x"] = k;
        p["y"] = -k;
        many.append(p);
    }
    const Bytes first = after;
    all = queryOk(725);
    all[0]["totalPoints"] = 20;
    all[0]["points"] = many;
    ASSERT_EQ(savePage(device.handle(), 725, all), KX_OK);
    after = stored(725, 0);
    EXPECT_EQ(word(after, 8), 16u);
    EXPECT_EQ(word(after, 12 + 8 * 15), 15u);
    EXPECT_EQ(int32_t(word(after, 16 + 8 * 15)), -15);
    EXPECT_EQ(slice(after, 140, 200), slice(first, 140, 200)) << "the values after the polygon";
}

} // namespace
