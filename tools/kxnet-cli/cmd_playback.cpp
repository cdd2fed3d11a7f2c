// kxnet-cli playback: plays a channel's recordings between two UTC times from the device. --out writes the
// video payloads as an elementary stream until the end of the data; --view plays them in an X11 window
// through a remote-playback play instance, whose "needs data" message asks the device for more;
// --screenshot writes what the window shows and ends. --control applies a play-control code after each open.
#include "CliLogin.h"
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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Plays recordings by joining a network stream, an optional file or player, and a main loop that
// polls. Frames arrive in PlaybackSink::onData on the stream's worker, which counts them, writes
// the payloads and feeds the player; the main loop in runPlayback watches the same sink for the
// end, a write error or the moment for a screenshot. The player's wish for more data travels back
// through the needData flag, which the loop turns into a request. Shutdown runs from the source
// outwards: stream, player, window, display, then session.
constexpr int kCaptureWaitMs = 3000;
constexpr int kCaptureAttempts = 10; // a loaded machine may take a while to show the next picture
// Upper bound on how long the main loop sleeps. A signal or a needData message does not notify the
// condition variable, so this timeout is what gets them noticed.
constexpr auto kPumpInterval = std::chrono::milliseconds(20);

// Atomic because the signal handler sets it while the main loop reads it. The handler does no more
// than this, since locking or printing is not allowed there.
std::atomic<bool> g_interrupted{false};

void onSignal(int)
{
    g_interrupted = true;
}

// What the playback brought, shared by its callbacks (on the stream's worker) and the main thread.
struct PlaybackSink
{
    // Guards the counters, the picture size, the status and the ended and writeFailed flags. out
    // and play are set before the stream starts and stay unchanged while it runs, so the callbacks
    // may test them without the lock.
    std::mutex lock;
    std::condition_variable changed;
    std::FILE *out = nullptr;
    KXPlayHandle play = nullptr;
    // Stays set after the first failed write, which stops further writes and makes the main loop
    // end.
    bool writeFailed = false;
    bool ended = false;
    uint32_t videoFrames = 0, keyFrames = 0;
    uint32_t width = 0, height = 0;
    uint32_t lastStatus = 0;
    Clock::time_point firstFrameAt;
    // Outside the lock, because the player may report from inside KXPlayInputNetFrame as well as
    // from its own threads.
    std::atomic<bool> needData{false};

    // A null frame marks the end of the data: it is passed on to the player and sets ended. A
    // frame shorter than its head is dropped. The result is 1 to go on, and 0 when the player did
    // not return 0 for the frame.
    static uint8_t onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<PlaybackSink *>(user);
        if (!frame || size < KX_FRAME_HEAD_SIZE) {
            if (!frame) {
                if (self->play)
                    KXPlayInputNetFrame(self->play, nullptr, 0);
                std::lock_guard<std::mutex> guard(self->lock);
                self->ended = true;
                self->changed.notify_all();
            }
            return 1;
        }
        __KX_FRAME_S__ head;
        // Copied out because the buffer need not be aligned for the head structure.
        std::memcpy(&head, frame, sizeof head);
        const bool video =
            head.FrameType == KX_FRAME_I || head.FrameType == KX_FRAME_P || head.FrameType == KX_FRAME_V;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            // The subtraction cannot wrap, as sizes below the head were returned above. A head
            // that announces more payload than was delivered, such as 120 bytes where 100 follow,
            // is neither counted nor written, so fwrite stays within the buffer.
            if (video && head.FrameSize <= size - KX_FRAME_HEAD_SIZE) {
                // Size and time come from the first video frame; the --at-ms delay of the
                // screenshot counts from this moment.
                if (self->videoFrames == 0) {
                    self->firstFrameAt = Clock::now();
                    self->width = head.Video.Width;
                    self->height = head.Video.Height;
                }
                ++self->videoFrames;
                self->keyFrames += head.FrameType == KX_FRAME_I ? 1 : 0;
                const auto *payload = static_cast<const uint8_t *>(frame) + KX_FRAME_HEAD_SIZE;
                if (self->out && !self->writeFailed &&
                    std::fwrite(payload, 1, head.FrameSize, self->out) != head.FrameSize)
                    self->writeFailed = true;
            }
            self->changed.notify_all();
        }
        // The lock is released by now, so a slow player does not keep the main loop from its
        // checks.
        if (!self->play)
            return 1;
        // Above 4/5 of its queue the player still takes the frame but asks for a pause.
        return KXPlayInputNetFrame(self->play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)),
                                   int(size)) == 0
                   ? 1
                   : 0;
    }

    static void onStatus(uint32_t status, void *user)
    {
        auto *self = static_cast<PlaybackSink *>(user);
        std::printf("playback %u %s\n", status, kxnet::statusName(status));
        // Flushed so that each status shows at once even when the output goes to a pipe.
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(self->lock);
        self->lastStatus = status;
        self->changed.notify_all();
    }

    // The player's messages come on its workers or inside KXPlayInputNetFrame: the request is made from the
    // main loop, never from within the stream's own callback.
    static void onPlayMessage(unsigned message, void *user)
    {
        // Several messages before the main loop looks merge into a single request.
        if (message == KXPLAY_MSG_NEED_DATA)
            static_cast<PlaybackSink *>(user)->needData = true;
    }
};

