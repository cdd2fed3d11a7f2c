// CAppleRender: the renderer of the desktop application. It keeps the settings of CBaseRender and draws
// through a MacRenderImplView (OpenGL 3.2 core) inside the caller's X11 window.
#pragma once
#include "render/CBaseRender.h"
#include "render/gl/MacRenderImplView.h"

#include <memory>
#include <string>

namespace kxplay {

class CAppleRender : public CBaseRender
{
public:
    /** window: the X11 window id of the caller's native view, as a pointer. When the view cannot be made,
     *  the renderer has none (HasView() false; the drawing operations answer -1) and *error says why.
     *  Thread: the caller's (the GUI thread in the application). */
    explicit CAppleRender(void *window, std::string *error = nullptr);
    /** Releases the view (its GL objects, context and child window) on the calling thread, then the
     *  pictures. Thread: any, outside Update. */
    ~CAppleRender() override;

    bool HasView() const { return m_view != nullptr; }
    MacRenderImplView *View() const { return m_view.get(); }

    int Update(__KX_DEC_FRAME_S__ *frame) override;
    std::shared_ptr<kxplatform::GlView> glView() const override;
    int FishSetMode(kxFISHEYE_COMB_TYPE_E mode) override;
    int FishControl(_FISH_CONTROL_REQ_S_ *request) override;
    int SetColor(const kx_color *color) override;
    int DrawLine(const kx_rect *rects, int count) override;
    int DrawRect(const kx_rect *rects, int count) override;
    int DrawSolidRect(const kx_rect *rects, int count, float alpha) override;
    int DrawHollowCircle(const kx_rect *rects, int count) override;
    int DrawText(const char *text, const kx_rect *rect) override;
    int UploadPictureFromMemory(const char *png, int length) override;
    int DeletePicture(int id) override;
    int DrawPicture(int id, const kx_rect *rect, float alpha) override;

    /** False: this view has no zoom state of its own. */
    bool WindowInZoomStatus() const;

    /** Calls the wrapper draw callback (0, its user data) when one is registered; the view calls it once
     *  per drawn picture, inside the frame. */
    void InvokeWrapperDraw();

private:
    std::unique_ptr<MacRenderImplView> m_view;
};

/** The renderer maker of platforms with the GL view (see VideoRenderWrapper::SetRenderFactory): for
 *  application type 4 a CAppleRender for the window, for the others a CSafariRender (its fisheye form when
 *  fisheye is set); null when the view cannot be made (the cause goes to the player's log). */
CBaseRender *MakeGlRender(int appType, void *window, bool fisheye);

/** Makes MakeGlRender the renderer maker of the library and the fisheye dewarper the views' dewarper.
 *  Thread: at library start, before instances. */
void UseGlRender();

} // namespace kxplay
