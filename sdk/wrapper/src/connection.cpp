/*
 * Logs in to a device through the network client, caches what the device reports about itself, and
 * turns the client's callbacks into the caller's JSON and binary ones. login stores the caller's
 * callbacks before it starts the client, whose static entries find the connection again through
 * user_param. m_handleLock guards the client handle; m_stateLock guards the callbacks, the tag,
 * the device information and the tables. The caller's functions run on copies taken under the
 * state lock, after it is released. logout stops the client first and only then clears what those
 * entries read.
 */
#include "connection.h"

#include "CJsonRequest.h"
#include "CallTrace.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace kxwrap {
namespace {

struct NamedNumber
{
    const char *name;
    uint32_t number;
};

// Names of the customer-variant services are ours; the numbers are the network client's.
const NamedNumber kP2PTypes[] = {{"ip", 0},     {"id", 1},     {"tutk", 2},   {"p2p4", 4},
                                 {"jw", 5},     {"kxjw", 7},   {"p2p10", 10}, {"p2p11", 11},
                                 {"p2p12", 12}, {"p2p21", 21}, {"ddns", 23}};
const NamedNumber kOemTypes[] = {{"default", 0}, {"oem1", 1}, {"oem2", 2}, {"oem3", 3}, {"oem4", 4},
                                 {"oem5", 5},    {"oem6", 6}, {"oem7", 7}, {"oem8", 8}};

// Looks a name up by exact, case-sensitive match. An unknown or empty name gives 0, which is also
// the number of "ip" and of "default", so a misspelt type is not reported as an error.
template <size_t N> uint32_t numberOf(const NamedNumber (&table)[N], const std::string &name)
{
    for (const NamedNumber &n : table)
        if (name == n.name)
            return n.number;
    return 0;
}

struct StatusText
{
    uint32_t status;
    const char *text;
};
// Several codes may share one text, as 2, 3 and 4 all give "close". A code missing here yields an
// empty text, and onStatus then sends the caller no status for it.
const StatusText kStatusTexts[] = {{0, "connecting"},
                                   {2, "close"},
                                   {3, "close"},
                                   {4, "close"},
                                   {101, "success"},
                                   {102, "user logined"},
                                   {103, "user or password error"},
                                   {104, "user or password error"},
                                   {106, "user no right"},
                                   {107, "ip filter"},
                                   {108, "max user"},
                                   {110, "user disabled"},
                                   {111, "force change password"},
                                   {112, "force close brower"},
                                   {113, "forbidden ip"},
                                   {121, "p2p mode"},
                                   {122, "relay mode"}};

const char *statusText(uint32_t status)
{
    for (const StatusText &s : kStatusTexts)
        if (s.status == status)
            return s.text;
    return "";
}

constexpr uint32_t kStatusLoggedIn = 101;
constexpr uint32_t kMainStatusRequest = 890;
constexpr uint32_t kSubWholeStatus = 610;
constexpr uint32_t kSubRemoteChannels = 611;
constexpr uint32_t kSubAnalytics1 = 612;
constexpr uint32_t kSubAnalytics2 = 613;
constexpr uint32_t kIntelligentAnalysisBit = 1u << 22;

} // namespace

const char *connectionStatusText(uint32_t status)
{
    return statusText(status);
}

uint32_t p2pTypeNumber(const std::string &name)
{
    return numberOf(kP2PTypes, name);
}

uint32_t oemTypeNumber(const std::string &name)
{
    return numberOf(kOemTypes, name);
}

// Gives the first 8 bytes of the text's MD5 digest as 16 lowercase hex digits, so trace lines can
// tell devices apart without printing the address. A failed digest gives an empty tag.
std::string deviceTag(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) || length < 8)
        return std::string();
    // Sixteen digits and the terminator. Each step writes two digits and a terminator that the
    // next step overwrites: the last one, i = 7, fills 14 and 15 and ends the string at 16.
    char hex[17];
    for (int i = 0; i < 8; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return std::string(hex, 16);
}

// The client holds a raw pointer to this object, so it has to be stopped before the members are
// destroyed.
connection::~connection()
{
    logout();
}

// Waits while login is still inside the client's start call, so a worker that asks early gets the
// stored handle and not null.
KXNetConnectionHandle connection::handle() const
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    return m_handle;
}

// Reads every field even after a failed parse and judges the request once at the end. The fields
// mean something only when the answer is true.
bool LoginRequest::read(const char *json)
{
    CJsonRequest request;
    const bool parsed = request.parse(json);
    address = request.text("ip or id");
    port = request.integer("media port");
    user = request.text("user");
    password = request.text("password");
    p2pType = request.text("p2p type");
    ddns = request.text("ddns id server addr");
    oem = request.text("oem type");
    noAutoMessages = request.flag("disable auto send msg");
    return parsed && request.valid();
}

void connection::traceParseError() const
{
    traceLine("[%s] call <connection login> error:kx_parse_json_error\n", tag().c_str());
}

