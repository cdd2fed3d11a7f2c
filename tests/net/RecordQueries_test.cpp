// Record, picture and log searches against a devsim child whose record catalogue spans midnight.
#include "WireDateTime.h"
#include "support/DeviceSession.h"
#include "support/NetTestSupport.h"

#include "../support/Eventually.h"

#include <gtest/gtest.h>

#include <kxnet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kxnet_test;

namespace {

using Bytes = std::vector<uint8_t>;

// Narrows plain ints to the field widths of KXNetDateTime so that tests can write dates as
// literals. The casts are needed because brace initialisation rejects an int variable for a
// narrower field. Nothing checks ranges, and the last member is set to 0.
KXNetDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    return KXNetDateTime{uint16_t(year), uint8_t(month), uint8_t(day), uint8_t(hour), uint8_t(minute),
                         uint8_t(second), 0};
}

// Records one by one (each copied with its own length word) and the end marks.
struct Records
{
    // Held by the three callbacks and by endsSeen(), so a test that polls endsSeen() gets a
    // consistent sum while answers are still being delivered.
    std::mutex lock;
    std::vector<Bytes> records;
    int ends = 0;
    int arrays = 0;
    uint32_t arrayCount = 0;
    int noRight = 0;

    // A null record is the end mark and is counted. Other records are copied whole, so a test can
    // look at them after the callback has returned.
    static void onRecord(const void *record, void *user)
    {
        auto *self = static_cast<Records *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (!record) {
            ++self->ends;
            return;
        }
        const auto *r = static_cast<const uint8_t *>(record);
        // The length word at the start counts itself, so a record whose first word is 28 is kept
        // as 28 bytes including that word.
        self->records.emplace_back(r, r + get32(r));
    }
    // Keeps the count and ignores the records pointer, so an answer of (NULL, 0) still counts as
    // one delivery.
    static void onArray(const void *, uint32_t count, void *user)
    {
        auto *self = static_cast<Records *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->arrays;
        self->arrayCount = count;
    }
    static void onNoRight(const void *info, void *user)
    {
        auto *self = static_cast<Records *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // Adds the first byte of the block instead of 1. A test that waits for exactly 1 therefore
        // also checks that the byte is 1.
        self->noRight += static_cast<const uint8_t *>(info)[0];
    }
    // Sums the three ways a search can finish, so the same wait works for record, array and
    // refused searches. Comparing the sum with 1 also shows a second end mark or an end mark after
    // a refusal.
    int endsSeen()
    {
        std::lock_guard<std::mutex> guard(lock);
        return ends + arrays + noRight;
    }
};

// Files of ten minutes from 23:50 on 1 March to 00:25 on 2 March on channel 1; a picture on 2 March.
const std::vector<std::string> kCatalogue = {"--record", "1=2026-03-01T23:50:00..2026-03-02T00:25:00:4",
                                             "--picture", "1=2026-03-02T08:00:00"};

class RecordSearch : public testing::Test
{
protected:
    // Starts the simulator with the catalogue plus the test's own switches and waits for the
    // login, because the queries run on the handle of a logged-in session.
    void givenDevice(std::vector<std::string> extra = {})
    {
        extra.insert(extra.begin(), kCatalogue.begin(), kCatalogue.end());
        session = std::make_unique<DeviceSession>(simArgs("plain", extra));
        ASSERT_NE(session->sim.port(), 0);
        ASSERT_TRUE(session->recorder.waitFor(KXNetMsgLoginSuccess));
    }
    // Builds a search for the whole of 2 March on channel 1. The address of `into` is stored as
    // the user pointer, so the object must outlive the search, including an asynchronous one.
    KXNetQueryRecordByDayParam day(uint32_t type, Records &into)
    {
        KXNetQueryRecordByDayParam d{};
        d.channel = 1;
        d.begin = at(2026, 3, 2, 0, 0, 0);
        d.end = at(2026, 3, 2, 23, 59, 59);
        d.type = type;
        // The type decides which callback member is read, so the two must agree. Types up to
        // KXNET_DAY_NEW_DETAIL deliver record by record; KXNET_DAY_DETAIL_ARRAY lies above it and
        // gets the array callback.
        if (type <= KXNET_DAY_NEW_DETAIL)
            d.callback.records = &Records::onRecord;
        else
            d.callback.array = &Records::onArray;
        d.user_param = &into;
        d.status_callback = &Records::onNoRight;
        return d;
    }
    // Created in givenDevice() and not in a SetUp(), because the simulator's switches differ from
    // test to test.
    std::unique_ptr<DeviceSession> session;
};

