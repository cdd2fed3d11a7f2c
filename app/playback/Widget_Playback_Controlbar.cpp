#include "Widget_Playback_Controlbar.h"

#include <QApplication>
#include <QCursor>
#include <QPixmap>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "Widget_Playback_Video.h"
#include "widgets/Widget_Video_Controlbar.h"
#include "devices/kxChannelData.h"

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

Widget_Playback_Controlbar::Widget_Playback_Controlbar(QWidget *parent) : QWidget(parent)
{
    CreateWidget();
    CreateConnection();
}

Widget_Playback_Controlbar::~Widget_Playback_Controlbar()
{
    delete m_pVideoControlbar.data(); // with snapshot, record and zoom
    for (SSToolButton *hidden :
         {m_pBtnBarSound, m_pBtnBarPlay, m_pBtnBarStop, m_pBtnBarSingle, m_pBtnBarFaster, m_pBtnBarSlower})
        delete hidden;
}

void Widget_Playback_Controlbar::CreateWidget()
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
    m_pVideoControlbar = new Widget_Video_Controlbar(parentWidget(), shown, true);
    m_pVideoControlbar->setObjectName(QStringLiteral("previewControlBar"));
    m_pVideoControlbar->hide();
}

void Widget_Playback_Controlbar::CreateConnection()
{
    const struct
    {
        SSToolButton *button;
        void (Widget_Playback_Controlbar::*handler)(bool);
    } handlers[] = {
        {m_pBtnBarSnap, &Widget_Playback_Controlbar::onSnapClicked},
        {m_pBtnBarRecord, &Widget_Playback_Controlbar::onRecordClicked},
        {m_pBtnBarZoom, &Widget_Playback_Controlbar::onZoomClicked},
        {m_pBtnBarSound, &Widget_Playback_Controlbar::onSoundClicked},
        {m_pBtnBarPlay, &Widget_Playback_Controlbar::onPlayClicked},
        {m_pBtnBarStop, &Widget_Playback_Controlbar::onStopClicked},
        {m_pBtnBarFaster, &Widget_Playback_Controlbar::onFasterClicked},
        {m_pBtnBarSlower, &Widget_Playback_Controlbar::onSlowerClicked},
        {m_pBtnBarSingle, &Widget_Playback_Controlbar::onSingleClicked},
    };
    for (const auto &h : handlers)
        connect(h.button, &QAbstractButton::clicked, this, h.handler);
    // The bar lays its row out on every show; the zoom button must be in or out before that.
    connect(m_pVideoControlbar, &Widget_Video_Controlbar::updateBtnStatus, this,
            &Widget_Playback_Controlbar::applyZoomVisibility);
}

Widget_Playback_Video *Widget_Playback_Controlbar::curVideoWidget() const
{
    return m_pCurVideo;
}

Widget_Video_Controlbar *Widget_Playback_Controlbar::getVideoControlbar() const
{
    return m_pVideoControlbar;
}

void Widget_Playback_Controlbar::setCurVideoWidget(Widget_Playback_Video *video)
{
    m_pCurVideo = video;
}

void Widget_Playback_Controlbar::setSyncPlay(bool on)
{
    m_bSyncPlayback = on;
}

void Widget_Playback_Controlbar::setParent1(QWidget *widget)
{
    m_pParent1 = widget;
}

int Widget_Playback_Controlbar::locateControlBar(Widget_Playback_Video *)
{
    return 0;
}

bool Widget_Playback_Controlbar::eventFilter(QObject *watched, QEvent *event)
{
    return QObject::eventFilter(watched, event);
}

void Widget_Playback_Controlbar::hideControlbar(bool hide)
{
    if (!m_pVideoControlbar)
        return;
    if (hide) {
        if (m_pVideoControlbar->isHidden())
            return;
        m_pVideoControlbar->hide();
        if (m_pVideoControlbar->isShowMenu())
            m_pVideoControlbar->setMenuHide();
        if (m_pCurVideo)
            m_pCurVideo->controlBarEnter(false, m_pVideoControlbar->height());
        return;
    }
    if (!m_pCurVideo)
        return;
    updateControlBar(m_pCurVideo);
    m_pVideoControlbar->show();
    m_pCurVideo->controlBarEnter(true, m_pVideoControlbar->height());
    updateBtnZoomState();
}

