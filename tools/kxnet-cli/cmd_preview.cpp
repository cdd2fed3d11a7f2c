// kxnet-cli preview: receives the live stream of one device channel for --seconds S or --frames N video
// frames. --out writes the video payloads as an elementary stream; --view plays the stream in an X11 window
// through a live play instance and its GL view; --screenshot writes what the window shows and ends.
#include "CliLogin.h"
#include "CliSupport.h"
#include "ToolCommand.h"
#include "kxtool/ToolWindow.h"

#include "CStatusNames.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/MacRenderImplView.h"

#include "kxplatform/GlView.h"
#include "kxplatform/ImageWriter.h"

#include <kxnet.h>
#include <kxplay.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Receives a live stream and ends on whichever limit comes first: time, frame count, a screenshot,
// a closed window, a signal or an error. parseSettings turns the options into a Settings object,
// and runPreview then logs in, prepares the player if a window is wanted and starts the stream.
// PreviewSink is the meeting point: its callbacks record frames and statuses under a lock, and the
// main loop wakes to test them. The stream must stop before the player and the window go away, and
// the summary is printed from the sink at the end.
constexpr int kCaptureWaitMs = 3000;
// Also the longest delay before a signal or a window event is noticed, as neither wakes the
// condition variable.
constexpr auto kPumpInterval = std::chrono::milliseconds(20);

// Written by the signal handler and read by the main loop, hence atomic.
std::atomic<bool> g_interrupted{false};

void onSignal(int)
{
    g_interrupted = true;
}

// Several encode types share one codec name in the summary line; a type not listed is reported as
// unknown and does not stop the preview.
const char *codecName(uint8_t encodeType)
{
    switch (encodeType) {
    case KX_ENC_H264_ONVIF:
    case KX_ENC_H264:
    case KX_ENC_H264_ALT:
        return "h264";
    case KX_ENC_H265_KIT:
    case KX_ENC_H265:
    case KX_ENC_H265_ALT:
        return "h265";
    case KX_ENC_MJPEG:
    case KX_ENC_MJPEG2:
        return "mjpeg";
    default:
        return "unknown";
    }
}

// What the stream brought, shared by the preview callbacks (on the stream's worker) and the main thread.
class PreviewSink
{
public:
    // Guards what the callbacks record. out, frameLimit and reconnect are set before the stream
    // starts and then left alone; play is cleared only after the stream has stopped, so onData may
    // read it without the lock.
    std::mutex lock;
    std::condition_variable changed;
    std::FILE *out = nullptr;
    KXPlayHandle play = nullptr;
    bool writeFailed = false;
    uint32_t videoFrames = 0;
    uint32_t keyFrames = 0;
    uint32_t audioFrames = 0;
    // Payload bytes only, without the frame heads; 64 bits wide so that a long run does not wrap
    // at 4 GiB.
    uint64_t videoBytes = 0;
    uint32_t width = 0, height = 0;
    uint8_t encodeType = 0;
    // Frame type of the first video frame, which shows in the summary whether the stream began
    // with a key frame.
    char firstType = 0;
    uint32_t lastStatus = 0;
    uint32_t frameLimit = 0; // non-zero: frames after this many are ignored
    bool opened = false;
    bool failed = false; // the open failed and the stream does not reopen
    bool reconnect = true;
    Clock::time_point firstFrameAt;

