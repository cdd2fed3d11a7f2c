// The login of the commands that work on a logged-in device.
#pragma once
#include "CliSupport.h"
#include "WireDateTime.h"

#include <string>

namespace kxnetcli {

/** Starts session with --host, --port, --user, --password and --protect, and waits up to --timeout-ms
 *  (default 15 s) for the login. Returns kExitOk once logged in; otherwise prints "login failed: <status>"
 *  and returns the exit code to end with. */
int loginFromOptions(const Options &options, PrintedSession &session);

/** "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DDTHH:MM:SS"), UTC, as seconds since 1970; false when it is not one. */
bool parseUtc(const std::string &text, int64_t &seconds);

} // namespace kxnetcli
