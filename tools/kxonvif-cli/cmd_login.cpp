// login: one device session with a camera, its statuses as they come and, once connected, what the
// session learnt (capabilities, profile records, stream addresses); then the session is stopped.
#include "CliOptions.h"
#include "hl/io_service.h"
#include "kxtool/ToolCommand.h"
#include "session/ClKXDevice.h"

#include <kxcommon/TimeScale.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using kxonvif::ClKXDevice;

// A script sees success only if the session both connected and ended in time.
enum ExitCode : int
{
    kExitOk = 0,
    kExitFailed = 1, // the last attempt did not connect, or the session did not end
};

// Collects what the session reports for runLogin, which sleeps on changed. statuses keeps the
// order of arrival, so its last entry tells how the latest attempt stands.
struct StatusLog
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> statuses;
    int finals = 0; // attempts ended (2 or 101)

    // Prints and flushes before taking the lock, so each status shows at once even when stdout is
    // a pipe, and the waiting thread is not held up by the output.
    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<StatusLog *>(user);
        std::printf("status %u\n", status);
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(self->lock);
        self->statuses.push_back(int(status));
        // Only the two outcomes that end an attempt are counted. Statuses 0, 2, 0, 101 make two
        // finals, while 0 and 104 add none.
        if (status == kxonvif::kDeviceFailed || status == kxonvif::kDeviceConnected)
            ++self->finals;
        self->changed.notify_all();
    }
};

// Meant for a connected session. One records object is fetched and held for the whole function, so
// the character arrays that the table points into stay alive while they are printed.
void printRecords(const ClKXDevice &device)
{
    const auto records = device.records();
    const kxonvif::NVC_capa_s &caps = records->caps;
    const std::pair<const char *, const char *> addresses[] = {
        {"analytics", caps.analytics.XAddr}, {"device", caps.device.XAddr}, {"events", caps.events.XAddr},
        {"imaging", caps.imaging.XAddr},     {"media", caps.media.XAddr},   {"ptz", caps.ptz.XAddr},
        {"media2", caps.media2.XAddr},
    };
    // The addresses are arrays inside the records, so a service that was not reported is an empty
    // text and not a null pointer.
    for (const auto &row : addresses)
        if (row.second[0])
            std::printf("capability %s: %s\n", row.first, device.serviceUrl(row.second).c_str());
    std::printf("user list: %s\n", device.userListReadable() ? "readable" : "not readable");
    // Prints all kProfiles slots, including ones that were never filled, so the number of lines is
    // the same for each camera.
    for (int i = 0; i < ClKXDevice::kProfiles; ++i) {
        const kxonvif::Profile_info_s &p = records->profiles[i];
        std::printf("profile %d: media=%s/%s media2=%s/%s encoder=%s encoding=%u/%s size=%ux%u fps=%g bitrate=%d "
                    "audio=%s/%s ptz=%s\n",
                    i, p.mediaToken, p.mediaName, p.media2Token, p.media2Name, p.videoEncoderToken,
                    unsigned(p.videoEncoding), p.videoEncodingName, unsigned(p.width), unsigned(p.height),
                    double(p.frameRateLimit), int(p.bitrateLimit), p.audioEncoderToken, p.audioEncodingName,
                    p.ptzToken);
    }
    const std::vector<std::string> &uris = records->streamUris;
    // An empty entry is printed as "none" instead of being dropped, which keeps each stream's
    // number equal to its position in the list.
    for (std::size_t i = 0; i < uris.size(); ++i)
        std::printf("stream %zu: %s\n", i, uris[i].empty() ? "none" : uris[i].c_str());
}

const char kUsage[] =
    "usage: kxonvif-cli login --host H --port P [--user U] [--password W | --password-file F]\n"
    "                         [--attempts N] [--time-scale D] [--wait-clock]\n"
    "  Prints each status (0 connecting, 104 refused, 2 not connected, 101 connected) until N attempts\n"
    "  ended (default 1), then the records of a connected session; D divides the session's pauses.\n"
    "  --wait-clock: a connected session is stopped only after its clock step (set, then read back).\n";

