/*
 * Connects one stream instance to whatever shows its pictures: a renderer made by the registered
 * factory, or a picture callback that receives bitmaps. Settings and overlay calls go to the
 * current renderer under one recursive lock, and settings that change the view raise an atomic
 * flag that TakeRedrawRequest consumes. The fisheye mode is held twice, as requested and as
 * current, and Render brings the current one into line with the request and the picture's FishEye
 * bit. Render calls the picture and status callbacks with the lock released. Two helpers convert
 * between decoded pictures and 24-bit BMP images.
 */
#include "render/VideoRenderWrapper.h"

#include "render/CHeadlessRender.h"
#include "render/PictureRecord.h"
#include "render/PictureSaver.h"

#include <atomic>
#include <cstring>
#include <new>

#include <libyuv.h>

namespace kxplay {
namespace {

constexpr int kDesktopAppType = 4;
// 14 bytes of file header followed by the 40-byte info header.
constexpr size_t kBitmapHeaderBytes = 54;
// Keeps bitmap sizes within 32 bits: 16384 x 16384 pixels at 3 bytes are 805306368 bytes, which
// still fits the BMP size fields and the int32_t Length given to the callback.
constexpr int32_t kMaxBitmapSide = 16384;
constexpr uint32_t kBlackSide = 32;
constexpr uint8_t kSyntheticFrameRate = 25;

// Stands in the window field while a picture callback is registered: the instance then decodes for
// display as it does for a window. Never dereferenced.
char g_pictureCallbackWindow;

CBaseRender *makeHeadless(int, void *window, bool fisheye)
{
    return new (std::nothrow) CHeadlessRender(window, fisheye);
}

// Atomic, so a factory set on one thread is read whole on another; renderers that already exist
// keep the form they were made in.
std::atomic<RenderFactory> g_factory{&makeHeadless};

// Assembled byte by byte because BMP fields sit at offsets such as 10 and 18, which are not 4-byte
// aligned, and because the result must not depend on the host's byte order.
uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t le16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putLe16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Head of a picture the player composes itself.
void fillSyntheticHead(__KX_PICTURE_S__ &picture)
{
    // Reads the size from Dec, so Dec has to be filled in before this runs. The sides fit the
    // 16-bit fields because the callers stay within kMaxBitmapSide.
    std::memset(&picture.Head, 0, sizeof picture.Head);
    std::memcpy(picture.Head.FrameTag, KX_FRAME_TAG, 4);
    picture.Head.FrameType = KX_FRAME_I;
    picture.Head.EncodeType = KX_ENC_H264_ONVIF;
    picture.Head.Video.Width = static_cast<uint16_t>(picture.Dec.Width);
    picture.Head.Video.Height = static_cast<uint16_t>(picture.Dec.Height);
    picture.Head.Video.FrameRate = kSyntheticFrameRate;
    picture.Dec.Synthetic = 1;
}

} // namespace

bool BuildCallbackBitmap(const __KX_DEC_FRAME_S__ &picture, std::vector<uint8_t> &bitmap)
{
    // Emptied first so that the early failure below also leaves no old picture behind; the vector
    // keeps its capacity for the next one.
    bitmap.clear();
    if (picture.Width == 0 || picture.Height == 0 || picture.Width > static_cast<uint32_t>(kMaxBitmapSide) ||
        picture.Height > static_cast<uint32_t>(kMaxBitmapSide))
        return false;
    // Rows padded to 4 bytes: what every BMP reader expects.
    const size_t stride = (static_cast<size_t>(picture.Width) * 3 + 3) & ~static_cast<size_t>(3);
    // A width of 5 gives 15 pixel bytes in a stride of 16, so with 2 rows the pixels take 32
    // bytes.
    const size_t pixelBytes = stride * picture.Height;
    try {
        bitmap.resize(kBitmapHeaderBytes + pixelBytes);
    } catch (const std::bad_alloc &) {
        bitmap.clear();
        return false;
    }
    uint8_t *pixels = bitmap.data() + kBitmapHeaderBytes;
    if (stride != static_cast<size_t>(picture.Width) * 3) {
        for (uint32_t y = 0; y < picture.Height; ++y)
            std::memset(pixels + y * stride + picture.Width * 3, 0, stride - picture.Width * 3);
    }
    if (!ConvertToRgb(picture, pixels, static_cast<int>(stride), RgbOrder::Bgr)) {
        bitmap.clear();
        return false;
    }
    uint8_t *h = bitmap.data();
    // Fields not written below stay zero, among them the compression at offset 30, which
    // StillPictureFromBitmap requires to be zero as well.
    std::memset(h, 0, kBitmapHeaderBytes);
    h[0] = 'B';
    h[1] = 'M';
    putLe32(h + 2, static_cast<uint32_t>(kBitmapHeaderBytes + pixelBytes));
    putLe32(h + 10, kBitmapHeaderBytes);
    putLe32(h + 14, 40);
    putLe32(h + 18, picture.Width);
    putLe32(h + 22, static_cast<uint32_t>(-static_cast<int32_t>(picture.Height))); // negative: top-down
    putLe16(h + 26, 1);
    putLe16(h + 28, 24);
    putLe32(h + 34, static_cast<uint32_t>(pixelBytes));
    return true;
}

__KX_PICTURE_S__ *StillPictureFromBitmap(const uint8_t *image, int32_t size)
{
    // The size test comes first: the header fields read below end at byte 34, inside the 54 bytes
    // guaranteed here.
    if (!image || size < static_cast<int32_t>(kBitmapHeaderBytes) || image[0] != 'B' || image[1] != 'M')
        return nullptr;
    const uint32_t pixelOffset = le32(image + 10);
    const uint32_t infoBytes = le32(image + 14);
    // Read as signed: a negative height marks top-down rows, and a width with its top bit set
    // turns negative and is refused below.
    const auto width = static_cast<int32_t>(le32(image + 18));
    const auto height = static_cast<int32_t>(le32(image + 22));
    const uint16_t planes = le16(image + 26);
    const uint16_t bitsPerPixel = le16(image + 28);
    const uint32_t compression = le32(image + 30);
    // The height limits are tested on both signs before the negation below, since the smallest
    // int32_t has no positive counterpart.
    if (infoBytes < 40 || width <= 0 || height == 0 || planes == 0 || bitsPerPixel != 24 ||
        compression != 0 || width > kMaxBitmapSide || height > kMaxBitmapSide || height < -kMaxBitmapSide ||
        pixelOffset < kBitmapHeaderBytes)
        return nullptr;
    const int32_t rows = height < 0 ? -height : height;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
    // Every row must be present with its padding: a 5 x 2 image whose pixels start at 54 needs 54
    // + 2 * 16 = 86 bytes.
    if (static_cast<size_t>(pixelOffset) + stride * static_cast<size_t>(rows) > static_cast<size_t>(size))
        return nullptr;

    __KX_PICTURE_S__ *still = AllocPictureRecord(static_cast<uint32_t>(width), static_cast<uint32_t>(rows));
    if (!still)
        return nullptr;
    __KX_DEC_FRAME_S__ &dec = still->Dec;
    // A bottom-up image (positive height) is read upside down by giving libyuv a negative height.
    const int yuvHeight = height > 0 ? -rows : rows;
    // libyuv's RGB24 is B, G, R in memory, the same order as BMP pixels, so the rows are converted
    // straight from the caller's image without a copy.
    if (libyuv::RGB24ToI420(image + pixelOffset, static_cast<int>(stride), dec.Y,
                            static_cast<int>(dec.YStride), dec.U, static_cast<int>(dec.UVStride), dec.V,
                            static_cast<int>(dec.UVStride), width, yuvHeight) != 0) {
        FreePictureRecord(still);
        return nullptr;
    }
    fillSyntheticHead(*still);
    // The caller owns the record and releases it with FreePictureRecord.
    return still;
}

void VideoRenderWrapper::SetRenderFactory(RenderFactory factory)
{
    g_factory.store(factory ? factory : &makeHeadless);
}

VideoRenderWrapper::VideoRenderWrapper(int appType) : m_appType(appType)
{
    // If this allocation fails, construction still succeeds and BlackPicture returns null.
    m_black = AllocPictureRecord(kBlackSide, kBlackSide);
    if (m_black)
        fillSyntheticHead(*m_black);
}

VideoRenderWrapper::~VideoRenderWrapper()
{
    m_renderer.reset();
    FreePictureRecord(m_still);
    FreePictureRecord(m_black);
}

CBaseRender *VideoRenderWrapper::makeRenderer(void *window, bool fisheye)
{
    return g_factory.load()(m_appType, window, fisheye);
}

// A null window returns early and keeps the renderer, so HasRenderer can stay true. With a window,
// the old renderer is destroyed before the new one is made: a failure leaves none, and the old
// one's settings are not carried over as they are in FishSetMode.
int VideoRenderWrapper::SetPlayWnd(void *window)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_window = window;
    if (!window)
        return 0;
    m_renderer.reset();
    // The desktop renderer gets the same form whatever the mode, as it switches by FishSetMode;
    // for the other types the form is chosen here.
    const bool fisheye = m_appType != kDesktopAppType && m_requestedMode != KXFISHEYE_MODE_NONE;
    m_renderer.reset(makeRenderer(window, fisheye));
    // The new renderer has been told no mode yet. Resetting this makes Render send a pending
    // request, or the plain disc mode on non-desktop types, with the next picture.
    m_currentMode = KXFISHEYE_MODE_NONE;
    m_redrawWanted = true;
    return m_renderer ? 0 : -2;
}

