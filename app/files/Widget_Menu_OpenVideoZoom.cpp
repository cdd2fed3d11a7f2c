// The file player's tools on its picture: digital zoom by dragged rectangles, and the fisheye panel's
// combinations and the mouse for the dewarper. Zoom and fisheye exclude each other.
#include "Widget_Menu_OpenVideo.h"

#include <QCursor>
#include <QEvent>
#include <QPixmap>

#include <cstdint>

#include "devices/devBase.h"
#include "playback/Widget_Video.h"
#include "ui_Widget_Menu_OpenVideo.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

constexpr kx_color kSelectionColour{1.0f, 0.0f, 0.0f};

void drawSelection(int vendor, kx_session_handle session, const QRect &selection, QSize surface)
{
    const kx_rect rect = KXPictureMouse::drawnFractions(selection, surface);
    devBase::drawLoaclPlayZoomRect(vendor, session, kSelectionColour, &rect, 1);
}

} // namespace

bool Widget_Menu_OpenVideo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->widget) {
        if (event->type() == QEvent::Resize)
            publishDrawState();
        if (m_bZoom)
            zoomEvent(event);
        else if (m_bFisheye)
            fisheyeEvent(event);
    }
    return Widget_DialogBase::eventFilter(watched, event);
}

// ---- digital zoom -----------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::zoom()
{
    if (m_bZoom) {
        closeZoom();
    } else {
        m_bZoom = true;
        // On the surface only: an application-wide cursor would stay over every other window, and the
        // surface's own cursor comes and goes with the pointer's crossings by itself.
        const QPixmap icon(ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
        ui->widget->setCursor(QCursor(icon, icon.width() / 2, icon.height() / 2));
        publishDrawState();
    }
    ui->fishBtn->setEnabled(!m_bZoom);
}

void Widget_Menu_OpenVideo::closeZoom()
{
    m_bZoom = false;
    m_mouse.reset();
    publishDrawState();
    if (m_playID) {
        const kx_rect whole = KXPictureMouse::fractions(QRect(), ui->widget->size());
        devBase::setLoaclPlayZoomRect(unsigned(m_vendorType), m_playID, &whole);
    }
    ui->widget->unsetCursor();
}

void Widget_Menu_OpenVideo::zoomEvent(QEvent *event)
{
    const KXPictureMouse::ZoomResult result = m_mouse.zoomEvent(event, ui->widget->size());
    if (result == KXPictureMouse::ZoomResult::None)
        return;
    publishDrawState();
    if (result == KXPictureMouse::ZoomResult::SelectionChanged) {
        drawRectForZoom();
        return;
    }
    if (m_playID) {
        const kx_rect shown = KXPictureMouse::fractions(m_mouse.region(), ui->widget->size());
        devBase::setLoaclPlayZoomRect(unsigned(m_vendorType), m_playID, &shown);
    }
}

void Widget_Menu_OpenVideo::drawRectForZoom()
{
    if (m_playID && m_bZoom)
        drawSelection(m_vendorType, m_playID, m_mouse.selection(), ui->widget->size());
}

void Widget_Menu_OpenVideo::publishDrawState()
{
    DrawState state;
    state.zoomOn = m_bZoom;
    state.selection = m_mouse.selection();
    state.surface = ui->widget->size();
    std::lock_guard<std::mutex> lock(m_drawMutex);
    m_drawState = state;
}

void Widget_Menu_OpenVideo::drawCallback(void *, void *user)
{
    // The registry lock keeps the page and its session: stop unregisters the session under it before the
    // page forgets the handle or goes. The handle is the registry's, not m_playID, which the GUI thread
    // writes only after the session is registered; the vendor type is written only while none is.
    std::lock_guard<std::mutex> registry(devBase::s_devMutex);
    const auto it = devBase::m_preview_local.constFind(quint64(reinterpret_cast<std::uintptr_t>(user)));
    if (it == devBase::m_preview_local.constEnd() || !it->handle || !it->record || !it->record->user)
        return;
    const auto *page = static_cast<const Widget_Menu_OpenVideo *>(it->record->user);
    DrawState state;
    {
        std::lock_guard<std::mutex> lock(page->m_drawMutex);
        state = page->m_drawState;
    }
    if (state.zoomOn)
        drawSelection(page->m_vendorType, it->handle, state.selection, state.surface);
}

// ---- fisheye ----------------------------------------------------------------------------------------------

void Widget_Menu_OpenVideo::hideOrShowFishDlg()
{
    m_bFisheye = ui->fisheyeCtrlPanel->isHidden();
    if (!m_bFisheye) {
        ui->fisheyeCtrlPanel->resetFishBtn();
        if (m_playID)
            devBase::setLocalFisheyeMode(unsigned(m_vendorType), m_playID, KXFISHEYE_MODE_NONE);
    } else if (m_bZoom) {
        // The button is disabled while zoom is on; should fisheye come on all the same, the zoomed view and
        // the zoom cursor must not outlive the flag.
        closeZoom();
    }
    ui->zoomBtn->setEnabled(!m_bFisheye);
    ui->single_stepBtn->setEnabled(!m_bFisheye);
    ui->fisheyeCtrlPanel->setVisible(m_bFisheye);
}

void Widget_Menu_OpenVideo::setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E mode)
{
    if (m_bPaused || !m_playID)
        return;
    devBase::setLocalFisheyeMode(unsigned(m_vendorType), m_playID, mode);
}

void Widget_Menu_OpenVideo::fisheyeEvent(QEvent *event)
{
    if (!m_playID)
        return;
    const QString request = m_mouse.fisheyeRequest(event, ui->widget->size());
    if (!request.isEmpty())
        devBase::setLocalmouseCtrFisheye(unsigned(m_vendorType), m_playID, request);
}
