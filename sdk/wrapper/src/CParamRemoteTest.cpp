/*
 * Turns a page's JSON request into the fixed little-endian record that belongs to a test number,
 * sends it through the network client and turns the binary answer back into JSON for the caller's
 * callback. remoteTest builds the payload, registers a Pending entry and hands its id to the
 * network client as the user pointer; onAnswer finds the entry by that id and reports to its
 * callback. The registry, one map under one mutex, is the state that requests and answers share.
 * An entry is registered before its request is sent, so that even an early answer finds it.
 */
#include "CParamRemoteTest.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CParamBase.h"
#include "LoginAnswer.h"
#include "engine/ParamTable.h"

#include <json/reader.h>
#include <kxcommon/TimeScale.h>
#include <kxnet.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>

namespace kxwrap {
namespace {

using Bytes = std::vector<uint8_t>;

// One field of a fixed record: a number of its kind or a zero-padded text of width bytes.
struct Field
{
    // Request forms may use only U8, U32 and Text: buildForm writes every other kind as a
    // four-byte word, while readForm tells all six apart.
    enum Kind
    {
        U8,
        S8,
        U32,
        S32,
        U64, // given to the caller as a double
        Text
    };
    const char *key;
    Kind kind;
    size_t at;
    // In an answer the default lets a text run to the end of the record. A request text needs a
    // real width, because Builder::put bounds the copy by the width and not by the record.
    size_t width = SIZE_MAX;
};

// A request or answer record that is only fields.
struct Form
{
    uint32_t test;
    size_t size;
    std::vector<Field> fields;
    bool sizeWord = false; // the record's size stands in its first word
};

// Answers a pointer into the table itself, or null when no row has the number.
const Form *formOf(const std::vector<Form> &forms, uint32_t test)
{
    for (const Form &f : forms)
        if (f.test == test)
            return &f;
    return nullptr;
}

// Reads request keys into a payload; the first key of a wrong type spoils the whole request.
class Builder
{
public:
    // Sizes and zeroes the caller's buffer, so a second Builder on the same buffer wipes what the
    // first one wrote. The writers below do not check positions: every offset plus its width must
    // lie within size.
    Builder(const Json::Value &request, Bytes &out, size_t size) : m_request(request), m_out(out)
    {
        m_out.assign(size, 0);
    }
    // A failure is kept in m_ok instead of being returned, so a caller can write all its fields
    // and ask ok() once at the end.
    int64_t number(const char *key)
    {
        int64_t v = 0;
        if (!pageMember(m_request, key, v))
            m_ok = false;
        return v;
    }
    // A missing or null key reads as an empty text and is no error; a value of another type is.
    std::string text(const char *key)
    {
        const Json::Value *v = m_request.isObject() ? m_request.find(key, key + std::strlen(key)) : nullptr;
        if (!v || v->isNull())
            return std::string();
        if (!v->isString()) {
            m_ok = false;
            return std::string();
        }
        return v->asString();
    }
    bool has(const char *key) const
    {
        const Json::Value *v = m_request.isObject() ? m_request.find(key, key + std::strlen(key)) : nullptr;
        return v && !v->isNull();
    }
    // A missing key gives a shared null value, so callers can test isArray() without a null check.
    const Json::Value &member(const char *key) const
    {
        static const Json::Value none;
        const Json::Value *v = m_request.isObject() ? m_request.find(key, key + std::strlen(key)) : nullptr;
        return v ? *v : none;
    }
    // Keeps the low eight bits only: 300 is stored as 44.
    void u8(size_t at, int64_t v) { m_out[at] = uint8_t(v); }
    // Low byte first: 587 (0x024B) is stored as 4B 02.
    void u16(size_t at, int64_t v)
    {
        u8(at, v);
        u8(at + 1, v >> 8);
    }
    void u32(size_t at, int64_t v)
    {
        u16(at, v);
        u16(at + 2, v >> 16);
    }
    // Cut to the field and zero-padded; a text as long as its field has no zero byte.
    size_t put(size_t at, size_t field, const std::string &text)
    {
        const size_t n = std::min(field, text.size());
        std::memcpy(m_out.data() + at, text.data(), n);
        return n;
    }
    void number8(size_t at, const char *key) { u8(at, number(key)); }
    void number32(size_t at, const char *key) { u32(at, number(key)); }
    void text(size_t at, size_t field, const char *key) { put(at, field, text(key)); }
    bool ok() const { return m_ok; }

private:
    const Json::Value &m_request;
    Bytes &m_out;
    bool m_ok = true;
};

// The two mail forms: field width and positions, in the key order of kMailKeys.
struct MailForm
{
    size_t size, text, sendEmail, firstReceiver, password, testType, stopTest, secondReceiver, receiver1,
        receiver2, user;
};
// Each position follows from the text width: in the short form 4 + 36 = 40, then 76, 112 and 148
// for the two single bytes; the texts go on at 164 and the last one ends at 272 + 36 = 308. The
// long form does the same with 128.
const MailForm kMailShort{308, 36, 40, 76, 112, 148, 149, 164, 200, 236, 272};
const MailForm kMailLong{1044, 128, 132, 260, 388, 516, 517, 532, 660, 788, 916};

void mail(Builder &b, const MailForm &f)
{
    b.u16(0, b.number("SSLSwitch"));
    b.u16(2, b.number("Port"));
    b.text(4, f.text, "SMTP");
    b.text(f.sendEmail, f.text, "SendEmail");
    // The one receiver of the page goes into two positions of the record, so it is read once and
    // put twice.
    const std::string receiver = b.text("RecvEmail");
    b.put(f.firstReceiver, f.text, receiver);
    b.put(f.secondReceiver, f.text, receiver);
    b.text(f.password, f.text, "SendEmailPW");
    b.number8(f.testType, "TestType");
    b.number8(f.stopTest, "StopTest");
    b.text(f.receiver1, f.text, "RecvEmail_1");
    b.text(f.receiver2, f.text, "RecvEmail_2");
    b.text(f.user, f.text, "username");
}

enum class Built
{
    Payload,
    BadRequest,
    Nothing // a form the device has no request for
};

Built analytics(const Json::Value &request, Bytes &out)
{
    // A Builder of size 0 only reads: the subtype must be known before the record size can be
    // chosen.
    Builder probe(request, out, 0);
    const int64_t subType = probe.number("subType");
    if (!probe.ok())
        return Built::BadRequest;
    if (subType == 0) {
        Builder small(request, out, 16);
        small.number32(8, "type");
        return small.ok() ? Built::Payload : Built::BadRequest;
    }
    // Not an error of the request: buildPayload turns this into an unknown number with a readable
    // request.
    if (subType != 1)
        return Built::Nothing;
    Builder big(request, out, 261152);
    const int64_t type = big.number("type");
    big.u32(8, type);
    big.u8(12, 1);
    if (type == 3) {
        big.text(24, 8, "paramAlgName");
        // put runs first and answers the number of bytes it kept, so the length word at 16 matches
        // the text at 32 even when that was cut to 261120 bytes.
        big.u32(16, int64_t(big.put(32, 261120, big.text("algParam"))));
    } else if (type == 1) {
        const Json::Value &modes = big.member("modeParam");
        // Four slots of 520 bytes, the type at 20 + 520 * k and its text at 24 + 520 * k, so slot
        // 1 has them at 540 and 544. Entries past the fourth are ignored, and slots without an
        // entry stay zero.
        for (Json::ArrayIndex k = 0; k < 4 && modes.isArray() && k < modes.size(); ++k) {
            Bytes unused;
            // This Builder reads the array entry while big does the writing. Its ok() has to be
            // asked separately, since big does not notice a wrong type inside an entry.
            Builder entry(modes[k], unused, 0);
            big.u32(20 + 520 * k, entry.number("type"));
            big.put(24 + 520 * k, 512, entry.text("param"));
            if (!entry.ok())
                return Built::BadRequest;
        }
    } else if (type == 0) {
        big.text(16, 8, "CtrlAlgName");
        big.number8(24, "CtrlAlgEnable");
    }
    return big.ok() ? Built::Payload : Built::BadRequest;
}

// Records that need no logic of their own. 421 has the layout of one record of the 420 answer,
// with ssid at 0 and pskValue at 200 of 236 bytes; what lies between stays zero.
const std::vector<Form> kRequestForms = {
    {309, 20, {{"HddBitmap", Field::U32, 0}, {"ChBitmap", Field::U32, 4}}},
    {323,
     128,
     {{"FtpIpAddr", Field::Text, 0, 36},
      {"FtpPort", Field::U32, 36},
      {"FtpLoginName", Field::Text, 40, 36},
      {"FtpLoginPwd", Field::Text, 76, 36}}},
    {337, 32, {{"ReqType", Field::U8, 0}, {"ReqSubType", Field::U8, 1}}},
    {365, 72, {{"IP", Field::Text, 8, 32}}},
    {421, 236, {{"ssid", Field::Text, 0, 36}, {"pskValue", Field::Text, 200, 36}}},
    {422, 24, {{"channel", Field::U32, 4}}, true},
};

bool buildForm(const Form &form, const Json::Value &request, Bytes &out)
{
    Builder b(request, out, form.size);
    if (form.sizeWord)
        b.u32(0, int64_t(form.size));
    for (const Field &f : form.fields) {
        if (f.kind == Field::Text)
            b.text(f.at, f.width, f.key);
        else if (f.kind == Field::U8)
            b.number8(f.at, f.key);
        else
            b.number32(f.at, f.key);
    }
    return b.ok();
}

// Request payloads by test number; a number with no payload of its own leaves out empty.
bool buildPayload(uint32_t test, const Json::Value &request, Bytes &out, bool &known)
{
    // Two separate results: the return value tells whether the request could be read, known
    // whether the number has a request to send. An unknown number answers true with known false.
    known = true;
    out.clear();
    if (const Form *form = formOf(kRequestForms, test))
        return buildForm(*form, request, out);
    Builder none(request, out, 0);
    switch (test) {
    case 301:
    case 412:
    case 413: {
        Builder b(request, out, kMailShort.size);
        mail(b, kMailShort);
        return b.ok();
    }
    case 427: {
        Builder b(request, out, kMailLong.size);
        mail(b, kMailLong);
        return b.ok();
    }
    case 302: {
        Builder b(request, out, 252);
        b.number8(0, "ServerAddr");
        b.text(1, 36, "HostName");
        b.text(37, 36, "UserName");
        b.text(73, 36, "UserPW");
        b.number8(110, "s8C112UseLoginFlag");
        b.number8(111, "s8UseDDNS");
        // The optional keys are touched only when present; otherwise their bytes keep the zeros of
        // the fresh buffer.
        if (b.has("s8IpType"))
            b.number8(112, "s8IpType");
        if (b.has("s8UserUrl"))
            b.text(124, 128, "s8UserUrl");
        return b.ok();
    }
    case 321: {
        // Without the text the request goes out with no payload at all, not with a record of 504
        // zeros.
        if (!none.has("RetMsgInfo"))
            return none.ok();
        Builder b(request, out, 504);
        b.text(4, 500, "RetMsgInfo");
        return b.ok();
    }
    case 329:
    case 330: {
        Builder b(request, out, 48);
        b.u32(0, 48);
        b.number32(4, "ChannelMask");
        const Json::Value &ex = b.member("ChannelMask_EX");
        // Up to eight further mask words fill bytes 16 to 47, the last at 16 + 4 * 7 = 44. Missing
        // words stay zero, and one entry that is no integer fails the whole request.
        for (Json::ArrayIndex k = 0; ex.isArray() && k < 8 && k < ex.size(); ++k) {
            int64_t word = 0;
            if (!pageInteger(ex[k], word))
                return false;
            b.u32(16 + 4 * k, word);
        }
        return b.ok();
    }
    case 334: {
        Builder b(request, out, 144);
        b.u32(0, 144);
        // The mode decides what the bytes from 8 on mean: a channel mask and a type for 2, a
        // caption and two codes for 0 and 1. With another mode only the size word and the mode are
        // filled.
        const int64_t mode = b.number("mode");
        b.u8(4, mode);
        if (mode == 2) {
            b.number32(8, "ChannelMask");
            b.number8(12, "type");
        } else if (mode == 1 || mode == 0) {
            b.text(8, 128, "caption");
            b.number8(136, mode == 1 ? "EquipMaintain" : "RepaireType");
            b.number8(137, mode == 1 ? "MaintainRes" : "ErrorType");
        }
        return b.ok();
    }
    case 336:
        out.assign(32, 0);
        return true;
    case 436: {
        // Three outcomes become two flags: Nothing gives known false with true, BadRequest gives
        // false. The buffer is cleared in both cases, as a half-filled record may be left in it.
        const Built built = analytics(request, out);
        known = built == Built::Payload;
        if (!known)
            out.clear();
        return built != Built::BadRequest;
    }
    case 710: {
        Builder b(request, out, 24);
        const std::string date = b.text("startTime");
        unsigned year = 0, month = 0, day = 0;
        // Parts that cannot be read stay zero: "2024-3" gives the year 2024, month 3 and day 0.
        // The year takes two bytes, E8 07 for 2024.
        std::sscanf(date.c_str(), "%u-%u-%u", &year, &month, &day);
        b.u16(0, year);
        b.u8(2, month);
        b.u8(3, day);
        b.number8(16, "alarmType");
        b.number8(17, "reportType");
        b.number8(18, "censusType");
        b.number32(20, "channel");
        return b.ok();
    }
    case 723:
        out.assign(36, 0);
        // The record starts with its own size; 36 fits the low byte, so the other three bytes of
        // the word stay zero.
        out[0] = 36;
        return true;
    // Known numbers without a payload: out stays empty, and remoteTest sends them with a null
    // parameter of size 0.
    case 303:
    case 312:
    case 327:
    case 333:
    case 366:
    case 367:
    case 403:
    case 420:
    case 425:
    case 438:
    case 626:
        return true;
    default:
        known = false;
        return true;
    }
}

// The answer copied into a zero-filled buffer of the form's size: a short answer reads as zeros.
class Answer
{
public:
    // An answer longer than the form is cut to it. Readers take positions unchecked, so every
    // offset used must lie within size.
    Answer(const uint8_t *data, uint32_t length, size_t size) : m_bytes(size, 0)
    {
        if (data && size != 0)
            std::memcpy(m_bytes.data(), data, std::min<size_t>(length, size));
    }
    int u8(size_t at) const { return m_bytes[at]; }
    int s8(size_t at) const { return int8_t(m_bytes[at]); }
    uint32_t u32(size_t at) const { return le32(&m_bytes[at]); }
    int32_t s32(size_t at) const { return int32_t(le32(&m_bytes[at])); }
    uint64_t u64(size_t at) const { return uint64_t(u32(at)) | uint64_t(u32(at + 4)) << 32; }
    // Ends at its first zero byte and never past the buffer.
    std::string text(size_t at, size_t field = SIZE_MAX) const
    {
        // at must not be beyond the buffer's size, or the subtraction would wrap round to a huge
        // room.
        const size_t room = std::min(field, m_bytes.size() - at);
        const char *p = reinterpret_cast<const char *>(&m_bytes[at]);
        return std::string(p, strnlen(p, room));
    }

private:
    Bytes m_bytes;
};

// Answers by test number; a number not here, nor read by hand, has the default form (test 0).
const std::vector<Form> kAnswerForms = {
    {309, 16, {{"State", Field::U8, 2}, {"Process", Field::U8, 1}, {"HddNO", Field::U8, 0}}},
    {321, 504, {{"ErrCode", Field::S8, 1}, {"InfoFlag", Field::S8, 0}, {"RetMsg", Field::Text, 4}}},
    {337, 512, {{"MainType", Field::U8, 0}, {"SubType", Field::U8, 1}, {"RetValue", Field::S32, 4}}},
    {365, 72, {{"ipValid", Field::U32, 4}}},
    {366, 0, {}},
    {367, 72, {{"RetVal", Field::S32, 4}}},
    {403, 40, {{"ErrCode", Field::S32, 36}, {"RetMsg", Field::Text, 0, 36}}},
    {422, 24, {{"ErrorCode", Field::S32, 4}}},
    {425, 24, {{"TotalBandWidth", Field::U64, 8}, {"UsedBandWidth", Field::U64, 16}}},
    {438, 72, {{"RetVal", Field::U32, 4}}},
    {626, 264, {{"status", Field::S32, 4}}},
    {0, 504, {{"RetVal", Field::S32, 0}, {"RetMsg", Field::Text, 4}}},
};

// The C++ type of each reader picks the JSON type of the value. A form without fields, such as
// 366, gives an empty object whatever the device sent.
Json::Value readForm(const Form &form, const uint8_t *data, uint32_t length)
{
    Json::Value v(Json::objectValue);
    const Answer a(data, length, form.size);
    for (const Field &f : form.fields) {
        Json::Value &out = v[f.key];
        switch (f.kind) {
        case Field::U8:
            out = a.u8(f.at);
            break;
        case Field::S8:
            out = a.s8(f.at);
            break;
        case Field::U32:
            out = a.u32(f.at);
            break;
        case Field::S32:
            out = a.s32(f.at);
            break;
        case Field::U64:
            // A double holds whole numbers exactly up to 2^53; larger ones are rounded.
            out = double(a.u64(f.at));
            break;
        case Field::Text:
            out = a.text(f.at, f.width);
            break;
        }
    }
    return v;
}

Json::Value analyticsAnswer(const Answer &a)
{
    Json::Value v(Json::objectValue);
    v["subType"] = a.u8(12);
    const int32_t type = a.s32(8);
    v["type"] = type;
    // Only subtype 0 carries details; for the others the two numbers above are the whole answer.
    if (a.u8(12) != 0)
        return v;
    if (type == 0) {
        v["CtrlAlgName"] = a.text(16, 8);
        v["CtrlAlgEnable"] = a.u8(24);
    } else if (type == 1) {
        // The same 520-byte slots that analytics() fills, here with the isSet word in front of the
        // type at 16 + 520 * k.
        for (int k = 0; k < 4; ++k) {
            Json::Value m;
            m["type"] = a.u32(20 + 520 * k);
            m["isSet"] = a.u32(16 + 520 * k);
            m["param"] = a.text(24 + 520 * k, 512);
            v["modeParam"].append(m);
        }
    } else if (type == 2) {
        v["alg_num"] = a.s32(16);
        // Eight names of 8 bytes fill 24 to 87, and their status words follow from 88 in the same
        // order.
        for (int k = 0; k < 8; ++k) {
            Json::Value s;
            s["alg_list"] = a.text(24 + 8 * k, 8);
            s["alg_status"] = a.s32(88 + 4 * k);
            v["statusParam"].append(s);
        }
    } else if (type == 3) {
        v["paramAlgName"] = a.text(24, 8);
        v["algParam"] = a.text(32);
    }
    return v;
}

// A request waiting for its answer: whom to tell, and until when.
struct Pending
{
    // Weak, so that a waiting request does not keep a released device alive; pruneLocked removes
    // the entry once the device is gone.
    std::weak_ptr<CKXDevice> device;
    uint32_t test = 0;
    kx_web_message_callback callback = nullptr;
    void *user = nullptr;
    // Stays 0 until setNetId stores the id that the network client gave.
    uint32_t netId = 0; // the mail tests' request, for their stop
    std::chrono::steady_clock::time_point deadline{};
};

struct TimeOutRow
{
    uint32_t ms;
    std::initializer_list<uint32_t> tests;
};
// Waits in milliseconds before kxcommon::scaledMs is applied. A known number may be missing here:
// 303 gets the default of 25000.
const TimeOutRow kTimeOuts[] = {{60000, {301, 323, 403, 412, 413, 420, 421, 422, 425, 427}},
                                {30000, {321, 366}},
                                {12000, {302, 436, 626}},
                                {6000, {327, 334}},
                                {10000, {309, 312, 329, 330, 333, 336, 337, 365, 367, 438, 710, 723}}};
// The network client's own wait where a test names none.
constexpr uint32_t kDefaultTimeOutMs = 25000;

uint32_t timeOutMs(uint32_t test)
{
    for (const TimeOutRow &row : kTimeOuts)
        for (uint32_t t : row.tests)
            if (t == test)
                return row.ms;
    return kDefaultTimeOutMs;
}

// Requests past their time-out or of devices that have gone will never be answered: they leave, and an
// answer that still comes finds nobody to tell (a time-out reports nothing).
void pruneLocked(std::map<uintptr_t, Pending> &pending)
{
    // The caller holds the registry lock. There is no timer: old entries leave when an answer
    // arrives, a request is added or the waiting ones are counted.
    const auto now = std::chrono::steady_clock::now();
    for (auto it = pending.begin(); it != pending.end();)
        it = it->second.device.expired() || it->second.deadline <= now ? pending.erase(it) : std::next(it);
}

// Ids start at 1 and count up, so a null user pointer matches no entry, and a late answer carries
// a number that finds nothing instead of a pointer to freed memory.
struct Registry
{
    std::mutex lock;
    uintptr_t next = 1;
    std::map<uintptr_t, Pending> pending;
};

Registry &registry()
{
    static Registry r;
    return r;
}

bool isMailTest(uint32_t test)
{
    // 412 is not among them: it is the request that stops such a test.
    return test == 301 || test == 413 || test == 427;
}

// The mail page never shows the stored sender password, only the mask; a test of what the page shows
// must log in with the password the device holds, not with the mask.
bool namesStoredPassword(const Json::Value &request)
{
    // find takes the first and the past-the-end pointer of the key; 11 is the length of
    // SendEmailPW and must follow any change of the key.
    const Json::Value *password = request.isObject() ? request.find("SendEmailPW", "SendEmailPW" + 11) : nullptr;
    return password && password->isString() && password->asString() == ptable::kSecretMask;
}

bool storedMailPassword(KXNetConnectionHandle net, uint32_t test, std::string &out)
{
    // The long test carries the long mail structure's texts.
    const bool wide = test == 427;
    const uint32_t size = wide ? 912 : 264;
    const size_t at = wide ? 264 : 76;
    const size_t width = wide ? 128 : 36;
    Bytes mail(size, 0);
    // The query record begins with its own size, low byte first: 264 (0x108) becomes 08 01 00 00.
    for (int i = 0; i < 4; ++i)
        mail[size_t(i)] = uint8_t(size >> (8 * i));
    KXNetQueryParamParamEx block{};
    block.type = wide ? 813 : 514;
    block.param = mail.data();
    block.param_size = size;
    if (KXNetQueryParamEx(net, &block) != KXNET_OK)
        return false;
    const char *p = reinterpret_cast<const char *>(mail.data() + at);
    // A password that fills its whole field has no zero byte after it; then all width bytes are
    // taken.
    const void *end = std::memchr(p, 0, width);
    out.assign(p, end ? static_cast<const char *>(end) - p : width);
    return true;
}

void onAnswer(uint32_t, const void *data, uint32_t size, void *user)
{
    // The entry is copied so that the callback runs after the lock is released. A callback that
    // starts another remote test would otherwise wait for the lock its own thread holds.
    Pending p;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        // Pruning before the search makes an answer past its deadline count as unknown, even if
        // nothing else has removed its entry yet.
        pruneLocked(r.pending);
        auto it = r.pending.find(reinterpret_cast<uintptr_t>(user));
        if (it == r.pending.end())
            return;
        p = it->second;
        // A mail test may report more than once until it is stopped.
        if (!isMailTest(p.test))
            r.pending.erase(it);
    }
    // For these three an empty answer is a result too: 420 then reports COUNT 0 and 425 zero
    // bandwidths. For other tests it is dropped without a report, though the entry of a test other
    // than mail is already gone by then.
    const bool emptyKept = p.test == 333 || p.test == 420 || p.test == 425;
    if (!p.callback || (!data && !emptyKept) || (size == 0 && !emptyKept))
        return;
    const std::string text = writeJson(remoteTestAnswer(p.test, static_cast<const uint8_t *>(data), size));
    // The text belongs to this call; the pointer is good only until the callback returns.
    p.callback(int(p.test), text.c_str(), p.user);
}

uintptr_t addPending(const Pending &p)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    pruneLocked(r.pending);
    const uintptr_t id = r.next++;
    r.pending[id] = p;
    return id;
}

