// kxnet-cli alarms: prints the device's alarm reports, or with --params the JSON of the alarm-parameter
// channel (after sending --send JSON once it is connected), or with --pushed the alarm reports the device
// pushes on the login connection, until --count messages have arrived.
#include "CliLogin.h"
#include "ToolCommand.h"

#include <kxnet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// State shared by the library's callbacks and the waiting command. received and connected are
// accessed under lock, and each change is followed by a notify on changed.
struct Alarms
{
    std::mutex lock;
    std::condition_variable changed;
    uint64_t received = 0;
    bool connected = false;

    void arrived(const void *data, int32_t length, const char *what)
    {
        // The length is passed as the precision, so the data need not end in a null byte.
        std::printf("%s %.*s\n", what, int(length), static_cast<const char *>(data));
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(lock);
        ++received;
        changed.notify_all();
    }
    static void onReport(const void *data, int32_t length, const KXReportHeadOut *, void *user)
    {
        static_cast<Alarms *>(user)->arrived(data, length, "report");
    }
    static void onJson(const void *text, int32_t length, void *user)
    {
        static_cast<Alarms *>(user)->arrived(text, length, "json");
    }
    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<Alarms *>(user);
        std::printf("status %u\n", unsigned(status));
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(self->lock);
        // Follows the latest status, so any status other than connected turns it back to false.
        self->connected = status == KXNetAlarmParamConnected;
        self->changed.notify_all();
    }
};

int runAlarms(int argc, char **argv)
{
    kxnetcli::Options options;
    uint64_t count = 0;
    // --send is meaningful only on the parameter channel, so it requires --params, and --pushed
    // excludes --params because each run counts messages from one source.
    if (!kxnetcli::parseLoginOptions(options, argc, argv, {"--send", "--count"}, {"--params", "--pushed"}) ||
        !options.number("--count", 1, 1000000, 1, count) ||
        (options.has("--send") && !options.has("--params")) ||
        (options.has("--pushed") && options.has("--params"))) {
        return kxnetcli::usageExit(
            options,
            "usage: kxnet-cli alarms " KXNETCLI_LOGIN_USAGE "\n"
            "       [--params [--send JSON] | --pushed] [--count N] [--protect] [--timeout-ms MS]\n");
    }
    // Declared before session, so it is destroyed after it and the pushed handler's reference
    // stays valid while the session exists.
    Alarms alarms;
    kxnetcli::PrintedSession session;
    if (options.has("--pushed")) {
        // Must be assigned before the login, since the session subscribes only if a handler is set
        // when it starts. A report of kind 3 with 120 bytes prints "pushed 3 120"; the content
        // itself is not shown.
        session.pushed = [&alarms](uint32_t kind, const void *, uint32_t size) {
            const std::string line = std::to_string(kind) + " " + std::to_string(size);
            alarms.arrived(line.data(), int32_t(line.size()), "pushed");
        };
    }
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;
    KXNetAlarmInfoParam p{};
    p.user_param = &alarms;
    KXNetAlarmReportHandle reports = nullptr;
    KXNetAlarmParamHandle params = nullptr;
    // One limit covers both waits below: if the parameter channel takes 10 s to connect, 20 s
    // remain for the messages. --timeout-ms applies to the login alone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::unique_lock<std::mutex> guard(alarms.lock);
    if (options.has("--params")) {
        p.data_callback.json = &Alarms::onJson;
        p.status_callback = &Alarms::onStatus;
        params = KXNetStartAlarmParamInfo(session.handle(), &p);
        // If the channel does not connect in time nothing is sent, and the wait for messages then
        // finds the deadline already passed.
        if (params && options.has("--send") &&
            alarms.changed.wait_until(guard, deadline, [&] { return alarms.connected; })) {
            const std::string json = options.text("--send");
            const KXNetAlarmParamJson message{json.c_str(), int32_t(json.size())};
            KXNetSendAlarmParamJson(params, &message);
        }
    } else if (!options.has("--pushed")) {
        p.data_callback.report = &Alarms::onReport;
        reports = KXNetStartAlarmRequestInfo(session.handle(), &p);
    }
    // The predicate is tested before sleeping, so pushed reports that arrived during the login
    // count too. At the deadline its last value decides between success and the time-out code.
    const bool done = alarms.changed.wait_until(guard, deadline, [&] { return alarms.received >= count; });
    // The callbacks take this lock, so it is released before the stop calls, which could otherwise
    // block on a callback waiting for it.
    guard.unlock();
    KXNetStopAlarmRequestInfo(&reports);
    KXNetStopAlarmParamInfo(&params);
    session.stop();
    return done ? kxnetcli::kExitOk : kxnetcli::kExitTimedOut;
}

const kxnetcli::CommandRegistrar registrar("alarms",
                                           KXNETCLI_LOGIN_USAGE
                                           " [--params [--send JSON] | --pushed] [--count N]",
                                           "print alarm reports or alarm-parameter JSON", &runAlarms);

} // namespace
