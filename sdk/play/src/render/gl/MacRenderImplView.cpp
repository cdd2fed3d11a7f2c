/*
 * Draws decoded pictures, overlays and OSD texts into a window, one frame per Update call. Update
 * checks the picture, begins a frame and sends it down the dewarping path or the flat one. The
 * flat path tries a CPU-scaled frame image first, then a CPU-scaled texture, then shader
 * conversion. Overlay calls work only inside the wrapper draw callback, and the first one in an
 * image frame moves that frame over to GL. Settings such as the dewarping mode or a deleted
 * picture are merely recorded, and the GL work they cause waits for a later draw.
 */
#include "render/gl/MacRenderImplView.h"

#include "render/gl/CAppleRender.h"
#include "render/gl/SoftwareScaler.h"

// Has to precede the GL headers: they declare the prototypes of the newer entry points only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "render/PictureRecord.h"
#include "render/RenderGeometry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace kxplay {

namespace {

constexpr uint32_t kMaxPictureSide = 16384;
constexpr int kSegmentsPerBatch = kPointDataFloats / 4;   // two points of two floats each
constexpr int kRectanglesPerBatch = kPointDataFloats / 8; // four points of two floats each
constexpr int kDefaultOsdPixels = 16;

// Views by the window they draw in, for captures of what a window shows.
std::mutex g_viewsLock;
// Weak references, so the list keeps no surface alive; captures skip expired entries and the next
// view destructor removes them.
std::vector<std::pair<unsigned long, std::weak_ptr<kxplatform::GlView>>> g_views;

unsigned long windowId(void *window)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window));
}

float clampAlpha(float alpha)
{
    if (!(alpha >= 0.0f)) // NaN too
        return 0.0f;
    return std::min(alpha, 1.0f);
}

bool sameOsdLook(const __osd_info_t &a, const __osd_info_t &b)
{
    // The position is left out on purpose of the comparison: a moved text needs a new quad, not a
    // new texture. The bounded compares also cope with text fields filled to the last byte without
    // a terminator.
    return std::strncmp(a.FontName, b.FontName, sizeof a.FontName) == 0 && a.FontSize == b.FontSize &&
           a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue &&
           std::strncmp(a.Text, b.Text, sizeof a.Text) == 0;
}

// Whether no digital zoom is in effect: the shown part (picture) maps onto the viewport as the identity.
bool showsWholePicture(const CBaseRender &render, const RECT &picture)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const ViewTransform t = ComputeViewAreaTransform(render.ViewAreaSet(), picture, render.PictureWidth(),
                                                     render.PictureHeight());
    // An exact comparison, so the slightest deviation from the identity selects the shader path,
    // which can apply whatever transform results.
    return std::equal(t.m, t.m + 16, kIdentity);
}

} // namespace

std::unique_ptr<MacRenderImplView> MacRenderImplView::initParent(void *window, CAppleRender *renderer,
                                                                 std::string *error)
{
    std::unique_ptr<kxplatform::GlView> surface =
        kxplatform::GlView::create(windowId(window), {kxplatform::GlProfile::Core32, 1}, error);
    if (!surface)
        return nullptr;
    std::shared_ptr<kxplatform::GlView> shared(std::move(surface));
    // The constructor is private, which rules out std::make_unique here.
    std::unique_ptr<MacRenderImplView> view(new MacRenderImplView(renderer, shared));
    std::lock_guard<std::mutex> guard(g_viewsLock);
    g_views.emplace_back(windowId(window), shared);
    return view;
}

// m_text is built from *m_view, so m_view has to stay declared before m_text in the class: members
// are initialised in declaration order.
MacRenderImplView::MacRenderImplView(CAppleRender *renderer, std::shared_ptr<kxplatform::GlView> view)
    : base_render_(renderer), m_view(std::move(view)), m_text(new kxplatform::GlViewText(*m_view))
{
    setUpDrawables();
}

MacRenderImplView::~MacRenderImplView()
{
    {
        // Unregistering comes first, so that no new capture finds a surface that is being torn
        // down. A capture already under way may still hold a reference, which is why the surface
        // is closed explicitly below instead of by dropping m_view.
        std::lock_guard<std::mutex> guard(g_viewsLock);
        g_views.erase(std::remove_if(g_views.begin(), g_views.end(),
                                     [this](const auto &entry) {
                                         auto live = entry.second.lock();
                                         return !live || live == m_view;
                                     }),
                      g_views.end());
    }
    // A view whose window went away cannot make its context current; its objects go with the context.
    m_view->runWithContext([this] { releaseGl(); });
    // Has an effect only when releaseGl could not run; otherwise the dewarper is gone already. The
    // text helper refers to the view and therefore goes before the view is closed.
    m_fish_handle.reset();
    m_text.reset();
    m_view->close();
}

