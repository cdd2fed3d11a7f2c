// kxplay-tool view: plays an elementary stream in real time into a plain X11 window through a live stream
// instance and its GL view; --screenshot writes what the window shows at a given second and ends.
#include "kxtool/ToolCommand.h"

#include "StreamInput.h"
#include "kxtool/ToolWindow.h"

#include "decoder/CElementaryStreamReader.h"
#include "render/gl/CAppleRender.h"
#include "render/gl/CSafariRender.h"
#include "render/gl/MacRenderImplView.h"

#include "kxplatform/GlView.h"
#include "kxplatform/ImageWriter.h"

#include "kxplay.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

namespace {

// Plays one elementary stream against a steady clock: each frame is held back until its own time
// has come, then handed to a live stream instance that draws into an X11 window. runView checks
// the arguments, reads the first frame to learn the picture size, opens display and window, and
// starts the library around play. play feeds that first frame and then reads the rest one by one,
// pumping the window while it waits. With a screenshot it leaves as soon as the picture is taken;
// without one it waits for the player's end message. The window must outlive the player instance,
// and the display must outlive the window.
const char kUsage[] =
    "usage: kxplay-tool view --codec h264|h265|mjpeg IN [--screenshot OUT.png|.jpg|.bmp --at SECONDS]"
    " [--size WxH] [--fit 0|1|2|3] [--fps N] [--app-type N] [--fisheye MODE]\n"
    "  --app-type N: the application type the player is started with (4, the default: the shader view)\n"
    "  --fisheye MODE: dewarp in display mode 0-40 (the pictures are taken as fisheye pictures)\n";

// Milliseconds, given in full to each of the two capture attempts.
constexpr int kCaptureWaitMs = 10000; // the first picture of a busy machine may take seconds
constexpr auto kEndWait = std::chrono::seconds(5);

struct Options
{
    std::string codec;
    std::string input;
    std::string screenshot;
    // Counted from the moment playing starts, on the same clock that paces the frames.
    double atSeconds = 0.0;
    int width = 0; // 0: the stream's picture size
    int height = 0;
    int fit = 0;
    int fps = 25;
    int appType = 4;
    // This value leaves the instance's fisheye mode unset and the frames unmarked.
    int fisheye = KXFISHEYE_MODE_NONE;
};

// Fills o from the arguments and returns false for anything it cannot use. An option without its
// value falls through to the last branch and is refused, as is a second input name. The codec name
// is only stored here; runView checks it.
bool parse(int argc, char **argv, Options &o)
{
    bool atGiven = false;
    for (int i = 0; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--codec") == 0 && hasValue) {
            o.codec = argv[++i];
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && hasValue) {
            o.screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--at") == 0 && hasValue) {
            char *end = nullptr;
            o.atSeconds = std::strtod(argv[++i], &end);
            // The whole text must be a number, and the comparisons also turn away "nan" and "inf".
            // The upper bound is one day, which keeps the later conversion to microseconds far
            // inside 64 bits.
            atGiven = end && *end == '\0' && o.atSeconds >= 0.0 && o.atSeconds < 86400.0;
            if (!atGiven)
                return false;
        } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width < 16 || o.height < 16 ||
                o.width > 8192 || o.height > 8192)
                return false;
        } else if (std::strcmp(argv[i], "--fit") == 0 && hasValue) {
            if (!kxtool::parseIntArg(argv[++i], o.fit))
                return false;
        } else if (std::strcmp(argv[i], "--fps") == 0 && hasValue) {
            if (!kxtool::parseIntArg(argv[++i], o.fps))
                return false;
        } else if (std::strcmp(argv[i], "--app-type") == 0 && hasValue) {
            if (!kxtool::parseIntArg(argv[++i], o.appType) || o.appType < 0 || o.appType > 255)
                return false;
        } else if (std::strcmp(argv[i], "--fisheye") == 0 && hasValue) {
            if (!kxtool::parseIntArg(argv[++i], o.fisheye) || o.fisheye < 0 ||
                o.fisheye > KXFISHEYE_LAST_MODE)
                return false;
        } else if (o.input.empty() && argv[i][0] != '-') {
            o.input = argv[i];
        } else {
            return false;
        }
    }
    // --at and --screenshot come together or not at all. The fps range also lets runView narrow
    // the number to uint8_t without loss.
    return !o.input.empty() && o.fps >= 1 && o.fps <= 120 && atGiven == !o.screenshot.empty();
}

