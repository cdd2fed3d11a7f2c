/*
 * Moves one control bar between the video frames of a grid and turns its buttons into calls on the
 * current frame. Enter, leave, resize and hide events come in through eventFilter and decide where
 * the bar sits and whether it shows; a timer poll removes it when the mouse is found elsewhere.
 * m_pCurFrame is the shared state: the buttons, the colour panel and giveRoom's callers work from
 * it, and as a QPointer it turns null when the frame is destroyed. giveRoom tells a frame to free
 * the space the bar needs or to take it back.
 */
#include "VideoControlBarManager.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QTimer>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/KXDevParamWrap.h"
#include "KXPreview.h"
#include "PreviewMap.h"
#include "PreviewRgbPanel.h"
#include "PreviewVideo.h"
#include "PreviewVideoFrame.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/Widget_Video_Controlbar.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"

namespace {

constexpr int kCaptureTipText = 30;
constexpr int kRecordTipText = 207;
constexpr int kTalkTipText = 280;
constexpr int kZoomTipText = 318;
constexpr int kFisheyeTipText = 88;

// A strip of button states, 32 pixels a tile, cut from the left.
void setStrip(SSToolButton *button, const char *picture, int kind)
{
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(picture), true), 3, 32, kind, 0);
}

SSToolButton *makeButton(QWidget *parent, const QString &tip, const char *picture, int kind, bool checkable)
{
    auto *button = new SSToolButton(parent);
    button->setObjectName(QStringLiteral("previewCtrBtn"));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setCheckable(checkable);
    setStrip(button, picture, kind);
    return button;
}

} // namespace

VideoControlBarManager::VideoControlBarManager(QWidget *grid) : QWidget(grid), m_pGrid(grid)
{
    // Only a source of events and timers: shown, it would cover the grid's corner.
    hide();
    m_pBtnCapture = makeButton(this, LoadStringFromID(kCaptureTipText), "preview/CtrBar_snap", 6, false);
    m_pBtnRecord = makeButton(this, LoadStringFromID(kRecordTipText), "preview/CtrBar_record", 6, false);
    m_pBtnTalk = makeButton(this, LoadStringFromID(kTalkTipText), "preview/CtrBar_talk", 7, true);
    m_pBtnZoom = makeButton(this, LoadStringFromID(kZoomTipText), "preview/CtrBar_zoom", 7, true);
    m_pBtnRGB = makeButton(this, QStringLiteral("RGB"), "preview/CtrBar_color", 6, false);
    m_pBtnFisheye = makeButton(this, LoadStringFromID(kFisheyeTipText), "preview/CtrBar_fisheye", 6, false);
    m_pBtnRGB->hide();

    QList<SSToolButton *> buttons{m_pBtnCapture, m_pBtnRecord, m_pBtnZoom, m_pBtnTalk, m_pBtnFisheye};
    m_pControlBar = new Widget_Video_Controlbar(grid, buttons, true);
    m_pControlBar->setObjectName(QStringLiteral("previewControlBar"));
    m_pControlBar->hide();

    m_pRgbPanel = new PreviewRgbPanel(this);
    m_pRgbPanel->setObjectName(QStringLiteral("rgbPanel"));
    m_pRgbPanel->setFixedSize(230, 170);
    m_pRgbPanel->hide();

    connect(m_pControlBar, &Widget_Video_Controlbar::controlBarWasHiden, this,
            &VideoControlBarManager::doControlBarWasHiden);
    connect(m_pControlBar, &Widget_Video_Controlbar::updateBtnStatus, this,
            &VideoControlBarManager::updateButtonStatus);
    connect(m_pBtnCapture, &SSToolButton::clicked, this, &VideoControlBarManager::OnCaptureBtnClick);
    connect(m_pBtnRecord, &SSToolButton::clicked, this, &VideoControlBarManager::OnRecordBtnClick);
    connect(m_pBtnTalk, &SSToolButton::clicked, this, &VideoControlBarManager::OnTalkBtnClick);
    connect(m_pBtnZoom, &SSToolButton::clicked, this, &VideoControlBarManager::OnZoomBtnClick);
    connect(m_pBtnRGB, &SSToolButton::clicked, this, &VideoControlBarManager::OnRGBBtnClick);
    connect(m_pBtnFisheye, &SSToolButton::clicked, this, &VideoControlBarManager::OnFisheyeBtnClick);
    connect(m_pRgbPanel, &PreviewRgbPanel::refreshRgbRequest, this, &VideoControlBarManager::doRgbRefresh);
    connect(m_pRgbPanel, &PreviewRgbPanel::resetRgbRequest, this, &VideoControlBarManager::doRgbResetDefault);

    m_pHideTimer = new QTimer(this);
    m_pHideTimer->setInterval(int(kxcommon::scaledMs(kPollMs)));
    connect(m_pHideTimer, &QTimer::timeout, this, &VideoControlBarManager::onHidePoll);
    // The poll runs for the manager's whole life; onHidePoll returns at once while the bar is
    // hidden.
    m_pHideTimer->start();
}

