/*
 * Forwards drawing calls to the one view made in the constructor; while there is none, they answer
 * -1 and the surface getter null. Uploading and deleting pictures involve the base class as well,
 * which is called first. MakeGlRender builds either this renderer or a CSafariRender and gives out
 * neither without a view. UseGlRender installs that function as the factory, so it has to run
 * before a renderer is asked for.
 */
#include "render/gl/CAppleRender.h"

#include "fisheye/FishEyeApi.h"
#include "render/VideoRenderWrapper.h"
#include "render/gl/CSafariRender.h"

#include <cstdio>
#include <new>
#include "PlayLog.h"

namespace kxplay {

namespace {
constexpr int kDesktopAppType = 4; // the desktop application: the shader view for every mode
} // namespace

CAppleRender::CAppleRender(void *window, std::string *error) : CBaseRender(window, false)
{
    // The view receives this while m_view is still null, so a call back into the renderer before
    // initParent returns would find no view.
    m_view = MacRenderImplView::initParent(window, this, error);
}

CAppleRender::~CAppleRender()
{
    // The GL view works from any thread outside a frame, so there is no hop to the GUI thread here.
    m_view.reset();
}

int CAppleRender::Update(__KX_DEC_FRAME_S__ *frame)
{
    return m_view ? m_view->Update(frame) : -1;
}

// Hands out a shared owner, so the surface object can outlive this renderer in the caller's hands.
std::shared_ptr<kxplatform::GlView> CAppleRender::glView() const
{
    return m_view ? m_view->glView() : nullptr;
}

int CAppleRender::FishSetMode(kxFISHEYE_COMB_TYPE_E mode)
{
    return m_view ? m_view->FishSetMode(mode) : -1;
}

int CAppleRender::FishControl(_FISH_CONTROL_REQ_S_ *request)
{
    return m_view ? m_view->FishControl(request) : -1;
}

int CAppleRender::SetColor(const kx_color *color)
{
    return m_view ? m_view->SetColor(color) : -1;
}

int CAppleRender::DrawLine(const kx_rect *rects, int count)
{
    return m_view ? m_view->DrawLine(rects, count) : -1;
}

int CAppleRender::DrawRect(const kx_rect *rects, int count)
{
    return m_view ? m_view->DrawRect(rects, count) : -1;
}

int CAppleRender::DrawSolidRect(const kx_rect *rects, int count, float alpha)
{
    return m_view ? m_view->DrawSolidRect(rects, count, alpha) : -1;
}

int CAppleRender::DrawHollowCircle(const kx_rect *rects, int count)
{
    return m_view ? m_view->DrawHollowCircle(rects, count) : -1;
}

int CAppleRender::DrawText(const char *text, const kx_rect *rect)
{
    return m_view ? m_view->DrawText(text, rect) : -1;
}

int CAppleRender::UploadPictureFromMemory(const char *png, int length)
{
    // The view gets the data only when the base class answers 0; any other answer is returned as
    // it is.
    const int id = CBaseRender::UploadPictureFromMemory(png, length);
    if (id != 0 || !m_view)
        return id;
    return m_view->UploadPictureFromMemory(png, length);
}

int CAppleRender::DeletePicture(int id)
{
    // The base class result is dropped: without a view the answer is -1 even though the base class
    // was told to delete.
    CBaseRender::DeletePicture(id);
    return m_view ? m_view->DeletePicture(id) : -1;
}

int CAppleRender::DrawPicture(int id, const kx_rect *rect, float alpha)
{
    return m_view ? m_view->DrawPicture(id, rect, alpha) : -1;
}

bool CAppleRender::WindowInZoomStatus() const
{
    return m_view ? m_view->WindowInZoomStatus() : false;
}

void CAppleRender::InvokeWrapperDraw()
{
    if (m_wrapperDraw)
        m_wrapperDraw(nullptr, m_wrapperDrawUser);
}

CBaseRender *MakeGlRender(int appType, void *window, bool fisheye)
{
    std::string error;
    if (appType != kDesktopAppType) {
        CSafariRender *safari = new (std::nothrow) CSafariRender(window, fisheye, &error);
        // A renderer object can exist without its view, so this is tested separately from a failed
        // allocation, which returns null without a log line.
        if (safari && !safari->HasView()) {
            PlayLog("===tarvo no video view for window %p: %s\n", window, error.c_str());
            delete safari;
            return nullptr;
        }
        return safari;
    }
    CAppleRender *render = new (std::nothrow) CAppleRender(window, &error);
    if (render && !render->HasView()) {
        PlayLog("===tarvo no video view for window %p: %s\n", window, error.c_str());
        delete render;
        return nullptr;
    }
    return render;
}

void UseGlRender()
{
    VideoRenderWrapper::SetRenderFactory(&MakeGlRender);
    UseFishEyeDewarper();
}

} // namespace kxplay
