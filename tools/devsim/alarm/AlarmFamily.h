#pragma once
#include "core/Wire.h"
#include "media/MediaConfig.h"

#include <string>

namespace devsim {

class Connection;

/** How the alarm channels behave. */
struct AlarmConfig
{
    uint32_t everyMs = 0;     // > 0: each report stream sends a report this often
    int refuseReports = -1;   // >= 0: result of every report-stream open
    int refuseParams = -1;    // >= 0: result of every parameter-channel open
    bool silentParams = false; // the parameter channel never says a word after its open
    uint32_t paramOpenDelayMs = 0; // the parameter channel's open is answered this late
    std::string faceReport;        // a binary face/object report sent once on each report stream opened
};

AlarmConfig &alarmConfig();
OptionResult parseAlarmOption(const char *opt, const char *value, bool &takesValue);
const char *alarmUsage();

/** A live-stream open of stream type 5: the report stream. Returns false (the connection ends). */
bool handleAlarmReportOpen(Connection &conn, const Message &msg);

} // namespace devsim
