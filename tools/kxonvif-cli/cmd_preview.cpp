// preview: a live stream of one of a camera's profiles through the library interface: the session
// connects, the stream plays for --seconds S (or until --screenshot is taken); a lost stream comes
// back after the session's next connect.
#include "CliOptions.h"
#include "StreamView.h"
#include "kxtool/ToolCommand.h"

#include <kxcommon/TimeScale.h>
#include <kxonvif.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using kxonvifcli::Clock;
using kxonvifcli::StreamSink;
using kxonvifcli::View;

// Plays one live stream while the main thread acts as window pump and timekeeper. Library
// callbacks fill two shared objects, Session for connection statuses and StreamSink for frames,
// each guarded by its own mutex. runPreview waits for the connection, starts the stream, then
// loops until a limit, a signal, a closed window, a write error or the screenshot ends it.
// Shutdown runs in a fixed order: stop the stream, detach the player, stop the connection, wait
// for the readers, release the library. The exit code says whether video really arrived.
constexpr auto kPumpInterval = std::chrono::milliseconds(20);
// Counted from the first video frame, not from the start of the stream, so a slow start does not
// use up the delay.
constexpr auto kScreenshotAfter = std::chrono::milliseconds(1500);
// The longest wait for the first connection; later reconnects are not bounded by it.
constexpr auto kConnectWait = std::chrono::seconds(120);

std::atomic<bool> g_interrupted{false};

// Only sets the atomic flag, because locking a mutex or notifying a condition variable is not
// allowed in a signal handler. The play loop polls the flag.
void onSignal(int)
{
    g_interrupted = true;
}

// Session statuses; a 101 after the stream started marks the frame count, so frames after a reconnect show.
struct Session
{
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> statuses;
    // Null until the stream is about to start, so the first connect sets no mark. Read and written
    // under lock.
    StreamSink *sink = nullptr;

    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<Session *>(user);
        std::printf("status %u\n", status);
        std::fflush(stdout);
        // Lock order is the session's mutex first, then the sink's. Code that needs both must keep
        // this order or it can deadlock with this callback.
        std::lock_guard<std::mutex> guard(self->lock);
        self->statuses.push_back(int(status));
        if (status == KXONVIF_CONNECTED && self->sink) {
            std::lock_guard<std::mutex> sinkGuard(self->sink->lock);
            // If 200 frames had arrived at a reconnect and 260 by the end, the final line reports
            // 60.
            self->sink->videoMark = self->sink->video;
        }
        self->changed.notify_all();
    }
};

const char kUsage[] =
    "usage: kxonvif-cli preview --host H --port P [--user U] [--password W | --password-file F]\n"
    "                           [--stream main|sub|third] [--seconds S] [--out ES] [--view [--screenshot PNG]]\n"
    "                           [--time-scale D]\n"
    "  Prints session statuses (status N) and stream statuses (stream N) as they come.\n";

