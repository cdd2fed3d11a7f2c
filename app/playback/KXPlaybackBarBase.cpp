/*
 * Drives a floating control bar from the state of the play window it is bound to. The constructor
 * makes nine buttons and gives three of them to the bar; the others are kept here and follow the
 * same state. Showing the bar reads the state through boundWindow, applies it to the buttons and
 * the cursor, shows the bar, reports it through windowBarEntered and settles the zoom button last.
 * Without a bound window the bar can be hidden but not shown.
 */
#include "KXPlaybackBarBase.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/kxChannelData.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

constexpr int kUiPlay = 193;
constexpr int kUiPause = 178;
constexpr int kStripKind = 6;
constexpr int kZoomStripKind = 7;

const char *const kPlayPicture = "playback/Controlbar_play";
const char *const kPausePicture = "playback/Controlbar_pause";
const char *const kMutePicture = "playback/Controlbar_mute";
const char *const kVolumePicture = "playback/Controlbar_volume";
const char *const kRecordPicture = "playback/Controlbar_record";
const char *const kRecordingPicture = "playback/Controlbar_recording";

void setStrip(SSToolButton *button, const char *picture, int kind = kStripKind)
{
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(picture), true), 3, 32, kind, 0);
}

void dress(SSToolButton *button, int tip, const char *picture, int kind, bool checkable)
{
    button->setIconSize(QSize(24, 24));
    button->setObjectName(QStringLiteral("previewCtrBtn"));
    button->setToolTip(LoadStringFromID(tip));
    button->setCheckable(checkable);
    setStrip(button, picture, kind);
}

SSToolButton *makeButton(int tip, const char *picture, bool checkable, int kind = kStripKind)
{
    // Made without a parent, so somebody has to take it over: the bar for the buttons passed to
    // it, the destructor for the rest.
    auto *button = new SSToolButton(nullptr);
    dress(button, tip, picture, kind, checkable);
    return button;
}

// Only an override some view already set is changed: pushing one here on every show would pile them up.
void changeAppCursor(const QCursor &cursor)
{
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(cursor);
}

} // namespace

KXPlaybackBarBase::KXPlaybackBarBase(QWidget *parent) : QWidget(parent)
{
    m_pBtnBarSnap = makeButton(30, "preview/CtrBar_snap", false);
    m_pBtnBarSound = makeButton(281, kMutePicture, true);
    m_pBtnBarRecord = makeButton(207, kRecordPicture, false);
    m_pBtnBarZoom = makeButton(318, "preview/CtrBar_zoom", false, kZoomStripKind);
    m_pBtnBarPlay = makeButton(kUiPlay, kPlayPicture, true);
    m_pBtnBarStop = makeButton(269, "playback/Controlbar_stop", true);
    m_pBtnBarSingle = makeButton(247, "playback/Controlbar_single", true);
    m_pBtnBarFaster = makeButton(96, "playback/Controlbar_forward", true);
    m_pBtnBarSlower = makeButton(25, "playback/Controlbar_Backward", true);

    QList<SSToolButton *> shown{m_pBtnBarSnap, m_pBtnBarRecord, m_pBtnBarZoom};
    // The bar is given this widget's parent rather than this widget, which is why the destructor
    // deletes it explicitly.
    m_pVideoControlbar = new Widget_Video_Controlbar(parentWidget(), shown, true);
    m_pVideoControlbar->setObjectName(QStringLiteral("previewControlBar"));
    m_pVideoControlbar->hide();
    // The bar lays its row out on every show; the zoom button must be in or out before that.
    connect(m_pVideoControlbar, &Widget_Video_Controlbar::updateBtnStatus, this,
            &KXPlaybackBarBase::applyZoomVisibility);
}

KXPlaybackBarBase::~KXPlaybackBarBase()
{
    delete m_pVideoControlbar.data(); // with snapshot, record and zoom
    for (SSToolButton *hidden :
         {m_pBtnBarSound, m_pBtnBarPlay, m_pBtnBarStop, m_pBtnBarSingle, m_pBtnBarFaster, m_pBtnBarSlower})
        delete hidden;
}

Widget_Video_Controlbar *KXPlaybackBarBase::getVideoControlbar() const
{
    return m_pVideoControlbar;
}

void KXPlaybackBarBase::setParent1(QWidget *widget)
{
    m_pParent1 = widget;
}

bool KXPlaybackBarBase::eventFilter(QObject *watched, QEvent *event)
{
    // Holds nothing back: QObject's version returns false, so the watched object still gets the
    // event.
    return QObject::eventFilter(watched, event);
}

