// The script calls of parameter pages, remote tests, PTZ, device snapshots, LAN search and upgrade.
#pragma once
#include "ScriptRunner.h"

namespace kxwrapcli {

/** Runs name when it is one of these calls: true with out filled (or error set for a bad line); false when
 *  name is not one of them. */
bool requestCall(ScriptRunner &runner, const std::string &name, const Json::Value &line, kx_device_handle device,
                 const char *json, const std::string &deviceName, Json::Value &out, std::string &error);

} // namespace kxwrapcli
