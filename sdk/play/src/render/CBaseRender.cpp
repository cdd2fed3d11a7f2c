/*
 * Keeps the settings a renderer carries from picture to picture: OSD texts, callbacks, zoom area,
 * fit mode and overlay pictures. The setters only store values; geometry and callbacks use them
 * when a picture is drawn, and change flags or counters let a view notice a new setting. Overlay
 * pictures are heap blocks owned by their slot until they are deleted, moved by TakeOverSettings
 * or freed with the renderer. No lock is taken here, so callers must keep setters and drawing from
 * running at the same time. The still-picture saver is static and touches none of this state.
 */
#include "render/CBaseRender.h"

#include "render/RenderGeometry.h"
#include "render/kx_png.h"

#include "kxplatform/GlView.h"
#include "kxplatform/ImageWriter.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace kxplay {

namespace {
constexpr int kPictureFileMode = kxplatform::kPrivateMediaFileMode;
} // namespace

CBaseRender::CBaseRender(void *window, bool fisheye) : m_window(window), m_fisheye(fisheye) {}

bool CBaseRender::ViewWantsRedraw()
{
    // The local shared_ptr keeps the surface alive for the whole call.
    const std::shared_ptr<kxplatform::GlView> surface = glView();
    return surface && surface->wantsFrame();
}

CBaseRender::~CBaseRender()
{
    for (int id = 1; id <= kMaxOverlayPictures; ++id)
        freePicture(id);
}

int CBaseRender::Update(__KX_DEC_FRAME_S__ *)
{
    return -1;
}

int CBaseRender::Reserved()
{
    return -1;
}

int CBaseRender::FishSetMode(kxFISHEYE_COMB_TYPE_E)
{
    return -1;
}

int CBaseRender::FishControl(_FISH_CONTROL_REQ_S_ *)
{
    return -1;
}

int CBaseRender::SetColor(const kx_color *)
{
    return -1;
}

int CBaseRender::DrawLine(const kx_rect *, int)
{
    return -1;
}

int CBaseRender::DrawRect(const kx_rect *, int)
{
    return -1;
}

int CBaseRender::DrawSolidRect(const kx_rect *, int, float)
{
    return -1;
}

int CBaseRender::DrawHollowCircle(const kx_rect *, int)
{
    return -1;
}

int CBaseRender::DrawText(const char *, const kx_rect *)
{
    return -1;
}

int CBaseRender::DrawPicture(int, const kx_rect *, float)
{
    return -1;
}

int CBaseRender::UploadPictureFromMemory(const char *png, int length)
{
    // A slot counts as taken by its data pointer, not by its decoded picture. With 1 and 3 taken
    // the search stops at 2; with all taken it ends at 17, and the bound is tested first so that
    // entry 17 is not read.
    int id = 1;
    while (id <= kMaxOverlayPictures && m_pictures[id].data)
        ++id;
    if (id > kMaxOverlayPictures || length < 0 || (length > 0 && !png))
        return -1;
    // An empty upload still takes an id, like any PNG that does not decode.
    auto *copy = static_cast<uint8_t *>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    // One byte is requested for an empty upload because malloc(0) may return null, which would
    // look like running out of memory here.
    if (!copy)
        return -1;
    if (length > 0)
        std::memcpy(copy, png, static_cast<size_t>(length));
    // Storing the copy is what reserves the id. If decoding then yields null, the id is still
    // returned and the slot stays taken until DeletePicture.
    m_pictures[id].data = copy;
    m_pictures[id].length = length;
    m_pictures[id].decoded = kx_png::read_from_memory(reinterpret_cast<const char *>(copy), length,
                                                      static_cast<int>(sizeof(__KX_DEC_FRAME_S__)));
    return id;
}

int CBaseRender::DeletePicture(int id)
{
    if (id >= 1 && id <= kMaxOverlayPictures)
        freePicture(id);
    return 0;
}

// Does not check the range; callers pass 1 to 16. Freeing an empty slot does nothing, and the
// reset both marks the slot free for the next upload and prevents a second free of the same
// blocks.
void CBaseRender::freePicture(int id)
{
    std::free(m_pictures[id].data);
    // Released with std::free, so the PNG reader must hand out malloc memory.
    std::free(m_pictures[id].decoded);
    m_pictures[id] = OverlayPicture{};
}

