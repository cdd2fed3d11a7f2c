// stream: plays a camera's RTSP stream through the ONVIF client's live stream for --seconds S (or until
// it ends). --out writes the video payloads as an elementary stream; --view plays it in an X11 window
// through a live play instance; --screenshot writes what the window shows and ends.
#include "CliOptions.h"
#include "http/ServiceUri.h"
#include "kxtool/ToolCommand.h"
#include "kxtool/ToolWindow.h"
#include "hl/io_service.h"
#include "stream/StreamEvent.h"
#include "stream/onvifStream.h"

#include "render/gl/CAppleRender.h"
#include "render/gl/MacRenderImplView.h"

#include "kxplatform/GlView.h"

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
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCaptureWaitMs = 3000;
constexpr auto kPumpInterval = std::chrono::milliseconds(20);
constexpr auto kScreenshotAfter = std::chrono::milliseconds(1500);

enum ExitCode : int
{
    kExitOk = 0,
    kExitFailed = 1, // refused, lost before any video, or a file could not be written
};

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

// What the stream brought: callbacks on the library's I/O thread, read by the main thread.
struct StreamSink
{
    std::mutex lock;
    std::condition_variable changed;
    std::FILE *out = nullptr;
    KXPlayHandle play = nullptr;
    bool writeFailed = false;
    bool closed = false;
    uint32_t video = 0, keys = 0, audio = 0;
    uint32_t width = 0, height = 0;
    uint8_t codec = 0, audioCodec = 0;
    Clock::time_point firstVideoAt;

    static void onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<StreamSink *>(user);
        if (size < KX_FRAME_HEAD_SIZE)
            return;
        __KX_FRAME_S__ head;
        std::memcpy(&head, frame, sizeof head);
        const auto *payload = static_cast<const uint8_t *>(frame) + KX_FRAME_HEAD_SIZE;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            if (head.FrameType == KX_FRAME_A) {
                ++self->audio;
                self->audioCodec = head.EncodeType;
            } else if (head.FrameSize <= size - KX_FRAME_HEAD_SIZE) {
                if (self->video++ == 0)
                    self->firstVideoAt = Clock::now();
                self->keys += head.FrameType == KX_FRAME_I ? 1 : 0;
                self->codec = head.EncodeType;
                self->width = head.Video.Width;
                self->height = head.Video.Height;
                if (self->out && !self->writeFailed &&
                    std::fwrite(payload, 1, head.FrameSize, self->out) != head.FrameSize)
                    self->writeFailed = true;
            }
            self->changed.notify_all();
        }
        if (self->play) // the player copies the frame before it returns
            KXPlayInputNetFrame(self->play, static_cast<__KX_FRAME_S__ *>(const_cast<void *>(frame)), int(size));
    }

    static void onStatus(uintptr_t status, void *user)
    {
        auto *self = static_cast<StreamSink *>(user);
        std::printf("stream %u\n", unsigned(status));
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(self->lock);
        if (status == kxonvif::kStreamClosed)
            self->closed = true;
        self->changed.notify_all();
    }
};

// The window, its play instance and the screenshot of what it shows.
class View
{
public:
    ~View()
    {
        if (m_play) {
            KXPlayStopPlay(m_play);
            KXPlayDestroyPlayInstance(m_play);
            KXPlayDeinitPlayLib();
        }
        m_window.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }

    bool open(int width, int height)
    {
        kxplatform::initX11Threads(); // before any window exists
        m_display = XOpenDisplay(nullptr);
        if (!m_display) {
            std::fprintf(stderr, "kxonvif-cli: cannot open the X display (is DISPLAY set?)\n");
            return false;
        }
        kxtool::endOnDisplayLoss(m_display, "kxonvif-cli");
        m_window = std::make_unique<kxtool::ToolWindow>(m_display, width, height, "kxonvif-cli stream");
        if (!m_window->waitMapped(5000)) {
            std::fprintf(stderr, "kxonvif-cli: the window was not shown\n");
            return false;
        }
        KXPlayInitPlayLib(4, 0, nullptr);
        kxplay::UseGlRender();
        m_play = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_STREAM);
        if (!m_play || KXPlaySetPlayWnd(m_play, reinterpret_cast<void *>(m_window->id())) != 0) {
            std::fprintf(stderr, "kxonvif-cli: the window cannot show video (no OpenGL 3.2 core view)\n");
            return false;
        }
        KXPlayStartPlay(m_play);
        return true;
    }

    KXPlayHandle play() const { return m_play; }
    bool pump() { return m_window->pump(); }

    bool screenshot(const std::string &path)
    {
        kxplatform::GlImage image;
        if (!kxplay::MacRenderImplView::CaptureShownPicture(reinterpret_cast<void *>(m_window->id()), image,
                                                            kCaptureWaitMs)) {
            std::fprintf(stderr, "kxonvif-cli: no picture was shown to take a screenshot of\n");
            return false;
        }
        if (!kxtool::writeScreenshot(path, image)) {
            std::fprintf(stderr, "kxonvif-cli: cannot write %s\n", path.c_str());
            return false;
        }
        std::printf("screenshot %s: %dx%d\n", path.c_str(), image.width, image.height);
        return true;
    }

