// The device's own description and status: kind, channel count and rights in the login answer, the status
// reports it answers to main type 890 (610 whole status, 611 the cameras behind a recorder), reports pushed
// from a file after a login, and a log of the requests it received.
#include "device/DeviceProfile.h"

#include "alarm/ChannelAlarms.h"

#include "core/Bytes.h"
#include "core/Connection.h"
#include "core/Families.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

namespace devsim {
namespace {

constexpr uint16_t kMainStatus = 890;
constexpr uint16_t kSubWholeStatus = 610;
constexpr uint16_t kSubRemoteChannels = 611;
constexpr size_t kWholeStatusBytes = 2220;
constexpr size_t kChannelRecordBytes = 312;
// Offset of the info block inside a channel record. remoteChannels counts the name, state, mode
// and ability offsets from here, not from the record's start.
constexpr size_t kChannelInfoAt = 8;
constexpr uint8_t kCameraConnected = 2;
constexpr uint32_t kCameraAbilities = 0x3; // main and sub stream

struct Kind
{
    const char *name;
    int number;
};
const Kind kKinds[] = {{"nvr", 3}, {"ipc", 4}, {"hdvr", 6}};

// One line of the reports file. An entry with a waitPath is only a gate and carries no report; the
// other fields then keep their defaults.
struct Report
{
    uint32_t delayMs = 0;
    uint16_t type = 0;
    std::vector<uint8_t> bytes;
    std::string waitPath; // a "wait PATH" line: the reports after it wait until PATH exists
};

constexpr uint32_t kWaitPollMs = 10;

// Appends to out, so a second --reports file continues the list of the first. On a bad line it
// stops with path and line number in error, and the entries read before it stay in out.
bool readReports(const std::string &path, std::vector<Report> &out, std::string &error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        unsigned long delay = 0, type = 0;
        std::string hex;
        Report r;
        // The size check asks for a path after the blank; a bare "wait " falls through to the
        // number parsing and is refused there.
        if (line.rfind("wait ", 0) == 0 && line.size() > 5) {
            r.waitPath = line.substr(5);
            out.push_back(std::move(r));
            continue;
        }
        // HEX may be missing, which gives a report without payload. "500 610 0A0B" becomes type
        // 610 with two bytes after 500 ms; the delay may be at most 600000 ms, ten minutes.
        if (!(fields >> delay >> type) || type > 0xFFFF || delay > 600000 ||
            (fields >> hex && !fromHex(hex, r.bytes))) {
            error = path + ":" + std::to_string(number) + ": expected DELAY_MS TYPE [HEX] or wait PATH";
            return false;
        }
        r.delayMs = uint32_t(delay);
        r.type = uint16_t(type);
        out.push_back(std::move(r));
    }
    return true;
}

// Statuses the device reports (203) after it was told to upgrade (--upgrade-progress).
std::vector<uint8_t> &upgradeProgress()
{
    static std::vector<uint8_t> statuses;
    return statuses;
}

constexpr uint16_t kUpgradeFtpCommand = 320;
constexpr uint16_t kUpgradeHttpCommand = 361;
constexpr uint16_t kUpgradeStatusReport = 203;
constexpr uint32_t kUpgradeStepMs = 50;

// Filled while the options are parsed. The push tasks of onLoggedIn walk it without a lock, so it
// must not change once connections are served.
std::vector<Report> &reports()
{
    static std::vector<Report> list;
    return list;
}

// Answers configured for other status subs (--status-answer), by sub type.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> &statusAnswers()
{
    static std::vector<std::pair<uint16_t, std::vector<uint8_t>>> answers;
    return answers;
}

// Builds the 610 report: zeros except for the UTC time in the first seven bytes and the disk
// state. tm counts years from 1900 and months from 0, hence the two corrections.
std::vector<uint8_t> wholeStatus()
{
    std::vector<uint8_t> r(kWholeStatusBytes, 0);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    put16(r.data(), uint16_t(t.tm_year + 1900));
    r[2] = uint8_t(t.tm_mon + 1);
    r[3] = uint8_t(t.tm_mday);
    r[4] = uint8_t(t.tm_hour);
    r[5] = uint8_t(t.tm_min);
    r[6] = uint8_t(t.tm_sec);
    r[36] = 1; // first disk in its normal state
    return r;
}

// Builds the 611 report, one 312-byte record per configured channel. Channel 1 starts at byte 312,
// its info block at 320 and its state byte at 348.
std::vector<uint8_t> remoteChannels()
{
    const int channels = mediaConfig().channels;
    std::vector<uint8_t> r(kChannelRecordBytes * size_t(channels), 0);
    for (int ch = 0; ch < channels; ++ch) {
        uint8_t *record = r.data() + kChannelRecordBytes * size_t(ch);
        // The record starts with its own size.
        put32(record, kChannelRecordBytes);
        uint8_t *info = record + kChannelInfoAt;
        // The name is 1-based while the channel index is 0-based: channel 0 is called "CH1".
        // snprintf keeps the text and its terminator within 20 bytes, which end where the state
        // byte begins.
        std::snprintf(reinterpret_cast<char *>(info + 8), 20, "CH%d", ch + 1);
        info[28] = kCameraConnected;
        put32(info + 44, kCameraAbilities);
        // Caps replace the connected state and default abilities set above. The loop goes on after
        // a match, which lets a later option override an earlier one; caps for a channel beyond
        // the configured count match no record.
        for (const DeviceProfile::ChannelCaps &caps : deviceProfile().channelCaps) {
            if (caps.channel != uint32_t(ch))
                continue;
            info[28] = uint8_t(caps.state);
            info[176] = uint8_t(caps.mode);
            put32(info + 44, caps.abilities);
            put32(info + 184, caps.abilitiesEx);
        }
    }
    return r;
}

// If --status-answer names the same sub twice, the search stops at the first entry, so the earlier
// one is sent.
bool handleStatus(Connection &conn, const Message &msg)
{
    // A configured answer wins over the built-in ones, so that a test can send hostile status bytes.
    for (const auto &answer : statusAnswers())
        if (answer.first == msg.head.subType)
            return conn.answer(msg.head, 0, answer.second);
    if (msg.head.subType == kSubWholeStatus)
        return conn.answer(msg.head, 0, wholeStatus());
    if (msg.head.subType == kSubRemoteChannels)
        return conn.answer(msg.head, 0, remoteChannels());
    return true; // the other status requests go unanswered, as a device without them would
}

// The upgrade command is answered as any other simple command; then the statuses follow as reports, each
// with the share done (100 with the last).
bool handleUpgradeCommand(Connection &conn, const Message &msg)
{
    // The plain answer goes out before the task below is started, so the reports follow it.
    if (!paramFallback()(conn, msg))
        return false;
    const std::vector<uint8_t> statuses = upgradeProgress();
    if (statuses.empty())
        return true;
    // The task gets its own copy of the statuses, but conn only by reference, so the connection
    // must outlive it.
    conn.runAlongside([&conn, statuses] {
        for (size_t i = 0; i < statuses.size(); ++i) {
            if (conn.waitEnded(kUpgradeStepMs))
                return;
            Header report;
            report.mainType = kMainStatus;
            report.subType = kUpgradeStatusReport;
            // Integer division rounds down: three statuses report 33, 66 and 100. The last is
            // exactly 100 because i + 1 then equals the size.
            const uint8_t done = uint8_t(100 * (i + 1) / statuses.size());
            if (!conn.answer(report, 0, {done, statuses[i], 0, 0}))
                return;
        }
    });
    return true;
}

// Keeps request log lines whole when several threads write them; appendToRequestLog holds it from
// opening the file to closing it.
std::mutex &logLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// The one profile of the process: parseDeviceOption fills it, and the login answer, channel
// records and request log read it.
DeviceProfile &deviceProfile()
{
    static DeviceProfile profile;
    return profile;
}

// Handles one option per call. NotMine means the name is unknown here, while Bad means the name
// matched but its value is missing or malformed. Each option here needs a value, so takesValue is
// set before the name is looked at.
OptionResult parseDeviceOption(const char *opt, const char *value, bool &takesValue)
{
    takesValue = true;
    DeviceProfile &p = deviceProfile();
    if (!std::strcmp(opt, "--kind")) {
        if (!value)
            return OptionResult::Bad;
        for (const Kind &k : kKinds)
            if (!std::strcmp(value, k.name)) {
                p.kind = k.number;
                return OptionResult::Taken;
            }
        return OptionResult::Bad;
    }
    if (!std::strcmp(opt, "--devinfo")) {
        if (!value)
            return OptionResult::Bad;
        const char *eq = std::strchr(value, '=');
        char *end = nullptr;
        // Base 0 accepts decimal, 0x hex and 0-prefixed octal, so "0x10=AB" puts AB at offset 16.
        // Without a '=' the parse is skipped and the check below refuses the value.
        const unsigned long offset = eq ? std::strtoul(value, &end, 0) : 0;
        DeviceProfile::Patch patch{uint32_t(offset), {}};
        // end must have reached the '=', which rules out stray characters after the number. The
        // !eq test has to come first because eq + 1 is used further on. Offsets stay below 1 MiB,
        // and a patch without bytes is refused.
        if (!eq || end != eq || offset >= (1u << 20) || !fromHex(eq + 1, patch.bytes) || patch.bytes.empty())
            return OptionResult::Bad;
        p.devinfo.push_back(std::move(patch));
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--channel-caps")) {
        // CH:STATE:MODE:ABILITIES:ABILITIESEX, numbers in C notation (0x for hex)
        long fields[5] = {};
        const char *at = value;
        // Reads exactly five numbers: the first four must end at a ':' and the fifth at the end of
        // the text. "1:2:0:0x3:0" gives channel 1 state 2, mode 0 and abilities 3. A missing value
        // is caught by the null check in the first round.
        for (int i = 0; i < 5; ++i) {
            char *end = nullptr;
            if (!at)
                return OptionResult::Bad;
            fields[i] = std::strtol(at, &end, 0);
            if (end == at || (i < 4 ? *end != ':' : *end != '\0'))
                return OptionResult::Bad;
            at = end + 1;
        }
        // Checked before the casts below, which would otherwise cut a number silently: state and
        // mode must fit a signed byte, and the two ability masks 32 bits.
        if (fields[0] < 0 || fields[0] > 4095 || fields[1] < -128 || fields[1] > 127 || fields[2] < -128 ||
            fields[2] > 127 || fields[3] < 0 || fields[3] > 0xFFFFFFFFL || fields[4] < 0 ||
            fields[4] > 0xFFFFFFFFL)
            return OptionResult::Bad;
        p.channelCaps.push_back({uint32_t(fields[0]), int8_t(fields[1]), int8_t(fields[2]),
                                 uint32_t(fields[3]), uint32_t(fields[4])});
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--reports")) {
        if (!value)
            return OptionResult::Bad;
        std::string error;
        p.reportsPath = value;
        if (!readReports(value, reports(), error)) {
            std::fprintf(stderr, "devsim: %s\n", error.c_str());
            return OptionResult::Bad;
        }
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--status-answer")) {
        // SUB=HEX: a main 890 request of that sub is answered with the bytes as its report
        const char *eq = value ? std::strchr(value, '=') : nullptr;
        char *end = nullptr;
        const unsigned long sub = eq ? std::strtoul(value, &end, 0) : 0;
        std::vector<uint8_t> bytes;
        if (!eq || end != eq || sub > 0xFFFF || !fromHex(eq + 1, bytes))
            return OptionResult::Bad;
        statusAnswers().emplace_back(uint16_t(sub), std::move(bytes));
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--upgrade-progress")) {
        // S,S,...: the statuses reported after an upgrade command, in order
        if (!value || !*value)
            return OptionResult::Bad;
        std::vector<uint8_t> statuses;
        // "10,20" yields 10 and 20. A trailing comma fails, because the next round finds no digits
        // and end stays at at.
        for (const char *at = value;;) {
            char *end = nullptr;
            const unsigned long status = std::strtoul(at, &end, 10);
            if (end == at || status > 255 || (*end != ',' && *end != '\0'))
                return OptionResult::Bad;
            statuses.push_back(uint8_t(status));
            if (!*end)
                break;
            at = end + 1;
        }
        // Stored only after the whole list has parsed. A repeated option replaces the earlier
        // list, unlike --reports, which adds to it.
        upgradeProgress() = std::move(statuses);
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--request-log")) {
        if (!value)
            return OptionResult::Bad;
        p.requestLogPath = value;
        return OptionResult::Taken;
    }
    return OptionResult::NotMine;
}

const char *deviceUsage()
{
    return "              [--kind nvr|ipc|hdvr] [--devinfo OFFSET=HEX]... [--reports FILE]\n"
           "              [--request-log FILE] [--channel-caps CH:STATE:MODE:ABILITIES:ABILITIESEX]...\n"
           "              [--status-answer SUB=HEX]... [--upgrade-progress S,S,...]\n";
}

// Edits the finished login answer in place. The answer's length decides what is written: a field
// that would run past its end is left out.
void applyDeviceProfile(std::vector<uint8_t> &answer)
{
    const DeviceProfile &p = deviceProfile();
    auto fits = [&](size_t at, size_t n) { return at + n <= answer.size(); };
    // Only the low four bits of byte 5 change: kind 6 turns 0x12 into 0x16. A kind of -1 leaves
    // the byte as it came.
    if (p.kind >= 0 && fits(5, 1))
        answer[5] = uint8_t((answer[5] & 0xF0) | p.kind);
    if (fits(166, 1))
        answer[166] = uint8_t(mediaConfig().channels);
    // Every right on every channel: the four masks, their extensions, and the user's four switches.
    for (size_t at = 124; at < 140 && fits(at, 4); at += 4)
        put32(answer.data() + at, 0xFFFFFFFFu);
    if (fits(140, 4))
        std::memset(answer.data() + 140, 1, 4);
    if (fits(288, 128))
        std::memset(answer.data() + 288, 0xFF, 128);
    // Patches come last so that they can override the kind, channel count and rights written
    // above. One that does not fit entirely is skipped, not cut.
    for (const DeviceProfile::Patch &patch : p.devinfo)
        if (fits(patch.offset, patch.bytes.size()))
            std::memcpy(answer.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
}

// Marks the connection logged in and starts its alarms, then leaves the report file to a task
// beside the connection, so waiting for a delay or a file does not hold up the caller.
void onLoggedIn(Connection &conn)
{
    conn.setLoggedIn();
    startChannelAlarms(conn);
    if (reports().empty())
        return;
    conn.runAlongside([&conn] {
        for (const Report &r : reports()) {
            // Tries to open the path every 10 ms until that succeeds; a file that is already there
            // costs no wait. Entries without a path skip the loop.
            while (!r.waitPath.empty() && std::ifstream(r.waitPath).fail())
                if (conn.waitEnded(kWaitPollMs))
                    return;
            if (!r.waitPath.empty())
                continue;
            // Delays add up, since each one starts when the entry before it is done: reports with
            // 100 and 200 ms go out about 100 and 300 ms after the start.
            if (conn.waitEnded(r.delayMs))
                return;
            Header report;
            report.mainType = kMainStatus;
            report.subType = r.type;
            if (!conn.answer(report, 0, r.bytes))
                return;
        }
    });
}

namespace {

// Opens in append mode and closes again for each line, so a reader sees it as soon as the call
// returns. If the file cannot be opened the line is dropped and the request goes on.
void appendToRequestLog(const std::string &line)
{
    const std::string &path = deviceProfile().requestLogPath;
    std::lock_guard<std::mutex> guard(logLock());
    if (std::FILE *f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

} // namespace

void logRequest(const Message &msg)
{
    if (deviceProfile().requestLogPath.empty())
        return;
    // The dash keeps three fields on a line without payload, as in "890 610 -".
    const std::string hex = msg.payload.empty() ? "-" : hexUpper(msg.payload.data(), msg.payload.size());
    appendToRequestLog(std::to_string(msg.head.mainType) + " " + std::to_string(msg.head.subType) + " " +
                       hex);
}

void logRequestNote(const std::string &note)
{
    if (!deviceProfile().requestLogPath.empty())
        appendToRequestLog("# " + note);
}

// Maps main types to handlers. Both upgrade commands share one handler, so they produce the same
// progress reports.
std::vector<Route> deviceRoutes()
{
    return {{kMainStatus, handleStatus},
            {kUpgradeFtpCommand, handleUpgradeCommand},
            {kUpgradeHttpCommand, handleUpgradeCommand}};
}

} // namespace devsim