void dropPending(uintptr_t id)
{
    // The id may be gone already, because an answer came or the entry was pruned; erasing it again
    // does nothing.
    std::lock_guard<std::mutex> guard(registry().lock);
    registry().pending.erase(id);
}

// Takes the device's running mail test out of the registry; its network request id, or 0.
uint32_t takeMailTest(const CKXDevice *device)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (auto it = r.pending.begin(); it != r.pending.end(); ++it) {
        // The weak pointer of a released device locks to null, which matches no live device.
        if (isMailTest(it->second.test) && it->second.device.lock().get() == device) {
            const uint32_t id = it->second.netId;
            r.pending.erase(it);
            return id;
        }
    }
    return 0;
}

void setNetId(uintptr_t id, uint32_t netId)
{
    std::lock_guard<std::mutex> guard(registry().lock);
    // The entry can be gone by now, for instance when another mail test of the device has taken
    // its place; the id is then dropped.
    auto it = registry().pending.find(id);
    if (it != registry().pending.end())
        it->second.netId = netId;
}

} // namespace

bool remoteTestPayload(uint32_t test, const Json::Value &request, std::vector<uint8_t> &payload)
{
    bool known = false;
    // The order matters: known has its value only after buildPayload has run.
    return buildPayload(test, request, payload, known) && known;
}