// Runs one session from start to end: log in, wait for the wanted number of finished attempts,
// print the records if the last one connected, optionally wait for the clock, log out, and wait
// until the session object is gone.
int runLogin(int argc, char **argv)
{
    kxonvifcli::Options options;
    if (!options.parse(argc, argv,
                       {"--host", "--port", "--user", "--password", "--password-file", "--attempts", "--time-scale"},
                       {"--wait-clock"}) ||
        !options.has("--host") || !options.has("--port"))
        return kxtool::usageExit(options, kUsage);
    uint64_t port = 0, attempts = 1, scale = 1;
    std::string password;
    if (!options.number("--port", 1, 65535, 80, port) || !options.number("--attempts", 1, 100, 1, attempts) ||
        !options.number("--time-scale", 1, 1000, 1, scale) || !options.password(password))
        return kxtool::kExitUsage;
    // Has to precede the login and the perAttempt calculation, so that the session and the time
    // limit below use the same divisor.
    kxcommon::setTimeScaleDivisor(uint32_t(scale));

    const std::string host = options.text("--host"), user = options.text("--user");
    StatusLog log;
    KXNetConnectionParam param{};
    // The texts and the log are locals of this function, so these pointers stay valid during the
    // login and the waits that follow.
    param.ip_or_id = host.c_str();
    param.port = uint32_t(port);
    param.user = user.c_str();
    param.password = password.c_str();
    param.user_param = &log;
    param.status_callback = &StatusLog::onStatus;
    std::shared_ptr<ClKXDevice> device = ClKXDevice::login(param);
    // Watches the session without owning it: expired() turns true when the last owner has let go,
    // which is how the end is recognised below.
    std::weak_ptr<ClKXDevice> alive = device;

    // Each attempt is bounded by its requests' time-outs (a few of 30 s at most) and the pause.
    const auto perAttempt = std::chrono::milliseconds(kxcommon::scaledMs(ClKXDevice::kPauseMs)) +
                            std::chrono::seconds(200);
    bool connected = false;
    {
        std::unique_lock<std::mutex> guard(log.lock);
        // The limit grows with the number of attempts: --attempts 3 waits up to 600 s plus three
        // scaled pauses. The predicate returns earlier, once three attempts have ended, and also
        // if they ended before the wait began.
        log.changed.wait_for(guard, perAttempt * attempts, [&] { return log.finals >= int(attempts); });
        // Read while the lock is still held, as the session may add statuses from its own thread.
        // It looks at the newest status, so a wait that ran out during an attempt counts as not
        // connected.
        connected = !log.statuses.empty() && log.statuses.back() == kxonvif::kDeviceConnected;
    }
    if (connected)
        printRecords(*device);
    // The clock step follows the connected status on the session's own thread; a stop before it ends the
    // session without one.
    if (connected && options.has("--wait-clock")) {
        // Polls every 10 ms, as the clock step sends no status of its own to wait for. When the 90
        // s run out the command only prints "not read"; the exit code does not change.
        const auto clockDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (!device->clockReading().read && std::chrono::steady_clock::now() < clockDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A single copy is taken, so that the flag tested and the zone printed belong to the same
        // reading.
        const ClKXDevice::ClockReading clock = device->clockReading();
        if (clock.read)
            std::printf("clock zone: %s\n", clock.zone.c_str());
        else
            std::printf("clock zone: not read\n");
    }

    ClKXDevice::logout(device);
    kxonvif::hl::io_service::library().sync_dispatch([] {}); // the stop has run
    std::printf("stopped\n");
    std::fflush(stdout);
    // The connect thread ends at its next check; a request in flight ends with its time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    // Stopping is not the same as ending: other owners, such as the connect thread, can hold the
    // session a while longer. The limit keeps a stuck session from hanging the command.
    while (!alive.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Comes after the wait, so that a session still winding down has the I/O services to finish
    // with. It also runs when the wait ran out.
    kxonvif::hl::io_service::shutdownAll();
    if (!alive.expired()) {
        std::fprintf(stderr, "kxonvif-cli: the session did not end\n");
        return kExitFailed;
    }
    return connected ? kExitOk : kExitFailed;
}

const kxtool::CommandRegistrar kLogin(
    "login",
    "--host H --port P [--user U] [--password-file F] [--attempts N] [--time-scale D] [--wait-clock]",
    "run a device session: statuses, capabilities, profile records and stream addresses (password also "
    "from KXONVIF_PASSWORD)",
    runLogin, kxtool::CommandHelp::Own);

} // namespace
