/*
 * Draws the numbered pictures that serve as a stream's source. TestPattern::draw sizes the buffer,
 * converts the bar colours with rgbToYuv601, and paints bars, band, digits and square in that
 * order, so later shapes cover earlier ones. A picture depends only on size, channel and index, so
 * the same index gives the same picture again.
 */
#include "media/TestPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace devsim {
namespace {

// Full-intensity bars in the classic order; a channel starts the row at its own bar.
constexpr Rgb kBarColours[TestPattern::kBars] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
    {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0},
};
constexpr uint8_t kBandLuma = 40;
// The luma that rgbToYuv601 gives for full white.
constexpr uint8_t kInkLuma = 235;

// Segments a-g of the digits 0-9, bit 0 = a (top), clockwise, bit 6 = g (middle).
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

void fillLuma(Yuv420 &pic, int x, int y, int w, int h, uint8_t value)
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    // Cuts the rectangle at the right and bottom edges. A negative height skips the loop, and a
    // negative width is raised to 0 below before it could turn into a huge size_t.
    w = std::min(w, pic.width - x);
    h = std::min(h, pic.height - y);
    for (int row = 0; row < h; ++row)
        std::memset(pic.y.data() + size_t(y + row) * size_t(pic.width) + size_t(x), value,
                    size_t(std::max(w, 0)));
}

void drawDigit(Yuv420 &pic, int x, int y, int w, int h, int digit)
{
    // A digit 48 high gets strokes of 5 and a middle bar starting 22 below its top. Digit 1 is
    // 0x06, so only the two right-hand strokes are drawn.
    const int t = std::max(2, h / 9);
    const int mid = y + h / 2 - t / 2;
    const uint8_t s = kSegments[digit];
    if (s & 0x01)
        fillLuma(pic, x, y, w, t, kInkLuma);
    if (s & 0x02)
        fillLuma(pic, x + w - t, y, t, h / 2, kInkLuma);
    if (s & 0x04)
        fillLuma(pic, x + w - t, y + h / 2, t, h - h / 2, kInkLuma);
    if (s & 0x08)
        fillLuma(pic, x, y + h - t, w, t, kInkLuma);
    if (s & 0x10)
        fillLuma(pic, x, y + h / 2, t, h - h / 2, kInkLuma);
    if (s & 0x20)
        fillLuma(pic, x, y, t, h / 2, kInkLuma);
    if (s & 0x40)
        fillLuma(pic, x, mid, w, t, kInkLuma);
}

void drawNumber(Yuv420 &pic, int x, int y, int digitW, int digitH, const std::string &digits)
{
    const int step = digitW + std::max(2, digitW / 3);
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            drawDigit(pic, x, y, digitW, digitH, c - '0');
        // Characters other than digits advance too, which is how the space in the text becomes a
        // gap.
        x += step;
    }
}

} // namespace

void Yuv420::resize(int w, int h)
{
    width = w;
    height = h;
    y.resize(size_t(w) * size_t(h));
    u.resize(size_t(w / 2) * size_t(h / 2));
    v.resize(u.size());
}

void rgbToYuv601(Rgb c, uint8_t &y, uint8_t &u, uint8_t &v)
{
    const double r = c.r, g = c.g, b = c.b;
    // The coefficients span 219 steps for luma and 224 for chroma. White gives 16 + 219 = 235 with
    // both chroma values at 128; black gives 16.
    y = uint8_t(std::lround(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0));
    u = uint8_t(std::lround(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0));
    v = uint8_t(std::lround(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0));
}

TestPattern::TestPattern(int width, int height, int channel)
    : m_width(width), m_height(height), m_channel(channel)
{}

Rgb TestPattern::barColour(int bar) const
{
    // Channel 1 starts with yellow instead of white. Channels 8 apart have the same bar order.
    return kBarColours[(bar + m_channel) % kBars];
}

void TestPattern::draw(uint32_t index, Yuv420 &pic) const
{
    // Old content need not be cleared, because bars and band together overwrite all samples.
    pic.resize(m_width, m_height);
    const int top = barsHeight();
    for (int bar = 0; bar < kBars; ++bar) {
        uint8_t y, u, v;
        rgbToYuv601(barColour(bar), y, u, v);
        const int x0 = barLeft(bar), x1 = barLeft(bar + 1);
        for (int row = 0; row < top; ++row)
            std::memset(pic.y.data() + size_t(row) * size_t(m_width) + size_t(x0), y, size_t(x1 - x0));
        const int cw = m_width / 2;
        for (int row = 0; row < top / 2; ++row) {
            // Halving both edges, not the width, leaves no gap between bars. At width 100 bar 1
            // spans 12 to 25 and takes chroma columns 6 to 11; bar 2 starts at column 12.
            std::memset(pic.u.data() + size_t(row) * size_t(cw) + size_t(x0 / 2), u, size_t(x1 / 2 - x0 / 2));
            std::memset(pic.v.data() + size_t(row) * size_t(cw) + size_t(x0 / 2), v, size_t(x1 / 2 - x0 / 2));
        }
    }
    fillLuma(pic, 0, top, m_width, m_height - top, kBandLuma);
    const size_t chromaTop = size_t(top / 2) * size_t(m_width / 2);
    // 128 is neutral chroma, so band, digits and square are grey or white. top is even, so this
    // starts exactly below the last chroma row of the bars.
    std::fill(pic.u.begin() + long(chromaTop), pic.u.end(), uint8_t(128));
    std::fill(pic.v.begin() + long(chromaTop), pic.v.end(), uint8_t(128));

    const int band = m_height - top;
    const int digitH = std::max(8, band * 4 / 10);
    const int digitW = std::max(4, digitH / 2);
    char text[32];
    // Two digits of the channel and six of the index: channel 127 shows as 27.
    std::snprintf(text, sizeof text, "%02d %06u", m_channel % 100, index % 1000000u);
    drawNumber(pic, m_width / 40, top + band / 10, digitW, digitH, text);

    const int square = std::max(2, band * 3 / 10) & ~1;
    const int step = std::max(2, m_width / 100) & ~1;
    const int travel = std::max(1, m_width - square);
    // At 640x360 the square is 36 wide, the step 6 and the travel 604: picture 100 puts it at 600,
    // picture 101 at 606 % 604 = 2. The 64-bit product keeps large indexes from overflowing.
    const int x = int((uint64_t(index) * uint64_t(step)) % uint64_t(travel)) & ~1;
    fillLuma(pic, x, top + band * 6 / 10, square, square, kInkLuma);
}

} // namespace devsim
