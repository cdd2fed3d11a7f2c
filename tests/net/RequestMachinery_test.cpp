// The request machinery without a device: where each received message goes, the registration rules of
// asynchronous requests, and the unpacking of their answers, with device-sent lengths that must never be
// followed past the payload.
#include "AsyncRequest.h"
#include "DevConnection.h"
#include "support/NetTestSupport.h"
#include "support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// What the callbacks of one entry saw.
struct Calls
{
    // Callbacks append one text line per call, so comparing the whole log checks the number and
    // order of calls together with their arguments.
    std::vector<std::string> log;

    // Writes size 0 when the data pointer is null, whatever size was passed. "typed 723 0"
    // therefore stands for a call without data.
    static void typed(uint32_t type, const void *data, uint32_t size, void *user)
    {
        static_cast<Calls *>(user)->log.push_back("typed " + std::to_string(type) + " " +
                                                  std::to_string(data ? size : 0));
    }
    // Prints the record's first word, which is its length as the receiver sees it, and its fifth
    // byte, which records() sets to a running index. Null prints as "end".
    static void element(const void *record, void *user)
    {
        auto *self = static_cast<Calls *>(user);
        if (!record) {
            self->log.push_back("end");
            return;
        }
        const auto *r = static_cast<const uint8_t *>(record);
        self->log.push_back("record " + std::to_string(get32(r)) + " " + std::to_string(r[4]));
    }
    // The word depends on the pointer and the number on the count, so a null pointer with a
    // nonzero count would show up as a mismatch.
    static void wholeArray(const void *records, uint32_t count, void *user)
    {
        static_cast<Calls *>(user)->log.push_back(std::string(records ? "array " : "empty ") +
                                                  std::to_string(count));
    }
    static void json(const void *, uint32_t size, void *user, uint32_t mainType)
    {
        static_cast<Calls *>(user)->log.push_back("json" + std::to_string(mainType) + " " +
                                                  std::to_string(size));
    }
    // Takes the success flag first and no main type, unlike json() above. An entry must be given
    // the one that fits its unpack kind.
    static void jsonDone(int ok, const void *, uint32_t size, void *user)
    {
        static_cast<Calls *>(user)->log.push_back("json " + std::to_string(ok) + " " + std::to_string(size));
    }
    // Reads 256 bytes and accepts the block only if the first is 1 and the other 255 are zero, so
    // stray bytes in the block make the line read "bad".
    static void noRight(const void *block, void *user)
    {
        const auto *b = static_cast<const uint8_t *>(block);
        bool restZero = true;
        for (int i = 1; i < 256; ++i)
            restZero &= b[i] == 0;
        static_cast<Calls *>(user)->log.push_back(std::string("no right ") +
                                                  (b[0] == 1 && restZero ? "ok" : "bad"));
    }
};

// Erases the function's type so that one field can hold all callback forms. The compiler no longer
// checks the match: calling through a different signature is undefined, so the main type and
// unpack kind of an entry must belong to the callback passed here.
template <typename F> AnyCallback any(F f)
{
    return reinterpret_cast<AnyCallback>(f);
}

// Takes a fresh sequence number per entry, which the routing tests use to address answers to it.
// The entry keeps a pointer to `calls`, so that object must outlive it.
AsyncEntry entry(uint16_t main, uint16_t sub, uint32_t kind, AnyCallback callback, Calls &calls)
{
    AsyncEntry e;
    e.head.mainType = main;
    e.head.subType = sub;
    e.head.seq = MsgHeadWrap::nextSeq();
    e.unpackKind = kind;
    e.callback = callback;
    e.user = &calls;
    return e;
}

// Records of R bytes whose first word is R and fifth byte the record's index.
std::vector<uint8_t> records(uint32_t recordLen, uint32_t count)
{
    std::vector<uint8_t> out(size_t(recordLen) * count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        put32(out.data() + size_t(i) * recordLen, recordLen);
        // A record of 4 bytes or fewer has no fifth byte; writing the index would land in the next
        // record or past the end.
        if (recordLen > 4)
            out[size_t(i) * recordLen + 4] = uint8_t(i + 1);
    }
    return out;
}