// The slot keeps ownership of the returned picture, so the pointer dangles once that picture is
// deleted.
const __KX_DEC_FRAME_S__ *CBaseRender::Picture(int id) const
{
    if (id < 1 || id > kMaxOverlayPictures)
        return nullptr;
    return m_pictures[id].decoded;
}

int CBaseRender::SetOsdString(int pos, const __osd_info_t &info)
{
    if (pos < 0 || pos >= kOsdCount)
        return -1;
    m_osd[pos] = info;
    m_osdValid[pos] = true;
    return 0;
}

int CBaseRender::RemoveOsdstring(int pos)
{
    if (pos < 0 || pos >= kOsdCount)
        return -1;
    m_osdValid[pos] = false;
    return 0;
}

int CBaseRender::GetAllOsdstring(__osd_info_t *out, bool *valid) const
{
    // Whole arrays are copied: each buffer given must hold kOsdCount entries. Either pointer may
    // be null to skip that half.
    if (out)
        std::memcpy(out, m_osd, sizeof m_osd);
    if (valid)
        std::memcpy(valid, m_osdValid, sizeof m_osdValid);
    return 0;
}

int CBaseRender::RegisterDrawFun(KXPlayDrawFun fn, void *user, void *window)
{
    // A null window skips this check and registers the function for whatever window the renderer
    // has.
    if (window && window != m_window)
        return -1;
    m_drawFun = fn;
    m_drawUser = fn ? user : nullptr;
    return 0;
}

int CBaseRender::AdjustViewArea(int left, int right, int top, int bottom)
{
    // RECT is filled as left, top, right, bottom, unlike the order of the parameters.
    m_viewArea = RECT{left, top, right, bottom};
    // Only an area whose size differs from the picture counts as a zoom. For a 1920x1080 picture,
    // (0, 1920, 0, 1080) switches it off, while (480, 1440, 270, 810) is 960x540 and switches it
    // on. The comparison uses the picture size known at this call.
    m_viewAreaSet = (right - left) != m_pictureWidth || (bottom - top) != m_pictureHeight;
    // Counts every call, even one with an unchanged area, so a view can compare it with the count
    // it saw last.
    ++m_viewAreaCounter;
    return 0;
}

int CBaseRender::SetRenderEffect(int effect)
{
    m_renderEffect = effect;
    return 0;
}

int CBaseRender::RenderActualProportion(int mode)
{
    m_proportionMode = mode;
    m_proportionChanged = true;
    return 0;
}

// Reads and clears the flag: two mode changes before a take are reported once. TakeOverSettings
// raises the flag too.
bool CBaseRender::TakeProportionChanged()
{
    const bool changed = m_proportionChanged;
    m_proportionChanged = false;
    return changed;
}

bool CBaseRender::NeedOSDOrCallback() const
{
    // The before-render callback does not count here; only the two draw callbacks and shown texts
    // do.
    if (m_drawFun || m_wrapperDraw)
        return true;
    for (bool shown : m_osdValid) {
        if (shown)
            return true;
    }
    return false;
}

void CBaseRender::SetOSDAndInvokeCallback(void *context, RECT &blit)
{
    if (m_wrapperDraw)
        m_wrapperDraw(nullptr, m_wrapperDrawUser);
    // Width and height go before the user pointer, left and top after it: a blit of left 0, top
    // 60, right 640, bottom 420 is passed as 640, 360, user, 0, 60.
    if (m_drawFun)
        m_drawFun(context, static_cast<unsigned>(blit.right - blit.left),
                  static_cast<unsigned>(blit.bottom - blit.top), m_drawUser, static_cast<unsigned>(blit.left),
                  static_cast<unsigned>(blit.top));
}

void CBaseRender::GetPicRectAndBltRect(RECT &picture, RECT &blit, RECT &window) const
{
    PictureGeometry geometry;
    geometry.pictureWidth = m_pictureWidth;
    geometry.pictureHeight = m_pictureHeight;
    geometry.viewAreaSet = m_viewAreaSet;
    geometry.viewArea = m_viewArea;
    geometry.proportionMode = m_proportionMode;
    // The order here is window, picture, blit, while this method takes picture, blit, window. All
    // are RECTs, so the compiler catches few mix-ups.
    ComputePicRectAndBltRect(geometry, window, picture, blit);
}

void CBaseRender::SetPictureSize(int width, int height)
{
    m_pictureWidth = width;
    m_pictureHeight = height;
}

