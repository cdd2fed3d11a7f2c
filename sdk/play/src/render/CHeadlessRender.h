// CHeadlessRender: a renderer without a view, for instances whose pictures go to callbacks or captures
// and for platforms without an OpenGL view. It keeps every renderer setting, records the size of each
// picture and runs the per-picture callbacks; the drawing operations answer -1.
#pragma once
#include "render/CBaseRender.h"

namespace kxplay {

class CHeadlessRender : public CBaseRender
{
public:
    CHeadlessRender(void *window, bool fisheye) : CBaseRender(window, fisheye) {}

    /** Records the picture size and calls the wrapper draw callback and the draw function with the
     *  picture's own rectangle as blit area. Returns 0, or -1 for a null picture. */
    int Update(__KX_DEC_FRAME_S__ *frame) override;
};

} // namespace kxplay
