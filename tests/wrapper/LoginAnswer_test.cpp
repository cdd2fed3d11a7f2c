// The login answer: its table of 117 members and a few fields read from a block.
#include "LoginAnswer.h"
#include "support/Blocks.h"
#include "support/WrapperSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace kxwrap;
using namespace kxwrap_test;

namespace {

// A zeroed block must already answer every member, the nested objects included; the loop then
// checks each table row for a unique key and for staying inside the block.
TEST(LoginAnswer, HasOneHundredSeventeenMembersAllInsideTheBlock)
{
    const Json::Value answer = loginAnswerJson(DevInfoBlock{});
    EXPECT_EQ(answer.size(), 117u);
    EXPECT_EQ(answer["FishEye"].size(), 5u);
    EXPECT_EQ(answer["autoFocus"].size(), 5u);
    size_t count = 0;
    const LoginField *rows = loginFields(count);
    std::set<std::string> keys;
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_TRUE(keys.insert(rows[i].key).second) << "keys are unique";
        // Works out how many bytes a row covers. An UnsignedArray counts four-byte elements, so a
        // length of 3 covers 12 bytes; other kinds take length as bytes, and a length of 0 falls
        // back to size.
        const size_t bytes = rows[i].kind == LoginFieldKind::UnsignedArray ? 4u * rows[i].length
                             : rows[i].length                              ? rows[i].length
                                                                           : rows[i].size;
        EXPECT_LE(rows[i].offset + bytes, kDevInfoBytes);
        // Shift plus width must stay within the row's storage. A size of 0 is taken as four bytes,
        // so such a row may reach 32 bits and no further.
        EXPECT_LE(unsigned(rows[i].shift) + rows[i].width, 8u * (rows[i].size ? rows[i].size : 4));
    }
}

TEST(LoginAnswer, ReadsFieldsByTheirPositionAndBits)
{
    DevInfoBlock b{};
    put32(b.data() + 4, 0x00AB0300);                // HighType
    b[166] = 8;                                     // ChannelNum
    put32(b.data() + 228, 0x001E0000 | (1u << 29)); // CloudSGSerSwitch bits 17-20 = 0xF, VBRFlag
    // Must follow the put32 above, which writes bytes 228 to 231 and leaves 0x1E in byte 230.
    // OR-ing in bit 0 gives 0x1F and keeps CloudSGSerSwitch; a plain assignment would clear it.
    b[230] |= 0x01;                                 // AutoMaintenance shares byte 230
    // Replaces the byte that holds VBRFlag, but 0xA5 has bit 5 set, which is bit 29 of the word,
    // so the flag still reads 1 while the low four bits give 5.
    b[231] = 0xA5;                                  // CloudeSGType: low four bits
    b[232] = 0x30;                                  // NvrFlag bits 4-5
    put32(b.data() + 448, 4242);                    // autoFocus.maxFocusPosition
    put32(b.data() + 296, 7);                       // PreviewChannel_EX word 2
    std::memcpy(b.data() + 44, "Front door", 10);
    const Json::Value a = loginAnswerJson(b);
    EXPECT_TRUE(sameJson(a["HighType"], Json::Value(0x00AB0300u))) << a["HighType"];
    EXPECT_TRUE(sameJson(a["ChannelNum"], Json::Value(8))) << a["ChannelNum"];
    EXPECT_TRUE(sameJson(a["CloudSGSerSwitch"], Json::Value(0xF))) << a["CloudSGSerSwitch"];
    EXPECT_TRUE(sameJson(a["VBRFlag"], Json::Value(1))) << a["VBRFlag"];
    EXPECT_TRUE(sameJson(a["AutoMaintenance"], Json::Value(1))) << a["AutoMaintenance"];
    EXPECT_TRUE(sameJson(a["CloudeSGType"], Json::Value(5))) << a["CloudeSGType"];
    EXPECT_TRUE(sameJson(a["NvrFlag"], Json::Value(3))) << a["NvrFlag"];
    EXPECT_TRUE(sameJson(a["autoFocus"]["maxFocusPosition"], Json::Value(4242u)))
        << a["autoFocus"]["maxFocusPosition"];
    EXPECT_TRUE(sameJson(a["PreviewChannel_EX"][2], Json::Value(7u))) << a["PreviewChannel_EX"][2];
    EXPECT_EQ(a["DeviceName"], "Front door");
    EXPECT_EQ(DevInfoView(b).kind(), 3);
}

TEST(LoginAnswer, OnlyBit22OfTheFlagsWordSetsOnlyIntelligentAnalysis)
{
    DevInfoBlock b{};
    put32(b.data() + 228, 1u << 22);
    const Json::Value a = loginAnswerJson(b);
    EXPECT_TRUE(sameJson(a["IntelligentAnalysis"], Json::Value(1))) << a["IntelligentAnalysis"];
    size_t count = 0;
    const LoginField *rows = loginFields(count);
    // The other rows that read at offset 228 must stay 0, so a shift or width that wrongly takes
    // in bit 22 is reported by its key.
    for (size_t i = 0; i < count; ++i)
        if (rows[i].offset == 228 && std::strcmp(rows[i].key, "IntelligentAnalysis") != 0) {
            SCOPED_TRACE(rows[i].key);
            EXPECT_EQ(fieldValue(b, rows[i]), 0u);
        }
}

TEST(LoginAnswer, P2PIdOnlyWhenItStartsWithALetterOrDigit)
{
    struct Case
    {
        const char *bytes;
        const char *expected;
    };
    // The \xFF literal is split because a hex escape takes in all hex digits that follow it, and
    // A, B and C are hex digits.
    const Case cases[] = {{"A1B2C3", "A1B2C3"},
                          {"7abc", "7abc"},
                          {"\xFF"
                           "ABC",
                           ""},
                          {"-ABC", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        DevInfoBlock b{};
        std::memcpy(b.data() + 248, c.bytes, std::strlen(c.bytes));
        EXPECT_EQ(loginAnswerJson(b)["p2pId"], c.expected);
    }
}

} // namespace
