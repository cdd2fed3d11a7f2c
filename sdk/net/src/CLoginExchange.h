#pragma once
#include "MsgBuf.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kxnet {

class KXSyncSocketWrapper;

/** What the connection knows when it logs in. */
struct LoginParams
{
    std::string user;
    std::string password;
    uint32_t sessionId = 0;       // u32 at offset 160 of the last device-information block, 0 before
    bool alarmSubscribe = false;  // bit 0 of the flags word
    uint8_t clientByte = 0;       // bits 24-31 of the flags word
    uint32_t customerVariant = 0; // chooses the main type and the record
    bool protectionOn = false;    // start in the scramble mode
    bool trySrp = true;           // probe for an SRP device first
    bool srpRequired = false;     // this connection has logged in with SRP: only SRP may log it in again
};

/** What the connection does next. */
enum class LoginStep
{
    LoggedIn,        // keep payload as the device-information block, protBits for later requests
    Refused,         // report status, close the socket
    RetryWithoutSrp, // no status: log in again at once with trySrp cleared
    ForwardAnswer    // hand payload to the message callback as message KXNetMsgLoginForbidIP
};

struct LoginOutcome
{
    LoginStep step = LoginStep::Refused;
    int status = 0;      // KXNetMsg* to report (LoggedIn: KXNetMsgLoginSuccess; RetryWithoutSrp: 0)
    uint16_t result = 0; // the device's result code (after the SRP mapping)
    bool trySrp = true;  // the try-SRP flag for the next attempt
    uint8_t protBits = 0;
    bool viaSrp = false; // LoggedIn after an SRP exchange
    std::vector<uint8_t> payload;
};

/** The login request on a control socket: record, probe and SRP (inside the socket), and the reading of
 *  the answer into the next step of the connection. The caller reports KXNetMsgLoginRequest first. */
class CLoginExchange
{
public:
    static constexpr uint32_t kMaxDevInfo = 3280;
    static constexpr uint32_t kDeviceMarkOffset = 6;
    static constexpr uint32_t kSessionIdOffset = 160;
    static constexpr uint32_t kExtensionLengthOffset = 182;

    /** Header (new sequence number) and record for the customer variant. */
    static MsgHeadWrap buildRequest(const LoginParams &params, std::vector<uint8_t> &record);
    /** Sends the login on a connected socket and reads the answer. With srpRequired, a device that does not
     *  run SRP (it answers the probe with 11 or 12, or takes the zeroed probe) is refused with
     *  KXNetMsgLoginFail and the real record is never sent. */
    static LoginOutcome run(KXSyncSocketWrapper &socket, const LoginParams &params);
    /** Reads the outcome of SendAndRecvMsg (callOk) and its answer. */
    static LoginOutcome judge(bool callOk, const MsgBuf &answer, bool trySrp);
};

} // namespace kxnet