VideoControlBarManager::~VideoControlBarManager()
{
    if (m_pHideTimer->isActive())
        m_pHideTimer->stop();
}

// The handlers compare this point with frame->geometry(), which is relative to the frame's parent.
// That works only while the frames' parent shares the grid's origin.
QPoint VideoControlBarManager::cursorInGrid() const
{
    return m_pGrid->mapFromGlobal(QCursor::pos());
}

PreviewVideo *VideoControlBarManager::currentVideo() const
{
    return m_pCurFrame ? m_pCurFrame->getVideo() : nullptr;
}

kxChannelData *VideoControlBarManager::currentChannel() const
{
    return m_pCurFrame ? m_pCurFrame->getChannel() : nullptr;
}

void VideoControlBarManager::giveRoom(PreviewVideoFrame *frame, bool shown) const
{
    // A null frame is accepted, so callers can pass m_pCurFrame without a check.
    if (frame)
        frame->controlBarEnter(shown, m_pControlBar->height());
}

bool VideoControlBarManager::locateControlBar(PreviewVideoFrame *frame)
{
    if (!frame)
        return false;
    // isHidden() asks for the bar's own state: a bar that is invisible only because its parent is
    // hidden still counts as shown and is shown again after the move.
    if (m_pControlBar->parentWidget() != frame) {
        // A new parent hides the bar; it keeps its shown state across the move.
        const bool shown = !m_pControlBar->isHidden();
        m_pControlBar->setParent(frame);
        m_pControlBar->setVisible(shown);
    }
    // Leaves one pixel of the frame free at the left, right and bottom. In a frame of 400 x 300 a
    // bar 32 high becomes 398 wide and sits at (1, 267), covering the rows 267 to 298.
    m_pControlBar->setFixedWidth(frame->width() - 2);
    m_pControlBar->move(1, frame->height() - m_pControlBar->height() - 1);
    // This reads m_pCurFrame and not the frame argument, so a caller has to make the frame current
    // first, as onFrameEnter does.
    updateButtonStatus();
    if (m_pControlBar->isVisible())
        giveRoom(frame, true);
    return true;
}

void VideoControlBarManager::hideControlBar()
{
    m_pControlBar->hide();
    m_pControlBar->setMenuHide();
    giveRoom(m_pCurFrame, false);
}

void VideoControlBarManager::doControlBarWasHiden()
{
    giveRoom(m_pCurFrame, false);
}

