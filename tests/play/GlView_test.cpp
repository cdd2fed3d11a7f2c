// The X11/GLX surface of the video views: child window, context on the render thread, size following,
// read-back, closing while another thread draws, text through the X server's fonts.
#include "support/GlViewFixture.h"

#include "kxplatform/GlView.h"
#include "kxplatform/GlViewText.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

using glviewtest::near;
using kxplatform::GlImage;
using kxplatform::GlView;

namespace {

void clearTo(float r, float g, float b)
{
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

TEST(GlView, DrawsIntoAChildWindowOfTheParentsSize)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(320, 240);
    const unsigned errorsBefore = kxplatform::glViewXErrorTotal();
    for (kxplatform::GlProfile profile :
         {kxplatform::GlProfile::Core32, kxplatform::GlProfile::Compatibility}) {
        SCOPED_TRACE(profile == kxplatform::GlProfile::Core32 ? "3.2 core" : "compatibility");
        std::string error;
        auto view = GlView::create(parent.id(), {profile, 0}, &error);
        ASSERT_TRUE(view) << error;
        int w = 0, h = 0;
        ASSERT_TRUE(parent.geometry(view->window(), w, h));
        EXPECT_EQ(320, w);
        EXPECT_EQ(240, h);

        ASSERT_TRUE(view->beginFrame());
        if (profile == kxplatform::GlProfile::Core32) {
            GLint major = 0, mask = 0;
            glGetIntegerv(GL_MAJOR_VERSION, &major);
            glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
            EXPECT_GE(major, 3);
            EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
        }
        glViewport(0, 0, view->width(), view->height());
        clearTo(1.0f, 0.5f, 0.0f);
        GlImage back;
        ASSERT_TRUE(view->readPixels(back));
        view->endFrame(true);
        EXPECT_FALSE(view->readPixels(back)) << "read-back outside a frame must be refused";

        ASSERT_EQ(320, back.width);
        ASSERT_EQ(240, back.height);
        EXPECT_TRUE(near(&back.rgba[0], 255, 128, 0, 2));
        EXPECT_TRUE(near(&back.rgba[(239 * 320 + 319) * 4], 255, 128, 0, 2));
        EXPECT_EQ(0u, view->glErrorCount());
    }
    EXPECT_EQ(errorsBefore, kxplatform::glViewXErrorTotal());
    EXPECT_EQ(0u, glviewtest::recordedXErrors());
}

// What the X server holds for the window, read with XGetImage by another client. Tests running beside
// this one may cover the window at any moment, so the window is raised and drawn until it shows the colour.
TEST(GlView, SwappedFramesReachTheWindow)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(160, 120);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    glviewtest::Rgba shown;
    const bool reached = glviewtest::waitFor(
        [&] {
            parent.raise();
            if (!view->beginFrame())
                return false;
            glViewport(0, 0, view->width(), view->height());
            clearTo(0.0f, 0.75f, 0.25f);
            view->endFrame(true);
            shown = parent.grab(view->window(), view->nativeDisplay());
            return shown.width == 160 && near(shown.at(0, 0), 0, 191, 64, 2) &&
                   near(shown.at(159, 119), 0, 191, 64, 2);
        },
        20000);
    EXPECT_TRUE(reached);
}

TEST(GlView, RefusesWindowsThatDoNotExist)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(64, 64);
    const unsigned long gone = parent.id();
    parent.destroy();
    for (unsigned long id : {0ul, gone}) {
        std::string error;
        EXPECT_FALSE(GlView::create(id, {}, &error));
        EXPECT_EQ("no such window", error);
    }
}

TEST(GlView, FollowsTheParentsSizeFrameByFrame)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(200, 100);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    const struct
    {
        int w, h;
    } sizes[] = {{640, 360}, {50, 300}, {200, 100}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        parent.resize(size.w, size.h);
        view->requestCapture();
        ASSERT_TRUE(view->beginFrame());
        EXPECT_EQ(size.w, view->width());
        EXPECT_EQ(size.h, view->height());
        glViewport(0, 0, view->width(), view->height());
        clearTo(0.0f, 0.0f, 1.0f);
        view->endFrame(true);
        int w = 0, h = 0;
        ASSERT_TRUE(parent.geometry(view->window(), w, h));
        EXPECT_EQ(size.w, w);
        EXPECT_EQ(size.h, h);
        GlImage shown;
        ASSERT_TRUE(view->waitCapture(shown, 5000));
        ASSERT_EQ(size.w, shown.width);
        ASSERT_EQ(size.h, shown.height);
        EXPECT_TRUE(near(&shown.rgba[shown.rgba.size() - 4], 0, 0, 255, 2)) << "the new area is drawn too";
    }
}

