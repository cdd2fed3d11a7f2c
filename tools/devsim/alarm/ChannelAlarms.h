#pragma once
#include "core/Wire.h"
#include "media/MediaConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

class Connection;

/** One channel-alarm option: reports of one kind (main 890, sub = kind) for a set of channels. */
struct ChannelAlarm
{
    uint16_t kind = 0;              // 191 motion, 192 alarm input, 189 video loss
    std::vector<uint32_t> channels; // 0-based
    uint32_t periodMs = 0;          // 0: once per logged-in session; otherwise again every periodMs
    std::string holdPath;           // the reports wait until this file exists (--alarm-after); empty: no wait
};

std::vector<ChannelAlarm> &channelAlarms();
/** --motion, --io, --video-loss CH[,CH...][@PERIOD_MS] and --alarm-after PATH. */
OptionResult parseChannelAlarmOption(const char *opt, const char *value, bool &takesValue);
const char *channelAlarmUsage();

/** The report bytes of alarm in the layout the login answer announces (newer: one channel-mask report;
 *  older: one per channel), stamped with the device clock (UTC). */
std::vector<std::vector<uint8_t>> channelAlarmReports(const ChannelAlarm &alarm, bool newerLayout);

/** After a login on conn: each configured alarm is reported while the connection lives and alarm reports
 *  are subscribed. */
void startChannelAlarms(Connection &conn);

} // namespace devsim
