// The stream sessions of the JSON API on the command line: starts name their session with "as", later
// lines name it with "session"; statuses, search results, progress and pictures come out as callbacks.
#pragma once
#include "ScriptRunner.h"

namespace kxwrapcli {

/** Runs the stream call of line when name is one; false with handled set when it is not. out gets the
 *  result members; error the reason of a bad line. */
bool streamCall(ScriptRunner &runner, const std::string &name, const Json::Value &line, const char *json,
                bool viaVendor, int vendor, kx_device_handle device, Json::Value &out, std::string &error,
                bool &handled);

} // namespace kxwrapcli
