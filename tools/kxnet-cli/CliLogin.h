// The login of the commands that work on a logged-in device.
#pragma once
#include "CliSupport.h"
#include "WireDateTime.h"

#include <initializer_list>
#include <string>

namespace kxnetcli {

/** The login part of a command's usage line (a literal, to join with the command's own). */
#define KXNETCLI_LOGIN_USAGE "--host H --port P --user U [--password W | --password-file F]"

/** Reads the options of a command that logs in: --host, --port and --user (all three required),
 *  --password, --password-file, --timeout-ms and --protect, beside the command's own valued options and
 *  flags. False (nothing printed but a parse error) when they do not parse or one of the three is missing. */
bool parseLoginOptions(Options &options, int argc, char **argv, std::initializer_list<const char *> valued,
                       std::initializer_list<const char *> flags);

/** The same for a command that carries a device account without a connection (--user, --password,
 *  --password-file); --user is required. */
bool parseAccountOptions(Options &options, int argc, char **argv, std::initializer_list<const char *> valued,
                         std::initializer_list<const char *> flags);

/** Starts session with --host, --port, --user, --password and --protect, and waits up to --timeout-ms
 *  (default 15 s) for the login; a refusal of the account (a wrong password, ...) ends the wait at once.
 *  Returns kExitOk once logged in; otherwise prints "login failed: <status>" and returns the exit code to
 *  end with. */
int loginFromOptions(const Options &options, PrintedSession &session);

/** "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DDTHH:MM:SS"), UTC, as seconds since 1970; false when it is not one. */
bool parseUtc(const std::string &text, int64_t &seconds);

} // namespace kxnetcli
