// Logins against the simulated device: plain and scrambled devices, the SRP probe, hello and proof, and
// the reading of every answer into the connection's next step.
#include "CLoginExchange.h"
#include "CNetLog.h"
#include "KXSyncSocketWrapper.h"
#include "SHA256.h"
#include "support/DevsimProcess.h"
#include "support/NetTestSupport.h"

#include <kxnet.h>
#include <kxnet_wire.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// simArgs gives this pair to the device and params gives it to the client, so a case that wants a
// refusal changes one side and leaves the other alone.
const char kUser[] = "admin";
const char kPassword[] = "Secret-42";

// The port argument is 0, and the tests ask sim.port() where the device really listens. The extra
// switches go behind the fixed ones, so a test adds faults without repeating the account.
std::vector<std::string> simArgs(const char *personality, std::vector<std::string> extra = {})
{
    std::vector<std::string> args{"--port", "0",   "--personality", personality,
                                  "--user", kUser, "--password",    kPassword};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// With trySrp true the first record goes out as a probe; with false the real login record is sent
// at once. Tests that need more, such as protectionOn or customerVariant, set it on the returned
// copy.
LoginParams params(const std::string &password = kPassword, bool trySrp = true)
{
    LoginParams p;
    p.user = kUser;
    p.password = password;
    p.trySrp = trySrp;
    return p;
}

// Runs the login the way the connection worker does: a probe answered with 11 or 12 is followed at once
// by a second login without SRP on a new connection.
LoginOutcome workerLogin(uint16_t port, LoginParams p, KXSyncSocketWrapper &socket, int *rounds = nullptr)
{
    // If the first connect fails, the caller gets this outcome as constructed. If the second one
    // fails, it still gets the RetryWithoutSrp outcome of the first round.
    LoginOutcome out;
    for (int round = 1; round <= 2; ++round) {
        // Written before the connect, so the count includes a round whose connection could not be
        // made.
        if (rounds)
            *rounds = round;
        if (!connectTo(socket, port))
            return out;
        out = CLoginExchange::run(socket, p);
        // Success, refusal and a forwarded answer all end the login here; RetryWithoutSrp alone
        // leads to a second connection.
        if (out.step != LoginStep::RetryWithoutSrp)
            return out;
        // The exchange itself decides how the next round logs in. Without this copy the second
        // round would send the probe again instead of the real record.
        p.trySrp = out.trySrp;
    }
    // Reached only when the second round also asked for a retry, so a device that keeps giving
    // that answer cannot make the loop endless.
    return out;
}

} // namespace

TEST(Login, PlainDeviceAnswersTheProbeThenTakesTheRealLogin)
{
    DevsimProcess sim(simArgs("plain"));
    TestOwner owner(kUser, kPassword);
    KXSyncSocketWrapper socket(&owner);
    int rounds = 0;
    LoginOutcome out = workerLogin(sim.port(), params(), socket, &rounds);
    // Round 1 is the probe and round 2 the real login. A count of 1 would mean that the device had
    // been logged in without the fallback.
    EXPECT_EQ(rounds, 2);
    ASSERT_EQ(out.step, LoginStep::LoggedIn);
    EXPECT_EQ(out.status, KXNetMsgLoginSuccess);
    // The fallback leaves trySrp false in the final outcome, in contrast to the refusals below,
    // where it stays true.
    EXPECT_FALSE(out.trySrp);
    EXPECT_EQ(out.protBits, 0);
    EXPECT_EQ(socket.protMode(), ProtMode::Plain);
    ASSERT_EQ(out.payload.size(), 1232u);
    // The mark is a 16-bit value at offset 6 of the answer and the session id a 32-bit value at
    // offset 160. The size check above must stay an ASSERT, because these reads have no bounds
    // check of their own.
    EXPECT_EQ(get16(out.payload.data() + 6), kxnet::wire::kDeviceMark);
    EXPECT_NE(get32(out.payload.data() + 160), 0u) << "session id";
}

