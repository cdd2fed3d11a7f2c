// --set-hold: a parameter set reaches devsim at once but is neither stored nor answered before the test
// creates the file, while the connection goes on answering everything else, so a client's time-out can run
// out on a live connection.
#include "support/DeviceSession.h"
#include "support/Eventually.h"
#include "support/NetTestSupport.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

constexpr uint32_t kSerial = 504; // a 12-byte structure without a list

std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SetHold : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream(store) << "{}\n";
        session = std::make_unique<DeviceSession>(
            simArgs("plain", {"--param-store", store, "--request-log", log, "--set-hold", release}));
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    std::vector<uint8_t> serial(uint8_t fill) const
    {
        std::vector<uint8_t> main(12, fill);
        put32(main.data(), 12);
        return main;
    }
    int set(const std::vector<uint8_t> &main, uint32_t timeoutMs) const
    {
        KXNetSetParamParam block{};
        block.type = kSerial;
        block.param = main.data();
        block.timeout = timeoutMs;
        return KXNetSetParam(session->handle, &block);
    }
    std::string storedSerial() const
    {
        const std::string text = slurp(store);
        const size_t at = text.find("\"504\"");
        return at == std::string::npos ? std::string() : text.substr(at, 80);
    }

    TempDir dir;
    const std::string store = dir.path() + "/store.json", log = dir.path() + "/requests.log",
                      release = dir.path() + "/release";
    std::unique_ptr<DeviceSession> session;
};

TEST_F(SetHold, SetsWaitForTheFileWhileQueriesAreAnswered)
{
    const std::vector<uint8_t> main = serial(0x5A);
    auto pending = std::async(std::launch::async, [&] { return set(main, 60000); });
    ASSERT_TRUE(kxtest::eventually([&] { return slurp(log).find("216 504 ") != std::string::npos; }))
        << "the set reached the device";

    std::vector<uint8_t> answer(12, 0);
    KXNetQueryParamParamEx query{};
    query.type = kSerial;
    query.param = answer.data();
    query.param_size = uint32_t(answer.size());
    EXPECT_EQ(KXNetQueryParamEx(session->handle, &query), KXNET_OK) << "a query is answered meanwhile";
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    EXPECT_EQ(storedSerial(), "") << "nothing stored while held";

    std::ofstream(release).put('\n');
    ASSERT_EQ(pending.get(), KXNET_OK);
    EXPECT_NE(storedSerial().find("0c0000005a5a5a5a5a5a5a5a"), std::string::npos) << "stored once released";
    EXPECT_EQ(set(serial(0x33), 0), KXNET_OK) << "released, sets are answered as they come";
}

// Sets the client gave up on are stored when released, in the order they came, and the connection lives on.
TEST_F(SetHold, SetsTheClientGaveUpOnAreStoredInOrderOnRelease)
{
    for (uint8_t fill : {0x11, 0x22, 0x33})
        EXPECT_EQ(set(serial(fill), 50), KXNET_FAILED) << "the hold outlasts the time-out";
    std::ofstream(release).put('\n');
    ASSERT_TRUE(kxtest::eventually([&] { return storedSerial().find("33333333") != std::string::npos; }));
    ASSERT_EQ(set(serial(0x44), 0), KXNET_OK);
    EXPECT_NE(storedSerial().find("0c00000044444444"), std::string::npos)
        << "the last set is the last stored";
    EXPECT_EQ(session->recorder.count(KXNetMsgConnectClosed), 0u);
}

} // namespace
