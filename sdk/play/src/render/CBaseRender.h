// CBaseRender: what every renderer keeps regardless of its view: OSD texts, draw callbacks, the view
// area (digital zoom), the fit mode and the overlay pictures; plus the still-picture saver.
// Concrete renderers derive from it and draw through a view; one without a view keeps all of this and
// answers the drawing operations with -1.
#pragma once
#include "kxplay.h"

#include <cstdint>
#include <memory>

namespace kxplatform {
class GlView;
}

/** A request for a still picture, built by the play instance. */
typedef struct _CAPTURE_CALLBACK_PARAM_
{
    int32_t Kind;     /* 1: PNG bytes to a KXPlayCaptureBufCallback with Value; 2: PNG bytes to a
                         KXPlayCapturePictureCallback with Value64; 3: a file at the path Target */
    void *Target;     /* kinds 1 and 2: the callback; kind 3: the path (UTF-8, NUL-terminated) */
    void *User;       /* last callback argument */
    int32_t Value;    /* kind 1: the callback's value; kind 3: the file format, a CaptureFormat */
    uint64_t Value64; /* kind 2: the callback's time (the picture's Time) */
} _CAPTURE_CALLBACK_PARAM_;

namespace kxplay {

enum CaptureKind : int32_t
{
    kCaptureToBufferCallback = 1,
    kCaptureToPictureCallback = 2,
    kCaptureToFile = 3
};
/** File formats of kind 3: what the path's extension names. */
enum CaptureFormat : int32_t
{
    kCaptureBmp = 0,
    kCapturePng = 1,
    kCaptureJpeg = 2
};

constexpr int kOsdCount = KXPLAY_OSD_COUNT;
constexpr int kMaxOverlayPictures = 16;

/** One overlay picture: the PNG bytes as uploaded and the decoded RGBA picture (null when the PNG did not
 *  decode; the id stays taken). */
struct OverlayPicture
{
    uint8_t *data = nullptr;
    int32_t length = 0;
    __KX_DEC_FRAME_S__ *decoded = nullptr;
};

class CBaseRender
{
public:
    CBaseRender(void *window, bool fisheye);
    virtual ~CBaseRender();
    CBaseRender(const CBaseRender &) = delete;
    CBaseRender &operator=(const CBaseRender &) = delete;

    // Drawing; the base draws nothing and answers -1.
    /** Draws one decoded picture. */
    virtual int Update(__KX_DEC_FRAME_S__ *frame);
    virtual int Reserved();
    /** True when the view needs the picture on screen drawn again (its size changed, it was exposed,
     *  or a capture waits for the next frame). False without a surface. */
    bool ViewWantsRedraw();
    /** The GL surface the renderer draws on; null for one without a view. */
    virtual std::shared_ptr<kxplatform::GlView> glView() const { return nullptr; }
    virtual int FishSetMode(kxFISHEYE_COMB_TYPE_E mode);
    virtual int FishControl(_FISH_CONTROL_REQ_S_ *request);
    virtual int SetColor(const kx_color *color);
    virtual int DrawLine(const kx_rect *rects, int count);
    virtual int DrawRect(const kx_rect *rects, int count);
    virtual int DrawSolidRect(const kx_rect *rects, int count, float alpha);
    virtual int DrawHollowCircle(const kx_rect *rects, int count);
    virtual int DrawText(const char *text, const kx_rect *rect);
    /** Stores a copy of the PNG and its decoded picture under the lowest free id.
     *  Returns the id (1..16), or -1 when all 16 are taken, the length is negative or memory runs out. */
    virtual int UploadPictureFromMemory(const char *png, int length);
    /** Frees picture `id` (1..16); other ids are ignored. Returns 0. */
    virtual int DeletePicture(int id);
    virtual int DrawPicture(int id, const kx_rect *rect, float alpha);