// The simulator is told to send 20-byte records, shorter than the client's own. The catalogue span
// gives files starting at 23:50, 00:00, 00:10 and 00:20; the first ends at midnight and belongs to
// 1 March, so the day search yields three.
TEST_F(RecordSearch, DayFilesArrivePaddedToTheClientsRecordWithAnEndMark)
{
    givenDevice({"--record-size", "20"});
    Records got;
    KXNetQueryRecordByDayParam d = day(KXNET_DAY_DETAIL, got);
    ASSERT_EQ(KXNetSyncQueryRecordFileByDay(session->handle, &d), KXNET_OK);
    ASSERT_EQ(got.records.size(), 3u);
    EXPECT_EQ(got.ends, 1);
    const char *begins[] = {"2026-03-02 00:00:00", "2026-03-02 00:10:00", "2026-03-02 00:20:00"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Bytes &r = got.records[i];
        ASSERT_EQ(r.size(), size_t(KXNET_RECORD_DETAIL_SIZE));
        KXNetDateTime b, e;
        // The record holds its length at 0, the begin time at 4 and the end time at 12, eight
        // bytes each. The device's 20 bytes end there, so the words at 20 and 24 can only come
        // from the client's padding.
        std::memcpy(&b, r.data() + 4, 8);
        std::memcpy(&e, r.data() + 12, 8);
        EXPECT_EQ(kxnet::dateTimeText(b), begins[i]);
        EXPECT_EQ(get32(r.data() + 20), 0u) << "bytes past the device's 20 are zero";
        EXPECT_EQ(get32(r.data() + 24), 0u);
    }

    // An empty day: only the end mark.
    Records none;
    KXNetQueryRecordByDayParam empty = day(KXNET_DAY_DETAIL, none);
    empty.begin = at(2026, 3, 5, 0, 0, 0);
    empty.end = at(2026, 3, 5, 23, 59, 59);
    ASSERT_EQ(KXNetSyncQueryRecordFileByDay(session->handle, &empty), KXNET_OK);
    EXPECT_TRUE(none.records.empty());
    EXPECT_EQ(none.ends, 1);

    // The array forms are asynchronous only.
    Records refused;
    KXNetQueryRecordByDayParam array = day(KXNET_DAY_DETAIL_ARRAY, refused);
    EXPECT_EQ(KXNetSyncQueryRecordFileByDay(session->handle, &array), KXNET_FAILED);
    // Type 5 is refused by the asynchronous call as well. That call signals failure with 0 in
    // place of a request number, while the waiting call returns a status.
    array.type = 5;
    EXPECT_EQ(KXNetAsyncQueryRecordFileByDay(session->handle, &array), 0u);
}