void Widget_Playback_Controlbar::updateControlBar(Widget_Playback_Video *video)
{
    if (!video)
        return;
    if (video->isZoom()) {
        const QPixmap zoom(ResFun::GetPngResUrlByName(QStringLiteral("preview/zoom_mouse_icon"), true));
        changeAppCursor(QCursor(zoom, zoom.width() / 2, zoom.height() / 2));
    } else {
        changeAppCursor(QCursor(Qt::ArrowCursor));
    }
    setRecordPicture(video->isRecording());
    setSoundPicture(video->isSoundOn());

    const bool playing = video->isPlaying();
    if (m_bSyncPlayback) {
        for (SSToolButton *b :
             {m_pBtnBarSlower, m_pBtnBarPlay, m_pBtnBarStop, m_pBtnBarSingle, m_pBtnBarFaster})
            b->setEnabled(false);
        m_pBtnBarZoom->setEnabled(playing);
    } else {
        m_pBtnBarPlay->setEnabled(true);
        for (SSToolButton *b : {m_pBtnBarZoom, m_pBtnBarSound, m_pBtnBarSingle, m_pBtnBarFaster,
                                m_pBtnBarSlower, m_pBtnBarStop})
            b->setEnabled(playing);
        updatePlayButton(video);
    }
    kxChannelData *channel = video->getChannel();
    m_pBtnBarSnap->setEnabled(playing && KXChannelRights::allows(KXChannelRight::Capture, channel));
    m_pBtnBarRecord->setEnabled(playing && KXChannelRights::allows(KXChannelRight::Record, channel));
}

void Widget_Playback_Controlbar::updateRecordState(bool recording)
{
    setRecordPicture(recording);
}

void Widget_Playback_Controlbar::updateBtnZoomState()
{
    if (!m_pCurVideo)
        return;
    applyZoomVisibility();
    if (m_pBtnBarZoom->isHidden())
        changeAppCursor(QCursor(Qt::ArrowCursor));
}

void Widget_Playback_Controlbar::applyZoomVisibility()
{
    if (!m_pCurVideo)
        return;
    kxChannelData *channel = m_pCurVideo->getChannel();
    DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    m_pBtnBarZoom->setVisible(entry && entry->isSupportVideoZoom());
}

Widget_Playback_Video *Widget_Playback_Controlbar::actingWindow()
{
    if (!m_pCurVideo)
        return nullptr;
    m_pCurVideo->setSelected(true);
    return m_pCurVideo;
}

void Widget_Playback_Controlbar::onSnapClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->capture();
}

void Widget_Playback_Controlbar::onRecordClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow()) {
        video->record();
        setRecordPicture(video->isRecording());
    }
}

void Widget_Playback_Controlbar::onZoomClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->videoZoom();
}

void Widget_Playback_Controlbar::onSoundClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow()) {
        if (video->isSoundOn())
            video->closeSound();
        else
            video->openSound();
        setSoundPicture(video->isSoundOn());
    }
}

void Widget_Playback_Controlbar::onPlayClicked(bool)
{
    Widget_Playback_Video *video = actingWindow();
    if (!video)
        return;
    if (m_bPauseShown)
        video->pause(QStringLiteral("pause"));
    else if (video->isPlaying() && video->isPause())
        video->pause(QStringLiteral("normal")); // play() leaves an open session alone: a paused one resumes
    else
        video->play();
    updatePlayButton(video);
}

void Widget_Playback_Controlbar::onStopClicked(bool)
{
    Widget_Playback_Video *video = actingWindow();
    if (!video)
        return;
    video->stop();
    if (!video->isPlaying()) {
        setSoundPicture(false);
        setRecordPicture(false);
    }
}

void Widget_Playback_Controlbar::onFasterClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->faster();
}

void Widget_Playback_Controlbar::onSlowerClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->slower();
}

void Widget_Playback_Controlbar::onSingleClicked(bool)
{
    if (Widget_Playback_Video *video = actingWindow())
        video->single();
}

void Widget_Playback_Controlbar::updatePlayButton(Widget_Playback_Video *video)
{
    m_bPauseShown = video->isPlaying() && !video->isPause();
    dress(m_pBtnBarPlay, m_bPauseShown ? kUiPause : kUiPlay, m_bPauseShown ? kPausePicture : kPlayPicture,
          kStripKind, true);
}

void Widget_Playback_Controlbar::setSoundPicture(bool on)
{
    setStrip(m_pBtnBarSound, on ? kVolumePicture : kMutePicture);
}

void Widget_Playback_Controlbar::setRecordPicture(bool recording)
{
    setStrip(m_pBtnBarRecord, recording ? kRecordingPicture : kRecordPicture);
}
