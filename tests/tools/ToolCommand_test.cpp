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
    const Case cases[] = {
        {"25", true, 25},         {"-3", true, -3},
        {"0", true, 0},           {"2147483647", true, 2147483647},
        {"", false, 0},           {"12x", false, 0},
        {"1e3", false, 0},        {"x", false, 0},
        {"2147483648", false, 0}, {"99999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        int out = 7;
        EXPECT_EQ(c.ok, kxtool::parseIntArg(c.text, out));
        EXPECT_EQ(c.ok ? c.value : 7, out) << "a refused text leaves the value alone";
    }
    int out = 7;
    EXPECT_FALSE(kxtool::parseIntArg(nullptr, out));
}
