#pragma once
#include "core/Config.h"
#include "core/Dispatcher.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// One entry per request family; each lives in its own folder.
std::vector<Route> loginRoutes();   // login/: login requests and the SRP handshake
std::vector<Route> diagRoutes();    // transport/: framing diagnostics for tests
std::vector<Route> controlRoutes(); // control/: heartbeats, alarms, push requests, session knobs
std::vector<Route> liveRoutes();    // media/: live streams and key-frame requests
std::vector<Route> paramRoutes();   // params/: parameter queries and sets, JSON pages
Handler paramFallback();
std::vector<Route> transferRoutes(); // transfers/: downloads, thumbnails, upgrade, snapshot, pictures, timing, export
std::vector<Route> recordRoutes();  // records/: record, picture and log searches
std::vector<Route> alarmRoutes();    // alarm/: the alarm parameter channel and the alarm knobs
std::vector<Route> talkRoutes();     // talk/: two-way talk
std::vector<Route> playbackRoutes(); // playback/: remote playback and key-frame capture
std::vector<Route> deviceRoutes();   // device/: status reports of main type 890            // params/: every other main type, from the store's raw answers

/** Login records that carried credentials (not the zeroed probe), received since start-up. */
uint32_t credentialRecordsReceived();

/** The password logins check: the first account's of the store's user accounts page (505), else --password.
 *  Thread: any. */
std::string accountPassword(const Config &config);

/** Whether the device sends alarm reports: set by a login's flag and by subscription requests. */
void setAlarmSubscribed(bool on);
bool alarmSubscribed();

} // namespace devsim
