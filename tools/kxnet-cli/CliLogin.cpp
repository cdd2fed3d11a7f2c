/*
 * Turns a command line into a logged-in device session. The parse functions join a command's own
 * options to the shared ones, and loginFromOptions then reads the values from the same Options
 * object, starts the session and waits for the outcome, so parsing has to come first. parseUtc is
 * independent of the login and serves commands that take times.
 */
#include "CliLogin.h"

#include "ToolCommand.h"

#include "CStatusNames.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace kxnetcli {
namespace {

bool parseWith(Options &options, int argc, char **argv, std::initializer_list<const char *> shared,
               std::initializer_list<const char *> sharedFlags, std::initializer_list<const char *> valued,
               std::initializer_list<const char *> flags)
{
    std::vector<const char *> allValued(shared), allFlags(sharedFlags);
    allValued.insert(allValued.end(), valued.begin(), valued.end());
    allFlags.insert(allFlags.end(), flags.begin(), flags.end());
    return options.parse(argc, argv, allValued, allFlags);
}

} // namespace

bool parseLoginOptions(Options &options, int argc, char **argv, std::initializer_list<const char *> valued,
                       std::initializer_list<const char *> flags)
{
    return parseWith(options, argc, argv,
                     {"--host", "--port", "--user", "--password", "--password-file", "--timeout-ms"},
                     {"--protect"}, valued, flags) &&
           options.has("--host") && options.has("--port") && options.has("--user");
}

bool parseAccountOptions(Options &options, int argc, char **argv, std::initializer_list<const char *> valued,
                         std::initializer_list<const char *> flags)
{
    return parseWith(options, argc, argv, {"--user", "--password", "--password-file"}, {}, valued, flags) &&
           options.has("--user");
}

int loginFromOptions(const Options &options, PrintedSession &session)
{
    uint64_t port = 0, timeoutMs = 0;
    if (!options.number("--port", 0, 65535, 0, port) ||
        !options.number("--timeout-ms", 1, 3600000, 15000, timeoutMs))
        return kExitUsage;
    // param only borrows the character data of these strings, so host, user and password must stay
    // alive and unchanged while the session starts.
    const std::string host = options.text("--host"), user = options.text("--user");
    std::string password;
    if (!options.password(password))
        return kExitUsage;
    KXNetSetEncription(options.has("--protect") ? 1 : 0);
    KXNetConnectionParamEx param{};
    param.ip_or_id = host.c_str();
    param.port = uint32_t(port);
    param.user = user.c_str();
    param.password = password.c_str();
    // A dropped connection is tried again until the time limit, while a refused account still ends
    // the wait early.
    param.auto_reconnect = 1;
    bool timedOut = false;
    if (session.start(param) && session.waitLoggedIn(timeoutMs, timedOut))
        return kExitOk;
    const uint32_t last = session.lastStatus();
    std::printf("login failed: %u %s%s\n", last, kxnet::statusName(last), timedOut ? " (timed out)" : "");
    return timedOut ? kExitTimedOut : kExitFailed;
}

bool parseUtc(const std::string &text, int64_t &seconds)
{
    std::tm tm{};
    char sep = 0;
    int n = 0;
    // %n stores the characters consumed and is not counted in the result, so 7 means every field
    // and the separator were read. "2024-03-05T06:07:08" gives n = 19, equal to its length; any
    // trailing text makes the two differ and is rejected.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &sep,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &n) != 7 ||
        size_t(n) != text.size() || (sep != ' ' && sep != 'T'))
        return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, so the machine's time zone has no effect: "1970-01-02
    // 00:00:00" becomes year 70, month 0, day 2 and yields 86400.
    seconds = int64_t(timegm(&tm));
    return true;
}

} // namespace kxnetcli
