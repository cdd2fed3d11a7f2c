/*
 * Asks a device which records it holds, by month or by day, and passes the answers to the caller
 * as JSON. startMonth and startDay build the query block and hand it to ask, which sends it under
 * m_sessionLock. The client's callbacks then report days, or number, store and report single
 * records, with a null text after each batch of records. Records are kept in one of two stores by
 * the form they came in, and the lookups, counts and sizes by time read those stores. stop clears
 * m_running, which the callbacks test, before it ends the query.
 */
#include "search_record.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CallTrace.h"
#include "preview.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>

namespace kxwrap {
namespace {

constexpr int kKindSearchRecord = 9;
// The highest channel that fits the mask: 8 words of 32 bits cover 0 to 255.
constexpr uint32_t kMaxChannel = 255;
constexpr size_t kDayOffset = 7;
constexpr size_t kBeginOffset = 4;
constexpr size_t kEndOffset = 12;
constexpr size_t kTypeOffset = 20;
constexpr size_t kSizeOffset = 24;

std::atomic<uint64_t> s_global_index{0};

uint32_t rd32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads seven bytes, the year with its low byte first: E8 07 gives 0x07E8, or 2024. No range is
// checked here.
CivilTime wireTime(const uint8_t *p)
{
    CivilTime t;
    t.year = p[0] | p[1] << 8;
    t.month = p[2];
    t.day = p[3];
    t.hour = p[4];
    t.minute = p[5];
    t.second = p[6];
    return t;
}

} // namespace

std::vector<std::array<uint8_t, search_record::kNewForm>> copyRecords(const uint8_t *records, uint32_t count,
                                                                       size_t form)
{
    std::vector<std::array<uint8_t, search_record::kNewForm>> out;
    if (!records || count == 0)
        return out;
    // The first word of the first record gives the spacing of all: with 40, the third record is
    // read at offset 80. Copying stops at the smallest of the spacing, form and kNewForm, so a
    // short record leaves zeros behind it and a long one is cut.
    const size_t stride = rd32(records);
    const size_t take = std::min(stride, std::min(form, search_record::kNewForm));
    for (uint32_t i = 0; i < count; ++i) {
        std::array<uint8_t, search_record::kNewForm> record{};
        std::memcpy(record.data(), records + size_t(i) * stride, take);
        out.push_back(record);
    }
    return out;
}

Json::Value recordDetailJson(const uint8_t *record, int64_t index)
{
    Json::Value json;
    json["index"] = Json::Int64(index);
    json["time"] = civilText(wireTime(record + kBeginOffset)) + " - " + civilText(wireTime(record + kEndOffset));
    json["size"] = rd32(record + kSizeOffset);
    json["type"] = rd32(record + kTypeOffset);
    return json;
}

int64_t recordBeginSeconds(const uint8_t *record)
{
    return secondsFromCivil(wireTime(record + kBeginOffset));
}

// Sets one bit per channel named in a blank-separated list: "5 33" sets bit 5 of mask[0] and bit 1
// of mask[1]. Empty text or "all" sets every bit. On false the mask may already hold bits of
// earlier pieces, so the caller must not use it.
bool channelMask(const std::string &text, uint32_t (&mask)[8])
{
    std::memset(mask, 0, sizeof mask);
    if (text.empty() || text == "all") {
        std::memset(mask, 0xFF, sizeof mask);
        return true;
    }
    size_t start = 0;
    // The bound includes text.size(), so a trailing blank still yields a last empty piece.
    while (start <= text.size()) {
        const size_t blank = std::min(text.find(' ', start), text.size());
        const std::string piece = text.substr(start, blank - start);
        // An empty piece (two blanks) counts as channel 0; anything but digits names no channel.
        if (piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned channel = piece.empty() ? 0 : unsigned(std::stoul(piece));
        if (channel > kMaxChannel)
            return false;
        mask[channel / 32] |= 1u << (channel % 32);
        start = blank + 1;
    }
    return true;
}

// Narrows without checking: a year of 65536 would become 0. startMonth limits the year to 65535
// before it calls this.
KXNetDateTime netTime(const CivilTime &t)
{
    KXNetDateTime d{};
    d.year = uint16_t(t.year);
    d.month = uint8_t(t.month);
    d.day = uint8_t(t.day);
    d.hour = uint8_t(t.hour);
    d.minute = uint8_t(t.minute);
    d.second = uint8_t(t.second);
    return d;
}

int64_t recordSpanBytes(int64_t I, int64_t N, uint32_t size, int64_t v, int64_t A)
{
    if (I > A || N < v)
        return 0;
    if ((v <= I && N <= A) || I == v || N == I)
        return size;
    int64_t overlap = 0;
    if (I < v && N <= A)
        overlap = N - v;
    else if (I > v && N > A)
        overlap = A - I;
    else
        overlap = A - v;
    return int64_t(float(size) * (float(overlap) / float(N - I)));
}

search_record::search_record(const std::shared_ptr<CKXDevice> &device)
    : base_instance(device, kKindSearchRecord, "search_record"), m_connection(device->conn().handle())
{}

search_record::~search_record()
{
    stop();
}

int search_record::startMonth(const char *json, kx_search_callback callback, void *user)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const uint8_t stream = streamNumber(request.text("stream type"));
    const uint32_t recordType = request.unsignedValue("record type");
    const std::string time = request.text("time");
    // A number names one channel by its decimal text.
    const std::string channels = request.textOrNumber("channel");
    if (!parsed || !request.valid()) {
        traceLine("[%s] call <search_record start> error:kx_parse_json_error\n", tag().c_str());
        return KX_PARSE_JSON_ERROR;
    }
    // Only year and month are read: "2024-02" asks from 2024-02-01 00:00:00 to 2024-02-29
    // 23:59:59. Text without a leading number leaves both at 0.
    int year = 0, month = 0;
    std::sscanf(time.c_str(), "%d-%d", &year, &month);
    const int lastDay = daysInMonth(year, month);
    KXNetQueryRecordByMonthParam block{};
    if (lastDay == 0 || year < 0 || year > 65535 || !channelMask(channels, block.channel_mask))
        return KX_INVALID_ARGUMENT;
    block.record_type = recordType;
    block.stream_type = stream;
    block.begin = netTime(CivilTime{year, month, 1, 0, 0, 0});
    block.end = netTime(CivilTime{year, month, lastDay, 23, 59, 59});
    block.user_param = this;
    block.outline_callback = KXNetQueryRecordDayOutlineCallbackFunEx;
    block.status_callback = KXNetQueryRecordStatusCallbackFun;
    return ask(true, 0, stream, callback, user, [&](KXNetConnectionHandle connection) {
        return KXNetAsyncQueryRecordFileByMonth(connection, &block);
    });
}

int search_record::startDay(const char *json, kx_search_callback callback, void *user)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const uint8_t stream = streamNumber(request.text("stream type"));
    const uint32_t recordType = request.unsignedValue("record type");
    const bool detail = request.flag("detail info");
    const uint32_t count = request.unsignedValue("count");
    const uint32_t channel = request.unsignedValue("channel");
    const CivilTime begin = parseCivil(request.text("begin time"));
    const CivilTime end = parseCivil(request.text("end time"));
    if (!parsed || !request.valid()) {
        traceLine("[%s] call <search_record start> error:kx_parse_json_error\n", tag().c_str());
        return KX_PARSE_JSON_ERROR;
    }
    if (channel > kMaxChannel)
        return KX_INVALID_ARGUMENT;
    // The form decides the query type and the callback together, and the callback's form in turn
    // picks m_new or m_old in onRecords, so these must stay matched. A nonzero count selects the
    // new form even without detail info.
    const bool newForm = detail || count != 0;
    KXNetQueryRecordByDayParam block{};
    block.channel = channel;
    block.record_type = recordType;
    block.stream_type = stream;
    block.begin = netTime(begin);
    block.end = netTime(end);
    block.type = newForm ? KXNET_DAY_NEW_DETAIL_ARRAY : KXNET_DAY_DETAIL_ARRAY;
    block.callback.array = newForm ? KXNetNewQueryRecordDetailCallbackFunEx : KXNetQueryRecordDetailCallbackFunEx;
    block.user_param = this;
    block.status_callback = KXNetQueryRecordStatusCallbackFun;
    block.ex_word = count;
    return ask(false, channel, stream, callback, user, [&](KXNetConnectionHandle connection) {
        return KXNetAsyncQueryRecordFileByDay(connection, &block);
    });
}

