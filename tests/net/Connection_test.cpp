// The device connection against the simulated device, through the exported API: logins of every device
// personality and their refusals, heartbeats and the loss of a session, reconnection, synchronous and
// asynchronous requests, alarm reports, and stops that must not wait for a blocking call to time out.
#include "CAddressResolver.h"
#include "CConnectionTable.h"
#include "DevConnection.h"
#include "support/DeviceSession.h"
#include "support/LoopbackResponder.h"
#include "support/NetTestSupport.h"
#include "support/StatusRecorder.h"

#include <kxnet.h>
#include <kxnet_wire.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <thread>

using namespace kxnet;
using namespace kxnet_test;

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time can't disturb the limits checked with it.
long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::vector<uint8_t> bytesOf(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The length comes from the head, because the payload is not taken to end in a zero.
std::string payloadText(const MsgBuf &buf)
{
    return std::string(reinterpret_cast<const char *>(buf.payload()), buf.head.size);
}

// Counters of devsim: heartbeats of this connection, connections accepted, heartbeats of the last one closed.
std::vector<uint32_t> counters(DeviceSession &s)
{
    auto answer = std::make_unique<MsgBuf>();
    // Three words need 12 bytes; anything less gives an empty list, so callers check the size
    // before they index it.
    if (!s.knob(kCounters, {}, *answer) || answer->head.size < 12)
        return {};
    return {get32(answer->payload()), get32(answer->payload() + 4), get32(answer->payload() + 8)};
}

} // namespace

// The parameter is the personality handed to devsim, and the same expectations run against each of
// the three.
class ConnectionLogin : public ::testing::TestWithParam<const char *>
{
};

TEST_P(ConnectionLogin, LogsInAndCarriesRequests)
{
    const std::string personality = GetParam();
    DeviceSession s(simArgs(personality.c_str()));
    ASSERT_NE(s.handle, nullptr);
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    const std::vector<uint32_t> got = s.recorder.statuses();
    const std::vector<uint32_t> tail{KXNetMsgConnectStart, KXNetMsgConnectSuccess, KXNetMsgLoginRequest,
                                     KXNetMsgLoginSuccess};
    ASSERT_GE(got.size(), tail.size());
    // Compares just the last four statuses, so an earlier round before the successful one is
    // allowed: with six statuses the comparison starts at the third. The size check above keeps
    // that start inside the list.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.end() - long(tail.size())));

    uint8_t info[DevConnection::kDevInfoSize];
    // The fill value makes the later check for zero meaningful: a byte the call had left alone
    // would still read 0xEE.
    std::memset(info, 0xEE, sizeof info);
    ASSERT_EQ(KXNetGetDevInfo(s.handle, info, sizeof info), 1);
    EXPECT_EQ(get16(info + 6), wire::kDeviceMark);
    EXPECT_NE(get32(info + 160), 0u) << "the session id of the login";
    EXPECT_EQ(info[1232], 0) << "zero-filled past the block";
    // The information block and the connection object must agree on the session id, which lies at
    // offset 160 of the block.
    EXPECT_EQ(s.connection()->sessionId(), get32(info + 160));

    // The session carries requests in the device's own protection.
    auto answer = std::make_unique<MsgBuf>();
    ASSERT_TRUE(s.knob(kDelayedEcho, args32({0}), *answer));
    // Of the three personalities, just the SRP one has its control socket enveloped.
    EXPECT_EQ(s.connection()->controlSocketEnveloped(), personality == "srp");
}

INSTANTIATE_TEST_SUITE_P(Personalities, ConnectionLogin, ::testing::Values("plain", "scramble", "srp"));

// One refused login: how devsim is started, the password the client uses and the status that must
// come last. The name becomes part of the test's name, where GoogleTest accepts no spaces, so the
// readable reason has its own field.
struct RefusalCase
{
    const char *name; // of the test case
    const char *why;
    const char *personality;
    std::vector<std::string> extra;
    const char *password;
    uint32_t status;
};

// GoogleTest finds this overload through the argument's type and prints the reason instead of the
// raw bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.why;
}

