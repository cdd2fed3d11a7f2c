// What a live stream brings (frames counted, written to an elementary stream, fed to a window's player)
// and the window that shows it: shared by the commands that play streams.
#pragma once
#include "kxtool/ToolWindow.h"
#include "stream/onvifStream.h"

#include "render/gl/CAppleRender.h"
#include "render/gl/MacRenderImplView.h"

#include "kxplatform/GlView.h"

#include <kxplay.h>

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace kxonvifcli {

using Clock = std::chrono::steady_clock;

constexpr int kCaptureWaitMs = 3000;

// What the stream brought: callbacks on the library's I/O thread, read by the main thread.
struct StreamSink
{
    // Not touched by the callbacks below: the command that plays the stream sets and compares it.
    uint32_t videoMark = 0; // video frames when a caller last marked the count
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

    // Takes one frame, head and payload in a single buffer. Counters and the output file are
    // updated under the lock, then waiters are woken, and the player gets the whole buffer, head
    // included.
    static void onData(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<StreamSink *>(user);
        // The subtraction of the head size further down is unsigned, so a shorter buffer has to be
        // turned away first or the result would wrap to a huge length.
        if (size < KX_FRAME_HEAD_SIZE)
            return;
        __KX_FRAME_S__ head;
        // Copied out instead of cast, so that reading the fields does not depend on how the buffer
        // is aligned.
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
                // One short write sets writeFailed and ends all writing to the file, so no later
                // frame is appended after a gap. Counting goes on.
                if (self->out && !self->writeFailed &&
                    std::fwrite(payload, 1, head.FrameSize, self->out) != head.FrameSize)
                    self->writeFailed = true;
            }
            self->changed.notify_all();
        }
        // The lock is already released here, so a slow player does not hold up the thread that
        // waits on the counters.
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
        // Wakes waiters for every status, not just the closing one, so they have to test closed or
        // the counters themselves.
        self->changed.notify_all();
    }
};

// The window, its play instance and the screenshot of what it shows.
class View
{
public:
    // Takes things down in the reverse order of open: the player stops drawing before its window
    // goes, and the window goes before the display connection it was created on. An open that
    // failed early leaves null members, which are skipped.
    ~View()
    {
        if (m_play) {
            KXPlayStopPlay(m_play);
            KXPlayDestroyPlayInstance(m_play);
            KXPlayDeinitPlayLib();
        }
        // An explicit reset is needed because members are destroyed only after this body, when the
        // display would already be closed.
        m_window.reset();
        if (m_display)
            XCloseDisplay(m_display);
    }

    // Returns true once the player is started on a mapped window. On failure a message is printed
    // and whatever was created so far stays in the members for the destructor.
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
        // The X window id itself travels in the pointer argument; it is not the address of a
        // variable. A result other than 0 means the player could not use the window.
        if (!m_play || KXPlaySetPlayWnd(m_play, reinterpret_cast<void *>(m_window->id())) != 0) {
            std::fprintf(stderr, "kxonvif-cli: the window cannot show video (no OpenGL 3.2 core view)\n");
            return false;
        }
        KXPlayStartPlay(m_play);
        return true;
    }

    KXPlayHandle play() const { return m_play; }
    // Needs an open that got as far as creating the window, as m_window is used unchecked; the
    // same holds for screenshot.
    bool pump() { return m_window->pump(); }

    bool screenshot(const std::string &path)
    {
        kxplatform::GlImage image;
        // The picture is captured from what the window shows, not from the stream, so nothing is
        // written to path when no picture turns up within the wait.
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

} // namespace kxonvifcli