// Views that share a window share what the server tells about it: each sees every resize, and one
// closing leaves the other following.
TEST(GlView, ViewsInOneWindowAllFollowItsSize)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(200, 100);
    auto first = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    auto second = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(first && second);
    auto sizeOf = [](GlView &view, int &w, int &h) {
        if (!view.beginFrame())
            return false;
        w = view.width();
        h = view.height();
        view.endFrame(false);
        return true;
    };
    int w = 0, h = 0;
    parent.resize(300, 150);
    for (GlView *view : {first.get(), second.get()}) {
        ASSERT_TRUE(sizeOf(*view, w, h));
        EXPECT_EQ(300, w);
        EXPECT_EQ(150, h);
    }
    first->close();
    parent.resize(90, 60);
    EXPECT_TRUE(second->wantsFrame());
    ASSERT_TRUE(sizeOf(*second, w, h));
    EXPECT_EQ(90, w);
    EXPECT_EQ(60, h);
    EXPECT_EQ(0u, second->xErrorCount());
}

TEST(GlView, CaptureHoldsTheNextSwappedFrame)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(96, 64);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    GlImage image;
    EXPECT_FALSE(view->waitCapture(image, 30)) << "nothing asked for, nothing drawn";
    view->requestCapture();
    std::thread render([&] {
        ASSERT_TRUE(view->beginFrame());
        glViewport(0, 0, view->width(), view->height());
        clearTo(0.0f, 1.0f, 0.0f);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, view->height() - 8, 8, 8); // top-left corner in window terms
        clearTo(1.0f, 0.0f, 0.0f);
        glDisable(GL_SCISSOR_TEST);
        view->endFrame(true);
    });
    ASSERT_TRUE(view->waitCapture(image, 5000));
    render.join();
    ASSERT_EQ(96, image.width);
    ASSERT_EQ(64, image.height);
    EXPECT_TRUE(near(&image.rgba[0], 255, 0, 0, 2)) << "rows come top-down";
    EXPECT_TRUE(near(&image.rgba[(63 * 96 + 95) * 4], 0, 255, 0, 2));
}

// The GUI thread closes the view while a render thread is in the middle of drawing frames: the close waits
// for the frame, later frames are refused, and neither GL nor X reports an error.
TEST(GlView, ClosingWhileAnotherThreadRendersIsClean)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(320, 240);
    const unsigned errorsBefore = kxplatform::glViewXErrorTotal();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
        ASSERT_TRUE(view);
        std::atomic<int> frames{0};
        std::atomic<bool> refused{false};
        std::thread render([&] {
            while (view->beginFrame()) {
                glViewport(0, 0, view->width(), view->height());
                clearTo(float(frames.load() % 2), 0.2f, 0.4f);
                view->endFrame(true);
                frames.fetch_add(1);
            }
            refused.store(true);
        });
        ASSERT_TRUE(glviewtest::waitFor([&] { return frames.load() >= 5; }, 10000));
        const unsigned long child = view->window();
        view->close();
        ASSERT_TRUE(glviewtest::waitFor([&] { return refused.load(); }, 10000));
        render.join();
        EXPECT_EQ(0u, view->glErrorCount());
        EXPECT_EQ(0u, view->xErrorCount());
        EXPECT_FALSE(view->runWithContext([] {}));
        int w = 0, h = 0;
        EXPECT_FALSE(parent.geometry(child, w, h)) << "the child window is gone";
    }
    EXPECT_EQ(errorsBefore, kxplatform::glViewXErrorTotal());
    EXPECT_EQ(0u, glviewtest::recordedXErrors());
}

// An application that destroys the window before the player lets go of it must not end the process in
// Xlib's default error handler; the view just stops drawing.
TEST(GlView, StopsDrawingWhenTheParentWindowGoes)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(120, 80);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->beginFrame());
    view->endFrame(true);
    parent.destroy();
    EXPECT_FALSE(view->beginFrame());
    EXPECT_EQ(0u, view->xErrorCount()) << "the parent's end is told by its event, no request fails on it";
    view->close();
    EXPECT_EQ(0u, glviewtest::recordedXErrors());
}

