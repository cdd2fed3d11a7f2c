/*
 * Performs one login attempt and turns the reply into the caller's next step. buildRequest lays
 * out the record for the customer variant, run sends it through the socket wrapper, and judge maps
 * the answer to a LoginOutcome, using kResultRules for the device's non-zero codes. Nothing is
 * remembered here between attempts: the outcome's trySrp has to reach the next attempt through its
 * LoginParams.
 */
#include "CLoginExchange.h"

#include "CNetLog.h"
#include "KXSyncSocketWrapper.h"
#include "LoginTypes.h"
#include "SHA256.h"

#include <kxnet.h>
#include <kxnet_wire.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kxnet {
namespace {

// What judge does with a listed code. RetryIfSrp asks for another attempt only if SRP was being
// tried, Forward hands over the payload, ReportSetSrp switches SRP on for the next attempt, and
// Report leaves that flag as it was.
enum class RuleKind
{
    Report,
    RetryIfSrp,
    Forward,
    ReportSetSrp
};

struct ResultRule
{
    uint16_t result;
    int status;
    RuleKind kind;
};

// judge takes the first match, so a code belongs here once. A code not listed, such as 17, ends as
// KXNetMsgLoginFail.
constexpr ResultRule kResultRules[] = {
    {3, KXNetMsgAdminIsLogin, RuleKind::Report},
    {10, KXNetMsgLoginUserLogined, RuleKind::Report},
    {11, KXNetMsgLoginNoUserName, RuleKind::RetryIfSrp},
    {12, KXNetMsgLoginPasswordError, RuleKind::RetryIfSrp},
    {13, KXNetMsgIpFilter, RuleKind::Report},
    {14, KXNetMsgLoginUserDisable, RuleKind::Report},
    {15, KXNetMsgLoginForceChangePWD, RuleKind::Report},
    {16, KXNetMsgLoginForceCloseBrowser, RuleKind::Report},
    {18, KXNetMsgLoginForbidIP, RuleKind::Forward},
    {50, KXNetMsgLoginNoRight, RuleKind::Report},
    {66, KXNetMsgOverMaxUser, RuleKind::Report},
    {10001, KXNetMsgLoginPasswordError, RuleKind::ReportSetSrp},
    {10002, KXNetMsgLoginPasswordError, RuleKind::ReportSetSrp},
    {10004, KXNetMsgLoginNoUserName, RuleKind::Report},
    {10005, KXNetMsgLoginPasswordError, RuleKind::Report},
};

constexpr uint16_t kResultProofMismatch = 10002;

void putText(uint8_t *field, size_t fieldSize, const std::string &text)
{
    // Keeps one byte free, which in the zeroed record leaves the field NUL-terminated. A
    // 40-character user in a 36-byte field is cut to 35.
    size_t n = std::min(text.size(), fieldSize - 1);
    std::memcpy(field, text.data(), n);
}

void put32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

LoginOutcome refused(int status, uint16_t result, bool trySrp)
{
    LoginOutcome out;
    out.step = LoginStep::Refused;
    out.status = status;
    out.result = result;
    out.trySrp = trySrp;
    return out;
}

} // namespace

MsgHeadWrap CLoginExchange::buildRequest(const LoginParams &params, std::vector<uint8_t> &record)
{
    MsgHeadWrap head;
    head.mainType = loginMainType(params.customerVariant);
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(params.protectionOn ? uint8_t(ProtBits::Scrambled) : 0);
    // An alarm subscription with client byte 5 gives 0x05000001; variant 2 adds bit 1 below, which
    // makes 0x05000003.
    uint32_t flags = (params.alarmSubscribe ? 1u : 0u) | uint32_t(params.clientByte) << 24;
    if (params.customerVariant == kHashedLoginVariant) {
        head.subType = kHashedLoginSub;
        record.assign(kHashedRecordSize, 0);
        // Both forms end with the session ID and the flags: at 512 and 516 here, at 72 and 76 in
        // the plain record.
        putText(record.data(), 256, SHA256::sha256(params.user));
        putText(record.data() + 256, 256, SHA256::sha256(params.password));
        put32(record.data() + 512, params.sessionId);
        put32(record.data() + 516, flags);
    } else {
        if (params.customerVariant == 2)
            flags |= 2u;
        record.assign(kPlainRecordSize, 0);
        putText(record.data(), 36, params.user);
        putText(record.data() + 36, 36, params.password);
        put32(record.data() + 72, params.sessionId);
        put32(record.data() + 76, flags);
    }
    head.size = uint32_t(record.size());
    return head;
}

