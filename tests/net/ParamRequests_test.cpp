// Parameter requests: the answer unpacking on crafted payloads, and the exports end to end against a devsim
// child whose parameter store the test writes.
#include "CRequest.h"
#include "params/CParamUnpacker.h"
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "../support/Eventually.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

using Bytes = std::vector<uint8_t>;

// A sized structure: its length word, then bytes counting up from first.
Bytes sized(uint32_t len, uint8_t first = 1)
{
    // The length word counts itself, so sized(8, 50) is the word 8 followed by 50, 51, 52, 53. A
    // len below 4 has no room for that word.
    Bytes out(len, 0);
    put32(out.data(), len);
    for (uint32_t i = 4; i < len; ++i)
        out[i] = uint8_t(first + i - 4);
    return out;
}

std::string hex(const Bytes &bytes)
{
    // The high nibble comes first, so the bytes appear in the store's text in memory order.
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// What the callbacks saw, in order.
struct Seen
{
    // Guards the two vectors, which callbacks may fill from another thread. The sizes below are
    // not guarded by it, so a test sets them before it starts a request.
    std::mutex lock;
    std::vector<Bytes> structures, elements;
    uint32_t structSize = 0, elementSize = 0;

    // The callback is given no length, so it copies structSize bytes. That must match the size the
    // caller declared in its request, or the copy would run past the structure.
    static void onStructure(const void *s, void *user)
    {
        auto *self = static_cast<Seen *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        const auto *p = static_cast<const uint8_t *>(s);
        self->structures.emplace_back(p, p + self->structSize);
    }
    static void onElement(const void *e, void *user)
    {
        auto *self = static_cast<Seen *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        const auto *p = static_cast<const uint8_t *>(e);
        self->elements.emplace_back(p, p + self->elementSize);
    }
    // Records the sizes for the callbacks and passes this object as their user pointer, so the
    // object must outlive the unpacking call.
    kxnet::ParamTargets targets(uint32_t type, uint32_t paramSize, uint32_t listSize)
    {
        structSize = paramSize;
        elementSize = listSize;
        kxnet::ParamTargets t;
        t.msgType = type;
        t.paramSize = paramSize;
        t.param = &Seen::onStructure;
        t.listSize = listSize;
        t.list = &Seen::onElement;
        t.user = this;
        return t;
    }
};

// [u32 T][structure][u32 B] then {stride}{element} records.
Bytes queryAnswer(const Bytes &structure, const std::vector<std::pair<uint32_t, Bytes>> &records)
{
    Bytes list;
    for (const auto &[stride, element] : records) {
        // The record gets room for the larger of stride and element, so a stride that is too small
        // can be written without losing element bytes. A stride of 4 with an 8-byte element still
        // makes a 12-byte record whose first word says 4.
        Bytes r(4 + std::max<size_t>(stride, element.size()), 0);
        put32(r.data(), stride);
        std::memcpy(r.data() + 4, element.data(), element.size());
        list.insert(list.end(), r.begin(), r.end());
    }
    // The first four bytes are held free and filled last, because the total is known only then and
    // does not count itself. An 8-byte structure with one 8-byte element gives 4 + 8 + 4 + 12 = 28
    // bytes and a total of 24.
    Bytes out(4);
    out.insert(out.end(), structure.begin(), structure.end());
    out.resize(out.size() + 4);
    put32(out.data() + out.size() - 4, uint32_t(list.size()));
    out.insert(out.end(), list.begin(), list.end());
    put32(out.data(), uint32_t(out.size() - 4));
    return out;
}

TEST(ParamUnpack, PadsShortStructuresCutsNothingInPlaceAndKeepsTheDeviceWordOf524)
{
    struct Case
    {
        const char *why;
        uint32_t type, deviceLen, callerLen, expectWord;
    };
    // The length word normally becomes the caller's, so 12 bytes fitted to 32 read as 32. Type 524
    // differs only when the device's structure is the shorter one: the word then stays 12 although
    // the room behind it is still zero-filled.
    const Case cases[] = {
        {"shorter: zero-filled, caller's length", 100, 12, 32, 32},
        {"longer: in place, caller's length", 100, 40, 16, 16},
        {"524 shorter keeps the device's length", 524, 12, 32, 12},
        {"524 longer is rewritten all the same", 524, 40, 16, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Structure and element have the same device length but different contents, so one case
        // checks both paths and would notice if they were swapped.
        Bytes answer = queryAnswer(sized(c.deviceLen), {{c.deviceLen, sized(c.deviceLen, 50)}});
        Seen seen;
        ASSERT_TRUE(kxnet::CParamUnpacker::unpackQuery(answer.data(), uint32_t(answer.size()),
                                                       seen.targets(c.type, c.callerLen, c.callerLen)));
        ASSERT_EQ(seen.structures.size(), 1u);
        ASSERT_EQ(seen.elements.size(), 1u);
        for (const Bytes *got : {&seen.structures[0], &seen.elements[0]}) {
            EXPECT_EQ(get32(got->data()), c.expectWord);
            // For 12 device bytes and a 32-byte caller, offsets 12 to 31 must be zero. When the
            // device's structure is longer, kept equals callerLen and the loop has nothing to
            // check.
            const uint32_t kept = std::min(c.deviceLen, c.callerLen);
            for (uint32_t i = kept; i < c.callerLen; ++i)
                ASSERT_EQ((*got)[i], 0) << "byte " << i << " behind the device's structure";
        }
        EXPECT_EQ(seen.structures[0][4], 1);
        EXPECT_EQ(seen.elements[0][4], 50);
    }
}

TEST(ParamUnpack, RefusesLengthsThatDoNotAddUp)
{
    struct Case
    {
        const char *why;
        Bytes answer;
        size_t structuresBefore; // delivered before the fault was found
    };
    Bytes badTotal = queryAnswer(sized(8), {});
    // With an 8-byte structure and no records the answer is 16 bytes and the right total is 12.
    // Writing 16 makes the total count its own word.
    put32(badTotal.data(), uint32_t(badTotal.size()));
    Bytes structPastEnd = queryAnswer(sized(8), {});
    // Offset 4 is the structure's length word, directly behind the total.
    put32(structPastEnd.data() + 4, 4000);
    Bytes listPastEnd = queryAnswer(sized(8), {{8, sized(8)}});
    // Offset 12 is the list's byte count, behind the total and the 8-byte structure.
    put32(listPastEnd.data() + 12, 4000);
    Bytes elementPastList = queryAnswer(sized(8), {{8, sized(8)}});
    // The record starts at offset 16 with its stride, so offset 20 is the element's own length
    // word. The stride stays right and only the element claims too much.
    put32(elementPastList.data() + 20, 4000);
    // The faulty record comes first and a good one follows. No element may be delivered, so the
    // walk must not skip ahead to the good one.
    Bytes strideBelowElement = queryAnswer(sized(8), {{4, sized(8)}, {8, sized(8)}});
    // A fault in the total or the structure stops everything, while a fault in the list is found
    // after the structure has already gone to its callback. That is why the last three cases
    // expect one structure.
    const Case cases[] = {
        {"empty", {}, 0},
        {"only the total", {0, 0, 0, 0}, 0},
        {"no room for the structure's length word", {3, 0, 0, 0, 4, 0, 0}, 0},
        {"total is the size, not size - 4", badTotal, 0},
        {"total of 0", Bytes(12, 0), 0},
        {"structure past the payload", structPastEnd, 0},
        {"list past the payload", listPastEnd, 1},
        {"element past its list", elementPastList, 1},
        {"stride shorter than its element", strideBelowElement, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Bytes answer = c.answer;
        Seen seen;
        // An empty vector's data pointer may or may not be null, so null is passed explicitly to
        // fix what is tested.
        EXPECT_FALSE(kxnet::CParamUnpacker::unpackQuery(answer.empty() ? nullptr : answer.data(),
                                                        uint32_t(answer.size()), seen.targets(1, 16, 16)));
        EXPECT_EQ(seen.structures.size(), c.structuresBefore);
        EXPECT_TRUE(seen.elements.empty());
    }
}

TEST(ParamUnpack, TemporaryAnswerWalkStopsAtAZeroLengthAndTrailingBytesStayInTheDeclaredRoom)
{
    // Two structures, then a zero length word and more bytes.
    Bytes answer = sized(12, 1);
    Bytes second = sized(12, 30);
    answer.insert(answer.end(), second.begin(), second.end());
    // The payload is now 12 + 12 + 8 = 32 bytes, with the zero length word at offset 24.
    answer.insert(answer.end(), {0, 0, 0, 0, 9, 9, 9, 9});
    Seen seen;
    kxnet::ParamTargets t = seen.targets(0, 16, 16);
    // With no structure callback, what the test sees comes from the list callback and the buffer
    // alone.
    t.param = nullptr;
    // Without a buffer the payload must be whole structures: 32 bytes are not.
    EXPECT_FALSE(kxnet::CParamUnpacker::unpackTemporary(answer.data(), uint32_t(answer.size()), nullptr, 0, t));

    // With a buffer: structure padded to 16, then at most 6 trailing bytes, and the guard bytes untouched.
    Bytes buffer(16 + 6 + 8, 0xEE);
    EXPECT_TRUE(
        kxnet::CParamUnpacker::unpackTemporary(answer.data(), uint32_t(answer.size()), buffer.data(), 6, t));
    EXPECT_EQ(get32(buffer.data()), 16u);
    EXPECT_EQ(buffer[4], 1);
    // The device's structure ends at 12, so offsets 12 to 15 are padding that must overwrite the
    // 0xEE.
    EXPECT_EQ(buffer[12], 0);
    // The trailing bytes are a raw copy of what follows the first structure: the second one's
    // length word 12, unchanged, then its first two data bytes at offsets 20 and 21.
    EXPECT_EQ(get32(buffer.data() + 16), 12u);
    EXPECT_EQ(buffer[20], 30);
    for (size_t i = 22; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << "byte " << i << " outside the declared room";
    // The first structure is delivered as an element as well as being placed in the buffer. The
    // zero length word ends the walk without making the call fail.
    ASSERT_EQ(seen.elements.size(), 2u);
    EXPECT_EQ(seen.elements[1][4], 30);

    // With no trailing room declared, the buffer may be exactly one caller structure long, and the
    // bytes that follow the first structure are left out.
    Bytes none(16, 0xEE);
    EXPECT_TRUE(
        kxnet::CParamUnpacker::unpackTemporary(answer.data(), uint32_t(answer.size()), none.data(), 0, t));
    EXPECT_EQ(get32(none.data()), 16u);

    // A 20-byte structure does not fit a 16-byte caller here and the call fails, whereas
    // unpackQuery shortens a structure that is too long.
    Bytes tooLong = sized(20);
    Bytes small(16, 0);
    EXPECT_FALSE(
        kxnet::CParamUnpacker::unpackTemporary(tooLong.data(), uint32_t(tooLong.size()), small.data(), 0, t));
}

TEST(ParamRequestPacking, ElementListCarriesTheEmptyStructureWhenThereIsNone)
{
    const Bytes element = sized(8, 7);
    Bytes two = element;
    two.insert(two.end(), element.begin(), element.end());
    const Bytes packed = kxnet::CRequest::withElementList(nullptr, two.data(), 2);
    // [T][4-byte empty structure][B = 2 x 12][12][element][12][element]
    ASSERT_EQ(packed.size(), 4u + 4 + 4 + 2 * 12);
    // The packed size is 36, so the total is 32. The 8 at offset 12 is the element's length
    // without its stride word, which is why each record takes 12 bytes.
    EXPECT_EQ(get32(packed.data()), uint32_t(packed.size() - 4));
    EXPECT_EQ(get32(packed.data() + 4), 4u);
    EXPECT_EQ(get32(packed.data() + 8), 24u);
    EXPECT_EQ(get32(packed.data() + 12), 8u);
    // Offset 12 holds the stride and offset 16 the element's length word, so 20 is the element's
    // first data byte.
    EXPECT_EQ(packed[12 + 4 + 4], 7);
    EXPECT_TRUE(kxnet::CRequest::withElementList(nullptr, nullptr, 0).empty());
}

// ---- against devsim -------------------------------------------------------------------------------------

class ParamDevice : public testing::Test
{
protected:
    // The path must be set before givenStore or givenDevice runs, as both use it.
    void SetUp() override { storePath = dir.path() + "/store.json"; }

    void givenStore(const std::string &json)
    {
        std::ofstream(storePath) << json;
    }
    void givenDevice(std::vector<std::string> extra = {})
    {
        // Ends the old session before the next one is built. Assigning straight over it would
        // start the new device first, and two devices would share one store file for a while.
        session.reset();
        extra.insert(extra.begin(), {"--param-store", storePath});
        session = std::make_unique<DeviceSession>(simArgs("plain", extra));
        ASSERT_NE(session->sim.port(), 0);
        // Requests need a logged-in handle, so the helper returns only once the login has been
        // reported.
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    KXNetConnectionHandle handle() { return session->handle; }

    // The default main of 211 takes the plain query and any other value goes to the
    // default-parameter query as its main type. The element count is derived from the list's size,
    // so elementSize must not be zero and list should be a whole multiple of it.
    int queryEx(uint32_t type, Bytes &param, Bytes &list, uint32_t elementSize, uint32_t main = 211)
    {
        KXNetQueryParamParamEx q{};
        q.type = type;
        q.param = param.data();
        q.param_size = uint32_t(param.size());
        q.list_param = list.data();
        q.list_param_size = elementSize;
        q.list_param_count = uint32_t(list.size() / elementSize);
        return main == 211 ? KXNetQueryParamEx(handle(), &q) : KXNetQueryDefaultParamEx(handle(), &q, main);
    }

    TempDir dir;
    std::string storePath;
    std::unique_ptr<DeviceSession> session;
};

// Returns one member without outer braces, such as "100": {"struct": "0c00...", "elements": []},
// so that callers can join several with commas inside params or defaults.
std::string entryJson(uint32_t type, const Bytes &structure, const std::vector<Bytes> &elements)
{
    std::string out = "\"" + std::to_string(type) + "\": {\"struct\": \"" + hex(structure) + "\", \"elements\": [";
    for (size_t i = 0; i < elements.size(); ++i)
        out += (i ? ", \"" : "\"") + hex(elements[i]) + "\"";
    return out + "]}";
}

TEST_F(ParamDevice, QueryFitsTheDevicesStructuresToTheCallersTypes)
{
    givenStore("{\"params\": {" + entryJson(100, sized(12), {sized(8, 40), sized(8, 50), sized(8, 60)}) + ", " +
               entryJson(524, sized(12), {}) + ", " + entryJson(101, sized(40), {}) + "}, \"defaults\": {" +
               entryJson(100, sized(20, 90), {}) + "}}");
    givenDevice();

    // The 0xAA fill proves the padding is written by the query: offset 20 lies behind the device's
    // 12 bytes and must turn to 0.
    Bytes param(32, 0xAA), list(2 * 16, 0);
    // Three elements into an array of two: filled, the third dropped, still success.
    EXPECT_EQ(queryEx(100, param, list, 16), KXNET_OK);
    EXPECT_EQ(get32(param.data()), 32u);
    EXPECT_EQ(param[4], 1);
    EXPECT_EQ(param[20], 0) << "padding behind the device's 12 bytes";
    EXPECT_EQ(get32(list.data()), 16u);
    EXPECT_EQ(list[4], 40);
    EXPECT_EQ(list[16 + 4], 50);

    Bytes keep(32, 0xAA), none(16, 0);
    EXPECT_EQ(queryEx(524, keep, none, 16), KXNET_OK);
    EXPECT_EQ(get32(keep.data()), 12u);

    Bytes cut(16, 0);
    EXPECT_EQ(queryEx(101, cut, none, 16), KXNET_OK);
    EXPECT_EQ(get32(cut.data()), 16u);
    // The content counts up from 1 at offset 4, so offset 15 holds 12. The cut keeps the leading
    // bytes and reaches the end of the caller's room.
    EXPECT_EQ(cut[15], 12);

    Bytes defaults(32, 0);
    // Type 100 is in both sections of the store. A first byte of 90 instead of 1 shows that 217
    // reads the defaults.
    EXPECT_EQ(queryEx(100, defaults, none, 16, 217), KXNET_OK);
    EXPECT_EQ(defaults[4], 90);
}

TEST_F(ParamDevice, BrokenAnswersAndRefusalsCallNothing)
{
    givenStore("{\"params\": {" + entryJson(300, sized(12), {sized(8)}) + ", " + entryJson(301, sized(12), {}) +
               "}}");
    // Result 50 is reported as missing authority and 7 as a plain failure. Type 303 is in neither
    // the store nor these arguments, which also ends as a failure.
    givenDevice({"--param-fault", "300=bad-total", "--param-result", "301=50", "--param-result", "302=7",
                 "--param-result", "5000=50"});
    struct Case
    {
        uint32_t type;
        int expect;
    };
    for (const Case c : {Case{300, KXNET_FAILED}, Case{301, KXNET_NO_AUTHORITY}, Case{302, KXNET_FAILED},
                         Case{303, KXNET_FAILED}}) {
        SCOPED_TRACE(c.type);
        Seen seen;
        KXNetQueryParamParam q{};
        q.type = c.type;
        q.param_size = 16;
        q.param_callback = &Seen::onStructure;
        q.list_param_size = 16;
        q.list_callback = &Seen::onElement;
        q.user_param = &seen;
        seen.structSize = seen.elementSize = 16;
        EXPECT_EQ(KXNetQueryParam(handle(), &q), c.expect);
        // For type 300 the structure itself is well formed, but the wrong total is found before
        // anything is delivered.
        EXPECT_TRUE(seen.structures.empty());
        EXPECT_TRUE(seen.elements.empty());
    }
    Bytes s = sized(12);
    KXNetSetParamParam set{};
    // Result 50 must map to the same return value when setting a parameter and in the temporary
    // query below.
    set.type = 301;
    set.param = s.data();
    EXPECT_EQ(KXNetSetParam(handle(), &set), KXNET_NO_AUTHORITY);

    Bytes buffer(16, 0);
    KXNetQueryTemporaryParamParam t{};
    t.main_type = 5000;
    t.param = buffer.data();
    t.param_size = 16;
    EXPECT_EQ(KXNetQueryTemporaryParam(handle(), &t), KXNET_NO_AUTHORITY);
}

TEST_F(ParamDevice, ASetValueIsAnsweredByANewDeviceOnTheSameStore)
{
    // The store starts empty, so what the second device answers can only come from the set
    // request.
    givenStore("{}");
    givenDevice();
    Bytes s = sized(24, 70);
    Bytes elements = sized(8, 80);
    const Bytes second = sized(8, 81);
    // The elements lie back to back, each starting with its own length word. No size is passed for
    // them, only the count.
    elements.insert(elements.end(), second.begin(), second.end());
    KXNetSetParamParam set{};
    set.type = 410;
    set.param = s.data();
    set.list_param = elements.data();
    set.list_param_count = 2;
    ASSERT_EQ(KXNetSetParam(handle(), &set), KXNET_OK);

    // The first device is gone by now, so the values must have reached the store file.
    givenDevice();
    Bytes param(24, 0), list(3 * 8, 0);
    ASSERT_EQ(queryEx(410, param, list, 8), KXNET_OK);
    EXPECT_EQ(param, s);
    EXPECT_EQ(list[4], 80);
    EXPECT_EQ(list[8 + 4], 81);
    EXPECT_EQ(get32(list.data() + 16), 0u) << "only two elements were set";
}

TEST_F(ParamDevice, TemporaryQueryAgainstAZeroLengthWordEnds)
{
    Bytes raw = sized(12, 5);
    // Raw entries are keyed as main type, slash, sub type, and hold the answer's bytes in hex.
    givenStore("{\"raw\": {\"5100/0\": \"" + hex(raw) + "\", \"5101/3\": \"0102030405\"}}");
    givenDevice({"--param-fault", "5100=zero-length"});
    Seen seen;
    seen.elementSize = 12;
    Bytes buffer(12 + 8, 0);
    KXNetQueryTemporaryParamParam t{};
    t.main_type = 5100;
    t.param = buffer.data();
    t.param_size = 12;
    t.list_param_size = 12;
    t.list_callback = &Seen::onElement;
    t.user_param = &seen;
    t.trailing_capacity = 8;
    EXPECT_EQ(KXNetQueryTemporaryParam(handle(), &t), KXNET_OK);
    EXPECT_EQ(seen.elements.size(), 1u);
    // The zero length word takes offsets 12 to 15 and the marker follows at 16. The walk for
    // elements stops at that word, hence one element, while the trailing copy carries on over it.
    EXPECT_EQ(get32(buffer.data() + 16), 0x11111111u) << "the bytes behind the structure, in the room given";

    // With no list size and no callback the answer is treated as plain bytes: five are stored,
    // three fit, and no length word is expected in them.
    Bytes rawAnswer(3, 0);
    KXNetQueryTemporaryParamParam r{};
    r.main_type = 5101;
    r.sub_type = 3;
    r.param = rawAnswer.data();
    r.param_size = 3;
    EXPECT_EQ(KXNetQueryTemporaryParam(handle(), &r), KXNET_OK);
    EXPECT_EQ(rawAnswer, (Bytes{1, 2, 3}));
}

// JSON answers gathered by an asynchronous request.
struct JsonAnswers
{
    std::atomic<int> count{0};
    std::mutex lock;
    std::string last;
    static void onQuery(const void *text, uint32_t length, void *user, uint32_t)
    {
        auto *self = static_cast<JsonAnswers *>(user);
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->last.assign(static_cast<const char *>(text), length);
        }
        // Raised only after the text is stored, so a test that has seen the count rise finds that
        // answer, or a later one, in last.
        ++self->count;
    }
};

TEST_F(ParamDevice, JsonPagesAnswerEveryPartWhileTheRequestStaysOpenAndNothingAfterItsStop)
{
    givenStore("{\"pages\": {\"Clock\": {\"ShowClock\": 1}}}");
    givenDevice({"--json-answers", "3"});
    const std::string set = R"({"msgType":"setClock","data":{"ShowClock":0,"Style":2}})";
    KXNetParamJsonParam s{};
    s.main_type = 429;
    s.param = set.data();
    s.param_size = uint32_t(set.size());
    // The set is finished before the queries start, which lets the check for Style 2 below rely on
    // it.
    ASSERT_EQ(KXNetSetParamJson(handle(), &s), 1);

    const std::string get = R"({"msgType":"getClock"})";
    JsonAnswers open, closed;
    KXNetParamJsonParam q{};
    q.main_type = 429;
    q.param = get.data();
    q.param_size = uint32_t(get.size());
    q.callback.query = &JsonAnswers::onQuery;
    q.user_param = &open;
    // final_flag is still 0 here, so this request takes all three answers. The next one sets it to
    // 1 and ends after its first.
    const uint32_t id = KXNetAsyncStartQueryParamJson(handle(), &q);
    ASSERT_NE(id, 0u);
    q.user_param = &closed;
    q.final_flag = 1;
    ASSERT_NE(KXNetAsyncStartQueryParamJson(handle(), &q), 0u);
    ASSERT_TRUE(kxtest::eventually([&] { return open.count == 3 && closed.count == 1; }, std::chrono::seconds(20)));
    {
        std::lock_guard<std::mutex> guard(open.lock);
        EXPECT_NE(open.last.find("\"Style\":2"), std::string::npos) << open.last;
    }

    // Once stopped, a further answer to the same request id reaches nobody.
    KXNetAsyncStopQueryParamJson(handle(), id);
    // Builds the message the device is told to send: a 12-byte head with the type at offset 0 and
    // the stopped request's id at 4, then the JSON text.
    Bytes message(12, 0);
    put16(message.data(), 429);
    put32(message.data() + 4, id);
    const std::string text = R"({"late":1})";
    message.insert(message.end(), text.begin(), text.end());
    auto answer = std::make_unique<kxnet::MsgBuf>();
    ASSERT_TRUE(session->knob(kSendMessage, message, *answer));
    // The worker handles messages in order: a second knob's answer comes after the late message.
    ASSERT_TRUE(session->knob(kCounters, {}, *answer));
    EXPECT_EQ(open.count, 3);

    // The synchronous query takes the first of the device's answers.
    EXPECT_EQ(KXNetQueryParamJson(handle(), &q), 1);
    // The structure still names closed as its user pointer, so its count goes from 1 to 2, though
    // the device sends three answers.
    EXPECT_EQ(closed.count, 2);
}

// Whether devsim sends alarm reports now (fifth word of its session counters).
bool subscribed(DeviceSession &session)
{
    auto answer = std::make_unique<kxnet::MsgBuf>();
    // The size is checked first because the fifth word occupies bytes 16 to 19 of the payload.
    return session.knob(kCounters, {}, *answer) && answer->head.size >= 20 && get32(answer->payload() + 16) == 1;
}

TEST(AlarmSubscription, FollowsTheCallersChoiceAcrossLogins)
{
    DeviceSession session(simArgs("plain"), true);
    ASSERT_NE(session.sim.port(), 0);
    ASSERT_TRUE(session.recorder.waitFor(KXNetMsgLoginSuccess));
    EXPECT_FALSE(subscribed(session));
    KXNetAlarmSubscribe(session.handle, 1);
    ASSERT_TRUE(kxtest::eventually([&] { return subscribed(session); }, std::chrono::seconds(20)));

    // A new login carries the choice; a change while it is on its way is sent once it succeeds.
    auto answer = std::make_unique<kxnet::MsgBuf>();
    session.knob(kDrop, {}, *answer);
    KXNetAlarmSubscribe(session.handle, 0);
    // The first login success is already recorded, so the wait is for a second one.
    ASSERT_TRUE(session.recorder.waitFor(KXNetMsgLoginSuccess, 2));
    ASSERT_TRUE(kxtest::eventually([&] { return !subscribed(session); }, std::chrono::seconds(20)));
}

// What a remote test's callback got.
struct TestAnswer
{
    std::mutex lock;
    std::vector<Bytes> answers;
    std::vector<uint32_t> types, sizes;
    std::vector<bool> nulls;
    static void onAnswer(uint32_t type, const void *data, uint32_t size, void *user)
    {
        auto *self = static_cast<TestAnswer *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        const auto *p = static_cast<const uint8_t *>(data);
        self->types.push_back(type);
        self->sizes.push_back(size);
        // An answer without data and one with a null pointer both give an empty vector, so the
        // pointer's state and the size are kept separately.
        self->nulls.push_back(p == nullptr);
        self->answers.emplace_back(p, p + (p ? size : 0));
    }
    // Takes the lock because tests poll it while the callback may be appending.
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return answers.size();
    }
};

TEST_F(ParamDevice, PtzControlAndRemoteTestsCarryTheDevicesBytes)
{
    // The 40 bytes run from 0x80 to 0xA7, longer than the 32 that may be copied, so the limit is
    // really reached.
    Bytes ptz(40);
    for (size_t i = 0; i < ptz.size(); ++i)
        ptz[i] = uint8_t(0x80 + i);
    givenStore("{\"params\": {" + entryJson(723, sized(8), {sized(8, 20), sized(12, 40)}) + "}, \"raw\": {\"101/52\": \"" +
               hex(ptz) + "\", \"5200/1\": \"0a0b0c0d0e\"}}");
    givenDevice();

    // Command 52 copies at most 32 answer bytes behind the channel word.
    KXNetPTZControlParam block{};
    block.channel = 3;
    ASSERT_EQ(KXNetPTZControl(handle(), 52, &block), KXNET_OK);
    EXPECT_EQ(block.channel, 3u);
    // The block is viewed as bytes: the channel word, then 32 answer bytes at offsets 4 to 35. The
    // word at 36 stays zero from the initialisation.
    Bytes after(sizeof block);
    std::memcpy(after.data(), &block, sizeof block);
    EXPECT_EQ(Bytes(after.begin() + 4, after.begin() + 36), Bytes(ptz.begin(), ptz.begin() + 32));
    EXPECT_EQ(get32(after.data() + 36), 0u) << "nothing past 32 bytes";
    EXPECT_EQ(KXNetPTZControl(handle(), 7, nullptr), KXNET_OK);

    Bytes reply(3, 0);
    // Five bytes are stored but the reply has room for three, so the rest is dropped and the call
    // still succeeds.
    KXNetReqControlParam control{};
    control.main_type = 5200;
    control.sub_type = 1;
    control.rsp_param = reply.data();
    control.rsp_param_size = uint32_t(reply.size());
    ASSERT_EQ(KXNetReqControl(handle(), &control), 1);
    EXPECT_EQ(reply, (Bytes{0x0a, 0x0b, 0x0c}));

    // The element-list test: the elements, each with its own length, back to back.
    TestAnswer answer;
    Bytes request = sized(8);
    KXNetRemoteTestParam test{};
    test.type = 723;
    test.param = request.data();
    test.user_param = &answer;
    test.callback = &TestAnswer::onAnswer;
    ASSERT_NE(KXNetRemoteTestEx(handle(), &test), 0u);
    ASSERT_TRUE(kxtest::eventually([&] { return answer.count() == 1; }, std::chrono::seconds(20)));
    // The expected answer is 8 + 12 = 20 bytes. The stride words of the list are not passed on, so
    // a reader steps by each element's own length.
    Bytes expected = sized(8, 20);
    const Bytes second = sized(12, 40);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(answer.types[0], 723u);
    EXPECT_EQ(answer.answers[0], expected);
    EXPECT_EQ(KXNetRemoteTestStopEx(handle(), &test, 0), 0) << "request id 0 does nothing";
}

TEST_F(ParamDevice, AnswersWithoutElementsAreWholeAnswers)
{
    // The structure is only its length word; the device sends no elements.
    givenStore("{\"params\": {" + entryJson(610, sized(4), {}) + ", " + entryJson(723, sized(4), {}) + "}}");
    struct Case
    {
        const char *why;
        std::vector<std::string> knobs;
    };
    // With a 4-byte structure the first form is 12 bytes long with a total of 8, the second 8
    // bytes with a total of 4. Both must count as success.
    const Case cases[] = {
        {"a list of 0 bytes: [T][S][B = 0]", {}},
        {"no list at all: the 8-byte [T][S]", {"--param-fault", "610=no-list", "--param-fault", "723=no-list"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        givenDevice(c.knobs);
        Seen seen;
        KXNetQueryParamParam q{};
        q.type = 610;
        q.param_size = 16;
        q.param_callback = &Seen::onStructure;
        q.list_param_size = 16;
        q.list_callback = &Seen::onElement;
        q.user_param = &seen;
        seen.structSize = seen.elementSize = 16;
        EXPECT_EQ(KXNetQueryParam(handle(), &q), KXNET_OK);
        ASSERT_EQ(seen.structures.size(), 1u);
        // The device's 4-byte structure is padded to the caller's 16, and its length word is
        // rewritten from 4 to 16.
        EXPECT_EQ(seen.structures[0], (Bytes{16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(seen.elements.empty());

        TestAnswer answer;
        Bytes request = sized(8);
        KXNetRemoteTestParam test{};
        test.type = 723;
        test.param = request.data();
        test.user_param = &answer;
        test.callback = &TestAnswer::onAnswer;
        ASSERT_EQ(KXNetRemoteTest(handle(), &test), 1);
        ASSERT_TRUE(kxtest::eventually([&] { return answer.count() == 1; }, std::chrono::seconds(20)));
        std::lock_guard<std::mutex> guard(answer.lock);
        EXPECT_EQ(answer.types[0], 723u);
        // The callback still runs once when there are no elements, with a null pointer and size 0,
        // so the caller learns that the test has finished.
        EXPECT_TRUE(answer.nulls[0]);
        EXPECT_EQ(answer.sizes[0], 0u);
    }
}

} // namespace