// Clears the log first, so the returned lines belong to this answer alone. An empty payload is
// passed as a null pointer with size 0, since data() of an empty vector need not be null.
std::vector<std::string> dispatch(const AsyncEntry &e, std::vector<uint8_t> payload, uint16_t result = 0)
{
    Calls *calls = static_cast<Calls *>(e.user);
    calls->log.clear();
    dispatchAnswer(e, payload.empty() ? nullptr : payload.data(), uint32_t(payload.size()), result);
    return calls->log;
}

using Log = std::vector<std::string>;

// [u32 total][structure of structLen bytes][u32 list bytes] then {u32 stride}{element} records.
std::vector<uint8_t> elementList(uint32_t structLen, const std::vector<std::pair<uint32_t, uint32_t>> &items)
{
    // The structure's first word holds its own length, so structLen must be at least 4. The list
    // bytes word after it is left at 0.
    std::vector<uint8_t> out(4 + structLen + 4, 0);
    put32(out.data() + 4, structLen);
    for (auto [stride, elementLen] : items) {
        const size_t at = out.size();
        // Reserves at least 4 bytes after the stride word, so that the element length still fits
        // when a case asks for a smaller stride. An item {8, 8} takes 4 + 8 = 12 bytes.
        out.resize(at + 4 + std::max<uint32_t>(stride, 4), 0);
        put32(out.data() + at, stride);
        put32(out.data() + at + 4, elementLen);
    }
    // The total does not count its own word. A structure of 8 bytes with one {8, 8} item makes 4 +
    // 8 + 4 + 12 = 28 bytes, and the word says 24.
    put32(out.data(), uint32_t(out.size() - 4));
    return out;
}

} // namespace

// Receivers are written for 28-byte records. One of 20 bytes is padded and its length word raised
// to 28, so the callback may read all 28. A 40-byte record is also announced as 28.
TEST(AnswerDispatch, ElementCallsPadShortRecordsAndEndWithAMark)
{
    Calls calls;
    AsyncEntry e = entry(111, 101, kUnpackElements28, any(&Calls::element), calls);
    EXPECT_EQ(dispatch(e, records(20, 2)), (Log{"record 28 1", "record 28 2", "end"}));
    EXPECT_EQ(dispatch(e, records(40, 1)), (Log{"record 28 1", "end"})) << "longer records keep their bytes";
    AsyncEntry twelve = entry(111, 102, kUnpackElements12, any(&Calls::element), calls);
    EXPECT_EQ(dispatch(twelve, records(12, 3)), (Log{"record 12 1", "record 12 2", "record 12 3", "end"}));
}

// Runs the same bad payloads through both unpackers. The record form must still send its end mark
// and the array form its empty call, since the receiver would otherwise not learn that the answer
// is complete.
TEST(AnswerDispatch, DeviceLengthsThatCannotHoldARecordGiveNoRecords)
{
    struct Case
    {
        const char *why;
        std::vector<uint8_t> payload;
    };
    std::vector<uint8_t> zeroLength = records(28, 2);
    // A length of 0 would never move a reader on to the next record, so a loop that trusted it
    // would not end.
    put32(zeroLength.data(), 0);
    std::vector<uint8_t> huge = records(28, 1);
    // Close to the top of the 32-bit range, so that a bounds check that adds to it can wrap:
    // 0xFFFFFFF0 + 16 is 0 in 32 bits and would look as if it fitted.
    put32(huge.data(), 0xFFFFFFF0u);
    const Case cases[] = {
        {"no payload", {}},
        {"shorter than a length word", {28, 0, 0}},
        {"record length 0", zeroLength},
        {"record length past the payload", huge},
    };
    Calls calls;
    AsyncEntry elements = entry(111, 106, kUnpackElements48, any(&Calls::element), calls);
    AsyncEntry array = entry(112, 104, kUnpackWholeArray5, any(&Calls::wholeArray), calls);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(dispatch(elements, c.payload), (Log{"end"}));
        EXPECT_EQ(dispatch(array, c.payload), (Log{"empty 0"}));
    }
    // A well-formed payload of 84 bytes, to show that the same entry does deliver when the lengths
    // hold.
    EXPECT_EQ(dispatch(array, records(28, 3)), (Log{"array 3"}));
}