void MacRenderImplView::setUpDrawables()
{
    kx_texture_init_quad(texture_yuv_, kDrawableYuv);
    kx_texture_init_quad(texture_scaled_, kDrawableRgba);
    texture_scaled_.enable_blend_ = false; // opaque; blending would cost the rasteriser a read per pixel
    texture_scaled_.nearest_ = true;
    // Four vertices of x, y, u, v that span the whole current viewport, so glViewport alone
    // decides where the picture lands.
    static const float kViewport[16] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
    std::memcpy(texture_scaled_.point_data_, kViewport, sizeof kViewport);
    // point_count_ counts bytes, not vertices: 16 floats of 4 bytes make 64.
    texture_scaled_.point_count_ = sizeof kViewport;
    shader_yuv_.type_ = kDrawableYuv;
    kx_texture_init_solid(texture_normal_);
    shader_normal_.type_ = kDrawableSolid;
    // Slot 0 is set up too but not drawn from, because overlay ids start at 1 and index the array
    // directly.
    for (kx_texture &texture : texture_rgba_)
        kx_texture_init_quad(texture, kDrawableRgba);
    shader_rgba_.type_ = kDrawableRgba;
    for (OsdTexture &osd : m_osd)
        kx_texture_init_quad(osd.texture, kDrawableRgba);
}

// Must run with the view's context current, as GL deletes act on whichever context that is. The
// destructor ensures it through runWithContext.
void MacRenderImplView::releaseGl()
{
    m_fish_handle.reset(); // the dewarper's GL objects belong to this context
    m_fish_eye_init = false;
    m_current_fisheye_mode = m_last_fisheye_mode = KXFISHEYE_MODE_NONE;
    kx_release(texture_yuv_);
    kx_release(texture_scaled_);
    kx_release(texture_normal_);
    for (kx_texture &texture : texture_rgba_)
        kx_release(texture);
    for (OsdTexture &osd : m_osd)
        kx_release(osd.texture);
    kx_release(shader_yuv_);
    kx_release(shader_normal_);
    kx_release(shader_rgba_);
}

bool MacRenderImplView::inFrame() const
{
    return m_view->inFrameOnThisThread();
}

int MacRenderImplView::Update(__KX_DEC_FRAME_S__ *frame)
{
    // Three planes; chroma planes are half the luma size, rounded up (as the decoders make them).
    if (!frame || !frame->Y || !frame->U || !frame->V || frame->HasAlpha || frame->Width == 0 ||
        frame->Height == 0 || frame->Width > kMaxPictureSide || frame->Height > kMaxPictureSide ||
        frame->YStride < frame->Width || frame->UVStride < ChromaSize(frame->Width))
        return -1;
    if (inFrame()) // from inside the wrapper draw callback: the frame in progress is not finished
        return -1;
    if (!m_view->beginFrame())
        return -1;
    // The size is read once per frame; letterbox, viewports and overlay arithmetic all use these
    // copies and so agree with each other.
    m_frame_width = m_view->width();
    m_frame_height = m_view->height();
    m_imageFrame = false;
    // A mode without a dewarper, as when no maker is registered, falls through to the flat
    // picture.
    if (m_current_fisheye_mode != KXFISHEYE_MODE_NONE && m_fish_handle) {
        clearFrame();
        uploadPlanes(*frame);
        drawDewarped(*frame);
    } else {
        drawFlat(*frame);
    }
    // Decided only after drawing, because an overlay call from the callback may have cleared the
    // flag through leaveImageFrame.
    if (m_imageFrame)
        m_view->endFrameShowingImage();
    else
        m_view->endFrame(true);
    return 0;
}

