// Logging own devices in against devsim: statuses, the login answer, the status reports and the tables.
#include "connection.h"
#include "support/DevsimProcess.h"
#include "support/Eventually.h"
#include "support/WrapperSupport.h"

#include <kxwrapper.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace kxwrap_test;

namespace {

// Logs wrapper devices in to a simulated device and checks what comes back through callbacks,
// getters and tables. A fixture test starts the simulator, logs in and then waits on the recorder,
// since the login call's own result does not tell whether the login was accepted. Getters and the
// request log are read after the awaited status or alarm has come. The handle, recorder and
// parameters are fixture state shared by these steps. The last tests need no simulator and pin the
// answers for dead handles and for a device without a connection.
class DeviceLogin : public ::testing::Test
{
protected:
    // gtest runs this before the fixture's members are destroyed, so the device goes before the
    // recorder it reports to and the simulator it talks to. A test that never logs in leaves the
    // handle null, which kx_destroy_device answers with KX_OK.
    void TearDown() override
    {
        kx_destroy_device(m_device);
        if (!m_dir.empty())
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    // Creates the directory on first use and returns the same one afterwards. TearDown removes it
    // with its contents.
    std::string tempDir()
    {
        if (m_dir.empty()) {
            // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a
            // string literal.
            char pattern[] = "/tmp/kxwrap_test_XXXXXX";
            m_dir = mkdtemp(pattern);
        }
        return m_dir;
    }

    // Port 0 leaves the choice of port to the simulator, and port() then gives the real one.
    // whenLoggingIn reads it from there, so this has to run first.
    void givenDevsim(std::vector<std::string> extra)
    {
        std::vector<std::string> args{"--port", "0", "--user", "admin", "--password", "Secret-42"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_devsim = std::make_unique<kxnet_test::DevsimProcess>(args);
        ASSERT_NE(m_devsim->port(), 0);
    }

    // KX_OK here means only that the attempt was taken up. Its outcome reaches the recorder as a
    // status, which callers have to wait for.
    int whenLoggingIn(const std::string &password, bool noAuto = false)
    {
        m_device = kx_create_device();
        m_param = m_recorder.param(m_device, loginJson(m_devsim->port(), password, noAuto));
        return kx_device_login_ex(&m_param);
    }

    // Gives the lines written so far, so a caller first waits for alarms that show the requests
    // were made. A file that cannot be opened gives an empty list.
    std::vector<std::string> requestLog(const std::string &path)
    {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::unique_ptr<kxnet_test::DevsimProcess> m_devsim;
    kx_device_handle m_device = nullptr;
    LoginRecorder m_recorder;
    device_login_param m_param{};
    std::string m_dir;
};

TEST_F(DeviceLogin, IpcReportsSuccessThenEveryChannelOnline)
{
    givenDevsim({"--kind", "ipc", "--channels", "8", "--devinfo", "245=03"});
    ASSERT_EQ(whenLoggingIn("Secret-42"), KX_OK);
    ASSERT_TRUE(m_recorder.waitStatus("connecting"));
    ASSERT_TRUE(m_recorder.waitStatus("success"));
    Json::Value online;
    ASSERT_TRUE(m_recorder.waitAlarm("KXSDKChannelStatus", &online));
    ASSERT_EQ(online.size(), 8u);
    for (const Json::Value &ch : online)
        EXPECT_EQ(ch["online"], true);
    EXPECT_EQ(kx_get_device_type(m_device), KX_KIND_IPC);
    EXPECT_EQ(kx_get_channel_number(m_device), 8);
    // The analog count follows the login field set to 03 above, not the eight channels.
    EXPECT_EQ(kx_get_analogy_channel_number(m_device), 3);
    EXPECT_TRUE(m_recorder.waitAlarm("MsgDevAllStatusReq"));
}

TEST_F(DeviceLogin, NvrAsksForCameraStatusBeforeWholeStatus)
{
    const std::string log = tempDir() + "/requests.log";
    givenDevsim({"--kind", "nvr", "--channels", "4", "--request-log", log});
    ASSERT_EQ(whenLoggingIn("Secret-42"), KX_OK);
    ASSERT_TRUE(m_recorder.waitStatus("success"));
    Json::Value cameras;
    ASSERT_TRUE(m_recorder.waitAlarm("MsgRemoteCHStatusReq", &cameras));
    ASSERT_TRUE(m_recorder.waitAlarm("MsgDevAllStatusReq"));
    EXPECT_EQ(cameras.size(), 4u);
    EXPECT_EQ(cameras[0]["CurChnName"], "CH1");
    Json::Value online;
    ASSERT_TRUE(m_recorder.waitAlarm("KXSDKChannelStatus", &online));
    EXPECT_EQ(online[3]["online"], true);

    std::vector<std::string> lines = requestLog(log);
    // Gives the index of the first match, or lines.size() when there is none. That is why both
    // lines are first asserted to exist: a missing 610 line would otherwise count as last and pass
    // the order check.
    auto at = [&](const std::string &l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
    ASSERT_LT(at("890 611 -"), long(lines.size()));
    ASSERT_LT(at("890 610 -"), long(lines.size()));
    EXPECT_LT(at("890 611 -"), at("890 610 -"));

    // An NVR camera's abilities come from its record; rights from the login answer.
    EXPECT_EQ(kx_has_ability(m_device, "{\"term\":\"main stream\",\"channel\":1}"), 1);
    EXPECT_EQ(kx_has_ability(m_device, "{\"term\":\"ptz\",\"channel\":1}"), 0);
    // Channels count from 0, so 4 is the first one past the end of this device and has no
    // abilities.
    EXPECT_EQ(kx_has_ability(m_device, "{\"term\":\"main stream\",\"channel\":4}"), 0);
    // This right is not held to the channel count: channel 200 passes on a device with four.
    EXPECT_EQ(kx_has_authority(m_device, "{\"term\":\"download\",\"channel\":200}"), 1);
}

TEST_F(DeviceLogin, WrongPasswordIsAStatusNotAResult)
{
    givenDevsim({"--kind", "ipc"});
    ASSERT_EQ(whenLoggingIn("Wrong-7"), KX_OK);
    EXPECT_TRUE(m_recorder.waitStatus("user or password error"));
    // No channel table was reported, and the count is 0 rather than the -1 of a dead handle, as
    // the device itself still exists.
    EXPECT_EQ(m_recorder.alarmCount("KXSDKChannelStatus"), 0u);
    EXPECT_EQ(kx_get_channel_number(m_device), 0);
}

TEST_F(DeviceLogin, NoAutoMessagesLeavesTheAnswerEmpty)
{
    givenDevsim({"--kind", "ipc", "--channels", "8"});
    ASSERT_EQ(whenLoggingIn("Secret-42", true), KX_OK);
    ASSERT_TRUE(m_recorder.waitStatus("success"));
    EXPECT_EQ(kx_get_channel_number(m_device), 0);
    // Absence can only be shown by waiting, so a passing run spends the whole 300 ms here.
    EXPECT_FALSE(m_recorder.waitAlarm("KXSDKChannelStatus", nullptr, std::chrono::milliseconds(300)));
}

TEST_F(DeviceLogin, LoginAnswerFollowsTheBufferRule)
{
    // The hex bytes spell Lobby with a closing zero, which must not show up in DeviceName.
    givenDevsim({"--kind", "hdvr", "--channels", "2", "--devinfo", "44=4C6F62627900"});
    ASSERT_EQ(whenLoggingIn("Secret-42"), KX_OK);
    ASSERT_TRUE(m_recorder.waitStatus("success"));
    std::vector<char> big(65536, 'x');
    ASSERT_EQ(kx_get_login_rsp(m_device, big.data(), int(big.size())), KX_OK);
    const std::string text(big.data());
    const Json::Value answer = parseJson(text);
    EXPECT_EQ(answer["DeviceName"], "Lobby");
    EXPECT_TRUE(sameJson(answer["ChannelNum"], Json::Value(2))) << answer["ChannelNum"];
    // The shift and mask single out bits 8 to 11: a HighType of 0x0600, for example, gives 6.
    EXPECT_EQ((answer["HighType"].asUInt() >> 8) & 0xF, 6u);

    // The terminator needs a byte of its own, so text.size() bytes are refused and one more is
    // enough. The '#' fill makes it visible whether a call wrote to the buffer.
    std::vector<char> exact(text.size(), '#');
    EXPECT_EQ(kx_get_login_rsp(m_device, exact.data(), int(exact.size())), KX_BUFFER_TOO_SMALL);
    EXPECT_EQ(exact.front(), '#') << "left untouched";
    std::vector<char> fits(text.size() + 1, '#');
    EXPECT_EQ(kx_get_login_rsp(m_device, fits.data(), int(fits.size())), KX_OK);
    EXPECT_EQ(fits.back(), '\0');
    char small[16];
    EXPECT_EQ(kx_get_login_rsp(m_device, small, sizeof small), KX_BUFFER_TOO_SMALL);
    // A negative size is refused as too small, even though the buffer behind it is large.
    EXPECT_EQ(kx_get_login_rsp(m_device, big.data(), -1), KX_BUFFER_TOO_SMALL);

    // The answer outlives the logout.
    ASSERT_EQ(kx_device_logout(m_device), KX_OK);
    EXPECT_EQ(kx_get_channel_number(m_device), 2);
}

TEST_F(DeviceLogin, PushedReportsGiveTheirKeysAndNoneAfterLogout)
{
    const std::string reports = tempDir() + "/reports.txt";
    {
        // The inner block closes the stream, so the whole script is on disk before the simulator
        // starts with it. A report line holds a delay in milliseconds after the line before, a
        // message number and a hex payload.
        std::ofstream out(reports);
        out << "# motion on channel 2, then a record status and a name change\n"
            << "0 191 0400000001000000\n"
            << "20 212 00000000000000000000000004000000\n"
            << "20 256 00000000000000004861\n"
            << "400 191 0400000001000000\n";
    }
    givenDevsim({"--kind", "ipc", "--channels", "4", "--reports", reports});
    ASSERT_EQ(whenLoggingIn("Secret-42"), KX_OK);
    ASSERT_TRUE(m_recorder.waitAlarm("MsgMotionAlarm"));
    ASSERT_TRUE(m_recorder.waitAlarm("MsgDevNameChange"));
    Json::Value table;
    ASSERT_TRUE(m_recorder.waitAlarm("KXSDKAlarmStatus", &table));
    ASSERT_EQ(table.size(), 4u);
    // The logout has to come within the 400 ms between the name change and the second motion
    // report, or that report would still be delivered and counted.
    ASSERT_EQ(kx_device_logout(m_device), KX_OK);
    // Taken once the logout has returned, so a callback of any kind after that point fails the
    // test.
    const size_t before = m_recorder.callbackCount();
    usleep(600 * 1000); // the last report is due 400 ms after the name change
    EXPECT_EQ(m_recorder.callbackCount(), before);
    EXPECT_EQ(m_recorder.alarmCount("MsgMotionAlarm"), 1u);
}

// The tag is the first half of the 32-digit digest, in lower case.
TEST_F(DeviceLogin, DeviceTagIsTheStartOfTheAddressDigest)
{
    // The first 16 hex digits of MD5("127.0.0.1"), as md5sum prints them.
    EXPECT_EQ(kxwrap::deviceTag("127.0.0.1"), "f528764d624db129");
    EXPECT_EQ(kxwrap::deviceTag(""), "d41d8cd98f00b204");
}

// A handle that is null, already destroyed or never given out gets an answer fixed by the kind of
// call: KX_NULL_DEVICE from most actions, -1 from the type and count getters, 0 from the yes-or-no
// questions. The wrapper therefore has to recognise a handle before using what it points to.
TEST(DeviceHandles, DeadHandlesGetTheNullAnswers)
{
    kx_device_handle released = kx_create_device();
    ASSERT_NE(released, nullptr);
    ASSERT_EQ(kx_destroy_device(released), KX_OK);
    const kx_device_handle unknown = reinterpret_cast<kx_device_handle>(uintptr_t(0xDEAD0000));
    for (kx_device_handle h : {kx_device_handle(nullptr), released, unknown}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        EXPECT_EQ(kx_device_login(h, "{}", nullptr, nullptr, nullptr), KX_NULL_DEVICE);
        EXPECT_EQ(kx_device_logout(h), KX_NULL_DEVICE);
        EXPECT_EQ(kx_reset_connection(h), KX_NULL_DEVICE);
        char buffer[8];
        EXPECT_EQ(kx_get_login_rsp(h, buffer, sizeof buffer), KX_NULL_DEVICE);
        EXPECT_EQ(kx_get_device_type(h), -1);
        EXPECT_EQ(kx_get_channel_number(h), -1);
        EXPECT_EQ(kx_get_analogy_channel_number(h), -1);
        EXPECT_EQ(kx_has_authority(h, "{\"term\":\"preview\"}"), 0);
        EXPECT_EQ(kx_has_ability(h, "{\"term\":\"main stream\"}"), 0);
        simple_command_param command{890, 610, nullptr, 0};
        EXPECT_EQ(kx_send_simple_command(h, &command), KX_NULL_DEVICE);
        cms_register_callback_param web{nullptr, nullptr};
        // Registration reports a missing session here, where the login and command calls report a
        // missing device.
        EXPECT_EQ(kx_cms_register_callback(h, &web), KX_NULL_SESSION);
        // Destroying what is already gone counts as success, so cleanup needs no check of its own.
        EXPECT_EQ(kx_destroy_device(h), KX_OK);
    }
    // Without parameters there is no handle to look up, and the answer is the one for a null
    // handle.
    EXPECT_EQ(kx_device_login_ex(nullptr), KX_NULL_DEVICE);
}

TEST(DeviceHandles, SimpleCommandWithoutAConnectionFails)
{
    kx_device_handle device = kx_create_device();
    simple_command_param command{890, 610, nullptr, 0};
    EXPECT_EQ(kx_send_simple_command(device, &command), KX_FAILED);
    // Read as a little-endian length, these bytes claim 64 while the buffer holds 4. The payload
    // is checked before the connection: this device has no connection either, yet the result is
    // KX_INVALID_ARGUMENT and not KX_FAILED.
    const uint8_t claimsMore[4] = {64, 0, 0, 0};
    simple_command_param bad{890, 610, claimsMore, sizeof claimsMore};
    EXPECT_EQ(kx_send_simple_command(device, &bad), KX_INVALID_ARGUMENT);
    kx_destroy_device(device);
}

} // namespace
