// Helpers for tests of the GL views: a plain X11 window on the test's own connection, reading back what
// the X server shows, X error recording, the ffmpeg tool, picture comparison.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxplay.h"

namespace glviewtest {

/** Pixels as the X server holds them: rows top-down, R, G, B, A per pixel. */
struct Rgba
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t *at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

/** A 4:2:0 picture in memory with tightly packed planes. */
struct YuvPicture
{
    YuvPicture(int width, int height, uint8_t y, uint8_t u, uint8_t v);
    /** Paints the luma rectangle [x0, x1) x [y0, y1) and its chroma half (even bounds). */
    void fill(int x0, int y0, int x1, int y1, uint8_t y, uint8_t u, uint8_t v);
    /** The picture as the decoders hand it out; the planes stay owned by this object. */
    __KX_DEC_FRAME_S__ frame();

    int width;
    int height;
    std::vector<uint8_t> Y, U, V;
};

/** BT.601 video-range values of a few colours: {Y, U, V} and what they show as {R, G, B}. */
struct Colour
{
    uint8_t y, u, v;
    int r, g, b;
};
constexpr Colour kRed{81, 90, 240, 255, 0, 0};
constexpr Colour kGreen{145, 54, 34, 0, 255, 0};
constexpr Colour kBlue{41, 240, 110, 0, 0, 255};
constexpr Colour kWhite{235, 128, 128, 255, 255, 255};
constexpr Colour kBlack{16, 128, 128, 0, 0, 0};

/** True when DISPLAY names an X server. */
bool displaySet();
/** True when the X server DISPLAY names answers. */
bool haveDisplay();

/** Starts recording X errors of the test's connections (once per process, before any view exists);
 *  errors on other connections go on to the handler that was there. */
void recordXErrors();
/** X errors recorded on the test's connections so far. */
unsigned recordedXErrors();

/** A top-level window on a connection of the test's own, mapped at creation. */
class TestWindow
{
public:
    TestWindow(int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    unsigned long id() const { return m_window; }
    void resize(int width, int height);
    /** Puts the window above its siblings. */
    void raise();
    /** Destroys the window now (the destructor then does nothing). */
    void destroy();
    /** Windows inside this one (the views' child windows). */
    int childCount();
    /** The first window inside this one, or 0. */
    unsigned long firstChild();
    /** Has the server expose the whole of window, a window inside this one (as when it is uncovered). */
    void expose(unsigned long window);
    /** Size of a window (any client's) as the server has it; false when it does not exist. */
    bool geometry(unsigned long window, int &width, int &height);
    /** Reads window back from the server (XGetImage). otherDisplay, when given, is synced first so the
     *  server has carried out what that connection sent. */
    Rgba grab(unsigned long window, void *otherDisplay = nullptr);

private:
    void *m_display = nullptr;
    unsigned long m_window = 0;
};

/** Polls condition until it holds or timeoutMs passes. */
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

/** Runs a program with arguments (no shell); true when it exits with 0. */
bool runProgram(const std::vector<std::string> &argv);
/** Runs a program and returns its exit code (-1 when it did not start or ended by a signal);
 *  withoutDisplay runs it with DISPLAY removed from its environment. */
int runProgramExitCode(const std::vector<std::string> &argv, bool withoutDisplay = false);

/** A folder under the system temporary folder, removed with its files at destruction. */
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::vector<uint8_t> readFile(const std::string &path);

/** PSNR in dB over the R, G, B bytes of two pictures of one size (alpha ignored); rgb is packed R, G, B. */
double psnrRgb(const Rgba &shown, const std::vector<uint8_t> &rgb);

/** True when every channel of pixel p is within tolerance of (r, g, b). */
bool near(const uint8_t *p, int r, int g, int b, int tolerance = 12);

} // namespace glviewtest

/** Skips the test when DISPLAY is unset; fails it when DISPLAY is set but the server does not answer. */
#define GLVIEW_NEEDS_DISPLAY()                                                                               \
    do {                                                                                                     \
        if (!glviewtest::displaySet())                                                                       \
            GTEST_SKIP() << "no X display (DISPLAY unset); these tests run under xvfb-run";                  \
        if (!glviewtest::haveDisplay())                                                                      \
            FAIL() << "DISPLAY is set but the X server does not answer";                                     \
    } while (0)
