// The playback window's tools on the picture it plays: clip recording, snapshots, digital zoom and the
// mouse control of a fisheye stream's dewarping.
#include "Widget_Playback_Video.h"

#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>

#include <functional>

#include "KXPictureMouse.h"
#include "KXPlaybackShared.h"
#include "Widget_Video.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "settings/KXDebugLog.h"
#include "shell/FileSearch.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"

namespace {

constexpr int kTextRecordFailed = 264;
constexpr int kTextRecordStarted = 265;
constexpr int kTextRecordStopFailed = 850;
constexpr int kTextCaptureFailed = 851;
constexpr int kTextZoomNotPlaying = 852;
constexpr int kPopupMs = 3000;
constexpr int kTitleCapture = 1;
constexpr int kTitleRecord = 2;
constexpr kx_color kSelectionColour{1.0f, 0.0f, 0.0f};
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Indented JSON decoded back to QString, the text form in which both the clip and the snapshot
// request reach the device object.
QString indented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void showText(int textId)
{
    Msg() << LoadStringFromID(textId);
}

void showFile(const QString &path, int title)
{
    if (Model_MsgHelper *helper = Msg())
        helper->Popup(path, title, true, false, kPopupMs, true);
}

// The play time a clip or snapshot is named by: the title's. Before the first title tick the title reads
// zeros; the play starts at the segment's begin then.
QDateTime fileTime(const QString &title, const QString &beginTime)
{
    // A date with month and day zero is invalid to QDateTime, so a title still reading zeros fails
    // this parse and falls through to the begin time.
    const QDateTime shown = QDateTime::fromString(title, kTimeFormat);
    if (shown.isValid())
        return shown;
    // The current clock is the last resort, so the caller gets a valid time to build a file name
    // from even when neither text parses.
    const QDateTime begin = QDateTime::fromString(beginTime, kTimeFormat);
    return begin.isValid() ? begin : QDateTime::currentDateTime();
}

// The session's view: the part of the surface's picture given in surface pixels, the whole picture for a
// null rectangle.
void sendViewArea(devBase *device, kx_session_handle session, const QWidget *surface, const QRect &view)
{
    // The view is expressed relative to the surface size, which has no meaning for a surface
    // without width or height, so nothing is sent then.
    if (!device || !session || surface->width() <= 0 || surface->height() <= 0)
        return;
    const kx_rect rect = KXPictureMouse::fractions(view, surface->size());
    device->setViewArea(session, &rect);
}

} // namespace

// ---- clip recording and snapshots -------------------------------------------------------------------------

void Widget_Playback_Video::record()
{
    // Toggles on m_bRecording. When the channel, playback, device or session is missing it returns
    // before the signal at the end, so listeners hear nothing and the recording flag stays as it
    // was.
    devBase *device = m_pDevice;
    if (!m_pChannel || !m_bPlaying || !device || !m_hPlaySession)
        return;
    if (m_bRecording) {
        const int result = device->stopRecord(m_hPlaySession);
        // Cleared whatever the device answered, so after a failed stop the next call starts a new
        // clip instead of trying to stop the old one again.
        m_bRecording = false;
        if (result < 0) {
            // A clip the player could not close is no record worth keeping.
            KXDebugLog::write("playback clip stop failed wnd: %d result: %d", m_iWndIndex, result);
            QFile::remove(m_strPictureFile);
            QFile::remove(m_strRecordFile);
            showText(kTextRecordStopFailed);
        } else {
            showFile(m_strRecordFile, kTitleRecord);
        }
    } else {
        const QDateTime time = fileTime(titleTime(), m_strBeginTime);
        kxChannelData *channel = m_pChannel;
        // The name comes from a callable that builds a candidate for the play time and channel;
        // the previous clip's name is passed along as well. An empty result means no usable name
        // and is treated below as a failed start.
        const QString file = KXPlaybackShared::freeName(
            [&] { return FileSearch::getRecordFileName(time, channel, FileSearch::FT_PlaybackRecord, true); },
            m_strRecordFile);
        // Starting from -1 sends an empty file name down the same failure path as a refusal by the
        // device, without any request being made.
        int result = -1;
        if (!file.isEmpty()) {
            // Both names live in members because the stop, a later call, needs them: to show the
            // finished clip, or to delete clip and picture when closing it fails.
            m_strRecordFile = file;
            m_strPictureFile = KXPlaybackShared::clipPictureName(file);
            QJsonObject request;
            request.insert(QStringLiteral("file name"), m_strRecordFile);
            request.insert(QStringLiteral("picture name"), m_strPictureFile);
            // The cast picks QJsonValue's qint64 constructor, whatever integer type the getter
            // returns.
            request.insert(QStringLiteral("max single file size"),
                           qint64(Model_ServiceLocator::getVideoMaxSize()));
            result = device->startRecord(m_hPlaySession, indented(request));
        }
        if (result < 0) {
            KXDebugLog::write("playback clip start failed wnd: %d result: %d", m_iWndIndex, result);
            showText(kTextRecordFailed);
        } else {
            m_bRecording = true;
            showText(kTextRecordStarted);
        }
    }
    // Sent after a failed start or stop too, with the real state, so a button already switched by
    // the click can be set back.
    emit updateVideoRecord(m_bRecording);
}