private:
    Display *m_display = nullptr;
    std::unique_ptr<kxtool::ToolWindow> m_window;
    KXPlayHandle m_play = nullptr;
};

int runStream(int argc, char **argv)
{
    kxonvifcli::Options options;
    if (!options.parse(argc, argv,
                       {"--url", "--user", "--password", "--password-file", "--seconds", "--out", "--screenshot"},
                       {"--view"}) ||
        !options.has("--url"))
        return kxtool::usageExit(options, kUsage);
    uint64_t seconds = 0;
    std::string password;
    if (!options.number("--seconds", 0, 86400, 0, seconds) || !options.password(password))
        return kxtool::kExitUsage;
    kxonvif::ServiceUri uri;
    if (!kxonvif::parseServiceUri(options.text("--url"), uri) || uri.scheme != "rtsp") {
        std::fprintf(stderr, "kxonvif-cli: \"%s\" is not an rtsp:// address\n",
                     kxonvif::maskUserinfo(options.text("--url")).c_str());
        return kxtool::kExitUsage;
    }
    const std::string screenshot = options.text("--screenshot");
    const bool view = options.has("--view") || !screenshot.empty();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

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
        if (!window.open(640, 360))
            return kExitFailed;
        sink.play = window.play();
    }

    kxonvif::StreamEvent::startLoop();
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
    bool shot = screenshot.empty();
    const Clock::time_point start = Clock::now();
    while (!g_interrupted) {
        if (view && !window.pump())
            break;
        std::unique_lock<std::mutex> guard(sink.lock);
        sink.changed.wait_for(guard, kPumpInterval);
        if (sink.closed || sink.writeFailed)
            break;
        if (!shot && sink.video > 0 && Clock::now() >= sink.firstVideoAt + kScreenshotAfter) {
            guard.unlock();
            shot = true;
            if (!window.screenshot(screenshot))
                exitCode = kExitFailed;
            break;
        }
        if (seconds && Clock::now() >= start + std::chrono::seconds(seconds))
            break;
    }
    kxonvif::onvifStream::stop_stream(stream);
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        sink.play = nullptr;
    }
    // The reader sends TEARDOWN and ends on its own thread; the library's threads go before exit.
    for (int i = 0; i < 500 && kxonvif::onvifStream::liveReaders() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kxonvif::StreamEvent::stopLoop();
    kxonvif::hl::io_service::shutdownAll();
    if (!shot) {
        std::fprintf(stderr, "kxonvif-cli: no picture arrived for the screenshot\n");
        exitCode = kExitFailed;
    }

    std::lock_guard<std::mutex> guard(sink.lock);
    if (sink.writeFailed) {
        std::fprintf(stderr, "kxonvif-cli: writing %s failed\n", options.text("--out").c_str());
        return kExitFailed;
    }
    if (sink.video == 0) {
        std::printf("stream failed: no video\n");
        return kExitFailed;
    }
    std::printf("received %u video frames (%u key) %ux%u codec %u, %u audio frames codec %u\n", sink.video, sink.keys,
                sink.width, sink.height, unsigned(sink.codec), sink.audio, unsigned(sink.audioCodec));
    return exitCode;
}

const kxtool::CommandRegistrar
    kStream("stream", "--url URL --user U [--password-file F] [--seconds S] [--out ES] [--view [--screenshot PNG]]",
            "play a camera's RTSP stream; --out writes the video as an elementary stream, --view shows it in a "
            "window, --screenshot saves what the window shows (password also from KXONVIF_PASSWORD)",
            runStream, kxtool::CommandHelp::Own);

} // namespace