class ConnectionRefusal : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(ConnectionRefusal, EndsWithItsStatus)
{
    const RefusalCase &c = GetParam();
    SCOPED_TRACE(c.why);
    DeviceSession s(simArgs(c.personality, c.extra), false, c.password);
    ASSERT_NE(s.handle, nullptr);
    // Once the worker has ended no further login round can add a status, so the last entry is the
    // final outcome. This needs a connection that doesn't reconnect for ever.
    ASSERT_TRUE(s.connection()->waitWorkerEnded(20000));
    const std::vector<uint32_t> got = s.recorder.statuses();
    ASSERT_FALSE(got.empty());
    // Only the last status is fixed here; the entries before it may come from more than one round.
    EXPECT_EQ(got.back(), c.status);
    EXPECT_EQ(std::count(got.begin(), got.end(), uint32_t(KXNetMsgLoginSuccess)), 0);
    // The initialiser sets the first byte alone. It must survive, since a call that returns 0 may
    // not touch the caller's buffer.
    uint8_t info[16] = {0x5A};
    EXPECT_EQ(KXNetGetDevInfo(s.handle, info, sizeof info), 0);
    EXPECT_EQ(info[0], 0x5A) << "the buffer is left alone";
}

// Different causes may share a status. A wrong password on either kind of device and a wrong proof
// from the device all end in the password error; the proof case uses the right password, so the
// failure there can only come from the device's side. A foreign device mark and an overlong answer
// both end in the general login failure. The function at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ConnectionRefusal,
    ::testing::Values(
        RefusalCase{"WrongPasswordPlain",
                    "wrong password, plain device",
                    "plain",
                    {},
                    "Wrong-7",
                    KXNetMsgLoginPasswordError},
        RefusalCase{"WrongPasswordSrp",
                    "wrong password, SRP device",
                    "srp",
                    {},
                    "Wrong-7",
                    KXNetMsgLoginPasswordError},
        RefusalCase{"WrongServerProof",
                    "wrong proof from the device",
                    "srp",
                    {"--bad-m2"},
                    kSimPassword,
                    KXNetMsgLoginPasswordError},
        RefusalCase{"UserDisabled",
                    "user disabled",
                    "scramble",
                    {"--refuse", "14"},
                    kSimPassword,
                    KXNetMsgLoginUserDisable},
        RefusalCase{
            "TooManyUsers", "too many users", "srp", {"--refuse", "66"}, kSimPassword, KXNetMsgOverMaxUser},
        RefusalCase{"NoRight", "no right", "plain", {"--refuse", "50"}, kSimPassword, KXNetMsgLoginNoRight},
        RefusalCase{"AdminLoggedIn",
                    "administrator logged in",
                    "plain",
                    {"--refuse", "3"},
                    kSimPassword,
                    KXNetMsgAdminIsLogin},
        RefusalCase{"WrongDeviceMark",
                    "not an own device",
                    "plain",
                    {"--device-mark", "0x4141"},
                    kSimPassword,
                    KXNetMsgLoginFail},
        RefusalCase{"AnswerTooLong",
                    "login answer too long",
                    "plain",
                    {"--login-answer-size", "3281"},
                    kSimPassword,
                    KXNetMsgLoginFail}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

TEST(Connection, UnreachablePortReportsConnectFailTwiceThenEnds)
{
    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(closedPort(), recorder, kSimUser, kSimPassword);
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    ASSERT_NE(handle, nullptr);
    // Waits for the worker to end by itself, so the list compared next is complete and doesn't yet
    // contain the stop's own status.
    ASSERT_TRUE(CConnectionTable::find(handle)->waitWorkerEnded(20000));
    // With try-SRP set at the start the worker makes two rounds even without auto-reconnect.
    EXPECT_EQ(recorder.statuses(), (std::vector<uint32_t>{KXNetMsgConnectStart, KXNetMsgConnectFail,
                                                          KXNetMsgConnectStart, KXNetMsgConnectFail}));
    KXNetConnectionStop(&handle);
    EXPECT_EQ(handle, nullptr);
    // The stop reports its status even though the worker had already ended, and clears the
    // caller's handle.
    EXPECT_EQ(recorder.statuses().back(), uint32_t(KXNetMsgConnectStop));
}

// This refusal doesn't arrive as a status alone: the message callback gets it together with the
// 1232 bytes of the login block, which still carry the device mark at offset 6.
TEST(Connection, LoginAnswerOfResult18GoesToTheMessageCallback)
{
    DeviceSession s(simArgs("srp", {"--refuse", "18"}));
    ASSERT_TRUE(s.recorder.waitForMessage(KXNetMsgLoginForbidIP));
    ASSERT_TRUE(s.connection()->waitWorkerEnded(20000));
    const auto messages = s.recorder.messages();
    ASSERT_EQ(messages.front().number, uint32_t(KXNetMsgLoginForbidIP));
    // The exact size is asserted before the mark is read, so the read at offset 6 stays inside the
    // data.
    ASSERT_EQ(messages.front().data.size(), 1232u);
    EXPECT_EQ(get16(messages.front().data.data() + 6), wire::kDeviceMark);
    EXPECT_EQ(s.recorder.count(KXNetMsgLoginSuccess), 0u);
}

// Silent after the login: heartbeats every interval, the fifth is not sent, the session closes and the
// worker reconnects to the same address.
TEST(Connection, UnansweredHeartbeatsEndTheSessionAndTheWorkerReconnects)
{
    // Declared before the session, so the shortened times hold for as long as the session exists.
    TimeScale scale(50); // heartbeat every 100 ms
    DeviceSession s(simArgs("srp", {"--silent-heartbeats"}), true);
    // Waits for the second success, counted from the start of the recorder, which is the login
    // after the loss.
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess, 2));
    const std::vector<uint32_t> got = s.recorder.statuses();
    const auto closed = std::find(got.begin(), got.end(), uint32_t(KXNetMsgConnectClosed));
    ASSERT_NE(closed, got.end());
    // From the first close onward the sequence has to be exact: one close, then one complete
    // login. The list was copied earlier, so later events can't lengthen it.
    EXPECT_EQ(std::vector<uint32_t>(closed, got.end()),
              (std::vector<uint32_t>{KXNetMsgConnectClosed, KXNetMsgConnectStart, KXNetMsgConnectSuccess,
                                     KXNetMsgLoginRequest, KXNetMsgLoginSuccess}));

    // The device saw exactly four heartbeats on the session that was given up.
    std::vector<uint32_t> c;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The third counter stays 0 until the device has noticed that the old connection is closed,
    // and a request may fail while sessions change. Both cases are tried again until the deadline.
    // The answers to these requests are also traffic that keeps the new session alive.
    do {
        c = counters(s);
    } while ((c.size() < 3 || c[2] == 0) && Clock::now() < deadline);
    ASSERT_EQ(c.size(), 3u);
    // Four were sent and the fifth was withheld, so a 5 here would mean that the session was given
    // up one interval too late.
    EXPECT_EQ(c[2], 4u);
}

