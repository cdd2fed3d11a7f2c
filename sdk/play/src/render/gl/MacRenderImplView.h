// MacRenderImplView: the OpenGL 3.2 core view of CAppleRender. It draws decoded 4:2:0 pictures into a
// native X11 window (colour conversion in the fragment shader, or with a software rasteriser and no zoom,
// ahead of it by SoftwareScaler, and then without GL when nothing is drawn over the picture), applies the
// renderer's fit mode and view area, draws the overlay primitives and pictures issued from the wrapper draw
// callback and the OSD texts, and hands dewarping modes to a fisheye dewarper when one is registered.
#pragma once
#include "render/gl/GlDewarper.h"
#include "render/gl/SoftwareScaler.h"
#include "render/gl/opengl_common.h"

#include "kxplatform/GlView.h"
#include "kxplatform/GlViewText.h"

#include "kxplay.h"

#include <atomic>
#include <memory>
#include <string>

namespace kxplay {

class CAppleRender;

class MacRenderImplView
{
public:
    /** Creates the view inside window (an X11 window id as a pointer) for renderer, with an OpenGL 3.2
     *  core context. Returns null when the window or the context cannot be had (the cause in *error).
     *  Thread: the caller's (the GUI thread in the application). */
    static std::unique_ptr<MacRenderImplView> initParent(void *window, CAppleRender *renderer,
                                                         std::string *error = nullptr);
    /** Releases the dewarper and every GL object inside the context, then the context and the window.
     *  Thread: any, outside Update. */
    ~MacRenderImplView();
    MacRenderImplView(const MacRenderImplView &) = delete;
    MacRenderImplView &operator=(const MacRenderImplView &) = delete;

    /** Draws one picture (three planes) with the renderer's settings, then the wrapper draw callback's
     *  overlays and the OSD texts, and shows the frame.
     *  Returns 0, or -1 for a picture without three planes or a view that can no longer draw.
     *  Thread: the render thread, under the render wrapper lock. */
    int Update(__KX_DEC_FRAME_S__ *frame);

    /** Stores the dewarping mode (41: none); the first other mode makes the dewarper when a maker is
     *  registered. Returns 0, or -1 when the maker fails. */
    int FishSetMode(kxFISHEYE_COMB_TYPE_E mode);
    /** Returns -1 without a dewarper, else 0 when it handled the request and -1 when not. */
    int FishControl(_FISH_CONTROL_REQ_S_ *request);
    bool WindowInZoomStatus() const { return false; }

    // Overlays, drawn at once into the frame in progress: call them from inside the wrapper draw callback.
    // Coordinates are fractions of the picture area, origin top-left. Outside a frame of this view on the
    // calling thread they are refused with -1 (no context to draw with).
    /** Colour of the following lines and rectangles. Returns 0, or -1 for null. */
    int SetColor(const kx_color *color);
    /** count segments (x1, y1)-(x2, y2). Returns 0, or -1 for no segments or outside a frame. */
    int DrawLine(const kx_rect *rects, int count);
    /** count rectangle outlines. */
    int DrawRect(const kx_rect *rects, int count);
    /** count filled rectangles, blended when alpha (clamped to 0..1) is below 1. */
    int DrawSolidRect(const kx_rect *rects, int count, float alpha);
    /** Not drawn by this view: -1. */
    int DrawHollowCircle(const kx_rect *, int) { return -1; }
    int DrawText(const char *, const kx_rect *) { return -1; }
    /** The renderer keeps the pictures; the view only forgets the texture of a deleted id. Returns 0. */
    int UploadPictureFromMemory(const char *, int) { return 0; }
    int DeletePicture(int id);
    /** Draws overlay picture id (1..16) of the renderer into rect with alpha. Returns -1 for another id,
     *  an id without a decoded picture, a null rect or outside a frame. */
    int DrawPicture(int id, const kx_rect *rect, float alpha);

    /** The GL surface (shared with captures that may outlive this view). */
    const std::shared_ptr<kxplatform::GlView> &glView() const { return m_view; }

    /** Copies the next frame the view showing inside window shows (read back from its GL surface, just
     *  before the swap). Returns false when no view draws into window or no frame comes within timeoutMs.
     *  Thread: any but the render thread of that view. */
    static bool CaptureShownPicture(void *window, kxplatform::GlImage &out, int timeoutMs);

private:
    struct OsdTexture
    {
        bool made = false;
        __osd_info_t drawn{}; // the record the texture was made from
        int pixelHeight = 0;
        int width = 0;
        int height = 0;
        kx_texture texture;
    };

    MacRenderImplView(CAppleRender *renderer, std::shared_ptr<kxplatform::GlView> view);
    void setUpDrawables();
    void releaseGl();
    void uploadPlanes(const __KX_DEC_FRAME_S__ &frame);
    void drawDewarped(const __KX_DEC_FRAME_S__ &frame);
    void drawFlat(const __KX_DEC_FRAME_S__ &frame);
    /** drawFlat's shader path: planes sampled and converted per shown pixel, the zoom by a transform. */
    void drawPlanes(const __KX_DEC_FRAME_S__ &frame, const RECT &picture);
    /** Scales the picture into the frame image at blit; false when GL must draw the frame. */
    bool drawIntoImage(const __KX_DEC_FRAME_S__ &frame, const RECT &blit);
    /** An overlay is due in an image frame: the image goes to the back buffer and GL draws the rest. */
    void leaveImageFrame();
    void clearFrame();
    void drawOsd();
    bool inFrame() const;
    void drawSolid(uint32_t mode, int verticesPerElement, int elements, const float *points, int floatCount,
                   bool blend);

    CAppleRender *base_render_;
    std::shared_ptr<kxplatform::GlView> m_view;
    std::unique_ptr<kxplatform::GlViewText> m_text;

    kx_texture texture_yuv_;
    kx_shader shader_yuv_;
    kx_texture texture_scaled_; // the picture as m_scaler made it, drawn one texel per pixel
    SoftwareScaler m_scaler;    // used with a software rasteriser only
    kx_texture texture_normal_;
    kx_shader shader_normal_;
    kx_texture texture_rgba_[17];
    kx_shader shader_rgba_;
    const __KX_DEC_FRAME_S__ *m_loadedPicture[17] = {}; // picture each texture was loaded from
    std::atomic<uint32_t> m_stalePictures{0};           // bit per id: DeletePicture since the last load
    OsdTexture m_osd[KXPLAY_OSD_COUNT];

    std::unique_ptr<CGlDewarper> m_fish_handle;
    kxFISHEYE_COMB_TYPE_E m_last_fisheye_mode = KXFISHEYE_MODE_NONE;
    kxFISHEYE_COMB_TYPE_E m_current_fisheye_mode = KXFISHEYE_MODE_NONE;
    bool m_fish_eye_init = false;

    int m_frame_width = 0; // view size of the frame in progress
    int m_frame_height = 0;
    RECT m_blit{};                // picture area of the frame in progress
    bool m_imageFrame = false;    // the frame in progress is shown from the GL view's frame image
    RECT m_imageBlit{};           // where the frame image holds a picture; black elsewhere
    int last_clip_picture_ = -1;  // view-area counter the transform was built for (-1: none yet)
    int m_lastTransformWidth = 0; // picture size the transform was built for
    int m_lastTransformHeight = 0;
};

} // namespace kxplay
