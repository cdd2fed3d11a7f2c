// stream: plays a camera's RTSP stream through the ONVIF client's live stream for --seconds S (or until
// it ends). --out writes the video payloads as an elementary stream; --view plays it in an X11 window
// through a live play instance; --screenshot writes what the window shows and ends.
#include "CliOptions.h"
#include "http/ServiceUri.h"
#include "kxtool/ToolCommand.h"
#include "StreamView.h"
#include "hl/io_service.h"
#include "stream/StreamEvent.h"
#include "stream/onvifStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using kxonvifcli::Clock;
using kxonvifcli::StreamSink;
using kxonvifcli::View;
// The longest one turn of the main loop waits, so window events, an interrupt and the time limit
// are looked at about every 20 ms even when the stream reports nothing.
constexpr auto kPumpInterval = std::chrono::milliseconds(20);
// Counted from sink.firstVideoAt, not from the start. With first video 0.8 s after the start the
// picture is due at 2.3 s, so --seconds 2 ends the loop before it and the run fails.
constexpr auto kScreenshotAfter = std::chrono::milliseconds(1500);

enum ExitCode : int
{
    kExitOk = 0,
    kExitFailed = 1, // refused, lost before any video, or a file could not be written
};

// A signal handler may touch little more than a lock-free atomic; the loop in runStream polls this
// one.
std::atomic<bool> g_interrupted{false};

void onSignal(int)
{
    g_interrupted = true;
}

const char kUsage[] =
    "usage: kxonvif-cli stream --url rtsp://HOST[:PORT]/PATH --user U [--password W | --password-file F]\n"
    "                          [--seconds S] [--out ES] [--view [--screenshot PNG]]\n"
    "  Statuses print as they come (201 requesting, 202 playing, 203 frame refused, 204 closed); the\n"
    "  stream ends after S seconds, at its first 204, or when the window is closed.\n";