void CBaseRender::SetBeforeRenderCallback(KXPlayBeforeRenderCallback callback, void *user)
{
    m_beforeRender = callback;
    m_beforeRenderUser = user;
}

void CBaseRender::SetSdkwrapperDrawCallback(KXPlaySdkwrapperDrawCallback callback, void *user)
{
    m_wrapperDraw = callback;
    m_wrapperDrawUser = user;
}

void CBaseRender::SetZoomCallback(const KXPlayZoomCallbackParam &param)
{
    m_zoom = param;
}

// The old renderer must be a different object: taking over from itself would free its pictures and
// clear its texts. The picture size is not copied; SetPictureSize has to supply it.
void CBaseRender::TakeOverSettings(CBaseRender &old)
{
    m_viewAreaSet = old.m_viewAreaSet;
    m_viewAreaCounter = old.m_viewAreaCounter;
    m_viewArea = old.m_viewArea;
    m_proportionMode = old.m_proportionMode;
    m_proportionChanged = true; // the new view has applied no fit mode yet
    m_drawFun = old.m_drawFun;
    m_drawUser = old.m_drawUser;
    m_beforeRender = old.m_beforeRender;
    m_beforeRenderUser = old.m_beforeRenderUser;
    m_wrapperDraw = old.m_wrapperDraw;
    m_wrapperDrawUser = old.m_wrapperDrawUser;
    m_zoom = old.m_zoom;
    std::memcpy(m_osd, old.m_osd, sizeof m_osd);
    std::memcpy(m_osdValid, old.m_osdValid, sizeof m_osdValid);
    // The old renderer is left with no texts and no shown flags.
    std::memset(old.m_osd, 0, sizeof old.m_osd);
    std::memset(old.m_osdValid, 0, sizeof old.m_osdValid);
    for (int id = 1; id <= kMaxOverlayPictures; ++id) {
        // Frees this renderer's own picture first, since the assignment below would otherwise lose
        // its pointers.
        freePicture(id);
        m_pictures[id] = old.m_pictures[id];
        // The blocks now belong to this renderer. Without the reset, the old renderer's destructor
        // would free them a second time.
        old.m_pictures[id] = OverlayPicture{};
    }
}

bool CBaseRender::SaveImageWithoutLock(const __KX_DEC_FRAME_S__ *frame,
                                       const _CAPTURE_CALLBACK_PARAM_ &request, unsigned char *rgb)
{
    // The frame supplies only the size; the pixels come from rgb.
    if (!frame || !rgb || frame->Width == 0 || frame->Height == 0)
        return false;
    kxplatform::RgbImage image;
    image.pixels = rgb;
    image.width = static_cast<int>(frame->Width);
    image.height = static_cast<int>(frame->Height);
    // Rows are tightly packed: 1920 pixels make 5760 bytes, with no padding.
    image.strideBytes = image.width * 3;

    switch (request.Kind) {
    case kCaptureToBufferCallback:
    case kCaptureToPictureCallback: {
        if (!request.Target)
            return false;
        std::vector<uint8_t> png;
        if (!kxplatform::EncodePng(image, png))
            return false;
        if (request.Kind == kCaptureToBufferCallback) {
            // Target is an untyped pointer and Kind alone decides the signature it is called with,
            // so the two must match.
            auto callback = reinterpret_cast<KXPlayCaptureBufCallback>(request.Target);
            callback(png.data(), static_cast<unsigned>(png.size()), request.Value, request.User);
        } else {
            auto callback = reinterpret_cast<KXPlayCapturePictureCallback>(request.Target);
            callback(png.data(), static_cast<int>(png.size()), request.Value64, request.User);
        }
        // Success means the callback was called; it has no way to report a failure here.
        return true;
    }
    case kCaptureToFile: {
        const char *path = static_cast<const char *>(request.Target);
        if (!path || !*path)
            return false;
        // JPEG is the default: any Value other than the BMP and PNG constants is written as JPEG.
        kxplatform::ImageFileFormat format = kxplatform::ImageFileFormat::Jpeg;
        if (request.Value == kCaptureBmp)
            format = kxplatform::ImageFileFormat::Bmp;
        else if (request.Value == kCapturePng)
            format = kxplatform::ImageFileFormat::Png;
        // Pictures are the user's only, as recordings are.
        return kxplatform::WriteImageFile(path, image, format, kPictureFileMode);
    }
    default:
        return false;
    }
}

} // namespace kxplay