Json::Value remoteTestAnswer(uint32_t test, const uint8_t *data, uint32_t length)
{
    Json::Value v(Json::objectValue);
    switch (test) {
    case 336: {
        Answer a(data, length, 40);
        v["SplitMode"] = a.u8(4);
        v["PreviewMode"] = a.u8(5);
        v["ChnList"] = Json::Value(Json::arrayValue);
        for (int i = 8; i < 40; ++i)
            v["ChnList"].append(a.u8(size_t(i)));
        return v;
    }
    case 420: {
        // Only whole records count: 500 bytes give 2, and the last 28 are ignored. Without a
        // record the answer has COUNT 0 and no DATA key.
        const uint32_t count = data ? length / 236 : 0;
        v["COUNT"] = count;
        for (uint32_t i = 0; i < count; ++i) {
            Answer a(data + 236 * i, 236, 236);
            Json::Value e;
            e["ssid"] = a.text(0, 36);
            e["mac"] = a.text(36, 32);
            e["security"] = a.text(68, 128);
            e["rssi"] = a.s32(196);
            e["pskValue"] = a.text(200, 36);
            v["DATA"].append(e);
        }
        return v;
    }
    case 436:
        return analyticsAnswer(Answer(data, length, 261152));
    case 710: {
        Answer a(data, length, 296);
        // Two runs of 32 words, at 8 to 135 and at 136 to 263.
        for (int k = 0; k < 32; ++k) {
            Json::Value item, ext;
            item["item"] = a.s32(size_t(8 + 4 * k));
            ext["item"] = a.s32(size_t(136 + 4 * k));
            v["report"].append(item);
            v["reportExt"].append(ext);
        }
        v["alarmType"] = a.u8(0);
        v["channel"] = a.u32(4);
        v["version"] = a.u8(1);
        v["filename"] = true;
        return v;
    }
    case 723: {
        v["PirFlag"] = Json::Value(Json::arrayValue);
        // The first word gives the record length, and each flag is the byte at 280 of its record.
        // With records of 284 bytes, an answer of 600 gives flags at 280 and 564; the next, at
        // 848, lies outside. A length of 280 or less, zero and negative ones included, ends the
        // loop before it starts.
        const int32_t record = length >= 4 && data ? int32_t(le32(data)) : 0;
        // Each record's flag must lie inside the answer; a record too short for it has none.
        for (uint64_t at = 0; record > 280 && at + 280 < length; at += uint32_t(record))
            v["PirFlag"].append(int(data[at + 280]));
        return v;
    }
    default: {
        const Form *form = formOf(kAnswerForms, test);
        // The default form must stay the last row of the table, since it is taken by position.
        return readForm(form ? *form : kAnswerForms.back(), data, length);
    }
    }
}