// Setting `extended` leaves the callback form as it is, so the records alone would not show which
// request was sent. The sub type is therefore looked up in the log text, after the log has been
// closed.
TEST_F(RecordSearch, ExtendedNewFormTravelsAsSubType106WithFullRecords)
{
    TempLog log;
    givenDevice();
    Records got;
    KXNetQueryRecordByDayParam d = day(KXNET_DAY_NEW_DETAIL, got);
    d.extended = 1;
    ASSERT_EQ(KXNetSyncQueryRecordFileByDay(session->handle, &d), KXNET_OK);
    ASSERT_EQ(got.records.size(), 3u);
    EXPECT_EQ(got.records[0].size(), size_t(KXNET_NEW_RECORD_DETAIL_SIZE));
    // The 4 is the suffix of the span in kCatalogue. It sits at offset 20, just past what a
    // 20-byte record could carry.
    EXPECT_EQ(get32(got.records[0].data() + 20), 4u) << "record type of the span";
    log.close();
    EXPECT_NE(log.text().find("MsgType=112, MsgSubType=106"), std::string::npos);
}

// The one recorded span crosses midnight, so it must be reported as two days, 1 and 2 March,
// although it lasts only 35 minutes.
TEST_F(RecordSearch, MonthOutlineNamesTheDaysWithRecordings)
{
    givenDevice();
    Records got;
    KXNetQueryRecordByMonthParam m{};
    // Bit n of the mask stands for channel n, so channel 1 is bit 1 and not bit 0.
    m.channel_mask[0] = 1u << 1;
    m.begin = at(2026, 3, 1, 0, 0, 0);
    m.end = at(2026, 3, 31, 23, 59, 59);
    m.outline_callback = &Records::onRecord;
    m.user_param = &got;
    ASSERT_EQ(KXNetSyncQueryRecordFileByMonth(session->handle, &m), KXNET_OK);
    ASSERT_EQ(got.records.size(), 2u);
    // The date starts at offset 4 with a 16-bit year, followed by month and day in one byte each,
    // which puts the day at offset 7.
    EXPECT_EQ(got.records[0][7], 1);
    EXPECT_EQ(got.records[1][7], 2);
    EXPECT_EQ(get16(got.records[1].data() + 4), 2026);

    // Another channel has none; the array form reports (NULL, 0).
    Records other;
    m.channel_mask[0] = 1u << 2;
    // The record callback is cleared so that the array callback is the one form left in the reused
    // parameter block.
    m.outline_callback = nullptr;
    m.outline_array_callback = &Records::onArray;
    m.user_param = &other;
    ASSERT_NE(KXNetAsyncQueryRecordFileByMonth(session->handle, &m), 0u);
    ASSERT_TRUE(kxtest::eventually([&] { return other.endsSeen() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(other.arrayCount, 0u);

    // With neither callback set there is nowhere to deliver to, and the request is refused with 0.
    m.outline_array_callback = nullptr;
    EXPECT_EQ(KXNetAsyncQueryRecordFileByMonth(session->handle, &m), 0u);
}

TEST_F(RecordSearch, AsynchronousFormsDeliverOnlyWithAUserPointer)
{
    givenDevice();
    Records array, silent, marker;
    KXNetQueryRecordByDayParam d = day(KXNET_DAY_DETAIL_ARRAY, array);
    ASSERT_NE(KXNetAsyncQueryRecordFileByDay(session->handle, &d), 0u);
    KXNetQueryRecordByDayParam q = day(KXNET_DAY_DETAIL, silent);
    // The request is still accepted without a user pointer; what changes is that neither records
    // nor an end mark reach the callback.
    q.user_param = nullptr;
    ASSERT_NE(KXNetAsyncQueryRecordFileByDay(session->handle, &q), 0u);
    // A later search on the same connection is answered after the two above.
    KXNetQueryRecordByDayParam last = day(KXNET_DAY_DETAIL, marker);
    ASSERT_NE(KXNetAsyncQueryRecordFileByDay(session->handle, &last), 0u);
    // Silence cannot be waited for directly. Once the marker's end mark is in, the two earlier
    // answers have been handled, so the zero counts below mean that nothing was delivered and not
    // that it is still to come.
    ASSERT_TRUE(kxtest::eventually([&] { return marker.endsSeen() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(array.arrays, 1);
    EXPECT_EQ(array.arrayCount, 3u);
    EXPECT_EQ(silent.endsSeen(), 0);
    EXPECT_TRUE(silent.records.empty());
}

// The same device result, 50, surfaces in two ways: the waiting call returns KXNET_NO_AUTHORITY
// and makes no callback, while the asynchronous call is accepted first and reports the refusal
// later through status_callback.
TEST_F(RecordSearch, NoAuthorityIsTwoWhenWaitingAndAStatusCallbackOtherwise)
{
    givenDevice({"--record-result", "50"});
    Records sync, async;
    KXNetQueryRecordByDayParam d = day(KXNET_DAY_DETAIL, sync);
    EXPECT_EQ(KXNetSyncQueryRecordFileByDay(session->handle, &d), KXNET_NO_AUTHORITY);
    EXPECT_EQ(sync.endsSeen(), 0);
    KXNetQueryRecordByDayParam a = day(KXNET_DAY_DETAIL, async);
    ASSERT_NE(KXNetAsyncQueryRecordFileByDay(session->handle, &a), 0u);
    ASSERT_TRUE(kxtest::eventually([&] { return async.noRight == 1; }, std::chrono::seconds(20)));

    KXNetQueryRecordParam q{};
    q.type = 101;
    q.detail_callback = &Records::onRecord;
    q.user_param = &sync;
    EXPECT_EQ(KXNetNewQueryRecordEx(session->handle, &q), KXNET_FAILED) << "the new form reports 50 as 0";
}

// Picture search and deletion on the older block.
struct Deleted
{
    // Static because onDeleted() ignores its second argument and so has no object to write into.
    static std::atomic<int> calls;
    static std::atomic<uint32_t> result;
    static void onDeleted(uint32_t r, const void *)
    {
        // The result is stored before the count goes up, so a test that has seen calls reach 1
        // reads the result of that call.
        result = r;
        ++calls;
    }
};
std::atomic<int> Deleted::calls{0};
// Starts at 99 so that the expected 0 can only have been written by the callback.
std::atomic<uint32_t> Deleted::result{99};

// Searches, deletes and searches again over the same day. The second search must give an end mark
// without records, which shows that the deletion took effect on the device and was not merely
// acknowledged.
TEST_F(RecordSearch, StoredPicturesAreFoundAndDeleted)
{
    givenDevice();
    // Fills the raw request block by hand: a 32-bit 1, the begin time at offset 4 and the end time
    // at 12. Types 104 (search) and 105 (delete) share this layout.
    auto request = [](uint32_t type) {
        KXNetQueryRecordParam q{};
        q.type = type;
        put32(q.req, 1);
        KXNetDateTime b = at(2026, 3, 2, 0, 0, 0), e = at(2026, 3, 2, 23, 59, 59);
        std::memcpy(q.req + 4, &b, 8);
        std::memcpy(q.req + 12, &e, 8);
        return q;
    };
    Records found;
    KXNetQueryRecordParam q = request(104);
    q.detail_callback = &Records::onRecord;
    q.user_param = &found;
    ASSERT_NE(KXNetQueryOrDelPicture(session->handle, &q), 0u);
    ASSERT_TRUE(kxtest::eventually([&] { return found.endsSeen() == 1; }, std::chrono::seconds(20)));
    ASSERT_EQ(found.records.size(), 1u);
    KXNetDateTime when;
    std::memcpy(&when, found.records[0].data() + 4, 8);
    EXPECT_EQ(kxnet::dateTimeText(when), "2026-03-02 08:00:00");

    KXNetQueryRecordParam del = request(105);
    del.outline_callback.deleted = &Deleted::onDeleted;
    ASSERT_NE(KXNetQueryOrDelPicture(session->handle, &del), 0u);
    ASSERT_TRUE(kxtest::eventually([&] { return Deleted::calls == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(Deleted::result, 0u);

    Records after;
    q.user_param = &after;
    ASSERT_NE(KXNetQueryOrDelPicture(session->handle, &q), 0u);
    ASSERT_TRUE(kxtest::eventually([&] { return after.endsSeen() == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(after.records.empty());
    // Type 101 is valid for the record search but is refused here, before any request number is
    // given out.
    q.type = 101;
    EXPECT_EQ(KXNetQueryOrDelPicture(session->handle, &q), 0u);
}

struct LogAnswer
{
    Bytes data;
    // Replaces earlier contents with a copy. There is no lock as in Records, because the tests
    // read `data` after KXNetQueryLog has returned.
    static void onLog(const void *data, uint32_t size, void *user)
    {
        const auto *p = static_cast<const uint8_t *>(data);
        static_cast<LogAnswer *>(user)->data.assign(p, p + size);
    }
};

// Converts in UTC. The fields run from seconds up to year, the reverse of KXNetDateTime, and tm
// counts months from 0 and years from 1900. A time of 0 becomes 0, 0, 0, 0, 1, 1, 1970.
KXNetLogTime logTime(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    return KXNetLogTime{0,
                        uint8_t(tm.tm_sec),
                        uint8_t(tm.tm_min),
                        uint8_t(tm.tm_hour),
                        uint8_t(tm.tm_mday),
                        uint8_t(tm.tm_mon + 1),
                        uint16_t(tm.tm_year + 1900)};
}

// Logging in and setting one parameter leave two kinds of entry in the device's log, 3 and 1. The
// queries then narrow by kind and by time to show that both filters are applied.
TEST_F(RecordSearch, LogQueryReturnsWhatTheDeviceLogged)
{
    TempDir dir;
    givenDevice({"--param-store", dir.path() + "/store.json"});
    const std::string set = R"({"msgType":"setClock","data":{"ShowClock":1}})";
    KXNetParamJsonParam s{};
    s.main_type = 429;
    s.param = set.data();
    s.param_size = uint32_t(set.size());
    ASSERT_EQ(KXNetSetParamJson(session->handle, &s), 1);

    const std::time_t now = std::time(nullptr);
    // A window of an hour on both sides of now covers the entries just made. The 255 lets both
    // kinds through, where a 1 in the same field restricts the answer to kind 1.
    KXNetLogCondition condition{logTime(now - 3600), logTime(now + 3600), 255, 0};
    LogAnswer all;
    KXNetQueryLogParam q{&condition, &all, &LogAnswer::onLog};
    ASSERT_EQ(KXNetQueryLog(session->handle, &q), KXNET_OK);
    ASSERT_GE(all.data.size(), 8u);
    const uint32_t count = get32(all.data.data());
    ASSERT_EQ(get32(all.data.data() + 4), 64u);
    // The answer is a count word, an entry size word and then the entries. With two entries it is
    // 8 + 2 * 64 = 136 bytes, and the kind of the second is at 8 + 64 + 9 = 81.
    ASSERT_EQ(all.data.size(), 8 + size_t(count) * 64);
    std::vector<int> kinds;
    for (uint32_t i = 0; i < count; ++i)
        kinds.push_back(all.data[8 + 64 * i + 9]);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 3), kinds.end()) << "the login";
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), 1), kinds.end()) << "the set";

    LogAnswer configOnly;
    // q points at `condition`, so changing it in place changes the next query; only the receiver
    // has to be replaced as well.
    condition.main_type = 1;
    q.user_param = &configOnly;
    ASSERT_EQ(KXNetQueryLog(session->handle, &q), KXNET_OK);
    EXPECT_EQ(get32(configOnly.data.data()), 1u);

    // Nothing before the device started.
    LogAnswer past;
    condition = KXNetLogCondition{logTime(now - 7200), logTime(now - 3600), 255, 0};
    q.user_param = &past;
    ASSERT_EQ(KXNetQueryLog(session->handle, &q), KXNET_OK);
    EXPECT_EQ(get32(past.data.data()), 0u);
}

} // namespace