bool writeScreenshot(kxtool::ToolWindow &window, const std::string &path)
{
    kxplatform::GlImage image;
    bool shown = false;
    // pump runs before each attempt, so the window keeps handling its events between waits, and
    // closing it ends the attempts early.
    for (int attempt = 0; attempt < kCaptureAttempts && !shown && window.pump(); ++attempt)
        shown = kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(window.id()), image,
                                                               kCaptureWaitMs);
    if (!shown || !kxtool::writeScreenshot(path, image)) {
        std::fprintf(stderr, "kxnet-cli: no screenshot written to %s\n", path.c_str());
        return false;
    }
    std::printf("screenshot %s: %dx%d\n", path.c_str(), image.width, image.height);
    return true;
}

const char kUsage[] =
    "usage: kxnet-cli playback --host H --port P --user U [--password W | --password-file F] --channel N\n"
    "                          --from 'YYYY-MM-DD HH:MM:SS' --to 'YYYY-MM-DD HH:MM:SS'\n"
    "                          (--out FILE | --view [--size WxH] [--screenshot OUT [--at-ms MS]])\n"
    "                          [--control C] [--stream main|sub] [--protect] [--timeout-ms MS]\n";

int usage(const kxnetcli::Options *options = nullptr)
{
    if (options)
        return kxnetcli::usageExit(*options, kUsage);
    std::fputs(kUsage, stderr);
    return kxnetcli::kExitUsage;
}