int connection::login(const LoginRequest &r, const device_login_param &param)
{
    // Ends any earlier connection first, so its workers are gone before the callbacks and tables
    // below are replaced.
    logout();
    const std::string &address = r.address, &user = r.user, &password = r.password;
    const int32_t port = r.port;
    const bool noAuto = r.noAutoMessages;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_noAutoMessages = noAuto;
        m_statusCallback = param.status_callback;
        m_jsonAlarmCallback = param.json_alarm_callback;
        m_binaryAlarmCallback = param.binary_alarm_callback;
        m_user = param.user;
        m_tag = deviceTag(address);
        m_tables.online.fill(0);
        m_devInfo.fill(0);
    }

    // The block borrows the strings of r, so r has to stay unchanged until the start call has
    // returned.
    KXNetConnectionParamEx block{};
    block.ip_or_id = address.c_str();
    block.port = uint32_t(port);
    block.user = user.c_str();
    block.password = password.c_str();
    block.user_param = this;
    block.auto_reconnect = 1;
    block.alarm_callback = &connection::KXNetAlarmRptCallbackFun;
    block.alarm_subscribe = 1;
    block.status_callback = &connection::KXNetConnectionCallbackFun;
    block.p2p_type = numberOf(kP2PTypes, r.p2pType);
    block.ddns_id_server_addr = r.ddns.empty() ? nullptr : r.ddns.c_str();
    block.oem_type = uint8_t(numberOf(kOemTypes, r.oem));
    // The alive flag is up before the first status can arrive; the lock keeps workers from reading the
    // handle until it is stored.
    m_alive = true;
    KXNetConnectionHandle started;
    {
        std::lock_guard<std::mutex> guard(m_handleLock);
        started = m_handle = KXNetConnectionStartEx(&block);
    }
    // With the flag down and no handle stored, a following logout returns at once.
    if (!started)
        m_alive = false;
    traceLine("[%s] call <connection login> result:%s\n", tag().c_str(), started ? "success" : "fail");
    return started ? KX_OK : KX_FAILED;
}

void connection::logout()
{
    KXNetConnectionHandle stopping;
    {
        std::lock_guard<std::mutex> guard(m_handleLock);
        // Either one alone still leaves something to end; with neither, a repeated logout does
        // nothing and writes no trace.
        if (!m_alive && !m_handle)
            return;
        m_alive = false;
        // The handle is taken out under the lock but stopped outside it: a worker may be waiting
        // for this lock in handle(), and the stop waits for the workers.
        stopping = m_handle;
        m_handle = nullptr;
    }
    // Ends the client's workers, so no entry of this connection runs once it returns.
    if (stopping)
        KXNetConnectionStop(&stopping);
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_tables.release();
        m_statusCallback = nullptr;
        m_jsonAlarmCallback = nullptr;
        m_binaryAlarmCallback = nullptr;
        m_user = nullptr;
    }
    traceLine("[%s] call <connection logout> result:success\n", tag().c_str());
}

void connection::reset_connection()
{
    const KXNetConnectionHandle h = handle();
    if (!h)
        return;
    KXNetResetConnection(h);
    traceLine("[%s] call <connection reset_connection> result:success\n", tag().c_str());
}

// Sends one command on the current handle, or answers KX_FAILED without a connection. The handle
// lock is already released when the client is called. sizedData is null for the status requests
// made here.
int connection::simpleCommand(uint32_t mainType, uint32_t subType, const void *sizedData)
{
    const KXNetConnectionHandle h = handle();
    if (!h)
        return KX_FAILED;
    KXNetSimpleCmdParam command{mainType, subType, sizedData};
    return KXNetSimpleCmd(h, &command) ? KX_OK : KX_FAILED;
}

// Returns a copy because a new login rewrites the tag.
std::string connection::tag() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_tag;
}

DevInfoBlock connection::devInfo() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_devInfo;
}

std::array<uint8_t, kWholeStatusBytes> connection::wholeStatus() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_tables.wholeStatus;
}

// Gives an all-zero record when no channel array has been received or the channel is out of range.
// The channel must lie below both the device's own count and the array's size: on a device of 4
// channels, 3 can be answered while 4 and -1 give zeros.
std::array<uint8_t, kChannelRecordBytes> connection::channelStatusRecord(int channel) const
{
    std::array<uint8_t, kChannelRecordBytes> record{};
    std::lock_guard<std::mutex> guard(m_stateLock);
    const unsigned channels = DevInfoView(m_devInfo).channelNum();
    if (m_tables.hasChannelArray && channel >= 0 && unsigned(channel) < channels &&
        unsigned(channel) < m_tables.channelArray.size())
        record = m_tables.channelArray[size_t(channel)];
    return record;
}

void connection::KXNetConnectionCallbackFun(uint32_t status, void *user)
{
    if (user)
        static_cast<connection *>(user)->onStatus(status);
}

void connection::KXNetAlarmRptCallbackFun(uint32_t type, const void *data, uint32_t length, void *user)
{
    // The type is cut to its low 16 bits, so 0x10002 would be handled as 2.
    if (user)
        static_cast<connection *>(user)->onReport(uint16_t(type), static_cast<const uint8_t *>(data), length);
}