TEST(Login, ScrambleDeviceMakesTheConnectionScramble)
{
    DevsimProcess sim(simArgs("scramble"));
    TestOwner owner(kUser, kPassword);
    KXSyncSocketWrapper socket(&owner);
    LoginParams p = params();
    // The plain test leaves protectionOn at its default and ends with protBits 0. Here the client
    // offers protection, the device takes it up, and the socket changes mode as part of the login.
    p.protectionOn = true;
    LoginOutcome out = workerLogin(sim.port(), p, socket);
    ASSERT_EQ(out.step, LoginStep::LoggedIn);
    EXPECT_EQ(out.protBits, 2);
    EXPECT_EQ(socket.protMode(), ProtMode::Scramble);
}

TEST(Login, SrpDeviceLogsInInsideTheEnvelope)
{
    DevsimProcess sim(simArgs("srp"));
    // Variants 0 and 7 use 80-byte records with different main types, and variant 5 uses the
    // 520-byte record, so both record layouts travel inside the envelope. One simulator serves all
    // three logins in turn.
    for (uint32_t variant : {0u, 5u, 7u}) {
        SCOPED_TRACE(variant);
        TestOwner owner(kUser, kPassword);
        KXSyncSocketWrapper socket(&owner);
        LoginParams p = params();
        p.customerVariant = variant;
        int rounds = 0;
        LoginOutcome out = workerLogin(sim.port(), p, socket, &rounds);
        // One round means that the SRP login finished on the connection that carried the probe.
        EXPECT_EQ(rounds, 1);
        ASSERT_EQ(out.step, LoginStep::LoggedIn) << out.status << " " << out.result;
        EXPECT_TRUE(out.trySrp);
        EXPECT_EQ(socket.protMode(), ProtMode::Envelope);
        EXPECT_EQ(get16(out.payload.data() + 6), kxnet::wire::kDeviceMark);
    }
}

// A worker socket of an enveloped connection runs its own SRP exchange before its first request.
TEST(Login, WorkerSocketRunsSrpBeforeItsFirstRequest)
{
    DevsimProcess sim(simArgs("srp"));
    TestOwner owner(kUser, kPassword, true);
    KXSyncSocketWrapper socket(&owner);
    ASSERT_TRUE(connectTo(socket, sim.port()));
    std::vector<uint8_t> payload = pattern(100, 1);
    auto answer = std::make_unique<MsgBuf>();
    // CLoginExchange::run is not called here. The socket has just its owner to take the account
    // from, and the SRP exchange has to happen inside this call before the echo request goes out.
    ASSERT_TRUE(socket.SendAndRecvMsg(diagHead(kEcho, 100), payload.data(), *answer, true));
    // The form byte shows how the answer travelled, and the comparison below shows that the 100
    // bytes came back unchanged after the envelope was removed.
    EXPECT_EQ(answer->head.flagByte, kFormEnveloped);
    EXPECT_EQ(std::vector<uint8_t>(answer->payload(), answer->payload() + 100), payload);
    EXPECT_EQ(socket.protMode(), ProtMode::Envelope);
}

TEST(Login, SrpRefusals)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> simExtra;
        std::string user, password;
        int status;
        uint16_t result;
    };
    // Results 10001 and 10002 both become the password status, so a caller cannot tell an unknown
    // user from a wrong password during the exchange. After SRP has succeeded the device's own
    // refusal is reported: 11 arrives as 10004 with the no-user status, 12 as 10005 with the
    // password status.
    const Case cases[] = {
        {"wrong password", {}, kUser, "wrong", KXNetMsgLoginPasswordError, 10002},
        {"unknown user", {}, "nobody", kPassword, KXNetMsgLoginPasswordError, 10001},
        {"device proof does not match", {"--bad-m2"}, kUser, kPassword, KXNetMsgLoginPasswordError, 10002},
        {"no such user after SRP", {"--refuse", "11"}, kUser, kPassword, KXNetMsgLoginNoUserName, 10004},
        {"wrong password after SRP", {"--refuse", "12"}, kUser, kPassword, KXNetMsgLoginPasswordError, 10005},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DevsimProcess sim(simArgs("srp", c.simExtra));
        // The simulator keeps the normal account. The case's user and password go to both the
        // owner and the login parameters, so the client side agrees with itself and the mismatch
        // lies between client and device.
        TestOwner owner(c.user, c.password);
        KXSyncSocketWrapper socket(&owner);
        LoginParams p = params(c.password);
        p.user = c.user;
        LoginOutcome out = workerLogin(sim.port(), p, socket);
        EXPECT_EQ(out.step, LoginStep::Refused);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.result, c.result);
        EXPECT_TRUE(out.trySrp) << "the next attempt uses SRP again";
    }
}

