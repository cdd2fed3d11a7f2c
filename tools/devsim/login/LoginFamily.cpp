// Login requests of every customer variant and the SRP handshake that may precede them.
#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "device/DeviceProfile.h"
#include "log/EventLog.h"
#include "login/SrpServer.h"
#include "params/ParamStore.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace devsim {
namespace {

// Answers the login requests and handshake messages that loginRoutes binds to it. readRecord
// parses a login into a LoginRecord; handleLogin settles malformed records, all-zero probes and
// logins that need the handshake first, and passes the rest through the optional hold to
// answerLogin, which compares the credentials and builds the answer block. handleSrp works on
// state kept in the connection, so the hello has to come before the proof on the same connection.
// The two counters are atomic because connections run on threads of their own.
constexpr uint16_t kSubHashed = 621;
constexpr uint16_t kSubHello = 10001;
constexpr uint16_t kSubProof = 10002;
constexpr uint16_t kResultFailed = 1;
constexpr uint16_t kResultNoUser = 11;
constexpr uint16_t kResultBadPassword = 12;
constexpr uint16_t kResultUseSrp = 10000;
constexpr size_t kTrailer = 272;
constexpr auto kLoginHoldLimit = std::chrono::seconds(60);

std::atomic<uint32_t> g_nextSession{0x5E550001};
std::atomic<uint32_t> g_credentialRecords{0};

struct LoginRecord
{
    // While this is false the other fields hold only their defaults, so handleLogin tests it
    // first.
    bool valid = false;
    bool probe = false; // credentials all zero
    std::string user;   // plain text, or lower-case SHA-256 hex for the hashed record
    std::string password;
    uint32_t sessionId = 0;
    uint32_t flags = 0;
};

// Stops at the first NUL or after len bytes, so a field filled to its last byte needs no
// terminator.
std::string fieldText(const uint8_t *p, size_t len)
{
    return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), len));
}

// Reads 272 bytes without a length of its own; readRecord compares the payload size before calling
// it. The first 12 bytes are fixed and all the others have to be zero.
bool trailerOk(const uint8_t *t)
{
    if (get32(t) != kTrailer || std::memcmp(t + 4, "TEDD", 4) != 0 || get32(t + 8) != 3)
        return false;
    for (size_t i = 12; i < kTrailer; ++i)
        if (t[i])
            return false;
    return true;
}

LoginRecord readRecord(const Message &msg)
{
    LoginRecord r;
    const bool hashed = msg.head.subType == kSubHashed;
    // User, password, session id and flags follow each other: 2 * 256 + 8 = 520 bytes for the
    // hashed record, 2 * 36 + 8 = 80 for the plain one. With the trailer, 792 and 352 bytes are
    // accepted too.
    const size_t recordLen = hashed ? 520 : 80, field = hashed ? 256 : 36, creds = hashed ? 512 : 72;
    const std::vector<uint8_t> &p = msg.payload;
    if (p.size() != recordLen && !(p.size() == recordLen + kTrailer && trailerOk(p.data() + recordLen)))
        return r;
    r.valid = true;
    // Holds until a non-zero byte turns up in the user or password field; session id and flags do
    // not count.
    r.probe = true;
    for (size_t i = 0; i < creds; ++i)
        if (p[i])
            r.probe = false;
    r.user = fieldText(p.data(), field);
    r.password = fieldText(p.data() + field, field);
    r.sessionId = get32(p.data() + creds);
    r.flags = get32(p.data() + creds + 4);
    return r;
}

// The fixed offsets reach up to byte 184, so config.loginAnswerSize must be at least that.
// applyDeviceProfile runs last, on a block that already carries the mark and the session id.
std::vector<uint8_t> loginAnswer(const Config &config)
{
    std::vector<uint8_t> block(config.loginAnswerSize, 0);
    put16(block.data() + 6, config.deviceMark);
    put32(block.data() + 160, g_nextSession++);
    put16(block.data() + 182, 0);
    applyDeviceProfile(block);
    return block;
}

// One line per event of --login-log: CLOCK_MONOTONIC nanoseconds (one clock for every process of the
// machine, so the logs of several devices merge into one timeline) and "begin" or "end".
void logLoginEvent(const Config &config, const char *event)
{
    if (config.loginLogPath.empty())
        return;
    // One lock for all connection threads. The file is opened and closed for each event, so a line
    // is written out before the login goes on.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (std::FILE *log = std::fopen(config.loginLogPath.c_str(), "a")) {
        std::fprintf(log, "%lld %s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                     event);
        std::fclose(log);
    }
}