// The views' connection breaks under a render thread (the X server went away): the process ends at once
// with status 1. Xlib's default handler would call exit() on that thread, and exit() would run this static's
// destructor there, which waits for the frame in progress to end as the player's handle table does: the
// process would never end (the alarm ends it, and the test fails).
TEST(GlViewDeathTest, ALostConnectionEndsTheProcessWhileARenderThreadDraws)
{
    GLVIEW_NEEDS_DISPLAY();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto drawUntilTheConnectionBreaks = [] {
        alarm(60);
        struct FrameWait
        {
            std::atomic<bool> drawing{false};
            ~FrameWait()
            {
                while (drawing.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        static FrameWait frameWait;
        glviewtest::TestWindow parent(96, 64);
        auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
        if (!view)
            std::_Exit(3);
        std::atomic<int> frames{0};
        std::thread render([&] {
            for (;;) {
                frameWait.drawing.store(true);
                if (!view->beginFrame())
                    break;
                clearTo(0.0f, 0.5f, 1.0f);
                view->endFrame(true);
                frameWait.drawing.store(false);
                frames.fetch_add(1);
            }
            frameWait.drawing.store(false);
        });
        if (!glviewtest::waitFor([&] { return frames.load() >= 3; }, 20000))
            std::_Exit(4);
        // The server drops the connection that made the view's window, as when it goes away.
        Display *other = XOpenDisplay(nullptr);
        if (!other)
            std::_Exit(5);
        XKillClient(other, view->window());
        XSync(other, False);
        render.join();
        std::_Exit(6); // the render thread saw no break: a refused frame ended its loop
    };
    EXPECT_EXIT(drawUntilTheConnectionBreaks(), ::testing::ExitedWithCode(1), "the X display was lost");
}

// Views draw on threads of their own, as a grid's cells do. The GL driver's uploads and swaps read what the
// other contexts of the same connection have pending, which those contexts change and free as they draw:
// views drawing all at once without taking turns crashed in there. Frames of many textured quads over many
// tiles make each frame's pending work span several of the driver's blocks, so that a read of another
// context's freed block is likely within a short run.
TEST(GlView, ManyViewsUploadAndDrawAtOnce)
{
    GLVIEW_NEEDS_DISPLAY();
    constexpr int kViews = 12, kFrames = 12, kTextures = 48, kSide = 8, kWindow = 384;
    std::vector<std::unique_ptr<glviewtest::TestWindow>> windows;
    std::vector<std::unique_ptr<GlView>> views;
    for (int i = 0; i < kViews; ++i) {
        windows.push_back(std::make_unique<glviewtest::TestWindow>(kWindow, kWindow));
        std::string error;
        views.push_back(
            GlView::create(windows.back()->id(), {kxplatform::GlProfile::Compatibility, 0}, &error));
        ASSERT_TRUE(views.back()) << error;
    }
    std::vector<GlImage> last(kViews);
    std::vector<int> drawn(kViews, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kViews; ++i) {
        threads.emplace_back([&, i] {
            GlView &view = *views[i];
            GLuint textures[kTextures] = {};
            view.runWithContext([&] {
                glGenTextures(kTextures, textures);
                for (GLuint texture : textures) {
                    glBindTexture(GL_TEXTURE_2D, texture);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                                 nullptr);
                }
            });
            uint8_t picture[kSide * kSide * 4];
            for (int frame = 0; frame < kFrames; ++frame) {
                // The last frame ends red = view, green = 200; before it the colour changes every frame.
                const uint8_t r = static_cast<uint8_t>(i * 10), g = frame + 1 == kFrames ? 200 : frame % 100;
                for (size_t p = 0; p < sizeof picture; p += 4) {
                    picture[p] = r;
                    picture[p + 1] = g;
                    picture[p + 2] = 50;
                    picture[p + 3] = 255;
                }
                if (!view.beginFrame())
                    return;
                glViewport(0, 0, view.width(), view.height());
                glEnable(GL_TEXTURE_2D);
                for (GLuint texture : textures) {
                    glBindTexture(GL_TEXTURE_2D, texture);
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, picture);
                    glBegin(GL_QUADS);
                    glTexCoord2f(0, 0), glVertex2f(-1, -1);
                    glTexCoord2f(1, 0), glVertex2f(1, -1);
                    glTexCoord2f(1, 1), glVertex2f(1, 1);
                    glTexCoord2f(0, 1), glVertex2f(-1, 1);
                    glEnd();
                }
                if (frame + 1 == kFrames)
                    view.readPixels(last[i]);
                view.endFrame(true);
                ++drawn[i];
            }
            view.runWithContext([&] { glDeleteTextures(kTextures, textures); });
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < kViews; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kFrames, drawn[i]);
        ASSERT_EQ(kWindow, last[i].width);
        EXPECT_TRUE(near(&last[i].rgba[(kWindow / 2 * kWindow + kWindow / 2) * 4], i * 10, 200, 50, 2));
        EXPECT_EQ(0u, views[i]->glErrorCount());
        EXPECT_EQ(0u, views[i]->xErrorCount());
    }
    EXPECT_EQ(0u, glviewtest::recordedXErrors());
}

TEST(GlView, RunsWorkWithTheContextOutsideFrames)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(64, 64);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    GLuint texture = 0;
    EXPECT_TRUE(view->runWithContext([&] {
        EXPECT_TRUE(view->inFrameOnThisThread());
        glGenTextures(1, &texture);
    }));
    EXPECT_NE(0u, texture);
    EXPECT_FALSE(view->inFrameOnThisThread());
    EXPECT_TRUE(view->runWithContext([&] { glDeleteTextures(1, &texture); }));
    EXPECT_EQ(0u, view->glErrorCount());
}

TEST(GlViewText, DecodesUtf8WithReplacementForBadBytes)
{
    struct Case
    {
        const char *why;
        std::string text;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        {"ASCII", "Cam 1", {'C', 'a', 'm', ' ', '1'}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xB7", {0xE9, 0x20AC, 0x1F4F7}},
        {"lone continuation byte", "a\x80z", {'a', 0xFFFD, 'z'}},
        {"sequence cut at the end", "ok\xE2\x82", {'o', 'k', 0xFFFD, 0xFFFD}},
        {"overlong slash", "\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"surrogate half", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.expected, kxplatform::decodeUtf8(c.text));
    }
}

TEST(GlViewText, DrawsTextThroughTheServersFonts)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(64, 64);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    kxplatform::GlViewText text(*view);
    kxplatform::TextMask narrow, wide, empty;
    ASSERT_TRUE(view->beginFrame());
    const bool narrowOk = text.render("I", 16, "Helvetica", narrow);
    const bool wideOk = text.render("WWWW \xE2\x82\xAC", 16, "Helvetica", wide);
    const bool emptyOk = text.render("", 16, "", empty);
    view->endFrame(false);
    ASSERT_TRUE(narrowOk);
    ASSERT_TRUE(wideOk);
    EXPECT_FALSE(emptyOk);
    EXPECT_GT(wide.width, narrow.width * 4);
    EXPECT_EQ(static_cast<size_t>(wide.width * wide.height), wide.coverage.size());
    size_t ink = 0;
    for (uint8_t c : wide.coverage)
        ink += c ? 1 : 0;
    EXPECT_GT(ink, 20u) << "glyphs leave ink";
    EXPECT_LT(ink, wide.coverage.size() / 2) << "and background";
    EXPECT_EQ(0u, glviewtest::recordedXErrors());
}

// A frame shown from the frame image, as the player shows pictures when a software rasteriser draws: the
// X server gets the image (not the GL back buffer), a capture gets the same picture, the image keeps its
// contents from frame to frame and is made afresh at the window's new size.
TEST(GlView, AFrameImageReachesTheWindowAndTheCaptureAndFollowsTheSize)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(160, 120);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    int stride = 0;
    bool fresh = false;
    EXPECT_EQ(nullptr, view->frameImage(&stride, &fresh)) << "outside a frame";

    // Green with a red 8 x 8 top-left corner; the GL back buffer is cleared to blue and must not show.
    view->requestCapture();
    ASSERT_TRUE(view->beginFrame());
    glViewport(0, 0, view->width(), view->height());
    clearTo(0.0f, 0.0f, 1.0f);
    uint8_t *image = view->frameImage(&stride, &fresh);
    ASSERT_NE(nullptr, image) << "the test server shares memory";
    EXPECT_TRUE(fresh);
    EXPECT_GE(stride, 160 * 4);
    EXPECT_EQ(0, image[0] | image[1] | image[2]) << "a new image is black";
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            uint8_t *p = image + y * stride + x * 4;
            const bool corner = x < 8 && y < 8;
            p[0] = 0;                // B
            p[1] = corner ? 0 : 200; // G
            p[2] = corner ? 255 : 0; // R
        }
    view->endFrameShowingImage();
    EXPECT_EQ(1u, view->imageFrameCount());
    GlImage captured;
    ASSERT_TRUE(view->waitCapture(captured, 5000));
    ASSERT_EQ(160, captured.width);
    ASSERT_EQ(120, captured.height);
    EXPECT_TRUE(near(&captured.rgba[0], 255, 0, 0, 0));
    EXPECT_TRUE(near(&captured.rgba[(119 * 160 + 159) * 4], 0, 200, 0, 0));

    // The next frame writes nothing into the image: the window shows what it held.
    glviewtest::Rgba shown;
    EXPECT_TRUE(glviewtest::waitFor(
        [&] {
            parent.raise();
            if (!view->beginFrame())
                return false;
            bool again = true;
            const bool same = view->frameImage(&stride, &again) != nullptr && !again;
            view->endFrameShowingImage();
            shown = parent.grab(view->window(), view->nativeDisplay());
            return same && shown.width == 160 && near(shown.at(0, 0), 255, 0, 0, 0) &&
                   near(shown.at(7, 7), 255, 0, 0, 0) && near(shown.at(8, 8), 0, 200, 0, 0) &&
                   near(shown.at(159, 119), 0, 200, 0, 0);
        },
        20000));

    parent.resize(200, 100);
    ASSERT_TRUE(view->beginFrame());
    image = view->frameImage(&stride, &fresh);
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(fresh);
    EXPECT_GE(stride, 200 * 4);
    image[99 * stride + 199 * 4 + 2] = 255; // the new bottom-right pixel red
    view->requestCapture();
    view->endFrameShowingImage();
    ASSERT_TRUE(view->waitCapture(captured, 5000));
    ASSERT_EQ(200, captured.width);
    ASSERT_EQ(100, captured.height);
    EXPECT_TRUE(near(&captured.rgba[0], 0, 0, 0, 0));
    EXPECT_TRUE(near(&captured.rgba[(99 * 200 + 199) * 4], 255, 0, 0, 0));
}