// Once SRP is required, only a device that runs it logs the socket in; one that answers the probe the way an
// old device does is refused before the real record would go out.
TEST(Login, SrpRequiredTakesNoFallback)
{
    struct Case
    {
        const char *personality;
        bool srpRequired;
        LoginStep step;
        bool viaSrp;
        int rounds;
    };
    // The two plain rows show the difference. With SRP required the probe's answer ends the login
    // in round 1 as Refused; without it the same answer leads to round 2 and a login with viaSrp
    // false.
    const Case cases[] = {
        {"srp", true, LoginStep::LoggedIn, true, 1},      {"plain", true, LoginStep::Refused, false, 1},
        {"scramble", true, LoginStep::Refused, false, 1}, {"plain", false, LoginStep::LoggedIn, false, 2},
        {"srp", false, LoginStep::LoggedIn, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.personality) + (c.srpRequired ? ", SRP required" : ""));
        DevsimProcess sim(simArgs(c.personality));
        TestOwner owner(kUser, kPassword);
        KXSyncSocketWrapper socket(&owner);
        LoginParams p = params();
        p.srpRequired = c.srpRequired;
        int rounds = 0;
        const LoginOutcome out = workerLogin(sim.port(), p, socket, &rounds);
        EXPECT_EQ(out.step, c.step);
        EXPECT_EQ(out.viaSrp, c.viaSrp);
        EXPECT_EQ(rounds, c.rounds);
        // The refusal is the general failure status, not a password error, since no credentials
        // were judged. trySrp stays true, so a later attempt probes again and does not slip into
        // the old login.
        if (c.step == LoginStep::Refused) {
            EXPECT_EQ(out.status, KXNetMsgLoginFail);
            EXPECT_TRUE(out.trySrp);
        }
    }
}

TEST(Login, ResultCodesBecomeStatuses)
{
    struct Case
    {
        int result;
        LoginStep step;
        int status;
    };
    // 18 is the one row whose answer is handed on to the caller instead of ending as Refused. 11
    // and 10004 share a status, and 99, which has no status of its own, falls back to
    // KXNetMsgLoginFail.
    const Case cases[] = {
        {3, LoginStep::Refused, KXNetMsgAdminIsLogin},
        {10, LoginStep::Refused, KXNetMsgLoginUserLogined},
        {11, LoginStep::Refused, KXNetMsgLoginNoUserName},
        {12, LoginStep::Refused, KXNetMsgLoginPasswordError},
        {13, LoginStep::Refused, KXNetMsgIpFilter},
        {14, LoginStep::Refused, KXNetMsgLoginUserDisable},
        {15, LoginStep::Refused, KXNetMsgLoginForceChangePWD},
        {16, LoginStep::Refused, KXNetMsgLoginForceCloseBrowser},
        {18, LoginStep::ForwardAnswer, KXNetMsgLoginForbidIP},
        {50, LoginStep::Refused, KXNetMsgLoginNoRight},
        {66, LoginStep::Refused, KXNetMsgOverMaxUser},
        {10004, LoginStep::Refused, KXNetMsgLoginNoUserName},
        {99, LoginStep::Refused, KXNetMsgLoginFail},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        DevsimProcess sim(simArgs("plain", {"--refuse", std::to_string(c.result)}));
        KXSyncSocketWrapper socket;
        ASSERT_TRUE(connectTo(socket, sim.port()));
        // Run directly with trySrp false, because the meaning of 11 and 12 depends on it: after a
        // probe they ask for a second login, after a real record they are refusals.
        LoginOutcome out = CLoginExchange::run(socket, params(kPassword, false));
        EXPECT_EQ(out.step, c.step);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.result, c.result);
        // A forwarded answer has to keep its payload, 1232 bytes like that of a successful login.
        if (c.step == LoginStep::ForwardAnswer) {
            EXPECT_EQ(out.payload.size(), 1232u);
        }
    }
}