LoginOutcome CLoginExchange::run(KXSyncSocketWrapper &socket, const LoginParams &params)
{
    std::vector<uint8_t> record;
    MsgHeadWrap head = buildRequest(params, record);
    auto answer = std::make_unique<MsgBuf>();
    bool ok = socket.SendAndRecvMsg(head, record.data(), *answer, params.trySrp || params.srpRequired);
    // The record holds the password, plain or hashed, and freeing the vector would leave those
    // bytes in memory. An ordinary memset could be optimised away. This must stay behind the send,
    // which reads the record.
    OPENSSL_cleanse(record.data(), record.size());
    LoginOutcome out = judge(ok, *answer, params.trySrp || params.srpRequired);
    // The socket is in envelope mode only after an SRP proof on this connection.
    out.viaSrp = out.step == LoginStep::LoggedIn && socket.protMode() == ProtMode::Envelope;
    const bool fallback =
        out.step == LoginStep::RetryWithoutSrp || (out.step == LoginStep::LoggedIn && !out.viaSrp);
    if (params.srpRequired && fallback) {
        // Whatever answers there now may be a stand-in that wants the password in the clear.
        CNetLog::instance().write(LogSwitch::LoginStatus,
                                  "login: the device logged in with SRP before and does not offer it now, "
                                  "refused\n");
        // The device's result code is kept for the caller, and trySrp goes back as true so that
        // the next attempt does not drop to the plain login.
        return refused(KXNetMsgLoginFail, out.result, true);
    }
    return out;
}

LoginOutcome CLoginExchange::judge(bool callOk, const MsgBuf &answer, bool trySrp)
{
    const uint16_t result = answer.head.result;
    if (callOk && result == 0) {
        const uint32_t size = answer.head.size;
        if (size > kMaxDevInfo) {
            CNetLog::instance().write(LogSwitch::LoginStatus,
                                      "LoginRsp too long, net.dll should be rebuild\n");
            return refused(KXNetMsgLoginFail, result, trySrp);
        }
        // Stays 0 when the answer is shorter than 8 bytes, so the mark is not read from beyond the
        // payload.
        uint16_t mark = 0;
        if (size >= kDeviceMarkOffset + 2)
            std::memcpy(&mark, answer.payload() + kDeviceMarkOffset, 2);
        if (mark != wire::kDeviceMark) {
            CNetLog::instance().write(LogSwitch::LoginStatus, "LoginRsp not KX dev\n");
            return refused(KXNetMsgLoginFail, result, trySrp);
        }
        LoginOutcome out;
        out.step = LoginStep::LoggedIn;
        out.status = KXNetMsgLoginSuccess;
        out.trySrp = trySrp;
        out.protBits = answer.head.protBits();
        out.payload.assign(answer.payload(), answer.payload() + size);
        return out;
    }
    // A failed call is "other", except the proof mismatch the SRP exchange marks with 10002.
    if (!callOk && result != kResultProofMismatch)
        return refused(KXNetMsgLoginFail, result, trySrp);

    for (const ResultRule &rule : kResultRules) {
        if (rule.result != result)
            continue;
        switch (rule.kind) {
        case RuleKind::RetryIfSrp:
            // A device without SRP answers the probe with 11 or 12, so neither code is final yet.
            // For example, 11 with trySrp set asks for a retry with it cleared; 11 again on that
            // retry is refused with KXNetMsgLoginNoUserName.
            if (trySrp) {
                LoginOutcome out;
                out.step = LoginStep::RetryWithoutSrp;
                out.result = result;
                out.trySrp = false;
                return out;
            }
            return refused(rule.status, result, trySrp);
        case RuleKind::Forward: {
            LoginOutcome out;
            out.step = LoginStep::ForwardAnswer;
            out.status = rule.status;
            out.result = result;
            out.trySrp = trySrp;
            out.payload.assign(answer.payload(), answer.payload() + answer.head.size);
            return out;
        }
        case RuleKind::ReportSetSrp:
            // The next attempt tries SRP even if this one ran without it.
            return refused(rule.status, result, true);
        case RuleKind::Report:
            return refused(rule.status, result, trySrp);
        }
    }
    return refused(KXNetMsgLoginFail, result, trySrp);
}

} // namespace kxnet