void KXPlaybackBarBase::hideControlbar(bool hide)
{
    if (!m_pVideoControlbar)
        return;
    KXBarWindowState state;
    const bool bound = boundWindow(state);
    if (hide) {
        // Leaving twice reports windowBarEntered(false) once. isHidden looks at the bar's own
        // flag, so a bar inside a hidden parent is still hidden properly.
        if (m_pVideoControlbar->isHidden())
            return;
        m_pVideoControlbar->hide();
        if (m_pVideoControlbar->isShowMenu())
            m_pVideoControlbar->setMenuHide();
        // Hiding works without a window; only the report needs one.
        if (bound)
            windowBarEntered(false, m_pVideoControlbar->height());
        return;
    }
    if (!bound)
        return;
    // Applied before show, so that the bar does not appear with the pictures and enabled states of
    // an earlier window.
    showWindowState(state, playLocked());
    m_pVideoControlbar->show();
    windowBarEntered(true, m_pVideoControlbar->height());
    // Has to follow showWindowState, which may have set the zoom cursor: if the device has no
    // zoom, the arrow comes back here.
    updateBtnZoomState();
}

void KXPlaybackBarBase::pointerLeftWindow()
{
    hideControlbar(true);
    changeAppCursor(QCursor(Qt::ArrowCursor));
}

void KXPlaybackBarBase::showWindowState(const KXBarWindowState &state, bool lockPlay)
{
    if (state.zoomMode) {
        const QPixmap zoom(ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
        // The hot spot is the middle of the icon: (16, 16) for one of 32 by 32.
        changeAppCursor(QCursor(zoom, zoom.width() / 2, zoom.height() / 2));
    } else {
        changeAppCursor(QCursor(Qt::ArrowCursor));
    }
    setRecordPicture(state.recording);
    setSoundPicture(state.soundOn);

    const bool playing = state.playing;
    // While play is locked the five play controls stay disabled whatever the window does, and zoom
    // alone follows playing. The sound button and the play picture keep what they had.
    if (lockPlay) {
        for (SSToolButton *b :
             {m_pBtnBarSlower, m_pBtnBarPlay, m_pBtnBarStop, m_pBtnBarSingle, m_pBtnBarFaster})
            b->setEnabled(false);
        m_pBtnBarZoom->setEnabled(playing);
    } else {
        // Play stays usable in a stopped window, while the other controls need a playing one.
        m_pBtnBarPlay->setEnabled(true);
        for (SSToolButton *b : {m_pBtnBarZoom, m_pBtnBarSound, m_pBtnBarSingle, m_pBtnBarFaster,
                                m_pBtnBarSlower, m_pBtnBarStop})
            b->setEnabled(playing);
        updatePlayButton(state);
    }
    // Snapshot and record need a playing window and the right for its channel, locked or not.
    m_pBtnBarSnap->setEnabled(playing && KXChannelRights::allows(KXChannelRight::Capture, state.channel));
    m_pBtnBarRecord->setEnabled(playing && KXChannelRights::allows(KXChannelRight::Record, state.channel));
}

void KXPlaybackBarBase::updateRecordState(bool recording)
{
    setRecordPicture(recording);
}

void KXPlaybackBarBase::updateBtnZoomState()
{
    KXBarWindowState state;
    if (!boundWindow(state))
        return;
    applyZoomVisibility();
    // isHidden rather than !isVisible: inside a hidden bar no button is visible, and the zoom
    // cursor would be lost although zoom is supported.
    if (m_pBtnBarZoom->isHidden())
        changeAppCursor(QCursor(Qt::ArrowCursor));
}

void KXPlaybackBarBase::applyZoomVisibility()
{
    KXBarWindowState state;
    if (!boundWindow(state))
        return;
    // A window without a channel, or a channel without a device, counts as having no zoom.
    DeviceIteminfo *entry = state.channel ? state.channel->getDevice() : nullptr;
    m_pBtnBarZoom->setVisible(entry && entry->isSupportVideoZoom());
}

void KXPlaybackBarBase::updatePlayButton(const KXBarWindowState &state)
{
    // The button shows what a click would do next: pause while running, play when paused or
    // stopped.
    m_bPauseShown = state.playing && !state.paused;
    // The whole button is dressed again because the tooltip changes along with the picture.
    dress(m_pBtnBarPlay, m_bPauseShown ? kUiPause : kUiPlay, m_bPauseShown ? kPausePicture : kPlayPicture,
          kStripKind, true);
}

void KXPlaybackBarBase::setSoundPicture(bool on)
{
    setStrip(m_pBtnBarSound, on ? kVolumePicture : kMutePicture);
}

void KXPlaybackBarBase::setRecordPicture(bool recording)
{
    // The record button is not checkable, so its picture is what tells a running recording from an
    // idle one.
    setStrip(m_pBtnBarRecord, recording ? kRecordingPicture : kRecordPicture);
}
