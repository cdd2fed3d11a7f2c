/*
 * Shows decoded I420 frames in a window through fixed-function OpenGL. Each frame is converted to
 * packed RGB in a memory buffer, uploaded as a texture and drawn as one quad, followed by the
 * user's draw function and then the OSD texts on top. The owning renderer supplies the zoom
 * rectangle, the fit rectangle and the texts; this code turns them into a projection and quads. GL
 * work needs the view's context, so setup and cleanup go through runWithContext and drawing sits
 * between beginFrame and endFrame.
 */
#include "render/gl/AppleRenderImplView.h"

#include "render/gl/CSafariRender.h"
#include "render/gl/GlViewCapture.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>
#include <new>

#include <libyuv.h>

namespace kxplay {

namespace {

constexpr uint32_t kMaxPictureSide = 16384;
constexpr int kDefaultOsdPixels = 16;

// Compares raw bytes, including whatever follows the end of the text. A difference there costs an
// unneeded rebuild of the texture but cannot hide a real change.
bool sameOsd(const __osd_info_t &a, const __osd_info_t &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

std::unique_ptr<AppleRenderImplView> AppleRenderImplView::initParent(void *window, CSafariRender *renderer,
                                                                     std::string *error)
{
    // The window pointer carries an integer window handle, converted back here rather than
    // dereferenced.
    std::unique_ptr<kxplatform::GlView> surface =
        kxplatform::GlView::create(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)),
                                   {kxplatform::GlProfile::Compatibility, 1}, error);
    if (!surface)
        return nullptr;
    std::unique_ptr<AppleRenderImplView> view(new AppleRenderImplView(renderer, std::move(surface)));
    view->m_view->runWithContext([&] { view->InitOpenGL_(); });
    // Registered after the GL setup, so a view found through its window is already initialised.
    RegisterShownView(window, view->m_view);
    return view;
}

// m_text is built from *m_view, so m_view must be initialised first; the order of declaration in
// the class decides that, not the order written here.
AppleRenderImplView::AppleRenderImplView(CSafariRender *renderer, std::shared_ptr<kxplatform::GlView> view)
    : m_pBaseRender(renderer), m_view(std::move(view)), m_text(new kxplatform::GlViewText(*m_view))
{}

// The order matters: the view is unregistered before it is taken apart, textures are deleted while
// their context still exists, and m_text goes before the view it was built on is closed.
AppleRenderImplView::~AppleRenderImplView()
{
    UnregisterShownView(m_view);
    m_view->runWithContext([this] { UnInit_(); });
    m_text.reset();
    m_view->close();
}

void AppleRenderImplView::InitOpenGL_()
{
    glGenTextures(1, &m_nTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_nTexture);
    // The default minifying filter expects mipmaps, and without them the texture would count as
    // incomplete and not be shown.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glDisable(GL_DITHER);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    // Rows are uploaded without padding. A picture 5 pixels wide has rows of 15 bytes, while the
    // default alignment of 4 would step 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glClearColor(0, 0, 0, 1);
}

// Must run with the context current, since it deletes textures.
void AppleRenderImplView::UnInit_()
{
    for (OsdText &osd : m_osd)
        if (osd.texture)
            glDeleteTextures(1, &osd.texture);
    if (m_nTexture)
        glDeleteTextures(1, &m_nTexture);
    m_nTexture = 0;
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_pPixels.clear();
    m_pPixels.shrink_to_fit();
}

// Prepares for a picture size and does nothing while the size stays the same. After a failed
// allocation the stored size is 0 x 0, so the next frame tries again.
int AppleRenderImplView::Init_(int width, int height)
{
    if (width == m_nPicWidth && height == m_nPicHeight && !m_pPixels.empty())
        return 0;
    m_nPicWidth = width;
    m_nPicHeight = height;
    // The renderer needs the new size before Update asks it for the picture and blit rectangles.
    m_pBaseRender->SetPictureSize(width, height);
    m_rectRawPic = m_rectAdjustPic = RECT{0, 0, width, height};
    std::lock_guard<std::mutex> guard(m_Mutex);
    try {
        // Holds 4 bytes a pixel although Update writes 3: at 1920 x 1080 that is 8294400 bytes, of
        // which 6220800 are used.
        m_pPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    } catch (const std::bad_alloc &) {
        m_pPixels.clear();
        m_nPicWidth = m_nPicHeight = 0;
        return -1;
    }
    return 0;
}

int AppleRenderImplView::Update(__KX_DEC_FRAME_S__ *frame)
{
    // Strides shorter than a row would make the conversion read into the next row or past the
    // plane, so such frames are refused before anything changes.
    if (!frame || !frame->Y || !frame->U || !frame->V || frame->HasAlpha || frame->Width == 0 ||
        frame->Height == 0 || frame->Width > kMaxPictureSide || frame->Height > kMaxPictureSide ||
        frame->YStride < frame->Width || frame->UVStride < ChromaSize(frame->Width))
        return -1;
    const int w = static_cast<int>(frame->Width), h = static_cast<int>(frame->Height);
    // Called before m_Mutex is taken, because Init_ locks it too and a std::mutex cannot be locked
    // twice by one thread.
    if (Init_(w, h) != 0)
        return -1;
    {
        // Strides go to libyuv as they are: padded rows need no packed copy first.
        std::lock_guard<std::mutex> guard(m_Mutex);
        // libyuv's RAW is R, G, B in memory, which is what GL_RGB with unsigned bytes expects.
        libyuv::I420ToRAW(frame->Y, static_cast<int>(frame->YStride), frame->U,
                          static_cast<int>(frame->UVStride), frame->V, static_cast<int>(frame->UVStride),
                          m_pPixels.data(), w * 3, w, h);
    }
    if (!m_view->beginFrame())
        return -1;
    // Read again for every frame, so a resized window takes effect with the next picture.
    m_viewWidth = m_view->width();
    m_viewHeight = m_view->height();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_nTexture);
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        // Defines the texture anew each time, so a changed picture size needs no extra step. GL
        // has taken the pixels when the call returns, and the lock can be released.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, m_pPixels.data());
    }
    RECT window{0, 0, m_viewWidth, m_viewHeight};
    RECT picture{}, blit{};
    m_pBaseRender->GetPicRectAndBltRect(picture, blit, window);
    // Stored before setViewPort, which builds the projection from it.
    m_rectAdjustPic = picture;
    setViewPort();
    DrawPicture(blit.left, blit.top);
    DrawUserCallback(blit.left, blit.top);
    DrawText();
    glFlush();
    m_view->endFrame(true);
    return 0;
}

