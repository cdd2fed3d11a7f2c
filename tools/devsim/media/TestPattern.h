#pragma once
#include <cstdint>
#include <vector>

namespace devsim {

/** One 4:2:0 picture with tightly packed planes (stride = width, width / 2). */
struct Yuv420
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> y, u, v;

    void resize(int w, int h);
};

struct Rgb
{
    uint8_t r, g, b;
};

/** The moving test pattern of a live channel. The upper two thirds hold eight colour bars that never move
 *  (their order is rotated by the channel, so channels can be told apart); the lower third is a dark band
 *  with a white square that moves one step per picture, the channel number and the picture's index as
 *  seven-segment digits. Width and height must be even. */
class TestPattern
{
public:
    static constexpr int kBars = 8;

    TestPattern(int width, int height, int channel);

    /** Draws picture index into pic (resized as needed). */
    void draw(uint32_t index, Yuv420 &pic) const;

    /** Colour of bar 0..kBars-1, left to right, as RGB and as the limited-range BT.601 values drawn. */
    Rgb barColour(int bar) const;
    /** Left edge and width in pixels of bar. */
    int barLeft(int bar) const { return bar * m_width / kBars; }
    int barWidth(int bar) const { return barLeft(bar + 1) - barLeft(bar); }
    /** Height of the bar area; the band below it changes from picture to picture. */
    int barsHeight() const { return m_height * 2 / 3 & ~1; }

private:
    int m_width;
    int m_height;
    int m_channel;
};

/** Limited-range BT.601 luma and chroma of an RGB colour. */
void rgbToYuv601(Rgb c, uint8_t &y, uint8_t &u, uint8_t &v);

} // namespace devsim
