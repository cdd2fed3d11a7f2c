// CSafariRender: the renderer of application types other than the desktop's. It keeps the settings of
// CBaseRender and draws through the fisheye view (dewarping form) or the fixed-function view.
#pragma once
#include "render/CBaseRender.h"
#include "render/gl/AppleRenderImplView.h"
#include "render/gl/FishEyeAppleRenderImplView.h"

#include <memory>
#include <string>

namespace kxplay {

class CSafariRender : public CBaseRender
{
public:
    /** window: the X11 window id of the caller's native view, as a pointer; fisheye chooses the view.
     *  Without a view (HasView() false) the drawing operations answer -1 and *error says why. */
    CSafariRender(void *window, bool fisheye, std::string *error = nullptr);
    /** Releases the view on the calling thread, then the pictures. Thread: any, outside Update. */
    ~CSafariRender() override;

    bool HasView() const { return m_fishView || m_plainView; }
    int Update(__KX_DEC_FRAME_S__ *frame) override;
    int FishSetMode(kxFISHEYE_COMB_TYPE_E mode) override;
    int FishControl(_FISH_CONTROL_REQ_S_ *request) override;
    bool WindowInZoomStatus() const { return false; }

    /** Calls the draw function, when one is registered, with (context, width, height, its user data, x,
     *  y). Thread: the render thread, inside a frame of the view. */
    void InvokeDrawFun(void *context, unsigned width, unsigned height, unsigned x, unsigned y);

    /** The GL surface of the view (null without one). */
    std::shared_ptr<kxplatform::GlView> glView() const override;

    /** Copies the next frame a view of this renderer shows in window. False when none draws there or no
     *  frame comes within timeoutMs. Thread: any but the render thread. */
    static bool CaptureShownPicture(void *window, kxplatform::GlImage &out, int timeoutMs);

private:
    std::unique_ptr<FishEyeAppleRenderImplView> m_fishView;
    std::unique_ptr<AppleRenderImplView> m_plainView;
};

} // namespace kxplay