    /** Copies the OSD record to position 0..35 and shows it. Returns 0, or -1 for another position. */
    int SetOsdString(int pos, const __osd_info_t &info);
    /** Hides the OSD record at 0..35 (the record stays). Returns 0, or -1 for another position. */
    int RemoveOsdstring(int pos);
    /** Copies all 36 records and their shown flags out. Returns 0. */
    int GetAllOsdstring(__osd_info_t *out, bool *valid) const;
    /** Sets (null: removes) the draw function. Returns -1 when `window` is given and is not this renderer's.
     */
    int RegisterDrawFun(KXPlayDrawFun fn, void *user, void *window);
    /** Note the order (left, right, top, bottom): picture pixels. Returns 0. */
    int AdjustViewArea(int left, int right, int top, int bottom);
    int SetRenderEffect(int effect);
    /** Stores the fit mode (a FitMode value). Returns 0. */
    int RenderActualProportion(int mode);
    /** True when a draw function or wrapper draw callback is registered or an OSD text is shown. */
    bool NeedOSDOrCallback() const;
    /** Calls the wrapper draw callback (0, user), then the draw function with the blit rectangle. */
    void SetOSDAndInvokeCallback(void *context, RECT &blit);
    /** Shown part of the picture and the rectangle of `window` it goes into (fit mode, view area). */
    void GetPicRectAndBltRect(RECT &picture, RECT &blit, RECT &window) const;

    void SetBeforeRenderCallback(KXPlayBeforeRenderCallback callback, void *user);
    void SetSdkwrapperDrawCallback(KXPlaySdkwrapperDrawCallback callback, void *user);
    void SetZoomCallback(const KXPlayZoomCallbackParam &param);
    /** Takes over the settings of the renderer this one replaces: view area, fit mode, draw function,
     *  before-render, wrapper draw and zoom callbacks, OSD texts and overlay pictures. The old renderer
     *  keeps no OSD texts or pictures afterwards. */
    void TakeOverSettings(CBaseRender &old);

    // Read by views while they draw.
    void *Window() const { return m_window; }
    bool IsFishEye() const { return m_fisheye; }
    void SetPictureSize(int width, int height);
    int PictureWidth() const { return m_pictureWidth; }
    int PictureHeight() const { return m_pictureHeight; }
    bool ViewAreaSet() const { return m_viewAreaSet; }
    int ViewAreaCounter() const { return m_viewAreaCounter; }
    const RECT &ViewArea() const { return m_viewArea; }
    int ProportionMode() const { return m_proportionMode; }
    /** True once after each RenderActualProportion. */
    bool TakeProportionChanged();
    int RenderEffect() const { return m_renderEffect; }
    /** Decoded overlay picture `id`, or null (no such id, or the PNG did not decode). */
    const __KX_DEC_FRAME_S__ *Picture(int id) const;
    const __osd_info_t &Osd(int pos) const { return m_osd[pos]; }
    bool OsdShown(int pos) const { return m_osdValid[pos]; }
    KXPlayBeforeRenderCallback BeforeRenderCallback() const { return m_beforeRender; }
    void *BeforeRenderUser() const { return m_beforeRenderUser; }
    const KXPlayZoomCallbackParam &ZoomCallback() const { return m_zoom; }

    /** Saves a picture already converted to 24-bit R, G, B rows of Width * 3 bytes: PNG bytes to the
     *  callback of kinds 1 and 2, or a file of kind 3 in the format the request names.
     *  Returns true only when the callback got the bytes or the whole file was written.
     *  Ownership: borrows everything until return; the callback's bytes live only during the call. */
    static bool SaveImageWithoutLock(const __KX_DEC_FRAME_S__ *frame, const _CAPTURE_CALLBACK_PARAM_ &request,
                                     unsigned char *rgb);

protected:
    void *m_window;
    int32_t m_pictureWidth = 0;
    int32_t m_pictureHeight = 0;
    bool m_osdValid[kOsdCount] = {};
    __osd_info_t m_osd[kOsdCount] = {};
    KXPlayDrawFun m_drawFun = nullptr;
    void *m_drawUser = nullptr;
    bool m_viewAreaSet = false;
    int32_t m_viewAreaCounter = 0;
    RECT m_viewArea{};
    int32_t m_proportionMode = 0;
    bool m_proportionChanged = false;
    int32_t m_renderEffect = 0;
    bool m_fisheye;
    KXPlayBeforeRenderCallback m_beforeRender = nullptr;
    void *m_beforeRenderUser = nullptr;
    KXPlaySdkwrapperDrawCallback m_wrapperDraw = nullptr;
    void *m_wrapperDrawUser = nullptr;
    OverlayPicture m_pictures[kMaxOverlayPictures + 1]; // entry 0 unused: ids are 1..16
    KXPlayZoomCallbackParam m_zoom{};

private:
    void freePicture(int id);
};

} // namespace kxplay