// Returns 0 only if at least one video frame arrived, no write failed and a requested screenshot
// was taken.
int runPreview(int argc, char **argv)
{
    kxonvifcli::Options options;
    if (!options.parse(argc, argv,
                       {"--host", "--port", "--user", "--password", "--password-file", "--stream", "--seconds",
                        "--out", "--screenshot", "--time-scale"},
                       {"--view"}) ||
        !options.has("--host") || !options.has("--port"))
        return kxtool::usageExit(options, kUsage);
    uint64_t port = 0, seconds = 0, scale = 1;
    std::string password;
    if (!options.number("--port", 1, 65535, 80, port) || !options.number("--seconds", 0, 86400, 0, seconds) ||
        !options.number("--time-scale", 1, 1000, 1, scale) || !options.password(password))
        return kxtool::kExitUsage;
    const std::string streamName = options.text("--stream", "main");
    const std::vector<std::string> names = {"main", "sub", "third"};
    uint8_t streamType = 0;
    // The position in names is the stream type sent to the library: main 0, sub 1, third 2.
    // Reaching the size means that no name matched.
    while (streamType < names.size() && names[streamType] != streamName)
        ++streamType;
    if (streamType == names.size())
        return kxtool::usageExit(options, kUsage);
    // Set before the library is initialised, so the divisor is in place when the session starts.
    kxcommon::setTimeScaleDivisor(uint32_t(scale));
    const std::string screenshot = options.text("--screenshot");
    // A screenshot is taken from the window, so asking for one opens it even without --view.
    const bool view = options.has("--view") || !screenshot.empty();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    StreamSink sink;
    // Owns the file and closes it on every return path; the sink only borrows the pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(nullptr, &std::fclose);
    if (options.has("--out")) {
        out.reset(std::fopen(options.text("--out").c_str(), "wb"));
        if (!out) {
            std::fprintf(stderr, "kxonvif-cli: cannot write %s\n", options.text("--out").c_str());
            return 1;
        }
        sink.out = out.get();
    }
    View window;
    if (view) {
        // A window that cannot open ends the command before the library is initialised, so there
        // is nothing to shut down yet.
        if (!window.open(640, 360))
            return 1;
        sink.play = window.play();
    }

    KXOnvifInit();
    // Named strings, because conn holds bare pointers into them; they stay valid until the
    // function returns.
    const std::string host = options.text("--host"), user = options.text("--user");
    Session session;
    KXNetConnectionParam conn{};
    conn.ip_or_id = host.c_str();
    conn.port = uint32_t(port);
    conn.user = user.c_str();
    conn.password = password.c_str();
    conn.user_param = &session;
    conn.status_callback = &Session::onStatus;
    KXOnvifDeviceHandle device = KXOnvifConnectionStart(&conn);
    bool connected = false;
    {
        std::unique_lock<std::mutex> guard(session.lock);
        // Only the latest status counts, so a failure followed by a connect still succeeds. The
        // predicate is tested before sleeping, so a status that arrived before this wait is not
        // missed.
        connected = session.changed.wait_for(guard, kConnectWait, [&] {
            return g_interrupted ||
                   (!session.statuses.empty() && session.statuses.back() == KXONVIF_CONNECTED);
        }) && !g_interrupted;
    }
    // Stays negative if the session never connects, which later leads to exit code 1 through the
    // same path as a missing stream.
    int index = -1;
    if (connected) {
        KXNetPreviewParam preview{};
        preview.stream_type = streamType;
        preview.data_callback = &StreamSink::onData;
        preview.status_callback = &StreamSink::onStatus;
        preview.user_param = &sink;
        {
            // The sink is attached before the stream starts, so a reconnect right after the start
            // is already marked.
            std::lock_guard<std::mutex> guard(session.lock);
            session.sink = &sink;
        }
        index = KXOnvifStartPreview(device, &preview);
        if (index < 0)
            std::fprintf(stderr, "kxonvif-cli: the camera has no %s stream\n", streamName.c_str());
    } else
        std::fprintf(stderr, "kxonvif-cli: the session did not connect\n");

    // Starts true when no screenshot was asked for, so the final check fails only for one that was
    // requested and not taken.
    bool shot = screenshot.empty();
    // Taken after the connection is up, so --seconds does not include the time spent connecting.
    const Clock::time_point start = Clock::now();
    while (index > 0 && !g_interrupted) {
        if (view && !window.pump())
            break;
        std::unique_lock<std::mutex> guard(sink.lock);
        // Wakes on news from the sink or after 20 ms, so the window is pumped and the limits are
        // checked even when no frames come.
        sink.changed.wait_for(guard, kPumpInterval);
        if (sink.writeFailed)
            break;
        if (!shot && sink.video > 0 && Clock::now() >= sink.firstVideoAt + kScreenshotAfter) {
            // Released first so that the stream's callbacks are not held up while the picture is
            // taken.
            guard.unlock();
            shot = window.screenshot(screenshot);
            break;
        }
        // Zero, the default, means no time limit.
        if (seconds && Clock::now() >= start + std::chrono::seconds(seconds))
            break;
    }
    if (index > 0)
        KXOnvifStopPreview(device, index);
    {
        // The player belongs to the window, so it is detached under the lock that guards the sink.
        std::lock_guard<std::mutex> guard(sink.lock);
        sink.play = nullptr;
    }
    KXOnvifConnectionStop(&device);
    // The stream's reader sends TEARDOWN on its own thread; the library's threads go before exit.
    for (int i = 0; i < 500 && kxonvif::onvifStream::liveReaders() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Comes after the wait for the readers, which gives up after 500 steps of 10 ms, about five
    // seconds.
    KXOnvifRelease();

    // Held to the end, so the printed totals and the exit code come from the same state.
    std::lock_guard<std::mutex> guard(sink.lock);
    if (index < 0)
        return 1;
    std::printf("received %u video frames (%u key) %ux%u codec %u, %u audio frames codec %u\n", sink.video, sink.keys,
                sink.width, sink.height, unsigned(sink.codec), sink.audio, unsigned(sink.audioCodec));
    std::printf("video frames since the last connect: %u\n", sink.video - sink.videoMark);
    if (sink.writeFailed || !shot || sink.video == 0)
        return 1;
    return 0;
}

// Registers runPreview during static initialisation; the command is found through this object.
const kxtool::CommandRegistrar kPreview(
    "preview",
    "--host H --port P [--user U] [--password-file F] [--stream main|sub|third] [--seconds S] [--out ES] "
    "[--view [--screenshot PNG]]",
    "play a profile's live stream through a device session (password also from KXONVIF_PASSWORD)", runPreview,
    kxtool::CommandHelp::Own);

} // namespace
