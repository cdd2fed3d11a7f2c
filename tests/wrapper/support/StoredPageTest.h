// The fixture of the page tests that check a page against devsim's parameter store: a device whose user has
// every set right, its pages queried and saved through the JSON API, the store read back byte by byte.
#pragma once
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kxwrap_test {

class StoredPageTest : public ::testing::Test
{
protected:
    /** Starts devsim with extra and the user's set rights and logs in; a failure fails the test. */
    void start(std::vector<std::string> extra = {})
    {
        extra.insert(extra.end(), {"--devinfo", "120=ff030000"});
        ASSERT_TRUE(device.start(extra));
    }
    /** The page's answer for type (1000 every element, 1200 the defaults); a failed query fails the test. */
    Json::Value queryOk(uint32_t message, int type = 1000)
    {
        int r = 0;
        const Json::Value answer = queryPageJson(device.handle(), message, type, &r);
        EXPECT_EQ(r, KX_OK) << message;
        return answer;
    }
    /** The main structure of number as the store holds it now. */
    Bytes structure(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    /** Element index of number as the store holds it now. */
    Bytes element(uint32_t number, int index) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][index].asString());
    }

    LoggedInDevice device;
    const ParamStoreTool store{device};
};

} // namespace kxwrap_test