void Widget_Playback_Video::capture()
{
    devBase *device = m_pDevice;
    if (!m_pChannel || !m_bPlaying || !device)
        return;
    const QDateTime time = fileTime(titleTime(), m_strBeginTime);
    kxChannelData *channel = m_pChannel;
    // Kept in a local instead of m_strPictureFile, which belongs to the clip: a snapshot taken
    // while recording must not replace the picture name that a failed stop deletes.
    const QString picture = KXPlaybackShared::freeName([&] {
        return FileSearch::getCaptureFileName(time, channel, FileSearch::FT_PlaybackCapture, false, true);
    });
    QJsonObject request;
    request.insert(QStringLiteral("picture name"), picture);
    // The empty name is tested first, so the device is not asked to save a picture without a name.
    if (picture.isEmpty() || device->capturePictureByLocal(m_hPlaySession, indented(request)) < 0) {
        KXDebugLog::write("playback snapshot failed wnd: %d", m_iWndIndex);
        // A failed call may leave an incomplete file under the chosen name; it is removed so that
        // no broken picture stays among the snapshots.
        if (!picture.isEmpty())
            QFile::remove(picture);
        showText(kTextCaptureFailed);
        return;
    }
    showFile(picture, kTitleCapture);
}

// ---- digital zoom -----------------------------------------------------------------------------------------

