// Rights and abilities answered from the login answer and the stored reports.
#include "Capabilities.h"
#include "support/Blocks.h"
#include "support/WrapperSupport.h"

#include <gtest/gtest.h>

using namespace kxwrap;
using namespace kxwrap_test;

namespace {

TEST(Authority, ReadsTheMaskOrItsExtensionByChannel)
{
    DevInfoBlock info = devInfo(kKindNvr, 64);
    put32(info.data() + 124, 8);             // PreviewChannel: channel 3
    put32(info.data() + 288, 1u << 8);       // PreviewChannel_EX word 0: channel 40
    put32(info.data() + 384 + 28, 1u << 31); // PtzControlChannel_Ex word 7: channel 287
    struct Case
    {
        const char *term;
        uint32_t channel;
        int expected;
    };
    const Case cases[] = {
        {"preview", 3, 1}, {"preview", 2, 0}, {"preview", 40, 1}, {"preview", 41, 0},     {"ptz", 287, 1},
        {"ptz", 300, 0},   {"Preview", 3, 0}, {"download", 3, 0}, {"unknown term", 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + std::to_string(c.channel));
        EXPECT_EQ(hasAuthority(info, c.term, c.channel), c.expected);
    }
}

TEST(Ability, DependsOnTheDeviceKind)
{
    std::array<uint8_t, kWholeStatusBytes> whole{};
    std::array<uint8_t, kChannelRecordBytes> noCamera{};
    std::array<uint8_t, kChannelRecordBytes> camera{};
    put32(camera.data() + 52, (1u << 0) | (1u << 28)); // main stream, half duplex

    DevInfoBlock ipc = devInfo(kKindIpc, 1);
    ipc[462] = 3; // TalkMode
    DevInfoBlock ipcFull = devInfo(kKindIpc, 1);
    ipcFull[462] = 2;
    const DevInfoBlock nvr = devInfo(kKindNvr, 4);
    struct Case
    {
        const char *why;
        const DevInfoBlock &info;
        const std::array<uint8_t, kChannelRecordBytes> &record;
        const char *term;
        int expected;
    };
    const Case cases[] = {
        {"IPC main stream whatever the channel", ipc, noCamera, "main stream", 1},
        {"NVR channel without a report", nvr, noCamera, "main stream", 0},
        {"NVR camera with bit 0", nvr, camera, "main stream", 1},
        {"NVR camera without sub stream", nvr, camera, "sub stream", 0},
        {"IPC half duplex with TalkMode 3", ipc, noCamera, "talk to channel half duplex", 1},
        {"IPC half duplex with TalkMode 2", ipcFull, noCamera, "talk to channel half duplex", 0},
        {"NVR half duplex from the camera", nvr, camera, "talk to channel half duplex", 1},
        {"IPC ptz when not hidden", ipc, noCamera, "ptz", 1},
        {"unknown term", ipc, noCamera, "teleport", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(hasAbility(c.info, whole, c.record, c.term), c.expected);
    }

    // The face alarm of an IPC comes from the stored whole-status report.
    whole[340] = 0x80;
    EXPECT_EQ(hasAbility(ipc, whole, noCamera, "human face alarm"), 1);
    EXPECT_EQ(hasAbility(nvr, whole, noCamera, "human face alarm"), 0);
    DevInfoBlock hidden = ipc;
    hidden[229] = 0x02; // PtzHiddenFlag: bit 9 of the word at 228
    EXPECT_EQ(hasAbility(hidden, whole, noCamera, "ptz"), 0);
}

} // namespace