// Opens the outputs, starts the stream and then only watches the sink that the stream's callbacks
// fill. Stopping follows a fixed order after the loop, and the exit code is settled last, from the
// sink's counts.
int runStream(int argc, char **argv)
{
    kxonvifcli::Options options;
    if (!options.parse(argc, argv,
                       {"--url", "--user", "--password", "--password-file", "--seconds", "--out", "--screenshot"},
                       {"--view"}) ||
        !options.has("--url"))
        return kxtool::usageExit(options, kUsage);
    // 0 stands for no time limit: the loop looks at the clock only when this is non-zero.
    uint64_t seconds = 0;
    std::string password;
    if (!options.number("--seconds", 0, 86400, 0, seconds) || !options.password(password))
        return kxtool::kExitUsage;
    kxonvif::ServiceUri uri;
    if (!kxonvif::parseServiceUri(options.text("--url"), uri) || uri.scheme != "rtsp") {
        // An address can carry a user and password before the host, so it is echoed only through
        // maskUserinfo.
        std::fprintf(stderr, "kxonvif-cli: \"%s\" is not an rtsp:// address\n",
                     kxonvif::maskUserinfo(options.text("--url")).c_str());
        return kxtool::kExitUsage;
    }
    const std::string screenshot = options.text("--screenshot");
    // The picture is taken from the window, so --screenshot opens one even without --view.
    const bool view = options.has("--view") || !screenshot.empty();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    // The callbacks reach this object through user_param, so it must outlive the stream's reader.
    // Its lock guards what they share with the loop.
    StreamSink sink;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(nullptr, &std::fclose);
    if (options.has("--out")) {
        out.reset(std::fopen(options.text("--out").c_str(), "wb"));
        if (!out) {
            std::fprintf(stderr, "kxonvif-cli: cannot write %s\n", options.text("--out").c_str());
            return kExitFailed;
        }
        sink.out = out.get();
    }
    View window;
    if (view) {
        // File and window are both opened before the camera is contacted, so a failure in either
        // ends the run without a login.
        if (!window.open(640, 360))
            return kExitFailed;
        sink.play = window.play();
    }

    kxonvif::StreamEvent::startLoop();
    // conn takes bare char pointers; user, like uri and password, is a named local that lives to
    // the end of the function.
    const std::string user = options.text("--user");
    KXNetConnectionParam conn{};
    conn.ip_or_id = uri.host.c_str(); // the camera named in the URL is the one logged in to
    conn.port = kxonvif::effectivePort(uri);
    conn.user = user.c_str();
    conn.password = password.c_str();
    KXNetPreviewParam preview{};
    preview.data_callback = &StreamSink::onData;
    preview.status_callback = &StreamSink::onStatus;
    preview.user_param = &sink;
    std::shared_ptr<kxonvif::onvifStream> stream =
        kxonvif::onvifStream::start_stream(preview, conn, kxonvif::streamInfo{"", options.text("--url"), ""});

    int exitCode = kExitOk;
    // True means no picture is owed, which without --screenshot holds from the start.
    bool shot = screenshot.empty();
    const Clock::time_point start = Clock::now();
    while (!g_interrupted) {
        if (view && !window.pump())
            break;
        std::unique_lock<std::mutex> guard(sink.lock);
        // No predicate is needed: a timeout or spurious wake-up only leads to the tests below
        // being made once more.
        sink.changed.wait_for(guard, kPumpInterval);
        if (sink.closed || sink.writeFailed)
            break;
        if (!shot && sink.video > 0 && Clock::now() >= sink.firstVideoAt + kScreenshotAfter) {
            // Taking the picture needs no sink state, so the lock is given back first and
            // callbacks are not held up by the file being written.
            guard.unlock();
            // Set even if the write then fails: that failure has its own exit code and must not be
            // reported below as a missing picture.
            shot = true;
            if (!window.screenshot(screenshot))
                exitCode = kExitFailed;
            break;
        }
        // Time runs from the return of start_stream, not from the first video: a camera slower
        // than S seconds ends as "no video".
        if (seconds && Clock::now() >= start + std::chrono::seconds(seconds))
            break;
    }
    kxonvif::onvifStream::stop_stream(stream);
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        // The reader may still call back while it winds down. Clearing the pointer under the lock
        // keeps later frames away from a play instance whose window goes when this function
        // returns.
        sink.play = nullptr;
    }
    // The reader sends TEARDOWN and ends on its own thread; the library's threads go before exit.
    for (int i = 0; i < 500 && kxonvif::onvifStream::liveReaders() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // By here the readers are gone or 5 s (500 turns of 10 ms) have passed.
    kxonvif::StreamEvent::stopLoop();
    kxonvif::hl::io_service::shutdownAll();
    if (!shot) {
        std::fprintf(stderr, "kxonvif-cli: no picture arrived for the screenshot\n");
        exitCode = kExitFailed;
    }

    // A write failure outranks missing video, and both outrank exitCode. A failed screenshot
    // therefore still prints the summary line before 1 is returned.
    std::lock_guard<std::mutex> guard(sink.lock);
    if (sink.writeFailed) {
        std::fprintf(stderr, "kxonvif-cli: writing %s failed\n", options.text("--out").c_str());
        return kExitFailed;
    }
    // A stream refused or lost before its first frame ends here; one that breaks off later counts
    // as a success.
    if (sink.video == 0) {
        std::printf("stream failed: no video\n");
        return kExitFailed;
    }
    std::printf("received %u video frames (%u key) %ux%u codec %u, %u audio frames codec %u\n", sink.video, sink.keys,
                sink.width, sink.height, unsigned(sink.codec), sink.audio, unsigned(sink.audioCodec));
    return exitCode;
}

// The constructor of this static object runs at program start and ties the name to runStream, so
// main needs no list of commands.
const kxtool::CommandRegistrar
    kStream("stream", "--url URL --user U [--password-file F] [--seconds S] [--out ES] [--view [--screenshot PNG]]",
            "play a camera's RTSP stream; --out writes the video as an elementary stream, --view shows it in a "
            "window, --screenshot saves what the window shows (password also from KXONVIF_PASSWORD)",
            runStream, kxtool::CommandHelp::Own);

} // namespace