void *VideoRenderWrapper::Window() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_window;
}

bool VideoRenderWrapper::HasRenderer() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer != nullptr;
}

// Either pointer may be null when just one side is wanted.
int VideoRenderWrapper::GetPlayPicSize(int *width, int *height)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_renderer) {
        if (width)
            *width = m_renderer->PictureWidth();
        if (height)
            *height = m_renderer->PictureHeight();
    }
    return 0;
}

// Nothing is stored here: without a renderer the text is dropped and 0 is returned, so a window
// has to be set first. The other settings forwarded below behave the same way.
int VideoRenderWrapper::SetOsdString(int pos, const __osd_info_t &info)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_redrawWanted = true;
    return m_renderer ? m_renderer->SetOsdString(pos, info) : 0;
}

int VideoRenderWrapper::RemoveOsdstring(int pos)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_redrawWanted = true;
    return m_renderer ? m_renderer->RemoveOsdstring(pos) : 0;
}

int VideoRenderWrapper::GetAllOsdstring(__osd_info_t *out, bool *valid)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->GetAllOsdstring(out, valid) : 0;
}

int VideoRenderWrapper::AdjustViewArea(int left, int right, int top, int bottom)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_redrawWanted = true;
    return m_renderer ? m_renderer->AdjustViewArea(left, right, top, bottom) : 0;
}