// The GL frame after frames shown from the image covers the whole window also when the window was resized in
// between: the driver learns a drawable's new size at a swap, and image frames do not swap.
TEST(GlView, AGlFrameAfterImageFramesOfANewSizeCoversTheWindow)
{
    GLVIEW_NEEDS_DISPLAY();
    glviewtest::TestWindow parent(160, 120);
    auto view = GlView::create(parent.id(), {kxplatform::GlProfile::Core32, 0});
    ASSERT_TRUE(view);
    // Image frames only, before and after the resize: the driver has never swapped this drawable.
    for (int i = 0; i < 4; ++i) {
        if (i == 2)
            parent.resize(200, 150);
        ASSERT_TRUE(view->beginFrame());
        int stride = 0;
        bool fresh = false;
        ASSERT_NE(nullptr, view->frameImage(&stride, &fresh));
        view->endFrameShowingImage(); // black
    }
    // One GL frame: a paused player draws no second one.
    parent.raise();
    ASSERT_TRUE(view->beginFrame());
    glViewport(0, 0, view->width(), view->height());
    clearTo(0.0f, 0.0f, 1.0f);
    view->endFrame(true);
    glviewtest::Rgba shown;
    EXPECT_TRUE(glviewtest::waitFor(
        [&] {
            shown = parent.grab(view->window(), view->nativeDisplay());
            return shown.width == 200 && near(shown.at(0, 0), 0, 0, 255, 2) &&
                   near(shown.at(199, 149), 0, 0, 255, 2) && near(shown.at(100, 140), 0, 0, 255, 2);
        },
        3000))
        << "(199,149) shows " << int(shown.at(199, 149)[0]) << "," << int(shown.at(199, 149)[1]) << ","
        << int(shown.at(199, 149)[2]);
}
