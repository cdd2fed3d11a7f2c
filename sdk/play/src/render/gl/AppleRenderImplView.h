// AppleRenderImplView: the fixed-function OpenGL view of CSafariRender for video without dewarping. Each
// picture becomes an RGB copy, drawn as one textured quad with an orthographic projection that crops to
// the view area; the renderer's draw function and OSD texts are drawn over it. Everything happens on
// the render thread inside one frame of the GL surface.
#pragma once
#include "render/PictureRecord.h"

#include "kxplatform/GlView.h"
#include "kxplatform/GlViewText.h"

#include "kxplay.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kxplay {

class CSafariRender;

class AppleRenderImplView
{
public:
    /** Creates the view inside window (an X11 window id as a pointer) with a compatibility context.
     *  Null when the window or the context cannot be had (the cause in *error). Thread: the caller's. */
    static std::unique_ptr<AppleRenderImplView> initParent(void *window, CSafariRender *renderer,
                                                           std::string *error = nullptr);
    /** Deletes the texture in the view's context, then the context and the window. */
    ~AppleRenderImplView();
    AppleRenderImplView(const AppleRenderImplView &) = delete;
    AppleRenderImplView &operator=(const AppleRenderImplView &) = delete;

    /** Converts the picture to RGB and draws it. Returns 0, or -1 for a picture without three planes,
     *  a failed allocation or a view that can no longer draw. Thread: the render thread. */
    int Update(__KX_DEC_FRAME_S__ *frame);
    /** This view does not dewarp: -1. */
    int FishSetMode(kxFISHEYE_COMB_TYPE_E) { return -1; }
    int FishControl(_FISH_CONTROL_REQ_S_ *) { return -1; }

    const std::shared_ptr<kxplatform::GlView> &glView() const { return m_view; }

private:
    struct OsdText
    {
        __osd_info_t drawn{};
        bool made = false;
        unsigned texture = 0;
        int width = 0, height = 0, pixelHeight = 0;
    };

    AppleRenderImplView(CSafariRender *renderer, std::shared_ptr<kxplatform::GlView> view);
    void InitOpenGL_();
    int Init_(int width, int height);
    void DrawPicture(int x, int y);
    void DrawUserCallback(int x, int y);
    void DrawText();
    void setViewPort();
    void UnInit_();

    CSafariRender *m_pBaseRender;
    std::shared_ptr<kxplatform::GlView> m_view;
    std::unique_ptr<kxplatform::GlViewText> m_text;
    unsigned m_nTexture = 0;
    int m_nPicWidth = 0, m_nPicHeight = 0;
    int m_viewWidth = 0, m_viewHeight = 0;
    std::mutex m_Mutex; // guards the RGB copy
    std::vector<uint8_t> m_pPixels;
    RECT m_rectRawPic{};
    RECT m_rectAdjustPic{};
    OsdText m_osd[KXPLAY_OSD_COUNT];
};

} // namespace kxplay