TEST(Connection, AnyMessageFromTheDeviceKeepsTheSession)
{
    TimeScale scale(20); // heartbeat every 250 ms; silence would end the session after 1.25 s
    DeviceSession s(simArgs("plain", {"--silent-heartbeats"}), true);
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    std::vector<uint32_t> c;
    // 1750 ms is longer than the 1250 ms after which silence would end the session, and leaves
    // room for about seven heartbeats at 250 ms.
    const auto until = Clock::now() + std::chrono::milliseconds(1750);
    while (Clock::now() < until) {
        // The heartbeats stay unanswered, but the answer to this request is a message from the
        // device, and that is what has to keep the session open.
        c = counters(s);
        ASSERT_EQ(c.size(), 3u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // paces the traffic, not a wait
    }
    EXPECT_EQ(s.recorder.count(KXNetMsgConnectClosed), 0u);
    // A silent session sends four heartbeats at most, so a fifth on this connection proves that
    // the count of unanswered ones started again.
    EXPECT_GE(c[0], 5u) << "more heartbeats than one silent session allows";
}

TEST(Connection, DroppedSessionReportsClosedAndLogsInAgain)
{
    DeviceSession s(simArgs("scramble"), true);
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    auto answer = std::make_unique<MsgBuf>();
    // The device answers this request and then drops the connection, so the call itself still
    // succeeds.
    ASSERT_TRUE(s.knob(kDrop, {}, *answer));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess, 2));
    // One drop must be reported once, even though the worker has gone through a whole new login
    // since.
    EXPECT_EQ(s.recorder.count(KXNetMsgConnectClosed), 1u);
    ASSERT_TRUE(s.knob(kDelayedEcho, args32({0}), *answer)) << "the new session carries requests";
}

