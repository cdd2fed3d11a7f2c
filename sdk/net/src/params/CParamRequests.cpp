/*
 * Turns each kind of parameter call into one CRequest: the code picks the message type, fills the
 * payload as raw bytes, a wrapped block or a structure with its element list, and then waits for
 * the answer, just sends, or registers for asynchronous answers. Calls that wait read the outcome
 * first and touch the answer payload only when it is KXNET_OK. Structured answers go on to
 * CParamUnpacker, whose callbacks run before the call returns, so buffers and contexts on the
 * stack are enough. No state is kept between calls.
 */
#include "params/CParamRequests.h"

#include "AsyncRequest.h"
#include "CNetLog.h"
#include "CRequest.h"
#include "DevConnection.h"
#include "params/CParamUnpacker.h"

#include <algorithm>
#include <cstring>

namespace kxnet {
namespace {

constexpr uint16_t kMainQuery = 211;
constexpr uint16_t kMainSet = 216;
constexpr uint16_t kMainPtz = 101;
constexpr uint16_t kSubElementList = 723;
constexpr int32_t kPtzQueryCommand = 52;
constexpr uint32_t kDefaultTimeoutMs = 25000;
constexpr uint32_t kTemporaryTimeoutMs = 30000;
constexpr uint32_t kJsonQueryTimeoutMs = 30000;
constexpr uint32_t kJsonSetTimeoutMs = 25000;
constexpr uint32_t kPtzTimeoutMs = 5000;
constexpr uint32_t kPtzAnswerMax = 32;
constexpr uint32_t kJsonQueryKind = 0;

// A timeout of 0 stands for the default, so 0 gives 25000 ms while 1 stays 1 ms.
uint32_t orDefault(uint32_t timeoutMs)
{
    return timeoutMs ? timeoutMs : kDefaultTimeoutMs;
}

// Null data or a zero size gives an empty vector, which leaves the request without a payload.
std::vector<uint8_t> rawBytes(const void *data, uint32_t size)
{
    if (!data || size == 0)
        return {};
    const auto *p = static_cast<const uint8_t *>(data);
    return std::vector<uint8_t>(p, p + size);
}

// Erases the callback's signature so that one AsyncEntry field can hold different kinds. It has to
// be cast back to its own type before it is called, since calling through another function type is
// undefined.
template <typename F> AnyCallback any(F f)
{
    return reinterpret_cast<AnyCallback>(f);
}

// A set with something to send that could not be packed must not go out as a header-only message.
bool packed(CRequest &request, const void *param, const void *list, uint32_t count)
{
    request.payload = CRequest::withElementList(param, list, count);
    // An empty payload passes only when there was nothing to pack: no param, and a list that is
    // null or has count 0. With a param given, an empty payload means that packing failed.
    return !request.payload.empty() || (!param && (!list || count == 0));
}

// The callbacks and sizes of a query block (plain or temporary).
template <typename Block> ParamTargets targetsOf(const Block &p, uint32_t msgType)
{
    // A template because the two query blocks are unrelated types that share these field names.
    ParamTargets t;
    t.msgType = msgType;
    t.paramSize = p.param_size;
    t.param = p.param_callback;
    t.listSize = p.list_param_size;
    t.list = p.list_callback;
    t.user = p.user_param;
    return t;
}

} // namespace

// Sends the request block, waits, and hands the answer to the unpacker with the caller's own
// callbacks. A failure may come after some callbacks have already run, because elements are
// delivered as the walk reaches them.
int CParamRequests::query(DevConnection &c, uint16_t mainType, const KXNetQueryParamParam &p)
{
    CNetLog::instance().write(LogSwitch::LoginStatus, "type=%u size=%u listsize=%u\n", p.type, p.param_size,
                              p.list_param_size);
    CRequest request(c, mainType, uint16_t(p.type));
    request.payload = CRequest::wrapped(p.req_param);
    request.exchange(orDefault(p.timeout));
    const int result = request.outcome();
    if (result != KXNET_OK)
        return result;
    // The type goes along because the unpacker treats the length words of one type differently.
    const ParamTargets targets = targetsOf(p, p.type);
    return CParamUnpacker::unpackQuery(request.answerPayload(), request.answerSize(), targets) ? KXNET_OK
                                                                                               : KXNET_FAILED;
}

// Rewrites the buffer form of a query as the callback form, with callbacks that copy into the
// caller's buffers.
int CParamRequests::queryEx(DevConnection &c, uint16_t mainType, const KXNetQueryParamParamEx &p)
{
    // Lives on the stack, which is enough because query() runs the callbacks before it returns.
    CParamUnpacker::ExCopy copy{&p};
    KXNetQueryParamParam plain{};
    plain.type = p.type;
    plain.req_param = p.req_param;
    plain.param_size = p.param_size;
    // Without a buffer the callback stays null and the unpacker skips that part instead of copying
    // nowhere.
    plain.param_callback = p.param && p.param_size ? &CParamUnpacker::ParamCallbackEx : nullptr;
    plain.list_param_size = p.list_param_size;
    plain.list_callback = p.list_param && p.list_param_count ? &CParamUnpacker::ListParamCallbackEx : nullptr;
    plain.user_param = &copy;
    plain.timeout = p.timeout;
    return query(c, mainType, plain);
}

// With a non-zero sub type the answer is handed over as plain bytes; with sub type 0 it is a run
// of structures, each starting with its length, and goes through the unpacker.
int CParamRequests::queryTemporary(DevConnection &c, const KXNetQueryTemporaryParamParam &p)
{
    CNetLog::instance().write(LogSwitch::LoginStatus, "Maintype=%u Subtype=%u size=%u listsize=%u\n",
                              p.main_type, p.sub_type, p.param_size, p.list_param_size);
    CRequest request(c, uint16_t(p.main_type), uint16_t(p.sub_type));
    if (p.req_param)
        request.payload = rawBytes(p.req_param, p.req_param_size);
    request.exchange(kTemporaryTimeoutMs);
    const int result = request.outcome();
    if (result != KXNET_OK)
        return result;
    const uint8_t *payload = request.answerPayload();
    const uint32_t size = request.answerSize();
    if (p.sub_type != 0) {
        // A successful answer without a payload counts as success, and neither the buffer nor the
        // callback is touched.
        if (!payload)
            return KXNET_OK;
        // A non-zero param_size caps the bytes taken: an answer of 100 bytes with param_size 40
        // gives 40, one of 24 gives 24.
        const uint32_t n = p.param_size ? std::min(size, p.param_size) : size;
        if (p.param) {
            std::memcpy(p.param, payload, n);
            return KXNET_OK;
        }
        if (p.param_callback) {
            // The callback gets a private copy that is freed on return, so it must not keep the
            // pointer.
            const std::vector<uint8_t> copy(payload, payload + n);
            p.param_callback(copy.data(), p.user_param);
            return KXNET_OK;
        }
        return KXNET_FAILED;
    }
    // The type is 0 because unpackTemporary never looks at it.
    const ParamTargets targets = targetsOf(p, 0);
    return CParamUnpacker::unpackTemporary(payload, size, p.param, p.trailing_capacity, targets) ? KXNET_OK
                                                                                                : KXNET_FAILED;
}

int CParamRequests::set(DevConnection &c, const KXNetSetParamParam &p)
{
    CRequest request(c, kMainSet, uint16_t(p.type));
    // Fails before anything is sent, so the device never sees a set whose contents were lost.
    if (!packed(request, p.param, p.list_param, p.list_param_count))
        return KXNET_FAILED;
    request.exchange(orDefault(p.timeout));
    return request.outcome();
}

// The packed flag chooses the form: structure plus element list, or the bytes of param alone, in
// which case the list fields are ignored.
int CParamRequests::setEx(DevConnection &c, const KXNetSetParamParamEx &p)
{
    CRequest request(c, uint16_t(p.main_type), uint16_t(p.sub_type));
    if (p.packed) {
        if (!packed(request, p.param, p.list_param, p.list_param_count))
            return KXNET_FAILED;
    } else {
        request.payload = rawBytes(p.param, p.param_size);
    }
    request.exchange(kDefaultTimeoutMs);
    return request.outcome();
}

// The block is input for every command and also output for command 52, so the caller's copy
// changes after that query.
int CParamRequests::ptz(DevConnection &c, int32_t command, KXNetPTZControlParam *p)
{
    static_assert(sizeof(KXNetPTZControlParam) == 44, "PTZ block");
    CNetLog::instance().write(LogSwitch::MsgStatus, "PTZ MsgType=%u, MsgSubType=%u, flag=%u\n", kMainPtz,
                              unsigned(uint16_t(command)), p ? p->flag : 0u);
    CRequest request(c, kMainPtz, uint16_t(command));
    if (p)
        request.payload = rawBytes(p, sizeof *p);
    request.exchange(kPtzTimeoutMs);
    const int result = request.outcome();
    // The answer lands behind the first 4 bytes of the block and is cut at 32, so it covers at
    // most bytes 4 to 35 of the 44. The size assertion above guards this sum.
    if (result == KXNET_OK && command == kPtzQueryCommand && p && request.answerPayload())
        std::memcpy(reinterpret_cast<uint8_t *>(p) + 4, request.answerPayload(),
                    std::min(request.answerSize(), kPtzAnswerMax));
    return result;
}

uint32_t CParamRequests::remoteTest(DevConnection &c, const KXNetRemoteTestParam &p)
{
    // Type 723 travels as a sub type under main type 211 with a wrapped payload; any other type is
    // itself the main type, with sub type 0 and raw bytes.
    const uint16_t type = uint16_t(p.type);
    const bool elementList = type == kSubElementList;
    CRequest request(c, elementList ? kMainQuery : type, elementList ? kSubElementList : 0);
    request.payload = elementList ? CRequest::wrapped(p.param) : rawBytes(p.param, p.param_size);
    AsyncEntry entry;
    entry.callback = any(p.callback);
    entry.user = p.user_param;
    return request.sendAsync(entry);
}

// Id 0 means there is nothing to stop. The registration is removed even when no stop block is
// given, but 1 is returned only when a stop message was really sent.
int CParamRequests::remoteTestStop(DevConnection &c, const KXNetRemoteTestParam *stop, uint32_t id)
{
    if (id == 0)
        return 0;
    c.unregisterAsync(id);
    if (!stop)
        return 0;
    CRequest request(c, uint16_t(stop->type), 0);
    request.payload = rawBytes(stop->param, stop->param_size);
    return request.send() ? 1 : 0;
}

// No answer is read, so 1 says only that the message was sent.
int CParamRequests::simpleCmd(DevConnection &c, const KXNetSimpleCmdParam &p)
{
    CRequest request(c, uint16_t(p.main_type), uint16_t(p.sub_type));
    request.payload = CRequest::wrapped(p.param);
    return request.send() ? 1 : 0;
}

// Returns 1 or 0, not the KXNET codes.
int CParamRequests::reqControl(DevConnection &c, const KXNetReqControlParam &p)
{
    CRequest request(c, uint16_t(p.main_type), uint16_t(p.sub_type));
    request.payload = rawBytes(p.req_param, p.req_param_size);
    request.exchange(orDefault(p.timeout));
    if (request.outcome(false) != KXNET_OK)
        return 0;
    // An answer longer than rsp_param_size is cut without notice, and one without a payload still
    // counts as success.
    if (request.answerPayload() && p.rsp_param)
        std::memcpy(p.rsp_param, request.answerPayload(), std::min(request.answerSize(), p.rsp_param_size));
    return 1;
}

// Without a callback the answer would have nowhere to go, so nothing is sent. Otherwise the
// callback runs here, while the local request is still alive.
int CParamRequests::queryJson(DevConnection &c, const KXNetParamJsonParam &p)
{
    if (!p.callback.query)
        return 0;
    CRequest request(c, uint16_t(p.main_type), 0);
    request.payload = rawBytes(p.param, p.param_size);
    request.exchange(kJsonQueryTimeoutMs);
    if (request.outcome(false) != KXNET_OK)
        return 0;
    p.callback.query(request.answerPayload(), request.answerSize(), p.user_param, p.main_type);
    return 1;
}

int CParamRequests::setJson(DevConnection &c, const KXNetParamJsonParam &p)
{
    CRequest request(c, uint16_t(p.main_type), 0);
    request.payload = rawBytes(p.param, p.param_size);
    request.exchange(kJsonSetTimeoutMs);
    return request.outcome(false) == KXNET_OK ? 1 : 0;
}

uint32_t CParamRequests::startJson(DevConnection &c, const KXNetParamJsonParam &p, bool isSet)
{
    // Only a query needs its callback; a set may start without one.
    if (!isSet && !p.callback.query)
        return 0;
    CRequest request(c, uint16_t(p.main_type), 0);
    request.payload = rawBytes(p.param, p.param_size);
    AsyncEntry entry;
    // The kind tells the receiving side how to treat the answers, and so which signature the
    // erased callback has.
    entry.unpackKind = isSet ? kUnpackJsonDone : kJsonQueryKind;
    entry.callback = any(p.callback.query);
    entry.user = p.user_param;
    entry.final = uint8_t(p.final_flag) != 0;
    return request.sendAsync(entry);
}

} // namespace kxnet
