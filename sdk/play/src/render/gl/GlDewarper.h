// The way from the shader view to a fisheye dewarper. The view owns one dewarper per GL context, made on
// the first dewarping mode, and calls it in the order a dewarper needs. Until a dewarper maker is
// registered, dewarping modes draw the plain picture.
#pragma once
#include "kxplay.h"

#include <cstdint>
#include <memory>

namespace kxplay {

class CGlDewarper
{
public:
    /** Runs with the view's context current; when the view's window went away first there is no context
     *  to make current, and the dewarper's GL objects go with the context instead. */
    virtual ~CGlDewarper() = default;

    /** First dewarped frame: set-up in the current context for mode. False: the frame is not drawn. */
    virtual bool init(kxFISHEYE_COMB_TYPE_E mode) = 0;
    /** The wanted mode changed since the last one applied. */
    virtual void setMode(kxFISHEYE_COMB_TYPE_E mode) = 0;
    /** Draws one frame into the current context: the picture's Y, U and V planes are in planeTextures
     *  (single-channel 8-bit textures of pictureWidth x pictureHeight and their halves); the target is
     *  the whole view of viewWidth x viewHeight pixels. */
    virtual void correct(const uint32_t planeTextures[3], int pictureWidth, int pictureHeight, int viewWidth,
                         int viewHeight) = 0;
    /** A mouse event, virtual PTZ command or event for the dewarper. True when it was handled.
     *  Thread: the caller's (under the render wrapper lock), outside frames. */
    virtual bool control(_FISH_CONTROL_REQ_S_ &request) = 0;
};

/** Makes a dewarper, or returns null when it cannot. Called outside any GL context. */
using GlDewarperMaker = std::unique_ptr<CGlDewarper> (*)();

/** Registers the maker views use for dewarping modes (null: none; those modes then draw the plain
 *  picture). Thread: any; views made later, and views without a dewarper yet, use the new maker. */
void SetGlDewarperMaker(GlDewarperMaker maker);
GlDewarperMaker GetGlDewarperMaker();

} // namespace kxplay
