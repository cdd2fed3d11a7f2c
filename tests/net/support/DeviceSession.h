#pragma once
#include "CConnectionTable.h"
#include "DevConnection.h"
#include "MsgBuf.h"
#include "support/DevsimProcess.h"
#include "support/StatusRecorder.h"

#include <kxnet.h>

#include <memory>
#include <string>
#include <vector>

namespace kxnet_test {

inline constexpr char kSimUser[] = "admin";
inline constexpr char kSimPassword[] = "Secret-42";

/** devsim arguments for a device with the test account and the given personality. */
std::vector<std::string> simArgs(const char *personality, std::vector<std::string> extra = {});

// Devsim's session knobs (main type 65001).
inline constexpr uint16_t kMainKnobs = 65001;
enum KnobSub : uint16_t
{
    kMuteHeartbeats = 1,
    kSendAlarm = 2,
    kDelayedEcho = 3,
    kDrop = 4,
    kSendMessage = 5,
    kCounters = 6
};

/** A devsim child and one connection to it through the exported API; stopped on destruction. */
struct DeviceSession
{
    explicit DeviceSession(const std::vector<std::string> &args, bool autoReconnect = false,
                           const char *password = kSimPassword);
    ~DeviceSession();
    DeviceSession(const DeviceSession &) = delete;
    DeviceSession &operator=(const DeviceSession &) = delete;

    std::shared_ptr<kxnet::DevConnection> connection() { return kxnet::CConnectionTable::find(handle); }
    /** A synchronous knob request on the session. */
    bool knob(uint16_t sub, const std::vector<uint8_t> &payload, kxnet::MsgBuf &answer,
              uint32_t timeoutMs = 10000);

    DevsimProcess sim;
    StatusRecorder recorder;
    KXNetConnectionHandle handle = nullptr;
};

} // namespace kxnet_test