// Lets play wait for the player's end message. The flag stays set, so a message that arrives
// before the wait begins is not lost.
struct EndWatch
{
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;

    // The user pointer is the EndWatch given at registration, so that object has to live until the
    // instance is destroyed.
    static void onMessage(unsigned message, void *user)
    {
        auto *self = static_cast<EndWatch *>(user);
        if (message != KXPLAY_MSG_STREAM_END)
            return;
        std::lock_guard<std::mutex> guard(self->lock);
        self->ended = true;
        self->changed.notify_all();
    }
};

// Frames are read from the stream as they are fed, so memory does not grow with the stream's length.
int play(const Options &o, kxplay::CElementaryStreamReader &reader, std::vector<uint8_t> &frame,
         kxtool::ToolWindow &window)
{
    KXPlayHandle handle = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
    if (!handle) {
        std::fprintf(stderr, "kxplay-tool: no live stream instance\n");
        return 1;
    }
    EndWatch end;
    int exitCode = 0;
    if (KXPlaySetPlayWnd(handle, reinterpret_cast<void *>(window.id())) != 0) {
        std::fprintf(stderr, "kxplay-tool: the window cannot show video (no OpenGL 3.2 core view)\n");
        exitCode = 1;
    } else {
        KXPlayRenderActualProportion(handle, o.fit);
        if (o.fisheye != KXFISHEYE_MODE_NONE)
            KXPlayFishSetMode(handle, static_cast<kxFISHEYE_COMB_TYPE_E>(o.fisheye));
        KXPlaySetCallbackMessageEx(handle, &EndWatch::onMessage, &end);
        KXPlayStartPlay(handle);

        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        const uint64_t firstTime = kxplaytool::frameTime(frame);
        // Seconds become whole microseconds: 2.5 gives start + 2500000.
        const auto shotAt = start + std::chrono::microseconds(static_cast<int64_t>(o.atSeconds * 1e6));
        // True means no screenshot is still owed; without --screenshot that holds from the start.
        bool shot = o.screenshot.empty();
        auto takeShot = [&] {
            // Set before the capture, so a failed attempt is not repeated after the loop.
            shot = true;
            kxplatform::GlImage image;
            void *native = reinterpret_cast<void *>(window.id());
            // The second renderer is asked only when the first gives no picture, since the
            // application type decides which view draws.
            if (!kxplay::MacRenderImplView::CaptureShownPicture(native, image, kCaptureWaitMs) &&
                !kxplay::CSafariRender::CaptureShownPicture(native, image, kCaptureWaitMs)) {
                std::fprintf(stderr, "kxplay-tool: no picture was shown to take a screenshot of\n");
                return false;
            }
            if (!kxtool::writeScreenshot(o.screenshot, image)) {
                std::fprintf(stderr, "kxplay-tool: cannot write %s\n", o.screenshot.c_str());
                return false;
            }
            std::printf("screenshot %s: %dx%d at %.3f s\n", o.screenshot.c_str(), image.width, image.height,
                        std::chrono::duration<double>(Clock::now() - start).count());
            return true;
        };
        bool open = true;
        bool done = false;
        // The body runs before the first read because the caller has already taken the first frame
        // from the reader.
        do {
            // A reference, not a copy: the fisheye mark put into frame below is in the bytes that
            // are fed.
            const std::vector<uint8_t> &f = frame;
            // Wait for the frame's time, keeping the window answering and taking the screenshot on time.
            const Clock::time_point due =
                start + std::chrono::microseconds(kxplaytool::frameTime(f) - firstTime);
            // Ends in one of three ways: the frame is due, the window was closed, or the
            // screenshot was tried. Only the first goes on to feed the frame.
            while (open && !done) {
                const Clock::time_point now = Clock::now();
                if (!shot && now >= shotAt) {
                    exitCode = takeShot() ? 0 : 1;
                    done = true;
                    break;
                }
                if (now >= due)
                    break;
                // Sleeps to the nearest of the three times. With the frame due in 40 ms and the
                // screenshot in 5 ms it sleeps 5 ms; with both further off, 20 ms at most, so the
                // window is pumped regularly.
                std::this_thread::sleep_until(
                    std::min({due, shot ? due : shotAt, now + std::chrono::milliseconds(20)}));
                open = window.pump();
            }
            if (!open || done)
                break;
            // A file has no fisheye mark; the player dewarps only pictures that carry it.
            if (o.fisheye != KXFISHEYE_MODE_NONE)
                kxplaytool::markFisheye(frame);
            KXPlayInputNetFrame(
                handle, const_cast<__KX_FRAME_S__ *>(reinterpret_cast<const __KX_FRAME_S__ *>(f.data())),
                static_cast<int>(f.size()));
        } while (reader.NextFrame(frame));
        // Reached from every exit of the loop; the result is kept until after the stop, where a
        // refusal overrides an exit code of 0.
        const bool refused = !kxplaytool::readToEnd(reader, o.input);
        // The stream ended before the second asked for: the screenshot shows what is left on screen then.
        while (open && !shot && Clock::now() < shotAt) {
            std::this_thread::sleep_until(std::min(shotAt, Clock::now() + std::chrono::milliseconds(20)));
            open = window.pump();
        }
        if (open && !shot)
            exitCode = takeShot() ? 0 : 1;
        if (open && o.screenshot.empty()) {
            // The empty input comes after the last frame; the wait then lasts until the end
            // message or kEndWait, and a timeout simply goes on to the stop.
            KXPlayInputNetFrame(handle, nullptr, 0);
            std::unique_lock<std::mutex> guard(end.lock);
            end.changed.wait_for(guard, kEndWait, [&] { return end.ended; });
        }
        KXPlayStopPlay(handle);
        if (refused)
            exitCode = 1;
    }
    // Also reached when the window was refused. It runs while end still exists, which the message
    // callback points to.
    KXPlayDestroyPlayInstance(handle);
    return exitCode;
}

