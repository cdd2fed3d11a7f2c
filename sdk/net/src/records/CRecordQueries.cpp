/*
 * Turns the callers' search blocks into requests to the device and routes the answers to the
 * callers' callbacks. A record search pairs a CRequest, which holds the bytes to send, with an
 * AsyncEntry, which says how to unpack the answer and whom to call. The waiting functions pass
 * both to searchAndDeliver(), which exchanges and then dispatches; the asynchronous ones hand the
 * entry to sendAsync() and return its number, or 0 when the block asks for something they do not
 * support. The log query shares none of this: it opens a socket of its own for one request and one
 * answer.
 */
#include "records/CRecordQueries.h"

#include "AsyncRequest.h"
#include "CNetLog.h"
#include "CRequest.h"
#include "CStreamConnection.h"
#include "DevConnection.h"
#include "WireWords.h"

#include <cstring>
#include <vector>

namespace kxnet {
namespace {

constexpr uint16_t kMainRecord = 111;
constexpr uint16_t kMainNewRecord = 112;
constexpr uint16_t kMainLog = 328;
constexpr uint16_t kSubDay = 101;
constexpr uint16_t kSubMonth = 102;
constexpr uint16_t kSubPictures = 104;
constexpr uint16_t kSubPictureDelete = 105;
constexpr uint16_t kSubDayExtended = 106;
constexpr uint32_t kSearchTimeoutMs = 20000;
constexpr uint32_t kLogRequestSize = 32;
constexpr StreamSettings kLogSocket{5000, 15000, 1 << 20, 5000};

// log() copies date-times as 8 raw bytes, so a change of the struct's size has to stop the build
// instead of shifting the payload.
static_assert(sizeof(KXNetLogTime) == 8, "log date-time");

template <typename F> AnyCallback any(F f)
{
    // The cast drops the callback's signature, and a call is valid only after casting back to the
    // original type. The unpack kind stored beside the callback must therefore always fit it.
    return reinterpret_cast<AnyCallback>(f);
}

// Request offsets.
enum : size_t
{
    kAtChannel = 0,
    kAtBegin = 4,
    kAtEnd = 12,
    kAtRecordType = 20,
    kAtMaskWords = 24,
    kAtStreamType = 56,
    kAtOption = 57,
    kAtExtended = 58,
    kAtExWord = 60,
    kAtExtension = 64
};

std::vector<uint8_t> requestOf(const KXNetQueryRecordParam &p, bool ex)
{
    // The caller's block already holds a complete request. The Ex form overwrites just byte 56 and
    // the word at 60; the rest goes out as the caller filled it.
    std::vector<uint8_t> r(p.req, p.req + KXNET_RECORD_REQUEST_SIZE);
    if (ex) {
        r[kAtStreamType] = p.stream_type;
        wr32(r.data() + kAtExWord, p.ex_word);
    }
    return r;
}

template <typename Block> std::vector<uint8_t> requestOf(const Block &p, uint32_t first)
{
    // Built from zeros, so the mask words at 24 stay 0 unless monthRequest() fills them. The first
    // word is the channel of a day search or the first mask word of a month search.
    // search_extension has to be an array member, as sizeof would otherwise measure a pointer, and
    // has to fit behind offset 64.
    std::vector<uint8_t> r(KXNET_RECORD_REQUEST_SIZE, 0);
    wr32(r.data() + kAtChannel, first);
    std::memcpy(r.data() + kAtBegin, &p.begin, 8);
    std::memcpy(r.data() + kAtEnd, &p.end, 8);
    wr32(r.data() + kAtRecordType, p.record_type);
    r[kAtStreamType] = p.stream_type;
    r[kAtOption] = p.search_option;
    wr32(r.data() + kAtExWord, p.ex_word);
    std::memcpy(r.data() + kAtExtension, p.search_extension, sizeof p.search_extension);
    return r;
}

std::vector<uint8_t> monthRequest(const KXNetQueryRecordByMonthParam &p)
{
    std::vector<uint8_t> r = requestOf(p, p.channel_mask[0]);
    // The eight mask words are split: word 0 sits in the channel slot at offset 0, words 1 to 7
    // fill bytes 24 to 51, ending before the stream type at 56.
    std::memcpy(r.data() + kAtMaskWords, &p.channel_mask[1], 7 * 4);
    return r;
}

std::vector<uint8_t> dayRequest(const KXNetQueryRecordByDayParam &p)
{
    std::vector<uint8_t> r = requestOf(p, p.channel);
    // Two bytes at 58 and 59, filling the gap between the option byte at 57 and the word at 60.
    std::memcpy(r.data() + kAtExtended, &p.extended, 2);
    return r;
}

// Answers a synchronous search the way an asynchronous one is answered, on the caller's thread.
int searchAndDeliver(CRequest &request, const AsyncEntry &entry, bool noRightIsTwo, const char *logWord)
{
    request.exchange(kSearchTimeoutMs);
    // The exchange's own return value is not used; outcome() decides. Nothing is dispatched unless
    // it is KXNET_OK, so a failed search never reaches the callback.
    const int result = request.outcome(noRightIsTwo);
    if (result != KXNET_OK)
        return result;
    CNetLog::instance().write(LogSwitch::RecordPlayStatus, "%s begin\n", logWord);
    dispatchAnswer(entry, request.answerPayload(), request.answerSize(), 0);
    CNetLog::instance().write(LogSwitch::RecordPlayStatus, "%s end\n", logWord);
    return KXNET_OK;
}

// The unpack kind and callback of a search of the older block; false when the type has no delivery form.
bool deliveryOf(const KXNetQueryRecordParam &p, bool newForm, AsyncEntry &e)
{
    // newForm matters for the day search alone, where it selects 48 instead of 28. The entry is
    // left untouched for an unsupported type.
    switch (p.type) {
    case kSubDay:
        e.unpackKind = newForm ? kUnpackElements48 : kUnpackElements28;
        e.callback = any(p.detail_callback);
        return true;
    case kSubPictures:
        e.unpackKind = kUnpackElements28;
        e.callback = any(p.detail_callback);
        return true;
    case kSubMonth:
        e.unpackKind = kUnpackElements12;
        e.callback = any(p.outline_callback.records);
        return true;
    case kSubPictureDelete:
        // No unpack kind is set here, so the entry keeps its default one.
        e.callback = any(p.outline_callback.deleted);
        return true;
    default:
        return false;
    }
}

// What a day search type implies: the main type to send, the unpack kind, and whether
// callback.array or callback.records receives the result.
struct DayForm
{
    uint16_t main;
    uint32_t kind;
    bool array;
};

bool dayForm(uint32_t type, DayForm &out)
{
    // For example, KXNET_DAY_NEW_DETAIL_ARRAY gives main type 112, kUnpackWholeArray7 and array
    // true. For an unknown type, out is not written and must not be read.
    switch (type) {
    case KXNET_DAY_DETAIL:
        out = {kMainRecord, kUnpackElements28, false};
        return true;
    case KXNET_DAY_NEW_DETAIL:
        out = {kMainNewRecord, kUnpackElements48, false};
        return true;
    case KXNET_DAY_DETAIL_ARRAY:
        out = {kMainRecord, kUnpackWholeArray5, true};
        return true;
    case KXNET_DAY_NEW_DETAIL_ARRAY:
        out = {kMainNewRecord, kUnpackWholeArray7, true};
        return true;
    default:
        return false;
    }
}

} // namespace

int CRecordQueries::query(DevConnection &c, const KXNetQueryRecordParam &p, Form form)
{
    AsyncEntry entry;
    // deliveryOf() would also accept the picture types, so they are ruled out first; pictures()
    // handles those.
    if ((p.type != kSubDay && p.type != kSubMonth) || !deliveryOf(p, form == Form::New, entry))
        return KXNET_FAILED;
    entry.user = p.user_param;
    CRequest request(c, form == Form::New ? kMainNewRecord : kMainRecord, uint16_t(p.type));
    request.payload = requestOf(p, form != Form::Plain);
    entry.head = request.head();
    // Indexed by the numeric value of Form, so the order must follow the enum: Plain, Ex, New.
    static const char *const kWords[] = {"QueryRecord", "QueryRecordEx", "NewQueryRecordEx"};
    return searchAndDeliver(request, entry, form != Form::New, kWords[int(form)]);
}

uint32_t CRecordQueries::queryAsync(DevConnection &c, const KXNetQueryRecordParam &p, Form form)
{
    AsyncEntry entry;
    // This path always sends on main type 111, hence newForm is false and a day search is unpacked
    // with the 28 kind.
    if (!deliveryOf(p, false, entry))
        return 0;
    entry.user = p.user_param;
    // A Plain search does not pass on the block's status_callback.
    if (form == Form::Ex)
        entry.noRight = p.status_callback;
    CRequest request(c, kMainRecord, uint16_t(p.type));
    request.payload = requestOf(p, form == Form::Ex);
    return request.sendAsync(entry);
}

uint32_t CRecordQueries::pictures(DevConnection &c, const KXNetQueryRecordParam &p)
{
    // queryAsync() takes day and month searches too, so this check is what limits the function to
    // pictures.
    if (p.type != kSubPictures && p.type != kSubPictureDelete)
        return 0;
    return queryAsync(c, p, Form::Plain);
}

int CRecordQueries::byMonth(DevConnection &c, const KXNetQueryRecordByMonthParam &p)
{
    CRequest request(c, kMainRecord, kSubMonth);
    request.payload = monthRequest(p);
    AsyncEntry entry;
    entry.head = request.head();
    entry.unpackKind = kUnpackElements12;
    entry.callback = any(p.outline_callback);
    entry.user = p.user_param;
    return searchAndDeliver(request, entry, true, "QueryRecordFileByMonth");
}

uint32_t CRecordQueries::byMonthAsync(DevConnection &c, const KXNetQueryRecordByMonthParam &p)
{
    AsyncEntry entry;
    // The per-record callback wins when both are set. With neither, nobody could receive the
    // answer and no request is sent.
    if (p.outline_callback) {
        entry.unpackKind = kUnpackElements12;
        entry.callback = any(p.outline_callback);
    } else if (p.outline_array_callback) {
        entry.unpackKind = kUnpackWholeArray6;
        entry.callback = any(p.outline_array_callback);
    } else {
        return 0;
    }
    entry.user = p.user_param;
    entry.noRight = p.status_callback;
    CRequest request(c, kMainRecord, kSubMonth);
    request.payload = monthRequest(p);
    return request.sendAsync(entry);
}

int CRecordQueries::byDay(DevConnection &c, const KXNetQueryRecordByDayParam &p)
{
    DayForm form;
    // The array forms exist for byDayAsync() only; here they fail before anything is sent.
    if (!dayForm(p.type, form) || form.array)
        return KXNET_FAILED;
    // A non-zero extended changes the sub type from 101 to 106, and dayRequest() also writes its
    // value into the payload. KXNET_DAY_NEW_DETAIL with extended 1 thus goes out as 112/106.
    CRequest request(c, form.main, p.extended ? kSubDayExtended : kSubDay);
    request.payload = dayRequest(p);
    AsyncEntry entry;
    entry.head = request.head();
    entry.unpackKind = form.kind;
    entry.callback = any(p.callback.records);
    entry.user = p.user_param;
    return searchAndDeliver(request, entry, true, "QueryRecordFileByDay");
}

uint32_t CRecordQueries::byDayAsync(DevConnection &c, const KXNetQueryRecordByDayParam &p)
{
    DayForm form;
    if (!dayForm(p.type, form))
        return 0;
    AsyncEntry entry;
    entry.unpackKind = form.kind;
    // The member chosen must agree with form.kind, because any() erases the difference between the
    // two signatures.
    entry.callback = form.array ? any(p.callback.array) : any(p.callback.records);
    entry.user = p.user_param;
    entry.noRight = p.status_callback;
    CRequest request(c, form.main, p.extended ? kSubDayExtended : kSubDay);
    request.payload = dayRequest(p);
    return request.sendAsync(entry);
}

int CRecordQueries::log(DevConnection &c, const KXNetQueryLogParam &p)
{
    if (!c.isLoggedIn() || !p.condition)
        return KXNET_FAILED;
    // Session id at 0, begin at 8, end at 16, main type at 24, sub type at 28; bytes 4 to 7 and 30
    // to 31 stay 0.
    uint8_t payload[kLogRequestSize] = {};
    wr32(payload, c.sessionId());
    std::memcpy(payload + 8, &p.condition->begin, 8);
    std::memcpy(payload + 16, &p.condition->end, 8);
    wr32(payload + 24, p.condition->main_type);
    std::memcpy(payload + 28, &p.condition->sub_type, 2);
    MsgHeadWrap head;
    head.mainType = kMainLog;
    head.size = kLogRequestSize;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(c.protBits());

    KXSyncSocketWrapper socket(&c);
    // Local like the socket, so no other thread contends for it; connect() requires one. The
    // lambda never asks to stop, so this connect cannot be cancelled by the caller.
    std::mutex socketLock;
    auto answer = std::make_unique<MsgBuf>();
    const bool accepted =
        CStreamConnection::connect(c, socket, socketLock, kLogSocket, [] { return false; }) &&
        CStreamConnection::request(c, socket, head, payload, *answer) == CStreamConnection::Open::Accepted;
    // Closed on success and failure alike, and before the callback runs; the answer lives on in
    // its own buffer.
    socket.shutdown();
    socket.close();
    if (!accepted || !p.callback)
        return KXNET_FAILED;
    // An empty answer is delivered as null with size 0. The buffer is freed when this function
    // returns, so the callback must copy what it wants to keep.
    p.callback(answer->head.size ? answer->payload() : nullptr, answer->head.size, p.user_param);
    return KXNET_OK;
}

} // namespace kxnet