// A connection that has logged in with SRP keeps to it: when a device that does not speak SRP answers at the
// same address after the reconnect, the login fails and the password never reaches that device. A fresh
// connection to it still logs in with the plain record.
TEST(Connection, SrpLoginIsPinnedAcrossReconnects)
{
    TimeScale fast(10);
    // Held in an optional so that the first device can be ended in the middle of the test, which
    // frees its port for the second one.
    std::optional<DevsimProcess> srp(std::in_place, simArgs("srp"));
    const uint16_t port = srp->port();
    ASSERT_NE(port, 0);
    StatusRecorder pinned;
    KXNetConnectionParamEx params = directParams(port, pinned, kSimUser, kSimPassword, true);
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    ASSERT_TRUE(pinned.waitFor(KXNetMsgLoginSuccess));

    srp.reset();
    ASSERT_TRUE(pinned.waitFor(KXNetMsgConnectClosed));
    // Takes over the same port, so to the reconnecting client this is the address it has already
    // logged in to.
    DevsimProcess plain(simArgs("plain", {"--port", std::to_string(port)}));
    ASSERT_EQ(plain.port(), port);
    ASSERT_TRUE(pinned.waitFor(KXNetMsgLoginFail, 2)) << "retried, refused each time";
    // Ends the retries before the fresh connection starts, so the count of successes is final: the
    // single one belongs to the SRP device.
    KXNetConnectionStop(&handle);
    EXPECT_EQ(pinned.count(KXNetMsgLoginSuccess), 1u);

    StatusRecorder fresh;
    params = directParams(port, fresh, kSimUser, kSimPassword);
    handle = KXNetConnectionStartEx(&params);
    ASSERT_TRUE(fresh.waitFor(KXNetMsgLoginSuccess));
    std::shared_ptr<DevConnection> connection = CConnectionTable::find(handle);
    ASSERT_TRUE(connection);
    // The request is put together by hand because this test starts its connections without a
    // DeviceSession. The head must carry the protection bits of the connection that sends it.
    MsgHeadWrap head;
    head.mainType = kMainKnobs;
    head.subType = kCounters;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(connection->protBits());
    auto answer = std::make_unique<MsgBuf>();
    ASSERT_TRUE(connection->request(head, nullptr, *answer, 10000));
    // The count of login records is the fourth word, so the answer needs at least 16 bytes.
    ASSERT_GE(answer->head.size, 16u);
    EXPECT_EQ(get32(answer->payload() + 12), 1u) << "login records with credentials: the fresh one only";
    // Gives up the test's own reference, so it doesn't keep the connection alive beyond the stop.
    connection.reset();
    KXNetConnectionStop(&handle);
}

