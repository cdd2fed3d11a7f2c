/*
 * Records each picture's size and, when a callback or OSD text is set, runs the callbacks with a
 * rectangle computed as if the window had the picture's size.
 */
#include "render/CHeadlessRender.h"

namespace kxplay {

int CHeadlessRender::Update(__KX_DEC_FRAME_S__ *frame)
{
    if (!frame)
        return -1;
    // Must come first: the window rectangle and the geometry below use the stored size.
    SetPictureSize(static_cast<int>(frame->Width), static_cast<int>(frame->Height));
    if (NeedOSDOrCallback()) {
        RECT window{0, 0, m_pictureWidth, m_pictureHeight};
        RECT picture{};
        RECT blit{};
        GetPicRectAndBltRect(picture, blit, window);
        SetOSDAndInvokeCallback(nullptr, blit);
    }
    return 0;
}

} // namespace kxplay