void Widget_Playback_Video::videoZoom()
{
    // This test precedes the switch-off branch as well, so code that ends a playback has to leave
    // zoom mode while m_bPlaying is still true.
    if (!m_bPlaying) {
        showText(kTextZoomNotPlaying);
        return;
    }
    if (m_bZoom) {
        // The flag and the selection are cleared before publishing, so the render thread stops
        // drawing the rectangle; only then is the session told to show the whole picture again.
        m_bZoom = false;
        m_bPressed = false;
        m_mouse.reset();
        publishDrawState();
        sendViewArea(m_pDevice, m_hPlaySession, m_pVideo, QRect());
        m_pVideo->unsetCursor();
        return;
    }
    m_bZoom = true;
    // The two modes exclude each other, since both interpret the mouse events of the same surface
    // through m_mouse.
    m_bFisheye = false;
    const QPixmap icon(ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
    // The hot spot is the icon's centre: a 32 by 32 icon would get (16, 16).
    m_pVideo->setCursor(QCursor(icon, icon.width() / 2, icon.height() / 2));
    publishDrawState();
}

// Called on the GUI thread after a change to zoom, selection or session. The state is built from
// widgets and m_mouse before the lock is taken, so the render thread touches neither and waits
// only for the copy.
void Widget_Playback_Video::publishDrawState()
{
    DrawState state;
    state.session = m_hPlaySession;
    // A session handle belongs to the device object that opened it, so that one is preferred; the
    // channel's current device serves only when no session device is set.
    state.device = m_pSessionDevice ? m_pSessionDevice.data() : m_pDevice.data();
    const int w = m_pVideo->width();
    const int h = m_pVideo->height();
    // This flag carries the whole precondition for drawing: session, device and a surface with an
    // area. Both drawing functions test it alone and then use the device pointer unchecked, so a
    // condition dropped here would let them use a null device.
    state.zoom = m_bZoom && state.session && state.device && w > 0 && h > 0;
    if (state.zoom)
        state.zoomRect = KXPictureMouse::drawnFractions(m_mouse.selection(), m_pVideo->size());
    // Waits for a drawing in progress, so that none goes on with a session about to be stopped.
    std::lock_guard<std::mutex> lock(m_drawMutex);
    m_drawState = state;
}

// Draws from a copy, with the lock already released. That works because it runs on the GUI thread,
// the same one that publishes, so the state cannot be replaced during the drawing.
void Widget_Playback_Video::drawRectForZoom()
{
    DrawState state;
    {
        std::lock_guard<std::mutex> lock(m_drawMutex);
        state = m_drawState;
    }
    if (state.zoom)
        state.device->drawRect(state.session, kSelectionColour, &state.zoomRect, 1);
}

void Widget_Playback_Video::playbackDrawCallback(void *, void *user)
{
    const auto *record = static_cast<const KXSessionRecord *>(user);
    if (!record || !record->user)
        return;
    auto *window = static_cast<Widget_Playback_Video *>(record->user);
    // Held while drawing: the GUI thread publishes a state without the session before it stops it.
    std::lock_guard<std::mutex> lock(window->m_drawMutex);
    // A reference is enough here, because the lock is held until the function returns.
    const DrawState &state = window->m_drawState;
    if (state.zoom)
        state.device->drawRect(state.session, kSelectionColour, &state.zoomRect, 1);
}

void Widget_Playback_Video::zoomEvent(QEvent *event)
{
    // m_mouse tracks the drag and reports what changed: None ends here, any other result
    // republishes the selection, and RegionChanged additionally moves the session's view to the
    // new region.
    const KXPictureMouse::ZoomResult result = m_mouse.zoomEvent(event, m_pVideo->size());
    if (result == KXPictureMouse::ZoomResult::None)
        return;
    publishDrawState();
    if (result == KXPictureMouse::ZoomResult::RegionChanged)
        sendViewArea(m_pDevice, m_hPlaySession, m_pVideo, m_mouse.region());
}

// ---- fisheye ----------------------------------------------------------------------------------------------

void Widget_Playback_Video::openFisheyeMode()
{
    // Zoom is on only while playing, so this leaves it with the whole picture shown again.
    if (m_bZoom)
        videoZoom();
    m_bFisheye = true;
}

void Widget_Playback_Video::setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E mode)
{
    // A layout arriving when nothing is playing is dropped, not remembered for the next playback.
    if (m_bPlaying && m_hPlaySession && m_pDevice)
        m_pDevice->setFisheyeMode(m_hPlaySession, mode);
}

void Widget_Playback_Video::fisheyeEvent(QEvent *event)
{
    devBase *device = m_pDevice;
    if (!device)
        return;
    QString flag;
    // An empty request means that the event has no meaning for the dewarping; flag receives the
    // kind of request and is used only for the log.
    const QString request = m_mouse.fisheyeRequest(event, m_pVideo->size(), &flag);
    if (request.isEmpty())
        return;
    const int result = device->mouseCtrFisheye(m_hPlaySession, request);
    // Moves are sent like the other events but not logged, because a single drag produces a great
    // many of them.
    if (event->type() != QEvent::MouseMove)
        KXDebugLog::write("playback fisheye \"%s\" wnd: %d result: %d", qPrintable(flag), m_iWndIndex,
                          result);
}