// Elements reach the callback in one call whose size is the sum of their lengths: 8 and 12 give
// "typed 723 20". The unpack kind is 0, so the choice of this unpacking rests on main type 211 and
// sub type 723.
TEST(AnswerDispatch, ElementListsStayInsideThePayload)
{
    struct Case
    {
        const char *why;
        std::vector<uint8_t> payload;
        Log expected;
    };
    // The second element claims 64 bytes while the payload has 8 left for it. The first must still
    // be delivered, hence the expected size of 8.
    std::vector<uint8_t> pastEnd = elementList(8, {{8, 8}, {8, 64}});
    std::vector<uint8_t> bigStruct = elementList(8, {{8, 8}});
    // Overwrites the structure length at offset 4, so the place where the list should begin lies
    // far beyond the payload.
    put32(bigStruct.data() + 4, 0x7FFFFFFF);
    const Case cases[] = {
        {"two elements", elementList(8, {{8, 8}, {12, 12}}), {"typed 723 20"}},
        {"a zero length word ends the list", elementList(8, {{8, 8}, {8, 0}, {8, 8}}), {"typed 723 8"}},
        {"an element running past the end is not read", pastEnd, {"typed 723 8"}},
        // A caller waits for its answer: one that holds no element is still one call, without data.
        {"a structure reaching the end: one call without data", bigStruct, {"typed 723 0"}},
        {"a payload shorter than its heads: one call without data", {4, 0, 0, 0, 8}, {"typed 723 0"}},
        {"a list of no elements: one call without data", elementList(8, {}), {"typed 723 0"}},
        {"no payload: one call without data", {}, {"typed 723 0"}},
    };
    Calls calls;
    AsyncEntry e = entry(211, 723, 0, any(&Calls::typed), calls);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(dispatch(e, c.payload), c.expected);
    }
}

// A JSON entry turns result 0 into ok 1 and result 7 into ok 0, with the text passed on in both
// cases. Main type 367 reports 72 bytes even for a payload of 3. Result 50 adds a call to noRight
// ahead of the normal one and does not replace it.
TEST(AnswerDispatch, TypesAndResultsChooseTheCallbackForm)
{
    Calls calls;
    AsyncEntry json = entry(429, 0, kUnpackJsonDone, any(&Calls::jsonDone), calls);
    EXPECT_EQ(dispatch(json, {'{', '}'}), (Log{"json 1 2"}));
    EXPECT_EQ(dispatch(json, {'{', '}'}, 7), (Log{"json 0 2"}));

    AsyncEntry test = entry(367, 0, 0, any(&Calls::typed), calls);
    EXPECT_EQ(dispatch(test, {1, 2, 3}), (Log{"typed 367 72"}));

    AsyncEntry other = entry(436, 5, 0, any(&Calls::typed), calls);
    other.noRight = &Calls::noRight;
    EXPECT_EQ(dispatch(other, {1, 2, 3}, 50), (Log{"no right ok", "typed 436 3"}));
    EXPECT_EQ(dispatch(other, {1, 2, 3}), (Log{"typed 436 3"}));
}

class RequestRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A connection whose worker gives up at once (no address kind resolves 21), callbacks in place.
        KXNetConnectionParamEx params = directParams(9000, recorder, "admin", "pw");
        params.p2p_type = KXNET_ADDR_UNRESOLVABLE;
        params.ip_or_id = "KX0001";
        connection = std::make_shared<DevConnection>();
        ASSERT_TRUE(connection->create(params));
        // Once the worker has ended, the connection handles messages solely through receive(), so
        // the tests can compare logs without waiting or locking.
        ASSERT_TRUE(connection->waitWorkerEnded(20000));
    }
    // Stops the connection while its receivers still exist. `calls` is declared after `connection`
    // and is destroyed before it, yet registered entries hold pointers to it.
    void TearDown() override { connection->stop(); }

    // Builds a message as if it had come off the wire and dispatches it on the test's own thread,
    // so callbacks have run by the time this returns. The default payload of 4 bytes is where the
    // 4 in lines such as "typed 436 4" comes from.
    void receive(uint16_t main, uint16_t sub, uint32_t seq, std::vector<uint8_t> payload = {1, 2, 3, 4})
    {
        auto msg = std::make_unique<MsgBuf>();
        msg->head.mainType = main;
        msg->head.subType = sub;
        msg->head.seq = seq;
        msg->head.size = uint32_t(payload.size());
        std::memcpy(msg->payload(), payload.data(), payload.size());
        connection->dispatch(*msg);
    }

    StatusRecorder recorder;
    std::shared_ptr<DevConnection> connection;
    Calls calls;
};