TEST(Connection, LateAnswerToASynchronousRequestIsDropped)
{
    DeviceSession s(simArgs("srp"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    auto late = std::make_unique<MsgBuf>();
    // The payload is a delay word followed by the text to echo. With 600 ms on the device and 100
    // ms for the caller, the request must time out long before its answer is sent.
    std::vector<uint8_t> slow = args32({600});
    const std::vector<uint8_t> stale = bytesOf("stale");
    slow.insert(slow.end(), stale.begin(), stale.end());
    EXPECT_FALSE(s.knob(kDelayedEcho, slow, *late, 100));
    EXPECT_EQ(late->head.size, 0u) << "nothing was written into the caller's buffer";

    // The device answers in order: the stale answer arrives while this request waits, and must not be taken.
    auto answer = std::make_unique<MsgBuf>();
    std::vector<uint8_t> fresh = args32({0});
    const std::vector<uint8_t> text = bytesOf("fresh");
    fresh.insert(fresh.end(), text.begin(), text.end());
    // Asks for no delay, yet it is answered after the slow request, so both answers arrive during
    // this wait. Taking the first one would give "stale".
    ASSERT_TRUE(s.knob(kDelayedEcho, fresh, *answer));
    EXPECT_EQ(payloadText(*answer), "fresh");
    // The first caller's buffer still exists, so an answer written into it after the time-out
    // would show here.
    EXPECT_EQ(late->head.size, 0u);
    EXPECT_EQ(s.recorder.count(KXNetMsgConnectClosed), 0u);
}

TEST(Connection, AlarmReportsReachTheMessageCallback)
{
    DeviceSession s(simArgs("scramble"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    // Two words come before the report's bytes. The second, 7, is the number under which the
    // message callback receives the report.
    std::vector<uint8_t> request = args32({891, 7});
    const std::vector<uint8_t> report = bytesOf("motion on channel 3");
    request.insert(request.end(), report.begin(), report.end());
    auto answer = std::make_unique<MsgBuf>();
    ASSERT_TRUE(s.knob(kSendAlarm, request, *answer));
    ASSERT_TRUE(s.recorder.waitForMessage(7));
    // Just the bytes after the two words arrive, unchanged.
    EXPECT_EQ(s.recorder.messages().back().data, report);
}

TEST(Connection, AnswersGoToAsynchronousEntriesAndTheSessionEndClearsThem)
{
    DeviceSession s(simArgs("plain"), false);
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    std::shared_ptr<DevConnection> c = s.connection();

    // Collects the callbacks of both entries. The lock is needed because they don't run on the
    // thread of the test.
    struct Calls
    {
        std::mutex lock;
        std::vector<std::pair<uint32_t, std::string>> got;
    } calls;
    auto onAnswer = [](uint32_t type, const void *data, uint32_t size, void *user) {
        auto *self = static_cast<Calls *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // A call without data is stored as an empty string, which is how the end of the session
        // shows in the list.
        self->got.emplace_back(type,
                               data ? std::string(static_cast<const char *>(data), size) : std::string());
    };
    AsyncEntry answered;
    answered.head.mainType = 436;
    answered.head.seq = MsgHeadWrap::nextSeq();
    // The plus sign turns the lambda, which captures nothing, into an ordinary function pointer;
    // the cast to the general callback type wouldn't accept the lambda itself.
    answered.callback = reinterpret_cast<AnyCallback>(+onAnswer);
    answered.user = &calls;
    ASSERT_TRUE(c->registerAsync(answered));
    // The copy keeps the main type, callback and user pointer, so the sequence number is the only
    // thing that tells the two entries apart.
    AsyncEntry pending = answered;
    pending.head.seq = MsgHeadWrap::nextSeq();
    ASSERT_TRUE(c->registerAsync(pending));

    // The device answers the first entry (main 436, its sequence number) on its own.
    std::vector<uint8_t> message(12, 0);
    put16(message.data(), 436);
    put32(message.data() + 4, answered.head.seq);
    const std::vector<uint8_t> body = bytesOf("answer");
    message.insert(message.end(), body.begin(), body.end());
    auto answer = std::make_unique<MsgBuf>();
    ASSERT_TRUE(s.knob(kSendMessage, message, *answer));
    // The drop closes the session: the entry still waiting gets one call without data.
    ASSERT_TRUE(s.knob(kDrop, {}, *answer));
    // The list is read right after this status, so the waiting entries must have had their last
    // call before the close is reported.
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgConnectClosed));
    std::lock_guard<std::mutex> guard(calls.lock);
    // The answered entry appears once: it was removed with its answer, so the session's end calls
    // just the other one.
    EXPECT_EQ(calls.got, (std::vector<std::pair<uint32_t, std::string>>{{436, "answer"}, {436, ""}}));
}

TEST(Connection, SessionEndWakesAWaitingRequest)
{
    DeviceSession s(simArgs("plain", {"--drop-after-ms", "1500"}));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    auto answer = std::make_unique<MsgBuf>();
    const auto start = Clock::now();
    // The device would answer after 30 s and the caller would give up after 25 s, but the session
    // is dropped after 1.5 s. A return within 20 s can therefore only come from the drop.
    EXPECT_FALSE(s.knob(kDelayedEcho, args32({30000}), *answer, 25000));
    EXPECT_LT(msSince(start), 20000) << "woken by the session end, not by its own time-out";
    EXPECT_TRUE(s.recorder.waitFor(KXNetMsgConnectClosed));
}

TEST(Connection, RequestsFailAtOnceWhileNotLoggedIn)
{
    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(closedPort(), recorder, kSimUser, kSimPassword);
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    std::shared_ptr<DevConnection> c = CConnectionTable::find(handle);
    // With the worker ended there is certainly no session and no login under way, so both calls
    // meet the state under test.
    ASSERT_TRUE(c->waitWorkerEnded(20000));
    MsgHeadWrap head;
    head.mainType = kMainKnobs;
    head.seq = MsgHeadWrap::nextSeq();
    auto answer = std::make_unique<MsgBuf>();
    const auto start = Clock::now();
    EXPECT_FALSE(c->send(head, nullptr));
    // The time-out of 25 s would be plain to see against the limit of 5 s if the request waited
    // instead of failing.
    EXPECT_FALSE(c->request(head, nullptr, *answer, 25000));
    EXPECT_LT(msSince(start), 5000);
    KXNetConnectionStop(&handle);
}

TEST(Connection, ResetStopsAndLogsInAgain)
{
    DeviceSession s(simArgs("srp"));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    EXPECT_EQ(KXNetResetConnection(s.handle), 1);
    // This session was started without reconnecting, so the second login can only come from the
    // reset. The handle stays the same.
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess, 2));
    EXPECT_EQ(s.recorder.count(KXNetMsgConnectStop), 1u);
}