int VideoRenderWrapper::RenderActualProportion(int mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_redrawWanted = true;
    return m_renderer ? m_renderer->RenderActualProportion(mode) : 0;
}

// The third argument is ignored, and the renderer is given null in its place.
int VideoRenderWrapper::RegisterDrawFun(KXPlayDrawFun fn, void *user, void *)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_redrawWanted = true;
    return m_renderer ? m_renderer->RegisterDrawFun(fn, user, nullptr) : 0;
}

int VideoRenderWrapper::RegisterBeforeRenderCallback(KXPlayBeforeRenderCallback callback, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_renderer)
        m_renderer->SetBeforeRenderCallback(callback, user);
    return 0;
}

int VideoRenderWrapper::RegisterSdkwrapperDrawCallback(KXPlaySdkwrapperDrawCallback callback, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_renderer)
        return -1;
    m_renderer->SetSdkwrapperDrawCallback(callback, user);
    m_redrawWanted = true;
    return 0;
}

int VideoRenderWrapper::SetZoomCallback(const KXPlayZoomCallbackParam *param)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_renderer && param)
        m_renderer->SetZoomCallback(*param);
    return 0;
}

// The overlay calls do not raise m_redrawWanted. They may run inside the draw callback, where a
// request would outlive the picture being drawn and cause another redraw after every one.
int VideoRenderWrapper::UploadPictureFromMemory(const char *png, int length)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->UploadPictureFromMemory(png, length) : -1;
}

