// RenderGeometry: where a picture goes in a view. Pure functions shared by every renderer and view:
// the part of the picture shown (digital zoom) and the rectangle it is drawn into (fit mode).
#pragma once
#include "kxplay.h"

namespace kxplay {

/** Fit modes of RenderActualProportion; any other value fills the view. */
enum class FitMode : int
{
    Fill = 0,
    Picture = 1,
    FourByThree = 2,
    SixteenByNine = 3
};

/** What the picture and blit rectangles depend on. */
struct PictureGeometry
{
    int pictureWidth = 0; // of the last picture drawn
    int pictureHeight = 0;
    bool viewAreaSet = false; // the view area differs from the whole picture
    RECT viewArea{};          // zoom rectangle in picture pixels
    int proportionMode = 0;   // a FitMode value
};

/** Computes the shown part of the picture and the rectangle of `window` it is drawn into.
 *  A view-area edge is used only when it lies strictly inside the picture; the blit rectangle keeps the
 *  aspect of the fit mode (of the shown part for FitMode::Picture) and is centred in the window. */
void ComputePicRectAndBltRect(const PictureGeometry &geometry, const RECT &window, RECT &picture, RECT &blit);

/** 4x4 column-major matrix that maps the view area of a `width` x `height` picture onto the whole
 *  viewport (clip coordinates); the identity when no view area is set or it is empty. */
struct ViewTransform
{
    float m[16];
};
ViewTransform ComputeViewAreaTransform(bool viewAreaSet, const RECT &viewArea, int width, int height);

/** Converts a zoom rectangle given in fractions of the picture into AdjustViewArea's pixel arguments
 *  (left, right, top, bottom), each truncated. */
void ViewAreaFromFractions(const kx_rect &fractions, int width, int height, int &left, int &right, int &top,
                           int &bottom);

} // namespace kxplay
