// VideoRenderWrapper: the renderer of one stream instance. It makes and replaces the renderer for the
// instance's window and fisheye mode, draws each picture (or hands it to the picture callback as a
// bitmap), reports changes of the pictures' FishEye bit, and keeps the still and black pictures.
#pragma once
#include "render/CBaseRender.h"

#include "PlayLib.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace kxplay {

/** Makes the renderer for a window: `fisheye` asks for the dewarping-capable form. Returns null when it
 *  cannot be made. */
using RenderFactory = CBaseRender *(*)(int appType, void *window, bool fisheye);

class VideoRenderWrapper
{
public:
    /** The application type decides the renderer (4: the desktop renderer, kept for the window's life). */
    explicit VideoRenderWrapper(int appType = PlayLib::appType());
    ~VideoRenderWrapper();
    VideoRenderWrapper(const VideoRenderWrapper &) = delete;
    VideoRenderWrapper &operator=(const VideoRenderWrapper &) = delete;

    /** Sets the process-wide renderer factory; null restores the default, which makes renderers without a
     *  view (CHeadlessRender). Platforms with a video view register theirs at library start.
     *  Thread: before instances exist. */
    static void SetRenderFactory(RenderFactory factory);

    /** Stores the window; a non-null window gets a new renderer (any previous one is released). A null
     *  window only clears the stored window. Returns 0, or -2 when no renderer can be made. */
    int SetPlayWnd(void *window);
    /** The stored window, or a marker while a picture callback is registered; null without either. */
    void *Window() const;
    bool HasRenderer() const;

    /** Copies the renderer's picture size out; untouched without a renderer. Returns 0. */
    int GetPlayPicSize(int *width, int *height);

    // Renderer settings: under the wrapper lock; the renderer's result, or 0 without a renderer.
    int SetOsdString(int pos, const __osd_info_t &info);
    int RemoveOsdstring(int pos);
    int GetAllOsdstring(__osd_info_t *out, bool *valid);
    int AdjustViewArea(int left, int right, int top, int bottom);
    int RenderActualProportion(int mode);
    int RegisterDrawFun(KXPlayDrawFun fn, void *user, void *third);
    int RegisterBeforeRenderCallback(KXPlayBeforeRenderCallback callback, void *user);
    /** Returns -1 without a renderer. The renderer calls it with (0, user) after each drawn picture. */
    int RegisterSdkwrapperDrawCallback(KXPlaySdkwrapperDrawCallback callback, void *user);
    int SetZoomCallback(const KXPlayZoomCallbackParam *param);

    // Overlay calls: the renderer's result, -1 without a renderer. They take the wrapper lock again, so a
    // call from inside the wrapper draw callback (render thread) proceeds, and a call from any other
    // thread waits until the picture is drawn and cannot meet a renderer being replaced.
    int UploadPictureFromMemory(const char *png, int length);
    int DeletePicture(int id);
    int SetColor(const kx_color *color);
    int DrawLine(const kx_rect *rects, int count);
    int DrawRect(const kx_rect *rects, int count);
    int DrawSolidRect(const kx_rect *rects, int count, float alpha);
    int DrawHollowCircle(const kx_rect *rects, int count);
    int DrawText(const char *text, const kx_rect *rect);
    int DrawPicture(int id, const kx_rect *rect, float alpha);

    /** Sets the requested fisheye mode (41: none). Returns 0, or -2 when a needed renderer cannot be made. */
    int FishSetMode(kxFISHEYE_COMB_TYPE_E mode);
    /** Passed to the renderer while a dewarping mode is current. Returns its result, -1 otherwise. */
    int FishControl(_FISH_CONTROL_REQ_S_ *request);

    /** Registers the picture callback (null param: only drops the still picture). A valid 24-bit BMP in
     *  the param becomes the still picture. Returns 0.
     *  Ownership: copies what it needs of the param and its bitmap. */
    int RegisterPictureCallback(const PictureCallbackParam *param);
    /** The instance's status callback, used for messages 34 and 35. */
    void SetStatusCallback(KXPlayMessageCallback callback, void *user);

    /** Draws one picture: to the picture callback as a bitmap when one is registered, otherwise through
     *  the renderer. Reports 34 / 35 when the FishEye bit of the pictures changes.
     *  Returns true when the picture callback got it or the renderer drew it; false without a renderer
     *  or when its view could not draw.
     *  Thread: the instance's render task. */
    bool Render(__KX_PICTURE_S__ *picture);

    /** True once after a setting that changes what the view shows (window, OSD, view area, fit mode,
     *  draw callbacks, fisheye mode or control), or while the view asks for a frame (its size changed, a
     *  capture waits): the picture on screen must be drawn again. Thread: the instance's render task. */
    bool TakeRedrawRequest();
    /** Forgets a pending request: a new picture is about to be drawn anyway. */
    void ClearRedrawRequest();

    /** 32 x 32 black picture of the instance. */
    __KX_PICTURE_S__ *BlackPicture() const { return m_black; }
    /** The still picture from RegisterPictureCallback, or null. */
    __KX_PICTURE_S__ *StillPicture() const;

private:
    CBaseRender *makeRenderer(void *window, bool fisheye);
    void deliverBitmap(const __KX_PICTURE_S__ &picture, KXPlayPictureCallback callback, void *user);

    const int m_appType;
    void *m_window = nullptr;
    kxFISHEYE_COMB_TYPE_E m_currentMode = KXFISHEYE_MODE_NONE;
    kxFISHEYE_COMB_TYPE_E m_requestedMode = KXFISHEYE_MODE_NONE;
    mutable std::recursive_mutex m_lock;
    std::unique_ptr<CBaseRender> m_renderer;
    KXPlayPictureCallback m_pictureCallback = nullptr;
    void *m_pictureUser = nullptr;
    std::vector<uint8_t> m_bitmap; // reused for every picture handed to the picture callback
    KXPlayMessageCallback m_statusCallback = nullptr;
    void *m_statusUser = nullptr;
    bool m_fishEyeBit = false;
    std::atomic<bool> m_redrawWanted{false};
    __KX_PICTURE_S__ *m_black = nullptr;
    __KX_PICTURE_S__ *m_still = nullptr;
};

/** Builds the bitmap handed to picture callbacks: 54-byte header, 24-bit B, G, R rows top-down (negative
 *  height), each padded to 4 bytes. Returns false (and leaves `bitmap` empty) for an empty picture. */
bool BuildCallbackBitmap(const __KX_DEC_FRAME_S__ &picture, std::vector<uint8_t> &bitmap);

/** Reads an uncompressed 24-bit BMP image into a new still picture (rows top-down or bottom-up, padded
 *  to 4 bytes). Returns null for anything else, or when `size` does not hold every row. */
__KX_PICTURE_S__ *StillPictureFromBitmap(const uint8_t *image, int32_t size);

} // namespace kxplay