void AppleRenderImplView::setViewPort()
{
    glViewport(0, 0, m_viewWidth, m_viewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double W = m_viewWidth, H = m_viewHeight;
    const RECT &c = m_rectAdjustPic;
    const bool crop = c.right > c.left && c.bottom > c.top && m_nPicWidth > 0 && m_nPicHeight > 0;
    if (crop) {
        // The crop, in picture pixels, enlarged to the whole view.
        const double pw = m_nPicWidth, ph = m_nPicHeight;
        // GL counts y from the bottom, so the vertical edges are flipped. For a 1920 x 1080
        // picture in an 800 x 600 view, the crop 480..1440 by 270..810 maps to x 200..600 and y
        // 150..450, and that part fills the view.
        glOrtho(c.left / pw * W, c.right / pw * W, (1.0 - c.bottom / ph) * H, (1.0 - c.top / ph) * H, -1, 1);
    } else {
        glOrtho(0, W, 0, H, -1, 1);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Takes just the top-left offset because the blit rectangle is centred, so the same margin applies
// on the opposite side: an offset of (0, 75) in 800 x 600 gives y 75..525. Texture row 0 is the
// top of the picture and is therefore placed at the larger y.
void AppleRenderImplView::DrawPicture(int x, int y)
{
    const float W = static_cast<float>(m_viewWidth), H = static_cast<float>(m_viewHeight);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The texture is multiplied by the current colour, which the user's draw function may have
    // changed in the previous frame.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 1);
    glVertex2f(fx, fy);
    glTexCoord2f(0, 0);
    glVertex2f(fx, H - fy);
    glTexCoord2f(1, 0);
    glVertex2f(W - fx, H - fy);
    glTexCoord2f(1, 1);
    glVertex2f(W - fx, fy);
    glEnd();
}

// The draw function gets the whole view's size and the picture's offset in it; the context it draws
// with is current (no handle of it is passed).
void AppleRenderImplView::DrawUserCallback(int x, int y)
{
    // With no texture bound, plain shapes drawn by the user are not coloured by the picture. The
    // zoom projection is still in force, so they scale with the picture unless the function sets
    // its own.
    glBindTexture(GL_TEXTURE_2D, 0);
    m_pBaseRender->InvokeDrawFun(nullptr, static_cast<unsigned>(m_viewWidth),
                                 static_cast<unsigned>(m_viewHeight), static_cast<unsigned>(x),
                                 static_cast<unsigned>(y));
    glBindTexture(GL_TEXTURE_2D, m_nTexture);
}

// The renderer's OSD texts, in view pixels from the top-left, redrawn each frame so a changed text shows.
void AppleRenderImplView::DrawText()
{
    // Becomes true with the first text drawn, so the projection and blending are changed once, and
    // not at all in a frame without texts.
    bool any = false;
    for (int pos = 0; pos < KXPLAY_OSD_COUNT; ++pos) {
        OsdText &osd = m_osd[pos];
        if (!m_pBaseRender->OsdShown(pos))
            continue;
        const __osd_info_t &info = m_pBaseRender->Osd(pos);
        // The texture is rebuilt when the text entry changes. If rendering fails, the size stays 0
        // and made stays true, so the text is skipped and not tried again until the entry changes.
        if (!osd.made || !sameOsd(osd.drawn, info)) {
            osd.made = true;
            osd.drawn = info;
            osd.width = osd.height = 0;
            osd.pixelHeight = info.FontSize > 0 ? info.FontSize : kDefaultOsdPixels;
            kxplatform::TextMask mask;
            // The length is bounded by the field, so a text that fills it without a terminator is
            // not read past its end.
            const std::string text(info.Text, strnlen(info.Text, sizeof info.Text));
            const std::string family(info.FontName, strnlen(info.FontName, sizeof info.FontName));
            if (m_text->render(text, osd.pixelHeight, family, mask)) {
                // Every pixel gets the text colour, and the mask's coverage becomes its alpha, so
                // blending gives smooth glyph edges.
                std::vector<uint8_t> rgba(mask.coverage.size() * 4);
                for (size_t i = 0; i < mask.coverage.size(); ++i) {
                    rgba[i * 4 + 0] = info.Red;
                    rgba[i * 4 + 1] = info.Green;
                    rgba[i * 4 + 2] = info.Blue;
                    rgba[i * 4 + 3] = mask.coverage[i];
                }
                if (!osd.texture)
                    glGenTextures(1, &osd.texture);
                glBindTexture(GL_TEXTURE_2D, osd.texture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, mask.width, mask.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             rgba.data());
                osd.width = mask.width;
                osd.height = mask.height;
            }
        }
        if (osd.width == 0 || osd.height == 0)
            continue;
        if (!any) {
            any = true;
            // Texts sit on the view, not on the (possibly cropped) picture.
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            // Top and bottom are swapped against the picture's projection, so y grows downwards as
            // in the OSD positions.
            glOrtho(0, m_viewWidth, m_viewHeight, 0, -1, 1);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        const float h = static_cast<float>(osd.pixelHeight);
        // Scales the mask to the wanted height and keeps its proportions: a 120 x 20 mask at
        // height 16 is drawn 96 wide.
        const float w = static_cast<float>(osd.width) * h / static_cast<float>(osd.height);
        const float x = static_cast<float>(info.Position.left), y = static_cast<float>(info.Position.top);
        glBindTexture(GL_TEXTURE_2D, osd.texture);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(x, y);
        glTexCoord2f(1, 0);
        glVertex2f(x + w, y);
        glTexCoord2f(1, 1);
        glVertex2f(x + w, y + h);
        glTexCoord2f(0, 1);
        glVertex2f(x, y + h);
        glEnd();
    }
    // Restores the picture's projection and turns blending off, so the next picture is drawn
    // opaque.
    if (any) {
        glDisable(GL_BLEND);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
}

} // namespace kxplay