// --login-hold and --login-delay: the answer waits, so a client's logins in progress pile up here.
void holdLogin(const Config &config)
{
    // Waits for the file to appear, looking every 10 ms. After 60 seconds the login goes on
    // without it, and the configured delay is added on top in either case.
    if (!config.loginHoldPath.empty()) {
        const auto limit = std::chrono::steady_clock::now() + kLoginHoldLimit;
        while (::access(config.loginHoldPath.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (config.loginDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(config.loginDelayMs));
}

bool answerLogin(Connection &conn, const Message &msg, const LoginRecord &record);

bool handleLogin(Connection &conn, const Message &msg)
{
    const Config &config = conn.config();
    const LoginRecord record = readRecord(msg);
    if (!record.valid)
        return conn.answer(msg.head, kResultFailed, {});
    // Counted before the handshake check below, so credentials sent outside the envelope are in
    // the total too.
    if (!record.probe)
        ++g_credentialRecords;

    const bool srp = config.personality == Personality::Srp;
    if (record.probe)
        return conn.answer(msg.head, srp ? kResultUseSrp : kResultNoUser, {});
    // An SRP device takes real credentials only inside the envelope of a finished handshake.
    if (srp && msg.form != Form::Enveloped)
        return conn.answer(msg.head, kResultUseSrp, {});

    logLoginEvent(config, "begin");
    holdLogin(config);
    // Before the answer: a client that starts its next login on the answer logs that begin after this end.
    logLoginEvent(config, "end");
    return answerLogin(conn, msg, record);
}

bool answerLogin(Connection &conn, const Message &msg, const LoginRecord &record)
{
    const Config &config = conn.config();
    const bool hashed = msg.head.subType == kSubHashed;
    const std::string user = hashed ? sha256HexLower(config.user) : config.user;
    // Read anew for each login, so a changed password counts from the next attempt. For a hashed
    // record both sides are hashes in lower case and are compared exactly: the same hash in upper
    // case does not match.
    const std::string current = accountPassword(config);
    const std::string password = hashed ? sha256HexLower(current) : current;
    // The user is checked first, so a record with both fields wrong gets 11, not 12.
    if (record.user != user)
        return conn.answer(msg.head, kResultNoUser, {});
    if (record.password != password)
        return conn.answer(msg.head, kResultBadPassword, {});
    // A configured refusal applies only after the credentials have matched, and unlike the
    // refusals above it carries a full answer block.
    if (config.refuse >= 0)
        return conn.answer(msg.head, uint16_t(config.refuse), loginAnswer(config));
    // Subscription and log entry come before the answer, so they are in place when the client acts
    // on it. They remain even if sending fails, whereas onLoggedIn runs only after a successful
    // send.
    setAlarmSubscribed((record.flags & 1) != 0);
    EventLog::Event event;
    event.kind = LogKind::User;
    event.user = config.user;
    EventLog::instance().add(event);
    const bool sent = conn.answer(msg.head, 0, loginAnswer(config));
    if (sent)
        onLoggedIn(conn);
    return sent;
}

bool handleSrp(Connection &conn, const Message &msg)
{
    if (conn.config().personality != Personality::Srp)
        return conn.answer(msg.head, kResultFailed, {});
    std::vector<uint8_t> answer;
    if (msg.head.subType == kSubHello) {
        uint16_t result = srpHello(conn.srp(), conn.config(), msg.payload, answer);
        return conn.answer(msg.head, result, result ? std::vector<uint8_t>{} : answer);
    }
    if (msg.head.subType == kSubProof) {
        SessionKeys keys;
        uint16_t result = srpProof(conn.srp(), conn.config(), msg.payload, answer, keys);
        if (result)
            return conn.answer(msg.head, result, {});
        // The answer with M2 has to leave in plain mode, because the client needs it to finish the
        // handshake. The keys are set before the mode changes to Envelope, so no enveloped answer
        // can be asked for without them.
        conn.setMode(AnswerMode::Plain);
        bool sent = conn.answer(msg.head, 0, answer);
        conn.setKeys(keys);
        conn.setMode(AnswerMode::Envelope);
        return sent;
    }
    return conn.answer(msg.head, kResultFailed, {});
}

} // namespace

uint32_t credentialRecordsReceived()
{
    return g_credentialRecords;
}

std::vector<Route> loginRoutes()
{
    std::vector<Route> routes;
    // All these main types share one handler; the record layout follows from the sub type alone.
    for (uint16_t main : {31, 617, 619, 622, 624, 627, 629})
        routes.push_back({main, handleLogin});
    routes.push_back({kMainSrp, handleSrp});
    return routes;
}

// Serves the login comparison as well as the verifier in srpHello, so both ways of logging in
// follow the same password.
std::string accountPassword(const Config &config)
{
    // A device checks logins against its own first account, so a password change through the accounts page
    // (or a seeded store) decides; its long password where it has one.
    constexpr uint32_t kUserAccountsPage = 505;
    // Positions inside the account element: the short password at 8 to 15, the long one at 80 to
    // 111. An element under 112 bytes is not read at all.
    constexpr size_t kShort = 8, kLong = 80, kShortWidth = 8, kLongWidth = 32;
    ParamStore::Entry accounts;
    if (ParamStore::instance().isOpen() && ParamStore::instance().get(kUserAccountsPage, false, accounts) &&
        !accounts.elements.empty() && accounts.elements[0].size() >= kLong + kLongWidth) {
        const char *record = reinterpret_cast<const char *>(accounts.elements[0].data());
        const std::string longText(record + kLong, strnlen(record + kLong, kLongWidth));
        const std::string shortText(record + kShort, strnlen(record + kShort, kShortWidth));
        // If both texts are empty, the configured password applies, as it does with a closed
        // store.
        if (!longText.empty() || !shortText.empty())
            return longText.empty() ? shortText : longText;
    }
    return config.password;
}

} // namespace devsim
