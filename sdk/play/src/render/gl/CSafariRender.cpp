/*
 * Picks one of two views at construction and sends each picture and fisheye request to it. At most
 * one of the two pointers is set, so the methods ask the fisheye view first, then the plain one,
 * and answer -1 or null when neither exists.
 */
#include "render/gl/CSafariRender.h"

#include "render/gl/GlViewCapture.h"

namespace kxplay {

CSafariRender::CSafariRender(void *window, bool fisheye, std::string *error) : CBaseRender(window, fisheye)
{
    // A fisheye view that cannot be made is not replaced by the plain one: both pointers stay null
    // and HasView() is false.
    if (fisheye)
        m_fishView = FishEyeAppleRenderImplView::initParent(window, this, error);
    else
        m_plainView = AppleRenderImplView::initParent(window, this, error);
}

CSafariRender::~CSafariRender()
{
    m_fishView.reset();
    m_plainView.reset();
}

int CSafariRender::Update(__KX_DEC_FRAME_S__ *frame)
{
    if (m_fishView)
        return m_fishView->Update(frame);
    return m_plainView ? m_plainView->Update(frame) : -1;
}

int CSafariRender::FishSetMode(kxFISHEYE_COMB_TYPE_E mode)
{
    if (m_fishView)
        return m_fishView->FishSetMode(mode);
    return m_plainView ? m_plainView->FishSetMode(mode) : -1;
}

int CSafariRender::FishControl(_FISH_CONTROL_REQ_S_ *request)
{
    if (m_fishView)
        return m_fishView->FishControl(request);
    return m_plainView ? m_plainView->FishControl(request) : -1;
}

void CSafariRender::InvokeDrawFun(void *context, unsigned width, unsigned height, unsigned x, unsigned y)
{
    if (m_drawFun)
        m_drawFun(context, width, height, m_drawUser, x, y);
}

std::shared_ptr<kxplatform::GlView> CSafariRender::glView() const
{
    if (m_fishView)
        return m_fishView->glView();
    return m_plainView ? m_plainView->glView() : nullptr;
}

// Static, because the view is found by its window and not through a renderer object.
bool CSafariRender::CaptureShownPicture(void *window, kxplatform::GlImage &out, int timeoutMs)
{
    return CaptureRegisteredView(window, out, timeoutMs);
}

} // namespace kxplay
