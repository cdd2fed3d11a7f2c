/*
 * Calculates which part of a picture is shown and where it lands, without keeping any state. One
 * function crops the picture and fits it into a window, another expresses the same kind of zoom as
 * a matrix, and the last turns fractions into the pixel edges that AdjustViewArea takes.
 */
#include "render/RenderGeometry.h"

#include <cstdint>

namespace kxplay {

void ComputePicRectAndBltRect(const PictureGeometry &geometry, const RECT &window, RECT &picture, RECT &blit)
{
    picture = RECT{0, 0, geometry.pictureWidth, geometry.pictureHeight};
    int64_t w = geometry.pictureWidth;
    int64_t h = geometry.pictureHeight;
    if (geometry.viewAreaSet) {
        const RECT &area = geometry.viewArea;
        // Each edge applies only when it lies strictly inside the picture; otherwise the picture's
        // border stays. With a width of 1920, left -10 and right 2500 show 0 to 1920.
        if (area.left > 0 && area.left < w)
            picture.left = area.left;
        if (area.right > 0 && area.right < w)
            picture.right = area.right;
        if (area.top > 0 && area.top < h)
            picture.top = area.top;
        if (area.bottom > 0 && area.bottom < h)
            picture.bottom = area.bottom;
        w = picture.right - picture.left;
        h = picture.bottom - picture.top;
    }

    blit = window;
    const int64_t W = window.right - window.left;
    const int64_t H = window.bottom - window.top;
    int64_t aspectW = 0; // the aspect ratio the blit rectangle must keep
    int64_t aspectH = 0;
    switch (static_cast<FitMode>(geometry.proportionMode)) {
    case FitMode::Picture:
        aspectW = w;
        aspectH = h;
        break;
    case FitMode::FourByThree:
        aspectW = 4;
        aspectH = 3;
        break;
    case FitMode::SixteenByNine:
        aspectW = 16;
        aspectH = 9;
        break;
    default:
        // Any other mode fills the whole window, whatever the aspect.
        return;
    }
    if (aspectW <= 0 || aspectH <= 0)
        return; // no picture yet, or an empty zoom: nothing to keep the aspect of
    // Compares the aspect ratios by cross-multiplying, without rounding. For 16:9 in 800x600, 9600
    // > 7200: the height becomes 450, the margin 75, and the blit runs from 75 to 525.
    if (aspectW * H > aspectH * W) {
        const int64_t height = aspectH * W / aspectW;
        const int32_t margin = static_cast<int32_t>((H - height) / 2);
        blit.top += margin;
        blit.bottom -= margin;
    } else {
        // The window is relatively wider, so bars go left and right: 4:3 in 1920x1080 gives width
        // 1440 and margins of 240. Equal ratios give margin 0.
        const int64_t width = aspectW * H / aspectH;
        const int32_t margin = static_cast<int32_t>((W - width) / 2);
        blit.left += margin;
        blit.right -= margin;
    }
}

ViewTransform ComputeViewAreaTransform(bool viewAreaSet, const RECT &viewArea, int width, int height)
{
    ViewTransform t{};
    t.m[0] = t.m[5] = t.m[10] = t.m[15] = 1.0f;
    const int areaWidth = viewArea.right - viewArea.left;
    const int areaHeight = viewArea.bottom - viewArea.top;
    // Without a usable area the identity is returned, which also keeps the divisions below from
    // dividing by zero.
    if (!viewAreaSet || areaWidth <= 0 || areaHeight <= 0 || width <= 0 || height <= 0)
        return t;
    const double sx = static_cast<double>(width) / areaWidth;
    const double sy = static_cast<double>(height) / areaHeight;
    t.m[0] = static_cast<float>(sx);
    t.m[5] = static_cast<float>(sy);
    // Moves the area's centre to the middle of the -1 to 1 range. For width 1920 and area 960 to
    // 1920, the scale is 2 and the shift -1, so x = 0 maps to -1 and x = 1 stays 1.
    t.m[12] = static_cast<float>(sx * (width - viewArea.left - viewArea.right) / width);
    // The sign is opposite to the horizontal shift because picture rows count downwards while y
    // points up.
    t.m[13] = static_cast<float>(sy * (viewArea.top + viewArea.bottom - height) / height);
    return t;
}

namespace {

// Caller-given fractions may be anything; out-of-range values must not make the conversion undefined.
int truncatedPixels(float fraction, int size)
{
    const float value = fraction * static_cast<float>(size);
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // bound fits an int; 0.25 of 1920 gives 480.
    if (!(value > -1e9f && value < 1e9f))
        return 0;
    return static_cast<int>(value);
}

} // namespace

void ViewAreaFromFractions(const kx_rect &fractions, int width, int height, int &left, int &right, int &top,
                           int &bottom)
{
    left = truncatedPixels(fractions.x1, width);
    right = truncatedPixels(fractions.x2, width);
    top = truncatedPixels(fractions.y1, height);
    bottom = truncatedPixels(fractions.y2, height);
}

} // namespace kxplay