TEST(Login, AnswerMustFitAndCarryTheDeviceMark)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> extra;
        bool accepted;
    };
    // 3,280 bytes is the largest answer accepted and one byte more is refused. The last case has a
    // normal size but a foreign mark, which alone is enough to refuse a login the device itself
    // granted.
    const Case cases[] = {
        {"3,280 bytes", {"--login-answer-size", "3280"}, true},
        {"3,281 bytes", {"--login-answer-size", "3281"}, false},
        {"another device mark", {"--device-mark", "0x4142"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DevsimProcess sim(simArgs("plain", c.extra));
        KXSyncSocketWrapper socket;
        ASSERT_TRUE(connectTo(socket, sim.port()));
        LoginOutcome out = CLoginExchange::run(socket, params(kPassword, false));
        EXPECT_EQ(out.step, c.accepted ? LoginStep::LoggedIn : LoginStep::Refused);
        EXPECT_EQ(out.status, c.accepted ? KXNetMsgLoginSuccess : KXNetMsgLoginFail);
    }
}

TEST(Login, RecordsByCustomerVariant)
{
    struct Case
    {
        uint32_t variant;
        uint16_t main, sub;
        uint32_t size;
        uint32_t flags;
    };
    // Variant 5 stands out with a sub type and the 520-byte record, variant 2 with one more flag
    // bit (0x7F000003 against 0x7F000001). Variant 9 has no record of its own and gets the same as
    // variant 0.
    const Case cases[] = {
        {0, 31, 0, 80, 0x7F000001},  {1, 617, 0, 80, 0x7F000001}, {2, 31, 0, 80, 0x7F000003},
        {3, 619, 0, 80, 0x7F000001}, {4, 622, 0, 80, 0x7F000001}, {5, 31, 621, 520, 0x7F000001},
        {6, 624, 0, 80, 0x7F000001}, {7, 627, 0, 80, 0x7F000001}, {8, 629, 0, 80, 0x7F000001},
        {9, 31, 0, 80, 0x7F000001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        LoginParams p = params();
        // Forty characters are more than the short record can hold, which makes the cut visible
        // below.
        p.user = std::string(40, 'u');
        p.customerVariant = c.variant;
        p.alarmSubscribe = true;
        // This byte comes back as the top byte of the flag word, 0x7F000001.
        p.clientByte = 0x7F;
        p.sessionId = 0xABCD1234;
        p.protectionOn = true;
        std::vector<uint8_t> record;
        MsgHeadWrap h = CLoginExchange::buildRequest(p, record);
        EXPECT_EQ(h.mainType, c.main);
        EXPECT_EQ(h.subType, c.sub);
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.protBits(), 2);
        ASSERT_EQ(record.size(), c.size);
        // Two credential fields come first, then four bytes of session id and four of flags: 2 x
        // 36 + 8 = 80 for the short record and 2 x 256 + 8 = 520 for the long one.
        const size_t credentials = c.size == 520 ? 512 : 72;
        EXPECT_EQ(get32(record.data() + credentials), 0xABCD1234u);
        EXPECT_EQ(get32(record.data() + credentials + 4), c.flags);
        // The long record carries the SHA-256 texts of user and password. The whole 40-character
        // name is hashed, so nothing is cut in this layout.
        if (c.size == 520) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(record.data())), SHA256::sha256(p.user));
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(record.data() + 256)),
                      SHA256::sha256(kPassword));
        } else {
            // The 36-byte field keeps 35 characters and a terminating zero, so 40 letters become
            // 35. Without the zero the string read here would run on into the password at offset
            // 36.
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(record.data())), std::string(35, 'u'));
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(record.data() + 36)), kPassword);
        }
    }
}

