// FishEyeAppleRenderImplView: the OpenGL 3.2 core view of CSafariRender for fisheye video. It uploads
// the three planes of each picture into textures and either draws them flat or hands them to the
// fisheye dewarper once a display mode has been asked for.
#pragma once
#include "fisheye/FishTypes.h"

#include "kxplatform/GlView.h"

#include "kxplay.h"

#include <memory>
#include <string>

namespace kxplay {

class CBaseRender;

class FishEyeAppleRenderImplView
{
public:
    /** Creates the view inside window (an X11 window id as a pointer). Null when the window, the context
     *  or the flat program cannot be had (the cause in *error). Thread: the caller's. */
    static std::unique_ptr<FishEyeAppleRenderImplView> initParent(void *window, CBaseRender *renderer,
                                                                  std::string *error = nullptr);
    /** Releases the dewarper and every GL object in the view's context, then the context and window. */
    ~FishEyeAppleRenderImplView();
    FishEyeAppleRenderImplView(const FishEyeAppleRenderImplView &) = delete;
    FishEyeAppleRenderImplView &operator=(const FishEyeAppleRenderImplView &) = delete;

    /** Draws one picture, dewarped once a mode is set. Returns 0, or -1 for a picture without three
     *  planes or a view that can no longer draw. Thread: the render thread. */
    int Update(__KX_DEC_FRAME_S__ *frame);
    /** The first call makes the dewarper in the view's context; the mode applies from the next picture.
     *  Returns 0, or -1 when the dewarper cannot be made. Thread: any outside a frame of this view. */
    int FishSetMode(kxFISHEYE_COMB_TYPE_E mode);
    /** -1 without a dewarper; else 0 for a handled request, -1 for one not handled. */
    int FishControl(_FISH_CONTROL_REQ_S_ *request);

    const std::shared_ptr<kxplatform::GlView> &glView() const { return m_view; }

private:
    explicit FishEyeAppleRenderImplView(std::shared_ptr<kxplatform::GlView> view);
    bool InitOpenGL_();
    bool setupProgram();
    bool setupTextures();
    bool setupVertices();
    void Init_(int width, int height);
    void drawPlane(int sampler, int unit, const uint8_t *data, int width, int height, int stride);
    void UnInit_();

    std::shared_ptr<kxplatform::GlView> m_view;
    uint32_t m_nProgram = 0;
    int32_t m_nPosition = -1, m_nTexcoord = -1;
    int32_t m_YSampler = -1, m_USampler = -1, m_VSampler = -1;
    uint32_t m_nTextureYUV[3] = {};
    uint32_t VAO = 0, VBO = 0;
    bool m_bIsInitialized = false;
    bool m_bHasFrameRecevied = false;
    int m_nPicWidth = 0, m_nPicHeight = 0;
    void *m_pFishEyeHandle = nullptr;
    kxFISHEYE_COMB_TYPE_E m_preFishEyeType = KXFISHEYE_MODE_NONE;
    kxFISHEYE_COMB_TYPE_E m_curFishEyeType = KXFISHEYE_MODE_NONE;
};

} // namespace kxplay