int VideoRenderWrapper::DeletePicture(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->DeletePicture(id) : -1;
}

int VideoRenderWrapper::SetColor(const kx_color *color)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->SetColor(color) : -1;
}

int VideoRenderWrapper::DrawLine(const kx_rect *rects, int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->DrawLine(rects, count) : -1;
}

int VideoRenderWrapper::DrawRect(const kx_rect *rects, int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->DrawRect(rects, count) : -1;
}

int VideoRenderWrapper::DrawSolidRect(const kx_rect *rects, int count, float alpha)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->DrawSolidRect(rects, count, alpha) : -1;
}

int VideoRenderWrapper::DrawHollowCircle(const kx_rect *rects, int count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->DrawHollowCircle(rects, count) : -1;
}

int VideoRenderWrapper::DrawText(const char *text, const kx_rect *rect)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->DrawText(text, rect) : -1;
}

int VideoRenderWrapper::DrawPicture(int id, const kx_rect *rect, float alpha)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer ? m_renderer->DrawPicture(id, rect, alpha) : -1;
}

// Works in two ways. Without a real window, or with the desktop renderer, the mode is mostly just
// remembered for Render; otherwise the renderer must have the matching form, so it may be created
// or replaced here before the mode is applied.
int VideoRenderWrapper::FishSetMode(kxFISHEYE_COMB_TYPE_E mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The picture-callback marker is no window a renderer could draw into.
    const bool window = m_window && m_window != &g_pictureCallbackWindow;
    if (m_appType == kDesktopAppType || !window) {
        // The desktop renderer dewarps by mode; a request made while no dewarping is current waits for
        // the first picture that carries the FishEye bit.
        m_requestedMode = mode;
        // Current mode NONE means the last pictures were plain, or none was drawn, so the request
        // waits; when a mode is already current the change shows at once.
        if (m_renderer && m_currentMode != KXFISHEYE_MODE_NONE) {
            m_renderer->FishSetMode(mode);
            m_currentMode = mode;
            m_redrawWanted = true;
        }
        return 0;
    }
    const bool fisheye = mode != KXFISHEYE_MODE_NONE;
    // Reached when an earlier attempt to make a renderer for this window failed.
    if (!m_renderer) {
        m_renderer.reset(makeRenderer(m_window, fisheye));
        if (!m_renderer)
            return -2;
    } else if (m_renderer->IsFishEye() != fisheye) {
        // Made while the old renderer still exists, so a failure returns -2 with the old renderer,
        // its settings and both modes unchanged.
        std::unique_ptr<CBaseRender> replacement(makeRenderer(m_window, fisheye));
        if (!replacement)
            return -2;
        // Has to precede the move below, which destroys the renderer the settings are read from.
        replacement->TakeOverSettings(*m_renderer);
        m_renderer = std::move(replacement);
    }
    // Set together, so the next fisheye picture causes no second switch. A plain picture later
    // moves just the current mode to the disc and keeps the request.
    m_requestedMode = m_currentMode = mode;
    m_renderer->FishSetMode(mode);
    m_redrawWanted = true;
    return 0;
}

int VideoRenderWrapper::FishControl(_FISH_CONTROL_REQ_S_ *request)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The undewarped disc of the non-desktop renderers counts as a mode here, so requests pass
    // while it is current.
    if (!m_renderer || m_currentMode == KXFISHEYE_MODE_NONE)
        return -1;
    m_redrawWanted = true;
    return m_renderer->FishControl(request);
}

// Each call replaces the still picture, even when the param has no valid bitmap. A null param
// leaves the callback and the stored window as they were.
int VideoRenderWrapper::RegisterPictureCallback(const PictureCallbackParam *param)
{
    // The still picture is made outside the lock; only the swap happens under it.
    __KX_PICTURE_S__ *still = nullptr;
    if (param && param->Bitmap && param->BitmapSize > 0)
        still = StillPictureFromBitmap(param->Bitmap, param->BitmapSize);
    __KX_PICTURE_S__ *old = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        old = m_still;
        m_still = still;
        if (param) {
            m_pictureCallback = param->Callback;
            m_pictureUser = param->User;
            m_window = &g_pictureCallbackWindow;
        }
    }
    // Pointers obtained earlier from StillPicture end here, so they must not be kept across a
    // registration.
    FreePictureRecord(old);
    return 0;
}