// Returns 2 for wrong usage, 1 when the input, display or window fails, and otherwise what play
// returns.
int runView(int argc, char **argv)
{
    Options o;
    kxplay::CElementaryStreamReader::Codec codec;
    if (!parse(argc, argv, o) || !kxplay::CElementaryStreamReader::CodecFromName(o.codec, codec)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    kxplay::CElementaryStreamReader::Options readerOptions;
    readerOptions.frameRate = static_cast<uint8_t>(o.fps);
    kxplay::CElementaryStreamReader reader(codec, readerOptions);
    std::vector<uint8_t> first;
    if (!kxplaytool::openFirstFrame(reader, o.input, first))
        return 1;
    // Zero means --size was not given, as parse accepts nothing below 16. The header is copied out
    // of the byte buffer rather than read in place, and a missing width or height falls back
    // separately to 640 or 480.
    if (o.width == 0) {
        __KX_FRAME_S__ head;
        std::memcpy(&head, first.data(), sizeof head);
        o.width = head.Video.Width ? head.Video.Width : 640;
        o.height = head.Video.Height ? head.Video.Height : 480;
    }

    kxplatform::initX11Threads(); // before any window exists
    Display *display = XOpenDisplay(nullptr);
    // Up to four more tries after pauses of 20, 40, 60 and 80 ms, 200 ms in all. Without DISPLAY
    // set there is nothing to wait for.
    for (int attempt = 1; attempt < 5 && !display && std::getenv("DISPLAY"); ++attempt) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(20 * attempt)); // a busy server refuses now and then
        display = XOpenDisplay(nullptr);
    }
    if (!display) {
        std::fprintf(stderr, "kxplay-tool: cannot open the X display (is DISPLAY set?)\n");
        return 1;
    }
    int exitCode = 1;
    {
        // The inner block destroys the window before XCloseDisplay, as it was made on that
        // display.
        kxtool::ToolWindow window(display, o.width, o.height, "kxplay-tool view");
        if (!window.waitMapped(5000)) {
            std::fprintf(stderr, "kxplay-tool: the window was not shown\n");
        } else {
            // The library is started before the GL renderer is chosen and an instance is created,
            // and is shut down only after play has destroyed that instance.
            KXPlayInitPlayLib(o.appType, 0, nullptr);
            kxplay::UseGlRender();
            exitCode = play(o, reader, first, window);
            KXPlayDeinitPlayLib();
        }
    }
    XCloseDisplay(display);
    return exitCode;
}

// Hands runView to the tool's command table under the name "view"; nothing else in this file
// refers to it.
const kxtool::CommandRegistrar
    registrar("view", "--codec C IN [--screenshot F --at S] [--app-type N] [--fisheye MODE]",
              "play a stream into an X11 window (GL view), optionally save a screenshot", &runView);

} // namespace