// Runs query at once and with the mutex held, so the caller's block, captured by reference, is
// still alive, and a callback waits until m_query is stored. asked keeps the result for the trace
// and the return, which come after the unlock, when stop may have cleared m_query.
template <typename Query>
int search_record::ask(bool month, uint32_t channel, uint32_t stream, kx_search_callback callback, void *user,
                       Query &&query)
{
    uint32_t asked = 0;
    {
        // The flag goes up with the query, before an answer can arrive on the client's worker.
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_caller.set(callback, user);
        m_month = month;
        m_channel = channel;
        m_stream = stream;
        m_running = true;
        m_query = m_connection ? query(m_connection) : 0;
        m_running = m_query != 0;
        asked = m_query;
    }
    traceLine("[%s ch:%d] call <search_record_%s start> result:%s\n", tag().c_str(), int(channel),
              month ? "month" : "day", asked ? "success" : "fail");
    return asked ? KX_OK : KX_FAILED;
}

int search_record::stop()
{
    uint32_t query = 0;
    bool month = false;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_running && !m_query)
            return KX_OK;
        // The stores m_old and m_new are left as they are, so indexes already reported can still
        // be looked up after a stop.
        m_running = false;
        query = m_query;
        m_query = 0;
        month = m_month;
        m_caller.clear();
        m_stream = 0;
    }
    // Comes after the unlock, since this call waits for a callback in progress and the callbacks
    // take the mutex.
    if (m_connection && query)
        KXNetAsyncQueryRecordFileStop(m_connection, query);
    m_connection = nullptr;
    traceLine(month ? "[%s ch:%d] call <search_record_month stop> result:success\n"
                    : "[%s ch:%d] call <search_record_day stop> result:success\n",
              tag().c_str(), int(m_channel));
    return KX_OK;
}

