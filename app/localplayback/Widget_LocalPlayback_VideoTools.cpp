// The local play window's tools on its picture: digital zoom, the fisheye mouse and the handover of the
// window's files to the fisheye view.
#include "Widget_LocalPlayback_Video.h"

#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPixmap>

#include <cstdint>

#include "devices/devBase.h"
#include "playback/Widget_Video.h"
#include "settings/KXDebugLog.h"
#include "widgets/ResFun.h"

namespace {

constexpr kx_color kSelectionColour{1.0f, 0.0f, 0.0f};
const QString kNormalFrame = QStringLiteral("normal frame");
const QString kFisheyeFrame = QStringLiteral("fisheye frame");

} // namespace

// ---- digital zoom -----------------------------------------------------------------------------------------

void Widget_LocalPlayback_Video::zoom()
{
    if (!m_bZoom) {
        m_bZoom = true;
        // On the surface only: an application-wide cursor would hide every other widget's own.
        const QPixmap icon(ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
        m_pVideo->setCursor(QCursor(icon, icon.width() / 2, icon.height() / 2));
        publishDrawState();
        return;
    }
    m_bZoom = false;
    m_mouse.reset();
    publishDrawState();
    showRegion(QRect());
    m_pVideo->unsetCursor();
}

void Widget_LocalPlayback_Video::showRegion(const QRect &region)
{
    if (!m_session)
        return;
    const kx_rect view = KXPictureMouse::fractions(region, m_pVideo->size());
    devBase::setLoaclPlayZoomRect(m_vendor, m_session, &view);
}

void Widget_LocalPlayback_Video::publishDrawState()
{
    DrawState state;
    state.session = m_session;
    state.vendor = int(m_vendor);
    state.zoom = m_bZoom && m_session && m_pVideo->width() > 0 && m_pVideo->height() > 0;
    if (state.zoom)
        state.selection = KXPictureMouse::drawnFractions(m_mouse.selection(), m_pVideo->size());
    std::lock_guard<std::mutex> lock(m_drawMutex);
    m_drawState = state;
}

void Widget_LocalPlayback_Video::drawCallback(void *, void *user)
{
    // The registry lock keeps the window alive: it unregisters its session (stop, destructor) before it
    // goes, and that waits for this lock.
    std::lock_guard<std::mutex> registry(devBase::s_devMutex);
    const auto it = devBase::m_preview_local.constFind(quint64(reinterpret_cast<std::uintptr_t>(user)));
    if (it == devBase::m_preview_local.constEnd() || !it->handle || !it->record || !it->record->user)
        return;
    auto *window = static_cast<Widget_LocalPlayback_Video *>(it->record->user);
    DrawState state;
    {
        std::lock_guard<std::mutex> lock(window->m_drawMutex);
        state = window->m_drawState;
    }
    if (state.zoom && state.session)
        devBase::drawLoaclPlayZoomRect(state.vendor, state.session, kSelectionColour, &state.selection, 1);
}

void Widget_LocalPlayback_Video::zoomEvent(QEvent *event)
{
    const KXPictureMouse::ZoomResult result = m_mouse.zoomEvent(event, m_pVideo->size());
    if (result == KXPictureMouse::ZoomResult::None)
        return;
    publishDrawState();
    if (result == KXPictureMouse::ZoomResult::RegionChanged)
        showRegion(m_mouse.region());
}

// ---- fisheye ----------------------------------------------------------------------------------------------

void Widget_LocalPlayback_Video::fisheyeEvent(QEvent *event)
{
    if (!m_session)
        return;
    QString flag;
    const QString request = m_mouse.fisheyeRequest(event, m_pVideo->size(), &flag);
    if (request.isEmpty())
        return;
    const int result = devBase::setLocalmouseCtrFisheye(m_vendor, m_session, request);
    if (event->type() != QEvent::MouseMove)
        KXDebugLog::write("local playback fisheye \"%s\" wnd: %d result: %d", qPrintable(flag), m_wndIndex,
                          result);
}

void Widget_LocalPlayback_Video::openFisheyeMode()
{
    m_bFisheyeRestore = true;
    refreshTitleTime();
    m_fisheyeReturnTime = m_pTimeLabel->text();
    stop();
}

void Widget_LocalPlayback_Video::setFisheyeModeRecInfo(const QList<KXLocalRecordFileInfo *> &list)
{
    // The fisheye view's own window: it must not delete the source window's records.
    if (!m_bSharedRecords)
        qDeleteAll(m_recordList);
    m_recordList = list;
    m_bSharedRecords = true;
    m_bFisheye = true;
    m_lastFrameKind.clear();
    repairToUISlot();
    play();
}

int Widget_LocalPlayback_Video::setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E mode)
{
    if (!m_session)
        return -1;
    return devBase::setLocalFisheyeMode(m_vendor, m_session, mode);
}

void Widget_LocalPlayback_Video::restorePlay()
{
    if (!m_bFisheyeRestore)
        return;
    m_bFisheyeRestore = false;
    play();
    if (!m_session)
        return;
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    const QDateTime shown = QDateTime::fromString(m_fisheyeReturnTime, format);
    // A window handed over before its first picture has no time to return to and starts at the beginning.
    // The label reads local time, the player UTC.
    if (shown.isValid())
        devBase::switchLocalPlayTime(m_vendor, m_session, shown.toUTC().toString(format));
}

void Widget_LocalPlayback_Video::frameKindStatus(const QString &status)
{
    if (!m_bFisheye || status == m_lastFrameKind)
        return;
    const bool toFisheye = status == kFisheyeFrame && m_lastFrameKind == kNormalFrame;
    m_lastFrameKind = status;
    if (toFisheye)
        emit fisheyeModeFrameChanged();
}
