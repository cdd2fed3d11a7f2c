// The script calls of parameter pages, remote tests, PTZ, device snapshots, LAN search, upgrade, talk and the
// face channels.
#pragma once
#include "ScriptRunner.h"

namespace kxwrapcli {

/** Runs name when it is one of these calls: true with out filled (or error set for a bad line); false when
 *  name is not one of them. With a vendor, through the dispatch (PTZ, device snapshot, search only). */
bool requestCall(ScriptRunner &runner, const std::string &name, const Json::Value &line,
                 kx_device_handle device, const char *json, const std::string &deviceName, Json::Value &out,
                 std::string &error, const Layer &layer);

/** Stops the sessions these calls started and the script left open, so no callback outlives the runner. */
void stopRequestSessions();

/** True for the callback kinds of these calls a "wait" line may name. */
bool isRequestWaitKind(const Json::Value &kind);

} // namespace kxwrapcli