// Main type decides the route and the sub type refines it: of the two 211 entries, both registered
// and both addressed by their own sequence number, the one with sub type 723 gets its callback.
TEST_F(RequestRouting, MessagesGoWhereTheirMainTypeSends)
{
    AsyncEntry list = entry(211, 723, 0, any(&Calls::typed), calls);
    AsyncEntry param = entry(211, 5, 0, any(&Calls::typed), calls);
    AsyncEntry heartbeat = entry(32, 0, 0, any(&Calls::typed), calls);
    AsyncEntry record = entry(111, 3, 0, any(&Calls::typed), calls);
    for (const AsyncEntry *e : {&list, &param, &heartbeat, &record})
        ASSERT_TRUE(connection->registerAsync(*e));

    receive(211, 723, list.head.seq, elementList(8, {{8, 8}}));
    EXPECT_EQ(calls.log, (Log{"typed 723 8"})) << "an unclaimed element list goes to its entry";
    calls.log.clear();
    receive(211, 5, param.head.seq);
    receive(32, 0, heartbeat.head.seq);
    EXPECT_TRUE(calls.log.empty()) << "other parameter answers are synchronous only; heartbeats are dropped";
    receive(111, 3, record.head.seq);
    EXPECT_EQ(calls.log, (Log{"typed 111 4"}));

    // No entry was registered for this one and its sequence number is 0. It goes to the
    // connection's message callback, with the sub type as the message number.
    receive(890, 12, 0, {9, 9});
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].number, 12u);
    EXPECT_EQ(recorder.messages()[0].data, (std::vector<uint8_t>{9, 9}));
}

TEST_F(RequestRouting, EntriesGoAfterTheirAnswerUnlessTheyStand)
{
    AsyncEntry once = entry(436, 0, 0, any(&Calls::typed), calls);
    AsyncEntry standing = entry(309, 0, 0, any(&Calls::typed), calls);
    AsyncEntry json = entry(429, 0, 0, any(&Calls::json), calls);
    for (const AsyncEntry *e : {&once, &standing, &json})
        ASSERT_TRUE(connection->registerAsync(*e));
    // The second round finds the 436 entry already removed while 309 is still there, which gives
    // three lines instead of four.
    for (int i = 0; i < 2; ++i) {
        receive(436, 0, once.head.seq);
        receive(309, 0, standing.head.seq);
    }
    EXPECT_EQ(calls.log, (Log{"typed 436 4", "typed 309 4", "typed 309 4"}));
    calls.log.clear();
    receive(429, 0, json.head.seq);
    receive(429, 0, json.head.seq);
    EXPECT_EQ(calls.log.size(), 2u) << "a JSON entry stays until its final answer";

    calls.log.clear();
    // Clearing must tell the remaining receivers that no answer will come. The 436 entry was used
    // up above and gets no call; 309 and 429 get one each in the order they were registered.
    connection->clearAsyncTable();
    EXPECT_EQ(calls.log, (Log{"typed 309 0", "json429 0"})) << "one call without data each, in order";
    receive(309, 0, standing.head.seq);
    EXPECT_EQ(calls.log.size(), 2u) << "the table is empty afterwards";
}

// Each case has its own main type, so entries left in the table by one case cannot collide with
// those of the next.
TEST_F(RequestRouting, DuplicateRegistrationsAreRefusedExceptStandingTypes)
{
    struct Case
    {
        const char *why;
        uint16_t main;
        bool secondAccepted;
    };
    const Case cases[] = {
        {"parameter answer", 211, false},
        {"record query", 111, false},
        {"standing 309", 309, true},
        {"standing 331", 331, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        AsyncEntry e = entry(c.main, 2, 0, any(&Calls::typed), calls);
        ASSERT_TRUE(connection->registerAsync(e));
        // Registers the identical entry again, with the same types and the same sequence number.
        EXPECT_EQ(connection->registerAsync(e), c.secondAccepted);
        AsyncEntry otherSub = e;
        otherSub.head.subType = 3;
        // A different sub type with a new sequence number is not a duplicate, even where the main
        // type refuses repeats.
        otherSub.head.seq = MsgHeadWrap::nextSeq();
        EXPECT_TRUE(connection->registerAsync(otherSub));
        connection->unregisterAsync(e.head.seq);
        EXPECT_TRUE(connection->registerAsync(e)) << "free again after unregistering";
    }
}