// The probe goes out with the credential part zeroed and the trailer behind it; the rest is kept.
TEST(Login, ProbeZeroesOnlyTheCredentials)
{
    // One variant for each record layout, since the zeroed part is 72 bytes long in one and 512 in
    // the other.
    for (uint32_t variant : {0u, 5u}) {
        SCOPED_TRACE(variant);
        SocketPair pair;
        TestOwner owner(kUser, kPassword);
        KXSyncSocketWrapper socket(&owner);
        socket.adopt(pair.client, true);
        LoginParams p = params();
        p.customerVariant = variant;
        p.sessionId = 77;
        std::vector<uint8_t> record;
        MsgHeadWrap h = CLoginExchange::buildRequest(p, record);
        // The answer starts as a copy of the request's head, so it matches that request; then it
        // gets the result and an empty body.
        MsgHeadWrap answerHead = h;
        answerHead.result = 12;
        answerHead.size = 0;
        // The answer is put into the socket pair before the request is sent. It waits there, so
        // one thread can play both ends without blocking.
        ASSERT_TRUE(pair.writePeer(wireMessage(answerHead, {})));
        auto answer = std::make_unique<MsgBuf>();
        // The call succeeds although the result is 12: its return value tells whether an answer
        // came, and judge decides what the answer means.
        ASSERT_TRUE(socket.SendAndRecvMsg(h, record.data(), *answer, true));
        EXPECT_EQ(answer->head.result, 12);

        // A 16-byte head, the record and a 272-byte trailer. For variant 0 that is 16 + 80 + 272 =
        // 368 bytes, for variant 5 it is 808. The size in the head at offset 8 leaves out the head
        // itself.
        std::vector<uint8_t> wire = pair.readPeer(16 + record.size() + 272);
        ASSERT_EQ(get32(wire.data() + 8), record.size() + 272);
        const size_t credentials = variant == 5 ? 512 : 72;
        const uint8_t *body = wire.data() + 16;
        EXPECT_EQ(std::vector<uint8_t>(body, body + credentials), std::vector<uint8_t>(credentials, 0));
        // Session id and flags must arrive as built. Zeroing the whole record would pass the check
        // above and fail here.
        EXPECT_EQ(std::vector<uint8_t>(body + credentials, body + record.size()),
                  std::vector<uint8_t>(record.begin() + long(credentials), record.end()));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(body + record.size() + 4), 4), "TEDD");
        EXPECT_EQ(CLoginExchange::judge(true, *answer, true).step, LoginStep::RetryWithoutSrp);
    }
}

// With every log switch on, a whole SRP login writes neither the password nor the session key.
TEST(Login, LogLinesCarryNoSecrets)
{
    char path[] = "/tmp/kxnet_login_log_XXXXXX";
    // mkstemp writes the final name into the array, which is why path is not a string constant.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    CNetLog &log = CNetLog::instance();
    ASSERT_TRUE(log.open(path));
    // The log is one object for the whole process, so the switches set here would stay on for
    // later tests; the loop at the end turns them off again.
    for (int i = 0; i < int(LogSwitch::Count); ++i)
        log.setSwitch(LogSwitch(i), true);
    {
        DevsimProcess sim(simArgs("srp"));
        TestOwner owner(kUser, kPassword);
        KXSyncSocketWrapper socket(&owner);
        LoginOutcome out = workerLogin(sim.port(), params(), socket);
        ASSERT_EQ(out.step, LoginStep::LoggedIn);
        const uint8_t *key = nullptr, *iv = nullptr;
        socket.srp().get_key_iv(key, iv);
        // Sixteen key bytes make 32 hex digits, plus one place for the terminator.
        char keyText[33];
        kx_srp6_client::hex_to_string(key, 16, keyText, sizeof keyText);
        socket.close();
        // The log is closed before the file is read, so that the search sees everything written to
        // it.
        log.close();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        // An empty log would pass the two searches below without proving anything, so a line known
        // to be written is looked for first.
        EXPECT_NE(text.str().find("create sock = "), std::string::npos) << "the log was written";
        EXPECT_EQ(text.str().find(kPassword), std::string::npos);
        EXPECT_EQ(text.str().find(keyText), std::string::npos);
    }
    for (int i = 0; i < int(LogSwitch::Count); ++i)
        log.setSwitch(LogSwitch(i), false);
    std::remove(path);
}
