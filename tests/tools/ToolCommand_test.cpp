/*
 * Pins down how the tools' two number parsers accept and refuse text, by running tables of inputs
 * through each. A refused text must return false and also leave the caller's variable as it was.
 */
#include "kxtool/ToolCommand.h"

#include <gtest/gtest.h>

TEST(ToolArguments, NumbersMustBeWholeDecimalsThatFitAnInt)
{
    struct Case
    {
        const char *text;
        bool ok;
        int value;
    };
    // 2147483647 is the largest int and passes; 2147483648 is one more and must be refused, not
    // wrapped.
    const Case cases[] = {
        {"25", true, 25},         {"-3", true, -3},
        {"0", true, 0},           {"2147483647", true, 2147483647},
        {"", false, 0},           {"12x", false, 0},
        {"1e3", false, 0},        {"x", false, 0},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // 7 is no case's expected value, so a parser that writes 0 on refusal is caught.
        int out = 7;
        EXPECT_EQ(c.ok, kxtool::parseIntArg(c.text, out));
        EXPECT_EQ(c.ok ? c.value : 7, out) << "a refused text leaves the value alone";
    }
    int out = 7;
    EXPECT_FALSE(kxtool::parseIntArg(nullptr, out));
}

TEST(ToolArguments, UnsignedNumbersTakeNoSignAndMustFit64Bits)
{
    struct Case
    {
        const char *text;
        bool ok;
        uint64_t value;
    };
    // 4294967296 is one past 32 bits and must survive whole; 18446744073709551616 is one past
    // UINT64_MAX.
    const Case cases[] = {
        {"0", true, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"4294967296", true, 4294967296ull},
        {"18446744073709551616", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"12x", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        uint64_t out = 7;
        EXPECT_EQ(c.ok, kxtool::parseUnsignedArg(c.text, out));
        EXPECT_EQ(c.ok ? c.value : 7u, out) << "a refused text leaves the value alone";
    }
    uint64_t out = 7;
    EXPECT_FALSE(kxtool::parseUnsignedArg(nullptr, out));
}