bool VideoRenderWrapper::TakeRedrawRequest()
{
    // Reading and clearing in one step means a request raised at the same moment is either
    // returned now or left for the next call. When the flag was set the view is not asked, and its
    // own wish remains for a later call.
    if (m_redrawWanted.exchange(false))
        return true;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_renderer && m_renderer->ViewWantsRedraw();
}

void VideoRenderWrapper::ClearRedrawRequest()
{
    m_redrawWanted = false;
}

__KX_PICTURE_S__ *VideoRenderWrapper::StillPicture() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_still;
}

void VideoRenderWrapper::SetStatusCallback(KXPlayMessageCallback callback, void *user)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_statusCallback = callback;
    m_statusUser = user;
}

void VideoRenderWrapper::deliverBitmap(const __KX_PICTURE_S__ &picture, KXPlayPictureCallback callback,
                                       void *user)
{
    // When no bitmap can be built the callback still runs, with null Data and zero Length.
    // Otherwise Data points into m_bitmap, which the next picture overwrites, so the callback must
    // copy what it wants to keep.
    KXPlayPictureInfo info{};
    if (BuildCallbackBitmap(picture.Dec, m_bitmap)) {
        info.Data = m_bitmap.data();
        info.Length = static_cast<int32_t>(m_bitmap.size());
        info.Time = picture.Head.Time;
    }
    callback(&info, user);
}

// Goes through three stages: the picture callback, which ends the work if registered; the report
// of a changed FishEye bit; then the mode switch and the drawing. The lock is taken anew for each
// stage, so state may change between them and is read again.
bool VideoRenderWrapper::Render(__KX_PICTURE_S__ *picture)
{
    if (!picture)
        return false;
    KXPlayPictureCallback pictureCallback;
    void *pictureUser;
    {
        // Copied under the lock but called outside it, so a slow callback does not block settings
        // calls from other threads.
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        pictureCallback = m_pictureCallback;
        pictureUser = m_pictureUser;
    }
    if (pictureCallback) {
        deliverBitmap(*picture, pictureCallback, pictureUser);
        return true;
    }

    // Update receives just the Dec part, so the channel has to be copied into it.
    picture->Dec.Channel = picture->Head.Channel;
    const bool bit = picture->Head.Video.FishEye != 0;
    KXPlayMessageCallback status = nullptr;
    void *statusUser = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The stored bit starts as false, so a stream that begins with plain pictures sends no
        // message, while a first fisheye picture does.
        if (bit != m_fishEyeBit) {
            m_fishEyeBit = bit;
            status = m_statusCallback;
            statusUser = m_statusUser;
        }
    }
    // Called without the lock, so the callback may wait for another thread that is itself calling
    // into this object.
    if (status)
        status(bit ? KXPLAY_MSG_FISHEYE_FRAMES : KXPLAY_MSG_NORMAL_FRAMES, statusUser);

    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_renderer)
        return false;
    // With mode M requested on the desktop renderer, plain pictures keep NONE; the first picture
    // with the bit switches to M, and a later plain one switches back. The request itself stays,
    // and FishSetMode is called only on a change.
    if (!bit || m_requestedMode == KXFISHEYE_MODE_NONE) {
        // Plain pictures: no dewarping (desktop renderer) or the undewarped disc (the other renderers).
        const auto plain = m_appType == kDesktopAppType ? KXFISHEYE_MODE_NONE : KXFISHEYE_CEILING_DISC;
        if (m_currentMode != plain) {
            m_renderer->FishSetMode(plain);
            m_currentMode = plain;
        }
    } else if (m_currentMode != m_requestedMode) {
        m_renderer->FishSetMode(m_requestedMode);
        m_currentMode = m_requestedMode;
    }
    // Drawn with the lock held, which keeps the renderer from being replaced while it draws.
    return m_renderer->Update(&picture->Dec) == 0;
}

} // namespace kxplay