int remoteTest(const std::shared_ptr<CKXDevice> &device, uint32_t test, const char *json,
               kx_web_message_callback callback, void *user)
{
    Json::Value request;
    // A JSON null passes as a request without keys; arrays, numbers and texts are refused.
    if (!json || !parsePageText(json, request) || !(request.isObject() || request.isNull()))
        return KX_PARSE_JSON_ERROR;
    Bytes payload;
    bool known = false;
    // Built before the connection is looked at, so a bad request is answered as a JSON error even
    // when there is no connection.
    if (!buildPayload(test, request, payload, known))
        return KX_PARSE_JSON_ERROR;
    const KXNetConnectionHandle net = device->conn().netHandle();
    if (!net)
        return KX_FAILED;
    if (isMailTest(test) && namesStoredPassword(request)) {
        std::string password;
        if (!storedMailPassword(net, test, password))
            return KX_FAILED;
        // Only the local copy of the request changes; the payload is then built anew, because the
        // first one holds the mask.
        request["SendEmailPW"] = password;
        if (!buildPayload(test, request, payload, known))
            return KX_PARSE_JSON_ERROR;
    }
    KXNetRemoteTestParam block{};
    // An unknown number still sends a zero-filled block. It has no callback and gets no entry, so
    // no answer to it is reported.
    if (!known)
        return KXNetRemoteTest(net, &block) ? KX_OK : KX_FAILED;
    block.type = test;
    block.param = payload.empty() ? nullptr : payload.data();
    block.param_size = uint32_t(payload.size());
    block.callback = onAnswer;
    if (test == 412) {
        // The entry leaves before the stop is sent, so later reports of the mail test find nobody.
        // The stop gets no entry of its own: its user pointer stays null, and its answer is not
        // passed on.
        const uint32_t running = takeMailTest(device.get());
        return KXNetRemoteTestStopEx(net, &block, running) ? KX_OK : KX_FAILED;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kxcommon::scaledMs(timeOutMs(test)));
    Pending p{device, test, callback, user, 0, deadline};
    if (isMailTest(test))
        takeMailTest(device.get()); // a new mail test replaces the running one's receiver
    const uintptr_t id = addPending(p);
    block.user_param = reinterpret_cast<void *>(id);
    if (isMailTest(test)) {
        // Mail tests use the Ex call because it answers the request id that a later stop needs; 0
        // means that nothing was sent.
        const uint32_t netId = KXNetRemoteTestEx(net, &block);
        setNetId(id, netId);
        if (netId != 0)
            return KX_OK;
    } else if (KXNetRemoteTest(net, &block)) {
        return KX_OK;
    }
    // A request that was not sent gets no answer, so its entry must not go on counting as pending
    // until its deadline.
    dropPending(id);
    return KX_FAILED;
}

size_t pendingRemoteTests()
{
    std::lock_guard<std::mutex> guard(registry().lock);
    // Pruned first, so that the count leaves out requests past their deadline or of released
    // devices.
    pruneLocked(registry().pending);
    return registry().pending.size();
}

} // namespace kxwrap

#include "RequestGuard.h"

extern "C" KXWRAP_API int kx_remote_test(kx_device_handle device, uint32_t test, const char *json,
                                         kx_web_message_callback callback, void *user)
{
    return kxwrap::onDeviceRequest(__func__, device, int(KX_NULL_DEVICE),
                                   [&](const std::shared_ptr<kxwrap::CKXDevice> &d) {
                                       return kxwrap::remoteTest(d, test, json, callback, user);
                                   });
}