void search_record::KXNetQueryRecordDayOutlineCallbackFunEx(const void *record, void *user)
{
    auto *self = static_cast<search_record *>(user);
    if (!self)
        return;
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (!self->m_running || !self->m_month)
        return;
    if (!record) {
        self->m_caller(nullptr);
        return;
    }
    // The client pads each outline record to its full size.
    Json::Value day;
    day["day"] = static_cast<const uint8_t *>(record)[kDayOffset];
    self->m_caller(writeJson(day).c_str());
}

void search_record::KXNetQueryRecordDetailCallbackFunEx(const void *records, uint32_t count, void *user)
{
    if (auto *self = static_cast<search_record *>(user))
        self->onRecords(static_cast<const uint8_t *>(records), count, kOldForm);
}

void search_record::KXNetNewQueryRecordDetailCallbackFunEx(const void *records, uint32_t count, void *user)
{
    if (auto *self = static_cast<search_record *>(user))
        self->onRecords(static_cast<const uint8_t *>(records), count, kNewForm);
}

void search_record::onRecords(const uint8_t *records, uint32_t count, size_t form)
{
    const auto copies = copyRecords(records, count, form);
    std::lock_guard<std::mutex> guard(m_sessionLock);
    // An empty answer gets past this test too and sends the caller just the closing null.
    if (!m_running || m_month || !m_caller)
        return;
    store &s = form == kNewForm ? m_new : m_old;
    for (const auto &record : copies) {
        if (!m_running)
            break;
        // The counter is shared by the search sessions of the process and its first index is 1.
        // Two searches running at once can therefore leave gaps in each other's lists.
        const int32_t index = int32_t(++s_global_index);
        entry e;
        e.channel = m_channel;
        e.stream = m_stream;
        e.record = record;
        // Each record is stored twice: byIndex serves the lookups, arrival the counts and sizes by
        // time. The caller is called with the mutex held and the lookups take the same mutex, so a
        // record should be fetched only after the callback has returned.
        s.byIndex.emplace(index, e);
        s.arrival.push_back(record);
        m_caller(writeJson(recordDetailJson(record.data(), index)).c_str());
    }
    m_caller(nullptr);
}

void search_record::KXNetQueryRecordStatusCallbackFun(const void *info, void *user)
{
    auto *self = static_cast<search_record *>(user);
    if (!self || !info || !static_cast<const uint8_t *>(info)[0])
        return;
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (!self->m_running)
        return;
    Json::Value status;
    status["status"] = "no authority";
    self->m_caller(writeJson(status).c_str());
}

// Takes the mutex itself, so its callers must not hold it. out receives a copy and is left
// unchanged when the index is unknown.
bool search_record::recordByIndex(const store &s, int index, entry &out)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    auto it = s.byIndex.find(index);
    if (it == s.byIndex.end())
        return false;
    out = it->second;
    return true;
}

bool search_record::get_record_by_index(int index, entry &out)
{
    return recordByIndex(m_old, index, out);
}

bool search_record::get_new_record_by_index(int index, entry &out)
{
    return recordByIndex(m_new, index, out);
}

// The caller must hold m_sessionLock, unlike with recordByIndex.
int64_t search_record::sizeByTime(const store &s, const CivilTime &begin, const CivilTime &end)
{
    const int64_t v = secondsFromCivil(begin), A = secondsFromCivil(end);
    int64_t sum = 0;
    for (const auto &record : s.arrival)
        sum += recordSpanBytes(secondsFromCivil(wireTime(&record[kBeginOffset])),
                               secondsFromCivil(wireTime(&record[kEndOffset])), rd32(&record[kSizeOffset]), v, A);
    return sum;
}

// Also needs m_sessionLock held by the caller. The bounds are strict, so a record from 09:50 to
// 10:00 does not count for a span that begins at 10:00.
uint32_t search_record::countByTime(const store &s, const CivilTime &begin, const CivilTime &end)
{
    const int64_t v = secondsFromCivil(begin), A = secondsFromCivil(end);
    std::set<int64_t> begins; // a record listed twice is one file
    for (const auto &record : s.arrival) {
        const int64_t I = secondsFromCivil(wireTime(&record[kBeginOffset]));
        const int64_t N = secondsFromCivil(wireTime(&record[kEndOffset]));
        if (I < A && N > v)
            begins.insert(I);
    }
    return uint32_t(begins.size());
}

uint32_t search_record::get_record_count_by_time(const CivilTime &begin, const CivilTime &end)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return countByTime(m_old, begin, end);
}

uint32_t search_record::get_new_record_count_by_time(const CivilTime &begin, const CivilTime &end)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return countByTime(m_new, begin, end);
}

int64_t search_record::get_record_size_by_time(const CivilTime &begin, const CivilTime &end)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return sizeByTime(m_old, begin, end);
}

int64_t search_record::get_new_record_size_by_time(const CivilTime &begin, const CivilTime &end)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return sizeByTime(m_new, begin, end);
}

} // namespace kxwrap