    // Counts, stores and forwards one frame. The bookkeeping happens under the lock, the call into
    // the player after it, so a slow player does not block the main loop.
    static void onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<PreviewSink *>(user);
        if (size < KX_FRAME_HEAD_SIZE)
            return;
        __KX_FRAME_S__ head;
        // A copy avoids reading the head through a pointer that may not be aligned for it.
        std::memcpy(&head, frame, sizeof head);
        const auto *payload = static_cast<const uint8_t *>(frame) + KX_FRAME_HEAD_SIZE;
        const bool video =
            head.FrameType == KX_FRAME_I || head.FrameType == KX_FRAME_P || head.FrameType == KX_FRAME_V;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            // With --frames 100 the 100th frame is still written and played, and the 101st returns
            // here. The worker can deliver more before the main loop stops the stream, so without
            // this test the file and the counts could pass the limit.
            if (self->frameLimit && self->videoFrames >= self->frameLimit)
                return;
            // Sizes below the head were returned above, so the subtraction cannot wrap. A payload
            // length larger than what was delivered is left out of the counts and the file.
            if (video && head.FrameSize <= size - KX_FRAME_HEAD_SIZE) {
                // The summary's codec and picture size come from the first video frame; a later
                // change in the stream is not reflected there. The --at-ms delay also starts here.
                if (self->videoFrames == 0) {
                    self->firstType = char(head.FrameType);
                    self->firstFrameAt = Clock::now();
                    self->encodeType = head.EncodeType;
                    self->width = head.Video.Width;
                    self->height = head.Video.Height;
                }
                ++self->videoFrames;
                self->keyFrames += head.FrameType == KX_FRAME_I ? 1 : 0;
                self->videoBytes += head.FrameSize;
                if (self->out && !self->writeFailed &&
                    std::fwrite(payload, 1, head.FrameSize, self->out) != head.FrameSize)
                    self->writeFailed = true;
            } else if (head.FrameType == KX_FRAME_A) {
                // Audio is only counted; --out receives video payloads alone.
                ++self->audioFrames;
            }
            self->changed.notify_all();
        }
        // The player copies the frame before it returns.
        if (self->play)
            KXPlayInputNetFrame(self->play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)),
                                int(size));
    }

    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<PreviewSink *>(user);
        std::printf("preview %u %s\n", unsigned(status), kxnet::statusName(uint32_t(status)));
        // Without the flush, statuses sent to a pipe would appear in blocks, long after the event.
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(self->lock);
        self->lastStatus = uint32_t(status);
        if (status == KXNetMsgPreviewOpenStreamSuccess)
            self->opened = true;
        // With reconnecting on, a failed open is not final and the main loop keeps waiting; with
        // --no-reconnect it ends the preview.
        if (status == KXNetMsgPreviewOpenStreamFail && !self->reconnect)
            self->failed = true;
        self->changed.notify_all();
    }
};

// A top-level window of the command's own; closing it ends the preview.

bool writeScreenshot(Window window, const std::string &path)
{
    kxplatform::GlImage image;
    // One wait only, with a message of its own, so that a missing picture can be told from a file
    // that could not be written.
    if (!kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(window), image,
                                                        kCaptureWaitMs)) {
        std::fprintf(stderr, "kxnet-cli: no picture was shown to take a screenshot of\n");
        return false;
    }
    if (!kxtool::writeScreenshot(path, image)) {
        std::fprintf(stderr, "kxnet-cli: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("screenshot %s: %dx%d\n", path.c_str(), image.width, image.height);
    return true;
}

// Holds the parsed options for the whole run. It owns the host, user and password strings whose
// c_str pointers go into the connection parameters, so it must outlive the session.
struct Settings
{
    std::string host, user, password, out, screenshot;
    uint64_t port = 0, channel = 0, seconds = 0, frames = 0, timeoutMs = 0, atMs = 0, width = 0, height = 0;
    uint8_t streamType = 0;
    bool view = false;
    bool reconnect = true;
    bool protect = false;
};

const char kUsage[] =
    "usage: kxnet-cli preview --host H --port P --user U [--password W | --password-file F] [--channel N]\n"
    "                         [--stream main|sub|mobile] [--seconds S] [--frames N]\n"
    "                         [--out FILE]\n"
    "                         [--view] [--size WxH] [--screenshot OUT.png [--at-ms MS]]\n"
    "                         [--no-reconnect] [--protect] [--timeout-ms MS]\n"
    "  With --view the preview ends when its window is closed; when the X display goes away the\n"
    "  command ends at once with exit code 1.\n";

// Fills s from the options and returns false at the first bad value; the caller then ends through
// usageExit. Numbers are read last, after the stream name and the window size.
bool parseSettings(const kxnetcli::Options &options, Settings &s)
{
    s.host = options.text("--host");
    s.user = options.text("--user");
    if (!options.password(s.password))
        return false;
    s.out = options.text("--out");
    s.screenshot = options.text("--screenshot");
    // A screenshot needs the window, so it switches the view on by itself.
    s.view = options.has("--view") || !s.screenshot.empty();
    s.reconnect = !options.has("--no-reconnect");
    s.protect = options.has("--protect");
    const std::string stream = options.text("--stream", "main");
    if (stream == "main")
        s.streamType = 0;
    else if (stream == "sub")
        s.streamType = 1;
    else if (stream == "mobile")
        s.streamType = 2;
    else {
        std::fprintf(stderr, "kxnet-cli: \"%s\" is not a value for --stream: main, sub or mobile\n", stream.c_str());
        return false;
    }
    const std::string size = options.text("--size", "640x360");
    int w = 0, h = 0;
    char rest = 0;
    // The extra %c catches trailing text: "640x360" converts two values and passes, "640x360p"
    // converts three and is refused, and "640" gives one.
    if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 16 || h < 16 || w > 8192 || h > 8192) {
        std::fprintf(stderr, "kxnet-cli: \"%s\" is not a value for --size: WIDTHxHEIGHT, 16 to 8192 each\n",
                     size.c_str());
        return false;
    }
    // The range check above has ruled out negative values, so the conversion keeps the number.
    s.width = uint64_t(w);
    s.height = uint64_t(h);
    // Without --seconds or --frames the preview runs until the window closes (--view) or until Ctrl-C.
    return options.number("--port", 0, 65535, 0, s.port) &&
           options.number("--channel", 0, 127, 0, s.channel) &&
           options.number("--seconds", 0, 86400, 0, s.seconds) &&
           options.number("--frames", 0, 0xFFFFFFFFu, 0, s.frames) &&
           options.number("--timeout-ms", 1, 3600000, 15000, s.timeoutMs) &&
           options.number("--at-ms", 0, 86400000, 2000, s.atMs);
}