TEST(Connection, NewAddressIsUsedAtTheNextConnect)
{
    // Declared before the session, so the second device is still there when the session is closed.
    DevsimProcess other(simArgs("plain"));
    DeviceSession s(simArgs("plain"), true);
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    // Setting the address leaves the running session alone; the drop below forces the connect that
    // uses it.
    ASSERT_EQ(KXNetSetIPAndPort(&s.handle, "127.0.0.1", other.port()), 1);
    auto answer = std::make_unique<MsgBuf>();
    ASSERT_TRUE(s.knob(kDrop, {}, *answer));
    ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess, 2));
    std::string host;
    uint16_t port = 0;
    s.connection()->currentAddress(host, port);
    EXPECT_EQ(port, other.port());
    // 65536 is one more than the largest port, so the call must refuse it instead of cutting it to
    // 16 bits, which would give 0.
    EXPECT_EQ(KXNetSetIPAndPort(&s.handle, "127.0.0.1", 65536), 0);
}

TEST(Connection, ConnectionWithoutUserReportsItsPortAndEnds)
{
    StatusRecorder recorder;
    // No device listens for this test. With an empty user name the worker stops once it has the
    // port, so it needs none.
    KXNetConnectionParamEx params = directParams(4321, recorder, "", "");
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    ASSERT_TRUE(recorder.waitForMessage(KXNetMsgResolvedPort));
    ASSERT_TRUE(CConnectionTable::find(handle)->waitWorkerEnded(20000));
    const auto messages = recorder.messages();
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0].data.size(), sizeof(KXNetResolvedPort));
    EXPECT_EQ(get32(messages[0].data.data()), 136u);
    // The second word repeats the port from the parameters, since a direct address leaves nothing
    // to look up.
    EXPECT_EQ(get32(messages[0].data.data() + 4), 4321u);
    EXPECT_TRUE(recorder.statuses().empty()) << "nothing was connected";
    KXNetConnectionStop(&handle);
}

TEST(Connection, PushTransferReportsItsOutcomeAndEnds)
{
    struct Case
    {
        const char *why;
        PushMode mode;
        const char *result;
        uint32_t status;
    };
    const Case cases[] = {
        {"parameters accepted", PushMode::Params, "0", KXNetMsgPushParamSent},
        {"parameters refused", PushMode::Params, "9", KXNetMsgPushParamFail},
        {"password accepted", PushMode::SavePassword, "0", KXNetMsgSavePasswordSent},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DevsimProcess sim(simArgs("plain", {"--push-result", c.result}));
        StatusRecorder recorder;
        // Reconnecting is switched on, yet the exact list below allows a single connect: a push
        // ends with its outcome, a refused one too.
        KXNetConnectionParamEx params = directParams(sim.port(), recorder, kSimUser, kSimPassword, true);
        // Drives the connection object directly, without the exported start functions and their
        // handles.
        auto connection = std::make_shared<DevConnection>();
        const char block[] = "push block";
        ASSERT_TRUE(connection->createPush(params, c.mode, block, sizeof block));
        ASSERT_TRUE(connection->waitWorkerEnded(20000));
        EXPECT_EQ(recorder.statuses(),
                  (std::vector<uint32_t>{KXNetMsgConnectStart, KXNetMsgConnectSuccess, c.status}));
        connection->stop();
    }
}