// Runs at each successful login, also after an automatic reconnect. It clears the cached state
// first, so that nothing from the previous login remains if the messages are disabled or the
// device information cannot be read. It takes both locks itself, so the caller must hold neither.
void connection::refreshLoginState()
{
    bool noAuto;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_tables.online.fill(0);
        m_devInfo.fill(0);
        m_tables.wholeStatus.fill(0);
        noAuto = m_noAutoMessages;
    }
    const KXNetConnectionHandle h = handle();
    if (noAuto || !h)
        return;
    // Filled locally because the client call runs without the state lock; the members change only
    // once it has succeeded.
    DevInfoBlock block{};
    if (!KXNetGetDevInfo(h, block.data(), uint32_t(block.size())))
        return;
    const DevInfoView view(block);
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        m_devInfo = block;
        m_tables.reset(view.channelNum());
    }
    // Requests go out after the tables are reset for the new channel count, so the reset cannot
    // wipe an answer. Recorders are asked for their remote channels as well as the whole status,
    // an IPC for the whole status only.
    if (view.kind() == kKindNvr || view.kind() == kKindHdvr) {
        simpleCommand(kMainStatusRequest, kSubRemoteChannels, nullptr);
        simpleCommand(kMainStatusRequest, kSubWholeStatus, nullptr);
    } else if (view.kind() == kKindIpc) {
        simpleCommand(kMainStatusRequest, kSubWholeStatus, nullptr);
    }
    if (view.flagsWord() & kIntelligentAnalysisBit) {
        simpleCommand(kMainStatusRequest, kSubAnalytics1, nullptr);
        simpleCommand(kMainStatusRequest, kSubAnalytics2, nullptr);
    }
}

void connection::onStatus(uint32_t status)
{
    if (!m_alive)
        return;
    {
        // Without a status callback the work ends here: no login refresh and no channel status
        // follow.
        std::lock_guard<std::mutex> guard(m_stateLock);
        if (!m_statusCallback)
            return;
    }
    // Must come before the block below, which reads the device information it stores, and outside
    // the state lock, which it takes itself.
    if (status == kStatusLoggedIn)
        refreshLoginState();
    kx_status_callback statusCallback;
    kx_json_alarm_callback jsonCallback;
    void *user;
    std::string online;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        statusCallback = m_statusCallback;
        jsonCallback = m_jsonAlarmCallback;
        user = m_user;
        const DevInfoView view(m_devInfo);
        // Devices other than recorders have their own channels marked online at login, limited to
        // kMaxChannels; with 4 channels, entries 0 to 3 become 1. Recorders are left out, since
        // refreshLoginState asks them for their remote channels.
        if (status == kStatusLoggedIn && jsonCallback && view.kind() != kKindNvr &&
            view.kind() != kKindHdvr) {
            const unsigned channels = std::min<unsigned>(view.channelNum(), kMaxChannels);
            for (unsigned ch = 0; ch < channels; ++ch)
                m_tables.online[ch] = 1;
            if (channels)
                online = writeJson(onlineArray(m_tables, channels));
        }
    }
    const char *text = statusText(status);
    // The flag is read again before each callback because a logout may have begun on another
    // thread, or inside the previous callback.
    if (*text && statusCallback && m_alive) {
        Json::Value json(Json::objectValue);
        json["status"] = text;
        statusCallback(writeJson(json).c_str(), user);
    }
    // online is filled only when a JSON callback was present, so the pointer needs no test of its
    // own.
    if (!online.empty() && m_alive)
        jsonCallback("KXSDKChannelStatus", online.c_str(), user);
}

// Hands a device report to the caller in two forms, first as converted JSON alarms and then as the
// raw bytes.
void connection::onReport(uint16_t type, const uint8_t *data, uint32_t length)
{
    if (!m_alive)
        return;
    ReportOutcome outcome;
    kx_json_alarm_callback jsonCallback;
    kx_binary_alarm_callback binaryCallback;
    void *user;
    {
        std::lock_guard<std::mutex> guard(m_stateLock);
        jsonCallback = m_jsonAlarmCallback;
        binaryCallback = m_binaryAlarmCallback;
        user = m_user;
        // Conversion reads and updates the cached tables, so it needs the state lock. Without a
        // JSON callback it is skipped and the report leaves the tables as they were.
        if (jsonCallback)
            outcome = convertReport(type, data, length, m_devInfo, m_tables);
    }
    // Tested for every alarm, so a logout in the middle of the list holds back the rest.
    for (const JsonAlarm &alarm : outcome.alarms)
        if (m_alive)
            jsonCallback(alarm.key.c_str(), alarm.json.c_str(), user);
    // Sent only after the state lock is released, so no client call is made while holding it.
    if (outcome.askWholeStatus)
        simpleCommand(kMainStatusRequest, kSubWholeStatus, nullptr);
    // Independent of the conversion: a report that produced no alarm still reaches the binary
    // callback.
    if (m_alive && binaryCallback)
        binaryCallback(int(type), data, length, user);
}

} // namespace kxwrap