int runPreview(int argc, char **argv)
{
    Settings s;
    kxnetcli::Options options;
    const bool parsed = kxnetcli::parseLoginOptions(
        options, argc, argv, {"--channel", "--stream", "--seconds", "--frames", "--out", "--screenshot", "--at-ms", "--size"},
        {"--view", "--no-reconnect"});
    // parseSettings runs only once the option names have been accepted.
    if (!parsed || !parseSettings(options, s))
        return kxnetcli::usageExit(options, kUsage);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    PreviewSink sink;
    // The sink is set up completely before the stream starts, because its callbacks read these
    // fields from another thread.
    sink.reconnect = s.reconnect;
    sink.frameLimit = uint32_t(s.frames);
    // Closes the file on every return path. It is declared before the session, so the session is
    // destroyed first.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> out(nullptr, &std::fclose);
    if (!s.out.empty()) {
        out.reset(std::fopen(s.out.c_str(), "wb"));
        if (!out) {
            std::fprintf(stderr, "kxnet-cli: cannot write %s\n", s.out.c_str());
            return kxnetcli::kExitFailed;
        }
        sink.out = out.get();
    }

    // Chosen before session.start, so that it is in place when the connection is made.
    KXNetSetEncription(s.protect ? 1 : 0);
    KXNetConnectionParamEx param{};
    param.ip_or_id = s.host.c_str();
    param.port = uint32_t(s.port);
    param.user = s.user.c_str();
    param.password = s.password.c_str();
    // This concerns the login connection and is always on; --no-reconnect affects only the preview
    // stream below.
    param.auto_reconnect = 1;
    kxnetcli::PrintedSession session;
    bool timedOut = false;
    // If start fails, waitLoggedIn is skipped and timedOut stays false, so the exit code is the
    // general failure and not the timeout.
    if (!session.start(param) || !session.waitLoggedIn(s.timeoutMs, timedOut)) {
        const uint32_t last = session.lastStatus();
        std::printf("login failed: %u %s%s\n", last, kxnet::statusName(last), timedOut ? " (timed out)" : "");
        return timedOut ? kxnetcli::kExitTimedOut : kxnetcli::kExitFailed;
    }

    Display *display = nullptr;
    std::unique_ptr<kxtool::ToolWindow> window;
    if (s.view) {
        kxplatform::initX11Threads(); // before any window exists
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "kxnet-cli: cannot open the X display (is DISPLAY set?)\n");
            return kxnetcli::kExitFailed;
        }
        kxtool::endOnDisplayLoss(display, "kxnet-cli");
        window =
            std::make_unique<kxtool::ToolWindow>(display, int(s.width), int(s.height), "kxnet-cli preview");
        // The window must be on screen before the player is attached to it; at this point only the
        // window and the display need undoing.
        if (!window->waitMapped(5000)) {
            std::fprintf(stderr, "kxnet-cli: the window was not shown\n");
            window.reset();
            XCloseDisplay(display);
            return kxnetcli::kExitFailed;
        }
        KXPlayInitPlayLib(4, 0, nullptr);
        kxplay::UseGlRender();
        sink.play = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
        if (!sink.play || KXPlaySetPlayWnd(sink.play, reinterpret_cast<void *>(window->id())) != 0) {
            std::fprintf(stderr, "kxnet-cli: the window cannot show video (no OpenGL 3.2 core view)\n");
            if (sink.play)
                KXPlayDestroyPlayInstance(sink.play);
            // No return here: the null handle makes the preview be skipped below, the shared
            // cleanup still runs, and the count of zero video frames turns the result into a
            // failure.
            sink.play = nullptr;
        } else {
            KXPlayStartPlay(sink.play);
        }
    }

    int exitCode = kxnetcli::kExitOk;
    // Without a window there is no player and the stream simply goes to the file or the counters.
    // With one, a working player is required.
    if (!s.view || sink.play) {
        KXNetPreviewParam preview{};
        preview.channel = uint32_t(s.channel);
        preview.stream_type = s.streamType;
        preview.auto_reconnect = s.reconnect ? 1 : 0;
        preview.data_callback = &PreviewSink::onData;
        preview.status_callback = &PreviewSink::onStatus;
        preview.user_param = &sink;
        KXNetPreviewHandle handle = KXNetStartPreview(session.handle(), &preview);
        if (!handle) {
            std::fprintf(stderr, "kxnet-cli: the preview did not start\n");
            exitCode = kxnetcli::kExitFailed;
        }
        // --seconds counts from the request for the stream, not from its first frame, so time
        // spent opening it is included.
        const Clock::time_point start = Clock::now();
        // True from the start when no screenshot is wanted; otherwise it records that one was
        // attempted, whether or not it succeeded.
        bool shot = s.screenshot.empty();
        while (handle && !g_interrupted) {
            if (window && !window->pump())
                break;
            {
                // The lock covers only this block, so pumping the window and checking the time do
                // not hold up the callbacks.
                std::unique_lock<std::mutex> guard(sink.lock);
                sink.changed.wait_for(guard, kPumpInterval);
                // A frame limit of 0 means none. When the limit is reached this ends the loop
                // before the screenshot test, so a small --frames with a long --at-ms ends without
                // a picture and fails.
                if (sink.failed || sink.writeFailed ||
                    (sink.frameLimit && sink.videoFrames >= sink.frameLimit))
                    break;
                if (!shot && sink.videoFrames > 0 &&
                    Clock::now() >= sink.firstFrameAt + std::chrono::milliseconds(s.atMs)) {
                    // Released because the capture waits for a shown picture while onData needs
                    // the lock to pass further frames to the player.
                    guard.unlock();
                    shot = true;
                    if (!writeScreenshot(window->id(), s.screenshot))
                        exitCode = kxnetcli::kExitFailed;
                    break;
                }
            }
            // Tested on each turn, so a time limit holds even when no frame arrives; 0 switches it
            // off.
            if (s.seconds && Clock::now() >= start + std::chrono::seconds(s.seconds))
                break;
        }
        // From here on the player can be destroyed: onData, which feeds it, belongs to the stream
        // being stopped.
        KXNetStopPreview(session.handle(), &handle);
        if (!shot) {
            std::fprintf(stderr, "kxnet-cli: no picture arrived for the screenshot\n");
            exitCode = kxnetcli::kExitFailed;
        }
    }
    if (sink.play) {
        KXPlayStopPlay(sink.play);
        KXPlayDestroyPlayInstance(sink.play);
        sink.play = nullptr;
    }
    // Depends on s.view and not on sink.play, because the library, window and display also exist
    // when the play instance could not be set up.
    if (s.view) {
        KXPlayDeinitPlayLib();
        window.reset();
        XCloseDisplay(display);
    }
    session.stop();

    std::lock_guard<std::mutex> guard(sink.lock);
    // A failed write is reported first, since the counts below would suggest a complete file.
    if (sink.writeFailed) {
        std::fprintf(stderr, "kxnet-cli: writing %s failed\n", s.out.c_str());
        return kxnetcli::kExitFailed;
    }
    // Reaching a time limit or being interrupted without one video frame counts as a failure; the
    // last status is printed as the likeliest clue.
    if (sink.videoFrames == 0) {
        std::printf("preview failed: %u %s\n", sink.lastStatus, kxnet::statusName(sink.lastStatus));
        return exitCode == kxnetcli::kExitOk ? kxnetcli::kExitFailed : exitCode;
    }
    std::printf("received %u video frames (%u key, first %c) %ux%u %s, %llu payload bytes, %u audio frames\n",
                sink.videoFrames, sink.keyFrames, sink.firstType, sink.width, sink.height,
                codecName(sink.encodeType), static_cast<unsigned long long>(sink.videoBytes),
                sink.audioFrames);
    return exitCode;
}

// runPreview is reached through the address given here; nothing else in the file calls it.
const kxnetcli::CommandRegistrar registrar(
    "preview", KXNETCLI_LOGIN_USAGE " --channel N --stream main|sub --seconds S --out FILE",
    "receive a channel's live stream; --out writes the video as an elementary stream, --view plays it in a "
    "window, --screenshot saves what the window shows",
    &runPreview, kxtool::CommandHelp::Own);

} // namespace