TEST(Connection, PushGivesUpAfterTheFourthFailedResolution)
{
    // Shortens the pauses between the tries, so that the fourth failure comes well within the 20 s
    // allowed below.
    TimeScale scale(100);
    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(9000, recorder, kSimUser, kSimPassword, true);
    params.p2p_type = KXNET_ADDR_UNRESOLVABLE;
    params.ip_or_id = "KX0001";
    auto connection = std::make_shared<DevConnection>();
    ASSERT_TRUE(connection->createPush(params, PushMode::SavePassword, "x", 1));
    ASSERT_TRUE(connection->waitWorkerEnded(20000));
    // No connect start appears because no try ever got an address. After four failures comes the
    // status of the push itself, which depends on its mode.
    EXPECT_EQ(recorder.statuses(),
              (std::vector<uint32_t>{KXNetMsgConnectFail, KXNetMsgConnectFail, KXNetMsgConnectFail,
                                     KXNetMsgConnectFail, KXNetMsgSavePasswordFail}));
    connection->stop();
}

// A listener whose accept queue is full drops new connection attempts, so a connect hangs until its
// time-out (5 s): the stop must cut it short.
TEST(Connection, StopDuringConnectReturnsPromptly)
{
    // The port is left at 0, so the system picks a free one, which getsockname reads back for the
    // parameters below.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    std::vector<int> fillers;
    // Four attempts are more than a backlog of 0 lets wait. The sockets don't block, so the
    // connects return at once and their results don't matter.
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        // The sockets stay open until the end of the test, because closing them could make room in
        // the queue.
        fillers.push_back(fd);
    }

    StatusRecorder recorder;
    KXNetConnectionParamEx params =
        directParams(ntohs(addr.sin_port), recorder, kSimUser, kSimPassword, true);
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    // The stop must not come before the connect has begun, or it would have nothing to cut short.
    ASSERT_TRUE(recorder.waitFor(KXNetMsgConnectStart));
    const auto start = Clock::now();
    KXNetConnectionStop(&handle);
    EXPECT_LT(msSince(start), 2500) << "the stop waited for the connect time-out";
    EXPECT_EQ(recorder.count(KXNetMsgLoginSuccess), 0u);
    EXPECT_EQ(recorder.statuses().back(), uint32_t(KXNetMsgConnectStop));
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

// The lookup server accepts and never answers: the stop must not wait for the 15 s receive time-out.
TEST(Connection, StopDuringAddressLookupReturnsPromptly)
{
    LoopbackResponder silent("", LoopbackResponder::Mode::Silent);
    // Sends the lookup to the responder's port, so it has to be set before the connection starts.
    CAddressResolver::targets().httpPort = silent.port();
    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(9000, recorder, kSimUser, kSimPassword, true);
    params.p2p_type = KXNET_ADDR_ID_HTTP;
    params.ip_or_id = "KX0001";
    params.ddns_id_server_addr = "127.0.0.1";
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    // The request has reached the server, so from here on the worker is waiting for an answer that
    // never comes.
    ASSERT_TRUE(silent.waitForRequests(1));
    const auto start = Clock::now();
    KXNetConnectionStop(&handle);
    EXPECT_LT(msSince(start), 2500) << "the stop waited for the lookup's receive time-out";
    EXPECT_EQ(recorder.statuses().back(), uint32_t(KXNetMsgConnectStop));
}

// Stops at random points of a login, many times over: the sanitizer build catches any use of the
// connection after it was freed.
TEST(Connection, StopAtAnyPointLeavesNothingRunning)
{
    // One device serves all the rounds, so a new process doesn't shift the points at which the
    // stops fall.
    DevsimProcess sim(simArgs("srp"));
    for (int i = 0; i < 12; ++i) {
        StatusRecorder recorder;
        KXNetConnectionParamEx params = directParams(sim.port(), recorder, kSimUser, kSimPassword, true);
        KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
        // Runs from 0 ms in the first round to 77 ms in the twelfth.
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 7)); // a different point each time
        KXNetConnectionStop(&handle);
        const size_t seen = recorder.statuses().size();
        EXPECT_EQ(recorder.statuses().back(), uint32_t(KXNetMsgConnectStop));
        // Gives a thread that had wrongly survived the stop time to report. The recorder is gone
        // after this round, so such a status would otherwise reach a destroyed object.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(recorder.statuses().size(), seen) << "a status after the stop returned";
    }
}