void MacRenderImplView::clearFrame()
{
    // glClear ignores the viewport. It is set to the whole view for what is drawn next, such as
    // the full-size image in leaveImageFrame; callers wanting the picture area set it again
    // afterwards.
    glViewport(0, 0, m_frame_width, m_frame_height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void MacRenderImplView::uploadPlanes(const __KX_DEC_FRAME_S__ &frame)
{
    const int w = static_cast<int>(frame.Width), h = static_cast<int>(frame.Height);
    // An odd size keeps its last chroma column and row: 1921x1081 luma goes with 961x541 chroma.
    // Both chroma planes share one stride.
    const int cw = static_cast<int>(ChromaSize(frame.Width)), ch = static_cast<int>(ChromaSize(frame.Height));
    kx_upload_plane(texture_yuv_, 0, frame.Y, w, h, static_cast<int>(frame.YStride));
    kx_upload_plane(texture_yuv_, 1, frame.U, cw, ch, static_cast<int>(frame.UVStride));
    kx_upload_plane(texture_yuv_, 2, frame.V, cw, ch, static_cast<int>(frame.UVStride));
}

void MacRenderImplView::drawDewarped(const __KX_DEC_FRAME_S__ &frame)
{
    if (kx_upload_vertices(texture_yuv_, shader_yuv_))
        shader_yuv_.reset_status_ = false;
    // Initialisation waits until here because a context is current during a frame, while
    // FishSetMode may be called outside one. On failure the frame stays black and the flag stays
    // false, so the next frame tries again.
    if (!m_fish_eye_init) {
        if (!m_fish_handle->init(m_current_fisheye_mode))
            return;
        m_fish_eye_init = true;
        m_last_fisheye_mode = m_current_fisheye_mode;
    }
    // Right after initialisation both modes are equal, so setMode runs only for a change that
    // arrives later.
    if (m_current_fisheye_mode != m_last_fisheye_mode) {
        m_fish_handle->setMode(m_current_fisheye_mode);
        m_last_fisheye_mode = m_current_fisheye_mode;
    }
    m_fish_handle->correct(texture_yuv_.textures_, static_cast<int>(frame.Width),
                           static_cast<int>(frame.Height), m_frame_width, m_frame_height);
}

void MacRenderImplView::drawFlat(const __KX_DEC_FRAME_S__ &frame)
{
    if (m_current_fisheye_mode != m_last_fisheye_mode) {
        // Dewarping drew with programs of its own: bind every input of ours again.
        shader_yuv_.reset_status_ = shader_normal_.reset_status_ = shader_rgba_.reset_status_ = true;
        m_last_fisheye_mode = m_current_fisheye_mode;
    }
    // Has to come before the rectangles and the zoom test, since showsWholePicture and drawPlanes
    // read the picture size back from the renderer.
    base_render_->SetPictureSize(static_cast<int>(frame.Width), static_cast<int>(frame.Height));

    // The letterbox follows the view's size, the picture's size and the zoom as well as the fit mode, so
    // it is worked out for every frame (it is a few multiplications).
    RECT window{0, 0, m_frame_width, m_frame_height};
    RECT picture{}, blit{};
    base_render_->GetPicRectAndBltRect(picture, blit, window);
    base_render_->TakeProportionChanged();
    // Kept for leaveImageFrame, which runs from inside the callback and must restore the viewport
    // to this area.
    m_blit = blit;

    // With a software rasteriser, a picture shown whole is scaled on the CPU. A frame with no OSD text goes
    // to the window without GL at all (the rasteriser's draw, upload and swap cost more than the scaling);
    // an overlay the callback draws brings GL in for the rest of the frame.
    const bool onCpu =
        m_view->softwareRenderer() && SoftwareScalingAllowed() && showsWholePicture(*base_render_, picture);
    bool osd = false;
    for (int pos = 0; pos < KXPLAY_OSD_COUNT; ++pos)
        osd = osd || base_render_->OsdShown(pos);
    if (onCpu && !osd && drawIntoImage(frame, blit)) {
        // Set before the callback runs: the overlay calls look at this flag to know that the image
        // has to be brought into GL first.
        m_imageFrame = true;
        base_render_->InvokeWrapperDraw();
        return;
    }

    clearFrame();
    // GL counts rows from the bottom and RECT from the top, hence the flip: in a view 600 high, a
    // blit ending at row 550 gets a viewport starting at y = 50.
    glViewport(blit.left, m_frame_height - blit.bottom, blit.right - blit.left, blit.bottom - blit.top);
    const int blitWidth = blit.right - blit.left, blitHeight = blit.bottom - blit.top;
    // Reached with onCpu set when an OSD text is shown or the frame image could not be used. The
    // picture then goes through the scaler's own buffer and a texture; if scaling fails, the
    // shader path still draws it.
    if (onCpu && m_scaler.scale(frame, blitWidth, blitHeight)) {
        kx_upload_bgra(texture_scaled_, m_scaler.data(), blitWidth, blitHeight, m_scaler.stride());
        kx_draw(texture_scaled_, shader_rgba_);
    } else {
        drawPlanes(frame, picture);
    }
    // The order sets the stacking, with overlays above the picture and OSD above both. It also
    // protects the viewport: overlay coordinates are relative to the picture area, and drawOsd
    // switches to the whole view.
    base_render_->InvokeWrapperDraw();
    drawOsd();
}

bool MacRenderImplView::drawIntoImage(const __KX_DEC_FRAME_S__ &frame, const RECT &blit)
{
    // The scaler writes its rows straight into the image with no clipping, so a blit reaching past
    // the view would write outside the buffer. Such a blit, or an empty one, is left to GL.
    if (blit.left < 0 || blit.top < 0 || blit.right > m_frame_width || blit.bottom > m_frame_height ||
        blit.right <= blit.left || blit.bottom <= blit.top)
        return false;
    int stride = 0;
    bool fresh = false;
    uint8_t *image = m_view->frameImage(&stride, &fresh);
    if (!image)
        return false;
    const bool samePlace = blit.left == m_imageBlit.left && blit.top == m_imageBlit.top &&
                           blit.right == m_imageBlit.right && blit.bottom == m_imageBlit.bottom;
    // While the image is reused and the picture stays in place, the old borders are still black
    // and the scaler overwrites the rest, so clearing can be skipped.
    if (fresh || !samePlace) {
        // Emptied until scaling succeeds. If it fails, the next valid blit cannot equal this empty
        // rectangle, and the image is cleared again.
        m_imageBlit = RECT{};
        std::memset(image, 0, static_cast<size_t>(stride) * static_cast<size_t>(m_frame_height)); // letterbox
    }
    // Four bytes per pixel: with a stride of 2560, a blit at left 10, top 20 starts at byte 20 *
    // 2560 + 10 * 4 = 51240.
    uint8_t *at = image + static_cast<size_t>(blit.top) * static_cast<size_t>(stride) +
                  static_cast<size_t>(blit.left) * 4;
    if (!m_scaler.scaleInto(frame, blit.right - blit.left, blit.bottom - blit.top, at, stride))
        return false;
    m_imageBlit = blit;
    return true;
}

void MacRenderImplView::leaveImageFrame()
{
    // Each overlay call comes through here, but only the first in an image frame does the work;
    // clearing the flag also makes Update finish with an ordinary GL frame.
    if (!m_imageFrame)
        return;
    m_imageFrame = false;
    int stride = 0;
    bool fresh = false;
    const uint8_t *image = m_view->frameImage(&stride, &fresh);
    clearFrame();
    if (image) {
        // The image covers the whole view, borders included, so it is drawn with the full viewport
        // that clearFrame has just set. Without an image the background stays black.
        kx_upload_bgra(texture_scaled_, image, m_frame_width, m_frame_height, stride);
        kx_draw(texture_scaled_, shader_rgba_);
    }
    // Back to the picture area, because the overlay about to be drawn has its coordinates as
    // fractions of it.
    glViewport(m_blit.left, m_frame_height - m_blit.bottom, m_blit.right - m_blit.left,
               m_blit.bottom - m_blit.top);
}

void MacRenderImplView::drawPlanes(const __KX_DEC_FRAME_S__ &frame, const RECT &picture)
{
    uploadPlanes(frame);
    // The transform maps the part of the picture that is shown (the view area as the blit rectangle
    // takes it) onto the viewport; rebuilt only when the zoom or the picture size moves.
    const int counter = base_render_->ViewAreaCounter();
    // The counter starts at -1 to get the transform built for the first picture. The size is
    // compared as well, since it can change while the view area stays the same.
    if (counter != last_clip_picture_ || m_lastTransformWidth != base_render_->PictureWidth() ||
        m_lastTransformHeight != base_render_->PictureHeight()) {
        const ViewTransform t =
            ComputeViewAreaTransform(base_render_->ViewAreaSet(), picture, base_render_->PictureWidth(),
                                     base_render_->PictureHeight());
        std::memcpy(texture_yuv_.transform_, t.m, sizeof t.m);
        texture_yuv_.transform_changed_ = true;
        last_clip_picture_ = counter;
        m_lastTransformWidth = base_render_->PictureWidth();
        m_lastTransformHeight = base_render_->PictureHeight();
    }
    kx_draw(texture_yuv_, shader_yuv_);
}

void MacRenderImplView::drawOsd()
{
    bool any = false;
    for (int pos = 0; pos < KXPLAY_OSD_COUNT; ++pos) {
        if (!base_render_->OsdShown(pos))
            continue;
        const __osd_info_t &info = base_render_->Osd(pos);
        OsdTexture &osd = m_osd[pos];
        if (!osd.made || !sameOsdLook(osd.drawn, info)) {
            // Recorded before rendering is attempted, so a text that cannot be rendered keeps a
            // zero size and is skipped, without another attempt each frame, until its look
            // changes.
            osd.made = true;
            osd.drawn = info;
            osd.width = osd.height = 0;
            osd.pixelHeight = info.FontSize > 0 ? info.FontSize : kDefaultOsdPixels;
            // strnlen keeps the read inside the fixed-size field even when no terminator is
            // present.
            const std::string text(info.Text, strnlen(info.Text, sizeof info.Text));
            const std::string family(info.FontName, strnlen(info.FontName, sizeof info.FontName));
            kxplatform::TextMask mask;
            if (m_text->render(text, osd.pixelHeight, family, mask)) {
                // Every pixel gets the same colour, and the glyph coverage becomes its alpha: 2000
                // coverage values expand to 8000 bytes.
                std::vector<uint8_t> rgba(mask.coverage.size() * 4);
                for (size_t i = 0; i < mask.coverage.size(); ++i) {
                    rgba[i * 4 + 0] = info.Red;
                    rgba[i * 4 + 1] = info.Green;
                    rgba[i * 4 + 2] = info.Blue;
                    rgba[i * 4 + 3] = mask.coverage[i];
                }
                kx_upload_rgba(osd.texture, rgba.data(), mask.width, mask.height, mask.width * 4);
                osd.width = mask.width;
                osd.height = mask.height;
            }
        }
        if (osd.width == 0 || osd.height == 0)
            continue;
        if (!any) {
            glViewport(0, 0, m_frame_width, m_frame_height); // OSD positions are view pixels
            any = true;
        }
        // The font may come in another size than asked for (servers without scalable fonts); the text is
        // scaled to the height asked for.
        const RECT &at = info.Position;
        const float drawHeight = static_cast<float>(osd.pixelHeight);
        // The width follows the same factor to keep the proportions: a 120x20 mask asked for at
        // height 30 is drawn 180 wide.
        const float drawWidth = static_cast<float>(osd.width) * drawHeight / static_cast<float>(osd.height);
        const float W = static_cast<float>(m_frame_width), H = static_cast<float>(m_frame_height);
        // Pixels become fractions of the view: a left edge of 64 in a view 640 wide gives 0.1.
        const float x1 = static_cast<float>(at.left) / W, y1 = static_cast<float>(at.top) / H;
        const float x2 = (static_cast<float>(at.left) + drawWidth) / W;
        const float y2 = (static_cast<float>(at.top) + drawHeight) / H;
        const float quad[16] = {x1, y1, 0, 0, x2, y1, 1, 0, x2, y2, 1, 1, x1, y2, 0, 1};
        std::memcpy(osd.texture.point_data_, quad, sizeof quad);
        osd.texture.point_count_ = sizeof quad;
        // Left and top place the text. Right and bottom only clip it, and only if they span a real
        // area; otherwise the text is drawn in full.
        const bool clip = at.right > at.left && at.bottom > at.top;
        if (clip) {
            glEnable(GL_SCISSOR_TEST);
            // The scissor box is counted from the bottom too: in a view 480 high, a bottom edge of
            // 100 gives y = 380.
            glScissor(at.left, m_frame_height - at.bottom, at.right - at.left, at.bottom - at.top);
        }
        kx_draw(osd.texture, shader_rgba_);
        // Switched off after each text, or it would cut the next one and also limit the next
        // frame's glClear, which obeys the scissor.
        if (clip)
            glDisable(GL_SCISSOR_TEST);
    }
}

// Does no drawing or dewarper initialisation; the next Update compares the stored mode with the
// last one and acts on it. When the maker fails, the previous mode stays in force. With no maker
// registered the mode is still stored and 0 returned.
int MacRenderImplView::FishSetMode(kxFISHEYE_COMB_TYPE_E mode)
{
    if (mode != KXFISHEYE_MODE_NONE && !m_fish_handle) {
        if (GlDewarperMaker maker = GetGlDewarperMaker()) {
            m_fish_handle = maker();
            if (!m_fish_handle)
                return -1;
            m_fish_eye_init = false;
        }
    }
    m_current_fisheye_mode = mode;
    return 0;
}

int MacRenderImplView::FishControl(_FISH_CONTROL_REQ_S_ *request)
{
    if (!m_fish_handle || !request)
        return -1;
    return m_fish_handle->control(*request) ? 0 : -1;
}

int MacRenderImplView::SetColor(const kx_color *color)
{
    if (!color)
        return -1;
    // Alpha is not taken from the colour; DrawSolidRect sets it from its own argument.
    texture_normal_.r_ = color->red;
    texture_normal_.g_ = color->green;
    texture_normal_.b_ = color->blue;
    return 0;
}

// Draws one batch; callers keep floatCount within kPointDataFloats. Separate elements keep shapes
// apart: line segments go as one element of 2 * n vertices, while loops and strips need one
// element of 4 vertices per rectangle, or neighbours would be joined.
void MacRenderImplView::drawSolid(uint32_t mode, int verticesPerElement, int elements, const float *points,
                                  int floatCount, bool blend)
{
    texture_normal_.mode_ = mode;
    texture_normal_.element_count_ = verticesPerElement;
    texture_normal_.element_loop_count_ = elements;
    std::memcpy(texture_normal_.point_data_, points, sizeof(float) * static_cast<size_t>(floatCount));
    // In bytes again: three rectangles of 8 floats give 96.
    texture_normal_.point_count_ = static_cast<int32_t>(sizeof(float) * static_cast<size_t>(floatCount));
    texture_normal_.vertex_changed_ = true;
    texture_normal_.enable_blend_ = blend;
    kx_draw(texture_normal_, shader_normal_);
}

// Calls beyond what one vertex store holds are drawn in several batches rather than cut short.
int MacRenderImplView::DrawLine(const kx_rect *rects, int count)
{
    if (!rects || count <= 0 || !inFrame())
        return -1;
    // Comes after the argument checks, so a refused call does not cost the frame its GL-free path.
    leaveImageFrame();
    float points[kPointDataFloats];
    for (int first = 0; first < count; first += kSegmentsPerBatch) {
        const int n = std::min(kSegmentsPerBatch, count - first);
        for (int i = 0; i < n; ++i) {
            const kx_rect &r = rects[first + i];
            const float segment[4] = {r.x1, r.y1, r.x2, r.y2};
            std::memcpy(points + i * 4, segment, sizeof segment);
        }
        drawSolid(GL_LINES, 2 * n, 1, points, n * 4, false);
    }
    return 0;
}

int MacRenderImplView::DrawRect(const kx_rect *rects, int count)
{
    if (!rects || count <= 0 || !inFrame())
        return -1;
    leaveImageFrame();
    float points[kPointDataFloats];
    for (int first = 0; first < count; first += kRectanglesPerBatch) {
        const int n = std::min(kRectanglesPerBatch, count - first);
        for (int i = 0; i < n; ++i) {
            const kx_rect &r = rects[first + i];
            // Corners in order around the edge, as GL_LINE_LOOP joins each to the next and the
            // last to the first.
            const float corners[8] = {r.x1, r.y1, r.x2, r.y1, r.x2, r.y2, r.x1, r.y2};
            std::memcpy(points + i * 8, corners, sizeof corners);
        }
        drawSolid(GL_LINE_LOOP, 4, n, points, n * 8, false);
    }
    return 0;
}

int MacRenderImplView::DrawSolidRect(const kx_rect *rects, int count, float alpha)
{
    if (!rects || count <= 0 || !inFrame())
        return -1;
    leaveImageFrame();
    alpha = clampAlpha(alpha);
    texture_normal_.a_ = alpha;
    float points[kPointDataFloats];
    for (int first = 0; first < count; first += kRectanglesPerBatch) {
        const int n = std::min(kRectanglesPerBatch, count - first);
        for (int i = 0; i < n; ++i) {
            const kx_rect &r = rects[first + i];
            // Corners in zigzag order, unlike the outline: a strip forms triangles from vertices
            // 1-2-3 and 2-3-4, which together fill the rectangle.
            const float corners[8] = {r.x1, r.y1, r.x2, r.y1, r.x1, r.y2, r.x2, r.y2};
            std::memcpy(points + i * 8, corners, sizeof corners);
        }
        // Fully opaque rectangles are drawn without blending.
        drawSolid(GL_TRIANGLE_STRIP, 4, n, points, n * 8, alpha != 1.0f);
    }
    return 0;
}

int MacRenderImplView::DeletePicture(int id)
{
    // Touches no GL, so no frame is needed; DrawPicture reloads the texture when it finds the bit.
    // Id 3, for example, sets the value 8, and other ids are ignored.
    if (id >= 1 && id <= kMaxOverlayPictures)
        m_stalePictures.fetch_or(1u << id);
    return 0;
}

int MacRenderImplView::DrawPicture(int id, const kx_rect *rect, float alpha)
{
    if (id < 1 || id > kMaxOverlayPictures || !rect || !inFrame())
        return -1;
    const __KX_DEC_FRAME_S__ *picture = base_render_->Picture(id);
    if (!picture || !picture->Y || picture->Width == 0 || picture->Height == 0)
        return -1;
    leaveImageFrame();
    alpha = clampAlpha(alpha);
    kx_texture &texture = texture_rgba_[id];
    // Tests and clears the bit in one atomic step, so a deletion arriving just afterwards sets it
    // again and is seen by the next call.
    const bool stale = (m_stalePictures.fetch_and(~(1u << id)) & (1u << id)) != 0;
    // Comparing pointers is not enough, since a new picture may be allocated at the address of a
    // deleted one; the stale bit covers that case.
    if (!texture.texture_rgba_uploaded_ || texture.a_ != alpha || stale || m_loadedPicture[id] != picture) {
        const int w = static_cast<int>(picture->Width), h = static_cast<int>(picture->Height);
        const int stride = static_cast<int>(picture->YStride);
        float recorded = alpha;
        if (alpha != 1.0f && picture->HasAlpha) {
            const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(h);
            std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);
            if (copy) {
                // Alpha is worked into a copy, leaving the renderer's picture intact so that a
                // later call with another alpha starts from the original values.
                std::memcpy(copy.get(), picture->Y, bytes);
                for (int y = 0; y < h; ++y) {
                    uint8_t *row = copy.get() + static_cast<size_t>(y) * static_cast<size_t>(stride);
                    // The product is cut to a whole number: 255 at alpha 0.5 is 127.5 and is
                    // stored as 127.
                    for (int x = 0; x < w; ++x)
                        row[x * 4 + 3] = static_cast<uint8_t>(static_cast<float>(row[x * 4 + 3]) * alpha);
                }
                kx_upload_rgba(texture, copy.get(), w, h, stride);
            } else {
                kx_upload_rgba(texture, picture->Y, w, h, stride);
                recorded = -1.0f; // not applied: the next call tries again
            }
        } else {
            kx_upload_rgba(texture, picture->Y, w, h, stride);
        }
        // What the texture now holds, compared on the next call. The -1 of a failed copy lies
        // outside the clamped range 0..1 and so matches no request.
        texture.a_ = recorded;
        m_loadedPicture[id] = picture;
    }
    const float quad[16] = {rect->x1, rect->y1, 0, 0, rect->x2, rect->y1, 1, 0,
                            rect->x2, rect->y2, 1, 1, rect->x1, rect->y2, 0, 1};
    std::memcpy(texture.point_data_, quad, sizeof quad);
    texture.point_count_ = sizeof quad;
    kx_draw(texture, shader_rgba_);
    return 0;
}

bool MacRenderImplView::CaptureShownPicture(void *window, kxplatform::GlImage &out, int timeoutMs)
{
    std::shared_ptr<kxplatform::GlView> view;
    {
        std::lock_guard<std::mutex> guard(g_viewsLock);
        // An expired entry for the same window does not end the search; the loop goes on to one
        // whose view still exists.
        for (const auto &entry : g_views)
            if (entry.first == windowId(window) && (view = entry.second.lock()))
                break;
    }
    if (!view)
        return false;
    // Waits with the list unlocked, so other views can come and go meanwhile. On the view's own
    // render thread this would wait for a frame that the blocked thread itself has to draw.
    view->requestCapture();
    return view->waitCapture(out, timeoutMs);
}

} // namespace kxplay
