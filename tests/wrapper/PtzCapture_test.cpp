// PTZ commands as the device receives them (command number and block words), and snapshots the device
// takes and the network client writes.
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace kxwrap_test;

namespace {

// Drives the PTZ and snapshot calls through a logged-in simulated device and checks the result on
// the device's side as well as the return code. Each test calls givenDevice first, which starts
// the device, and then uses its handle. PTZ tests read back the device's log of requests numbered
// 101, whose lines hold a main number, a command number and the block in hex. The snapshot test
// compares the file the client wrote with the copy the device dumped into its own directory.
Bytes fileBytes(const std::string &path)
{
    // A file that can't be opened reads as empty bytes, which lets the snapshot test poll for one
    // that does not exist yet.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads the i-th little-endian 32-bit word, so i = 1 takes bytes 4 to 7. A block too short for it
// gives 0xDEADBEEF, which fails the comparison instead of reading past the end. The top byte is
// widened before its shift to keep it out of int's sign bit.
uint32_t word(const Bytes &b, size_t i)
{
    return b.size() < 4 * i + 4 ? 0xDEADBEEF
                                : uint32_t(b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | uint32_t(b[4 * i + 3]) << 24);
}

class PtzCapture : public ::testing::Test
{
protected:
    void givenDevice(std::vector<std::string> extra = {})
    {
        device.writeStore("{}");
        // The dump directory is the device's own, so the snapshot source can be found through
        // device.path.
        extra.insert(extra.end(), {"--dump-source", device.path("")});
        ASSERT_TRUE(device.start(extra));
    }
    LoggedInDevice device;
};

TEST_F(PtzCapture, CommandsAndBlockWords)
{
    givenDevice();
    struct Case
    {
        bool newForm;
        const char *request;
        uint32_t command;
        std::vector<uint32_t> words; // channel, then parameters 1 to 4
    };
    // Old-form parameter 1 of a normal or cruise command is 0 for start and 1 for stop; the new
    // form sends 1, 2, or 0 for another flag. Preset indexes go out one higher, so 7 becomes 8.
    // For a cruise, "line speed" wins over "speed": 7 and 3 send 7. An absent channel is sent as
    // 0.
    const Case cases[] = {
        {false, R"({"ptz type": "normal", "operation": "left", "flag": "start", "channel": 0, "speed": 5})", 3,
         {0, 0, 5, 0, 0}},
        {false, R"({"ptz type": "normal", "operation": "left", "flag": "stop", "channel": 2, "speed": 5})", 3,
         {2, 1, 5, 0, 0}},
        {false, R"({"ptz type": "normal", "operation": "zoom in", "flag": "start", "channel": 1})", 11, {1, 0, 0}},
        {false, R"({"ptz type": "normal", "operation": "scan line", "flag": "start"})", 51, {0, 0, 0}},
        {false, R"({"ptz type": "preset", "operation": "call", "channel": 1, "index": 0})", 93, {1, 1, 3, 0}},
        {false, R"({"ptz type": "preset", "operation": "clear", "channel": 0, "index": 7})", 92, {0, 8, 3}},
        {false, R"({"ptz type": "cruise", "flag": "stop", "channel": 3, "speed": 4, "time": 9})", 51,
         {3, 1, 1, 9, 4}},
        {false, R"({"channel":0,"flag":"start","line speed":50,"no":1,"ptz type":"cruise","time":10})", 51,
         {0, 0, 1, 10, 50}},
        {false, R"({"ptz type": "cruise", "flag": "start", "channel": 1, "line speed": 7, "speed": 3})", 51,
         {1, 0, 1, 0, 7}},
        {true, R"({"ptz type": "normal", "operation": "zoom in", "flag": "start", "channel": 0})", 103, {0, 1}},
        {true, R"({"ptz type": "normal", "operation": "zoom in", "flag": "stop", "channel": 0})", 103, {0, 2}},
        {true, R"({"ptz type": "normal", "operation": "focus far", "flag": "other"})", 104, {0, 0}},
        {true, R"({"ptz type": "normal", "operation": "refresh", "flag": "start", "speed": 6})", 107, {0, 0, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        // The log grows across the cases, so each one must add exactly one line, and the last line
        // is its own.
        const size_t before = device.requests(101).size();
        ASSERT_EQ((c.newForm ? kx_new_ptz_control : kx_ptz_control)(device.handle(), c.request), KX_OK);
        const std::vector<std::string> lines = device.requests(101);
        ASSERT_EQ(lines.size(), before + 1);
        std::istringstream line(lines.back());
        uint32_t main = 0, command = 0;
        std::string hex;
        line >> main >> command >> hex;
        EXPECT_EQ(command, c.command);
        const Bytes block = bytesOf(hex);
        ASSERT_EQ(block.size(), 44u);
        // Only the words a case lists are compared; a shorter list leaves the later parameters
        // unchecked.
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(word(block, i), c.words[i]) << "word " << i;
    }
}

TEST_F(PtzCapture, RefusedAndUnknownCommands)
{
    // The device answers request 101 with 50, which the caller sees as KX_NO_RIGHT.
    givenDevice({"--param-result", "101=50"});
    struct Case
    {
        bool newForm;
        const char *request;
        int result;
    };
    // Only the first case reaches the device. A number out of range for the channel is a PTZ
    // parameter error, while a channel given as text is a JSON error.
    const Case cases[] = {
        {false, R"({"ptz type": "normal", "operation": "up", "flag": "start"})", KX_NO_RIGHT},
        {false, R"({"ptz type": "normal", "operation": "sideways"})", KX_PTZ_PARAM_ERROR},
        {false, R"({"ptz type": "preset", "operation": "move", "index": 1})", KX_PTZ_PARAM_ERROR},
        {false, R"({"ptz type": "spin", "operation": "up"})", KX_PTZ_PARAM_ERROR},
        {false, R"({"ptz type": "normal", "operation": "up", "channel": 4294967295})", KX_PTZ_PARAM_ERROR},
        {false, R"({"ptz type": "normal", "operation": "up", "channel": "1"})", KX_PARSE_JSON_ERROR},
        {false, "[]", KX_PARSE_JSON_ERROR},
        {true, R"({"ptz type": "normal", "operation": "up"})", KX_PTZ_PARAM_ERROR}, // an old-form word
        {true, R"({"ptz type": "preset", "operation": "call"})", KX_PTZ_PARAM_ERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ((c.newForm ? kx_new_ptz_control : kx_ptz_control)(device.handle(), c.request), c.result);
    }
    EXPECT_EQ(device.requests(101).size(), 1u) << "only the refused command was sent";
    EXPECT_EQ(kx_ptz_control(nullptr, "{}"), KX_NULL_DEVICE);
}

TEST_F(PtzCapture, DeviceSnapshotIsWrittenWhereAsked)
{
    givenDevice();
    const std::string target = device.path("shot.jpg");
    ASSERT_EQ(kx_capture_picture_from_device(device.handle(),
                                             ("{\"channel\": 1, \"picture name\": \"" + target + "\"}").c_str()),
              KX_OK);
    const Bytes written = fileBytes(target);
    // Guards the two index reads below, which look for the JPEG start marker FF D8.
    ASSERT_GT(written.size(), 4u);
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0xD8);
    // The device's dump may appear after the call has returned, so it is waited for before the
    // comparison.
    ASSERT_TRUE(kxtest::eventually([&] { return !fileBytes(device.path("snapshot_ch1.jpg")).empty(); }));
    EXPECT_EQ(written, fileBytes(device.path("snapshot_ch1.jpg")));

    // The 300-character file name is refused as an argument, not as malformed JSON.
    const std::string tooLong = "{\"picture name\": \"" + device.path(std::string(300, 'a')) + "\"}";
    EXPECT_EQ(kx_capture_picture_from_device(device.handle(), tooLong.c_str()), KX_INVALID_ARGUMENT);
    EXPECT_EQ(kx_capture_picture_from_device(device.handle(), "{\"channel\": -1}"), KX_PARSE_JSON_ERROR);

    // The handle stays usable after logout, but the two calls answer differently: the snapshot
    // asks for a login, the PTZ command reports a parameter error.
    kx_device_logout(device.handle());
    EXPECT_EQ(kx_capture_picture_from_device(device.handle(), ("{\"picture name\": \"" + target + "\"}").c_str()),
              KX_NEED_LOGIN);
    EXPECT_EQ(kx_ptz_control(device.handle(), R"({"ptz type": "normal", "operation": "up"})"), KX_PTZ_PARAM_ERROR);
}

} // namespace
