// Channel alarms a device raises by itself (motion, alarm input, video loss), sent as status reports (main
// 890, sub = kind) on the control connection after each login, as the client's alarm intake reads them. The
// layout follows the login answer: with its alarm-channel bit (byte 247, bit 2) one report carries a channel
// mask and the state bits (channels 32 on in the eight extension words); without it each channel gets a
// report of its own.
#include "alarm/ChannelAlarms.h"

#include "core/Bytes.h"
#include "core/Config.h"
#include "core/Connection.h"
#include "core/Families.h"
#include "device/DeviceProfile.h"
#include "records/RecordCatalogue.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

namespace devsim {
namespace {

constexpr uint16_t kMainStatus = 890;
constexpr uint32_t kPollMs = 10;
constexpr uint32_t kMaxPeriodMs = 3600000;
constexpr uint32_t kMaskChannels = 32 * 9; // the first word and the eight extension words
constexpr size_t kMaskReportBytes = 616;
constexpr size_t kChannelReportBytes = 28;
constexpr size_t kLayoutByte = 247;
constexpr uint8_t kLayoutBit = 0x04;

struct Option
{
    const char *name;
    uint16_t kind;
};
const Option kOptions[] = {{"--motion", 191}, {"--io", 192}, {"--video-loss", 189}};

std::string &holdPath()
{
    static std::string path;
    return path;
}

// CH[,CH...][@PERIOD_MS]
bool parseChannels(const char *value, ChannelAlarm &alarm)
{
    const char *at = value;
    for (;;) {
        char *end = nullptr;
        const unsigned long ch = std::strtoul(at, &end, 10);
        if (end == at || *at == '-' || ch >= kMaskChannels)
            return false;
        alarm.channels.push_back(uint32_t(ch));
        if (*end == ',') {
            at = end + 1;
            continue;
        }
        if (*end == '@') {
            const char *p = end + 1;
            const unsigned long period = std::strtoul(p, &end, 10);
            if (end == p || *p == '-' || *end || period == 0 || period > kMaxPeriodMs)
                return false;
            alarm.periodMs = uint32_t(period);
            return true;
        }
        return *end == '\0';
    }
}

bool announcesMaskLayout(const Config &config)
{
    std::vector<uint8_t> answer(config.loginAnswerSize, 0);
    applyDeviceProfile(answer);
    return answer.size() > kLayoutByte && (answer[kLayoutByte] & kLayoutBit) != 0;
}

// Waits until the alarm may be sent; false once the connection has ended.
bool waitReady(Connection &conn, const ChannelAlarm &alarm)
{
    while ((!alarm.holdPath.empty() && std::ifstream(alarm.holdPath).fail()) || !alarmSubscribed())
        if (conn.waitEnded(kPollMs))
            return false;
    return true;
}

} // namespace

std::vector<ChannelAlarm> &channelAlarms()
{
    static std::vector<ChannelAlarm> alarms;
    return alarms;
}

OptionResult parseChannelAlarmOption(const char *opt, const char *value, bool &takesValue)
{
    takesValue = true;
    if (!std::strcmp(opt, "--alarm-after")) {
        if (!value || !*value)
            return OptionResult::Bad;
        holdPath() = value;
        return OptionResult::Taken;
    }
    for (const Option &o : kOptions) {
        if (std::strcmp(opt, o.name))
            continue;
        ChannelAlarm alarm;
        alarm.kind = o.kind;
        alarm.holdPath = holdPath();
        if (!value || !parseChannels(value, alarm))
            return OptionResult::Bad;
        channelAlarms().push_back(std::move(alarm));
        return OptionResult::Taken;
    }
    return OptionResult::NotMine;
}

const char *channelAlarmUsage()
{
    return "              [--alarm-after PATH] [--motion CH[,CH...][@PERIOD_MS]]...\n"
           "              [--io CH[,CH...][@PERIOD_MS]]... [--video-loss CH[,CH...][@PERIOD_MS]]...\n";
}

std::vector<std::vector<uint8_t>> channelAlarmReports(const ChannelAlarm &alarm, bool newerLayout)
{
    std::vector<std::vector<uint8_t>> out;
    if (newerLayout) {
        std::vector<uint8_t> r(kMaskReportBytes, 0);
        for (uint32_t ch : alarm.channels) {
            const size_t maskAt = ch < 32 ? 0 : 28 + 4 * ((ch - 32) / 32);
            const size_t statesAt = ch < 32 ? 4 : 60 + 4 * ((ch - 32) / 32);
            const uint32_t bit = 1u << (ch % 32);
            put32(r.data() + maskAt, get32(r.data() + maskAt) | bit);
            put32(r.data() + statesAt, get32(r.data() + statesAt) | bit);
        }
        dateTimeOf(std::time(nullptr), r.data() + 8);
        out.push_back(std::move(r));
        return out;
    }
    for (uint32_t ch : alarm.channels) {
        std::vector<uint8_t> r(kChannelReportBytes, 0);
        put32(r.data(), ch);
        put32(r.data() + 4, 1);
        dateTimeOf(std::time(nullptr), r.data() + 8);
        out.push_back(std::move(r));
    }
    return out;
}

void startChannelAlarms(Connection &conn)
{
    const bool newer = announcesMaskLayout(conn.config());
    for (const ChannelAlarm &alarm : channelAlarms()) {
        conn.runAlongside([&conn, &alarm, newer] {
            do {
                if (!waitReady(conn, alarm))
                    return;
                Header report;
                report.mainType = kMainStatus;
                report.subType = alarm.kind;
                for (const std::vector<uint8_t> &bytes : channelAlarmReports(alarm, newer))
                    if (!conn.answer(report, 0, bytes))
                        return;
            } while (alarm.periodMs && !conn.waitEnded(alarm.periodMs));
        });
    }
}

} // namespace devsim