bool VideoControlBarManager::eventFilter(QObject *watched, QEvent *event)
{
    auto *frame = qobject_cast<PreviewVideoFrame *>(watched);
    if (!frame)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // The filter runs before the frame gets the event, so a resize that follows the
        // double-click already places the bar on this frame.
        m_pCurFrame = frame;
        break;
    case QEvent::Enter:
        onFrameEnter(frame);
        break;
    case QEvent::Leave:
        onFrameLeave(frame);
        break;
    case QEvent::Resize:
        // The resized frame is not passed on: whichever frame changed, the bar is placed again on
        // the current one.
        onFrameResize();
        break;
    case QEvent::Hide:
        m_pControlBar->hide();
        m_pControlBar->setMenuHide();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoControlBarManager::onFrameEnter(PreviewVideoFrame *frame)
{
    // Moving, showing and hiding the bar can itself cause enter and leave events on the frames.
    // The flag drops those nested ones; it must be cleared on every way out, so nothing returns
    // between setting and clearing it.
    if (m_bInEvent)
        return;
    m_bInEvent = true;
    PreviewVideo *video = frame->getVideo();
    // A frame without a video object gets the bar too; only a video that is not previewing is
    // refused it.
    if (!video || video->isPreviewing()) {
        // The event may be out of date by the time it is handled, so the cursor's real position
        // decides.
        if (frame->geometry().contains(cursorInGrid())) {
            // The former frame gets its height back while m_pCurFrame still names it. Hiding the
            // bar here keeps locateControlBar from carrying its shown state over, and the code
            // below then shows it on the new frame.
            if (m_pCurFrame && m_pCurFrame != frame) {
                giveRoom(m_pCurFrame, false);
                m_pControlBar->hide();
            }
            m_pCurFrame = frame;
            m_pControlBar->raise();
            m_pControlBar->setMenuHide();
            const bool placed = locateControlBar(frame);
            // locateControlBar makes room only for a visible bar, so a hidden one gets its room
            // here, just before it is shown.
            if (m_pControlBar->isHidden() && placed) {
                giveRoom(frame, true);
                m_pControlBar->show();
            }
        }
    } else {
        giveRoom(m_pCurFrame, false);
        m_pControlBar->hide();
    }
    m_bInEvent = false;
}

void VideoControlBarManager::onFrameLeave(PreviewVideoFrame *frame)
{
    if (m_bInEvent)
        return;
    m_bInEvent = true;
    // Onto the bar, which lies over the frame's bottom edge: the frame stays current.
    const QRect inner = frame->geometry().adjusted(1, 0, -2, -1);
    // For a frame of 400 x 300 at (0, 0) the inner area is x 1 to 397 and y 0 to 298. A cursor at
    // (200, 290), over the bar, keeps the bar; one at (399, 150) has left, and the bar goes.
    if (!inner.contains(cursorInGrid())) {
        if (m_pControlBar->isVisible())
            m_pControlBar->hide();
        giveRoom(frame, false);
    }
    m_bInEvent = false;
}

void VideoControlBarManager::onFrameResize()
{
    const bool placed = locateControlBar(m_pCurFrame);
    // The bar has been moved by now in either case, but it is shown only on a frame that holds a
    // channel.
    if (!m_pCurFrame || !currentChannel())
        return;
    if (placed) {
        if (!m_pControlBar->isVisible())
            m_pControlBar->show();
    } else {
        m_pControlBar->hide();
    }
}

void VideoControlBarManager::onHidePoll()
{
    if (m_pControlBar->isHidden() || !m_pCurFrame)
        return;
    if (m_pCurFrame->geometry().contains(cursorInGrid()))
        return;
    // The pop-up may reach beyond the frame, so the mouse on it keeps the bar alive. This test
    // uses the global cursor position, so menuRect() has to be in screen coordinates, unlike the
    // frame test above.
    if (m_pControlBar->isShowMenu() && m_pControlBar->menuRect().contains(QCursor::pos()))
        return;
    m_pControlBar->hide();
    m_pControlBar->setMenuHide();
    // Room is given back before the pointer is cleared. With no current frame, currentVideo() and
    // currentChannel() return null until the next enter or double-click.
    giveRoom(m_pCurFrame, false);
    m_pCurFrame = nullptr;
}

void VideoControlBarManager::setRecordPicture(bool recording)
{
    setStrip(m_pBtnRecord, recording ? "playback/Controlbar_recording" : "playback/Controlbar_record", 6);
}

void VideoControlBarManager::updateButtonStatus()
{
    kxChannelData *channel = currentChannel();
    // Without a channel the buttons keep the state they had for the previous one.
    if (!channel)
        return;
    m_pBtnCapture->setEnabled(KXChannelRights::allows(KXChannelRight::Capture, channel));
    m_pBtnRecord->setEnabled(KXChannelRights::allows(KXChannelRight::Record, channel));

    PreviewVideo *video = PreviewMap::getPreviewVideo(channel);
    DeviceIteminfo *entry = video ? video->getDevice() : nullptr;
    // The capture and record rights are applied before this point, so they hold even if the
    // channel has no video or device.
    if (!video || !entry)
        return;
    const KXDevParamWrap *caps = entry->m_pParamWrap;
    const int chNo = video->getChNo();

    // Talk, fisheye and zoom start hidden and are shown only on proof of support; with null caps,
    // talk and fisheye stay hidden.
    m_pBtnTalk->hide();
    m_pBtnTalk->setEnabled(false);
    if (caps && caps->isSupportChannelTalk(chNo))
        m_pBtnTalk->show();
    const bool talking = video->isTalking();
    // A talking cell keeps its button enabled whatever the shared talk state is. Another cell gets
    // it only while m_nOpenTalk is 0 or less and s_bOpenDevTalk is false: with m_nOpenTalk at 1
    // the talking cell's button is enabled and checked, and the others' are disabled.
    m_pBtnTalk->setEnabled(talking || (PreviewVideo::m_nOpenTalk <= 0 && !KXPreview::s_bOpenDevTalk));
    m_pBtnTalk->setChecked(talking);

    setRecordPicture(video->isRecording());

    m_pBtnFisheye->hide();
    m_pBtnFisheye->setEnabled(false);
    if (caps && caps->isSupportFisheye(quint64(chNo))) {
        m_pBtnFisheye->show();
        m_pBtnFisheye->setEnabled(true);
    }

    m_pBtnZoom->hide();
    // An override another view left behind must not hide the zoom cursor; a new one is never pushed here.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
    // Zoom support is asked of the device entry and not of caps, so this button does not depend on
    // caps being present.
    if (entry->isSupportVideoZoom())
        m_pBtnZoom->show();
    m_pBtnZoom->setChecked(video->isZooming());
}

void VideoControlBarManager::OnCaptureBtnClick()
{
    if (!m_pCurFrame)
        return;
    m_pCurFrame->startCapture();
    emit setVideoSelRequest(m_pCurFrame);
}

void VideoControlBarManager::OnRecordBtnClick()
{
    if (!m_pCurFrame)
        return;
    m_pCurFrame->startOrStopRecord();
    // The picture follows what the video reports after the call and not the click, so a recording
    // that did not start keeps the idle picture.
    if (PreviewVideo *video = currentVideo())
        setRecordPicture(video->isRecording());
    emit setVideoSelRequest(m_pCurFrame);
}

void VideoControlBarManager::OnZoomBtnClick()
{
    if (currentChannel())
        currentVideo()->Zoom();
}

void VideoControlBarManager::OnTalkBtnClick()
{
    if (currentChannel())
        currentVideo()->openTalk();
}

void VideoControlBarManager::OnFisheyeBtnClick()
{
    if (currentChannel())
        currentVideo()->openFisheye();
}

void VideoControlBarManager::OnStopBtnClick()
{
    if (!m_pCurFrame)
        return;
    m_pCurFrame->stopPreview();
    m_pControlBar->hide();
    m_pControlBar->setMenuHide();
    // Unlike the poll, this keeps the frame current: giveRoom and the signal below still need it.
    giveRoom(m_pCurFrame, false);
    emit setVideoSelRequest(m_pCurFrame);
}

void VideoControlBarManager::OnRGBBtnClick()
{
    // The panel is a window of its own: it is placed in screen coordinates beside the bar.
    const QPoint bar = m_pControlBar->mapToGlobal(QPoint(0, 0));
    const int right = QGuiApplication::primaryScreen()->virtualGeometry().right();
    int x = bar.x() + m_pControlBar->width();
    // right() is the last pixel column, hence the + 1. On a desktop 1920 wide, a bar at x 1500 and
    // 300 wide would put the 230-wide panel at 1800, ending at 2030, so it goes to the left at
    // 1270. A bar at x 100 and 1750 wide has room on neither side (100 - 230 is negative), and the
    // panel starts at the bar's own x.
    if (x + m_pRgbPanel->width() > right + 1) {
        x = bar.x() - m_pRgbPanel->width();
        if (x < 0)
            x = bar.x();
    }
    // Lines up the lower edges: a bar at y 700 and 32 high puts the 170-high panel at 562, and
    // both end at 732.
    const int y = bar.y() + m_pControlBar->height() - m_pRgbPanel->height();
    m_pRgbPanel->move(x, y);
    m_pRgbPanel->show();
    m_pRgbPanel->setSharpnessVisible();
    initRgbPanelData();
    emit setVideoSelRequest(m_pCurFrame);
}

void VideoControlBarManager::initRgbPanelData()
{
    PreviewVideo *video = currentVideo();
    // With no current video the panel keeps the values it last showed.
    if (!video)
        return;
    unsigned char colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0, mode = 0;
    video->getRgbInfo(colour, brightness, contrast, saturation, sharpness, mode);
    m_pRgbPanel->setRgbValue(colour, brightness, contrast, saturation, sharpness, mode);
}

void VideoControlBarManager::doRgbRefresh()
{
    PreviewVideo *video = currentVideo();
    if (!video)
        return;
    unsigned char colour = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0;
    // Only five values come back from the panel; the mode that initRgbPanelData loads is not among
    // them.
    m_pRgbPanel->getRgbValue(colour, brightness, contrast, saturation, sharpness);
    video->setRgbInfo(colour, brightness, contrast, saturation, sharpness, false);
}

void VideoControlBarManager::doRgbResetDefault()
{
    PreviewVideo *video = currentVideo();
    if (!video)
        return;
    video->setRgbInfo(0, 0, 0, 0, 120, false);
    // The panel is filled from the video again and not from the constants above, so it shows what
    // the video reports after the reset.
    initRgbPanelData();
}