int runPlayback(int argc, char **argv)
{
    kxnetcli::Options options;
    int64_t from = 0, to = 0;
    uint64_t channel = 0, control = 0, atMs = 0;
    int width = 0, height = 0;
    // Everything that can be checked locally is checked before the login. A range whose end is not
    // after its start is refused, as is a window size outside 16 to 8192.
    if (!kxnetcli::parseLoginOptions(options, argc, argv,
                                     {"--channel", "--from", "--to", "--out", "--control", "--screenshot",
                                      "--at-ms", "--size", "--stream"},
                                     {"--view"}) ||
        !kxnetcli::parseUtc(options.text("--from"), from) || !kxnetcli::parseUtc(options.text("--to"), to) ||
        to <= from || !options.number("--channel", 0, 255, 0, channel) ||
        !options.number("--control", 0, 255, 0, control) ||
        !options.number("--at-ms", 0, 86400000, 1000, atMs) ||
        std::sscanf(options.text("--size", "640x360").c_str(), "%dx%d", &width, &height) != 2 || width < 16 ||
        height < 16 || width > 8192 || height > 8192)
        return usage(&options);
    const std::string out = options.text("--out"), screenshot = options.text("--screenshot");
    const std::string stream = options.text("--stream", "main");
    // Asking for a screenshot implies the window, because the picture is captured from it.
    const bool view = options.has("--view") || !screenshot.empty();
    // Exactly one of file and window must be chosen. With both, view and !out.empty() are both
    // true; with neither, both are false; either way they are equal and the usage is shown.
    if (view == !out.empty() || (stream != "main" && stream != "sub"))
        return usage(&options);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    PlaybackSink sink;
    // Declared before the session, so on an early return the session is destroyed first and the
    // file closes after it. An empty pointer calls no fclose.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(nullptr, &std::fclose);
    if (!out.empty()) {
        file.reset(std::fopen(out.c_str(), "wb"));
        if (!file) {
            std::fprintf(stderr, "kxnet-cli: cannot write %s\n", out.c_str());
            return kxnetcli::kExitFailed;
        }
        sink.out = file.get();
    }
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;

    Display *display = nullptr;
    std::unique_ptr<kxtool::ToolWindow> window;
    if (view) {
        kxplatform::initX11Threads(); // before any window exists
        display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "kxnet-cli: cannot open the X display (is DISPLAY set?)\n");
            return kxnetcli::kExitFailed;
        }
        window = std::make_unique<kxtool::ToolWindow>(display, width, height, "kxnet-cli playback");
        KXPlayInitPlayLib(4, 0, nullptr);
        kxplay::UseGlRender();
        sink.play = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_FILE);
        // The tests run left to right, so a window that was not mapped or a missing instance is
        // never given to KXPlaySetPlayWnd. The branch then undoes the steps above in reverse
        // order, with the display last.
        if (!window->waitMapped(5000) || !sink.play ||
            KXPlaySetPlayWnd(sink.play, reinterpret_cast<void *>(window->id())) != 0) {
            std::fprintf(stderr, "kxnet-cli: the window cannot show video\n");
            if (sink.play)
                KXPlayDestroyPlayInstance(sink.play);
            KXPlayDeinitPlayLib();
            window.reset();
            XCloseDisplay(display);
            return kxnetcli::kExitFailed;
        }
        // Set before KXPlayStartPlay, so that a request for data made as playing begins is not
        // missed.
        KXPlaySetCallbackMessageEx(sink.play, &PlaybackSink::onPlayMessage, &sink);
        KXPlayStartPlay(sink.play);
    }

    KXNetRecordPlayParamEx param{};
    param.channel = uint32_t(channel);
    param.begin_time = kxnet::wireDateTime(from);
    param.end_time = kxnet::wireDateTime(to);
    param.data_callback = &PlaybackSink::onData;
    param.status_callback = &PlaybackSink::onStatus;
    param.user_param = &sink;
    param.stream_type = stream == "sub" ? 1 : 0;
    param.control = uint8_t(control);
    KXNetRecordPlayHandle handle = KXNetStartRecordPlayEx(session.handle(), &param);
    int exitCode = handle ? kxnetcli::kExitOk : kxnetcli::kExitFailed;
    // Starts true when no screenshot was asked for. Otherwise it turns true once one is attempted,
    // so a loop left earlier, by Ctrl-C or a closed window, counts as a failure below.
    bool shot = screenshot.empty();
    while (handle && !g_interrupted) {
        if (window && !window->pump())
            break;
        // exchange reads and clears the flag in one step; a message that arrives during the
        // request sets it again for the next turn.
        if (sink.needData.exchange(false))
            KXNetReqRecordData(handle);
        std::unique_lock<std::mutex> guard(sink.lock);
        // Waits without a predicate: a spurious wake-up is harmless because the conditions are
        // tested afresh on each turn.
        sink.changed.wait_for(guard, kPumpInterval);
        // The end of the data finishes a file at once. A window stays open, since the player may
        // still have queued pictures to show.
        if (sink.writeFailed || (sink.ended && !view))
            break;
        if (!shot && sink.videoFrames > 0 &&
            Clock::now() >= sink.firstFrameAt + std::chrono::milliseconds(atMs)) {
            // The capture waits for a picture, and onData needs this lock to deliver the frames
            // that produce one.
            guard.unlock();
            shot = true;
            if (!writeScreenshot(*window, screenshot))
                exitCode = kxnetcli::kExitFailed;
            break;
        }
    }
    // The stream stops before the player is destroyed, because onData passes frames to sink.play.
    KXNetStopRecordPlay(&handle);
    if (sink.play) {
        KXPlayStopPlay(sink.play);
        KXPlayDestroyPlayInstance(sink.play);
        KXPlayDeinitPlayLib();
        // The window goes after the player that draws in it and before the display it belongs to.
        window.reset();
        XCloseDisplay(display);
    }
    session.stop();
    if (!shot)
        exitCode = kxnetcli::kExitFailed;

    std::lock_guard<std::mutex> guard(sink.lock);
    // A write error outranks the other results, and a run without any video frame fails even when
    // nothing else went wrong. exitCode decides only after both.
    if (sink.writeFailed) {
        std::fprintf(stderr, "kxnet-cli: writing %s failed\n", out.c_str());
        return kxnetcli::kExitFailed;
    }
    if (sink.videoFrames == 0) {
        std::printf("playback failed: %u %s\n", sink.lastStatus, kxnet::statusName(sink.lastStatus));
        return kxnetcli::kExitFailed;
    }
    std::printf("played %u video frames (%u key) %ux%u\n", sink.videoFrames, sink.keyFrames, sink.width,
                sink.height);
    return exitCode;
}

// Nothing else in this file refers to runPlayback; handing its address over here is what makes the
// command reachable.
const kxnetcli::CommandRegistrar
    registrar("playback",
              KXNETCLI_LOGIN_USAGE " --channel N --from TIME "
                                   "--to TIME (--out FILE | --view [--screenshot OUT])",
              "play a channel's recordings from the device; --out writes the video "
              "as an elementary stream, --view plays it in a window",
              &runPlayback, kxtool::CommandHelp::Own);

} // namespace
