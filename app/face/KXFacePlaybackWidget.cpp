/*
 * Shows a snapshot and, on request, plays the record from that moment in the same place.
 * setPlaybackParam chooses picture, channel and time; OnPlayBtnClick opens a remote play session
 * on the channel's device, and the session's status comes back through customEvent. Stop button,
 * end of file, failed stream, device logout, relay limit and destructor all end in OnStopBtnClick,
 * which closes the session and brings the snapshot back. m_hSession and m_bPlaying are set
 * together when a session opens and reset together there; m_bPlaying stays true during a pause.
 */
#include "KXFacePlaybackWidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"
#include "playback/KXPlaybackShared.h"
#include "playback/Widget_Video.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXFacePicWidget.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {
constexpr int kTextSingleFrame = 247;
constexpr int kTextNotPlayed = 679;
constexpr int kTextRelayLimit = 996;
// Five minutes, before kxcommon::scaledMs is applied where the timer is started.
constexpr quint64 kRelayLimitMs = 300000;
constexpr int kPlaySeconds = 10;
const char *const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

void setLook(SSToolButton *button, const char *picture)
{
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(picture), true), 3, 32, 6, 0);
    button->setIconSize(QSize(24, 24));
    button->setText(QString());
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
} // namespace

KXFacePlaybackWidget::KXFacePlaybackWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KXFacePlaybackWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 232);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_pWidgetPic = new KXFacePicWidget(this);
    m_pWidgetPic->setObjectName(QStringLiteral("m_pWidgetPic"));
    m_pWidgetVideo = new Widget_Video(this);
    m_pWidgetVideo->setObjectName(QStringLiteral("m_pWidgetVideo"));
    column->addWidget(m_pWidgetPic, 1);
    column->addWidget(m_pWidgetVideo, 1);

    m_pFrameCtrFacePB = new QFrame(this);
    m_pFrameCtrFacePB->setObjectName(QStringLiteral("m_pFrameCtrFacePB"));
    m_pFrameCtrFacePB->setFrameShape(QFrame::StyledPanel);
    m_pFrameCtrFacePB->setFrameShadow(QFrame::Raised);
    auto *row = new QHBoxLayout(m_pFrameCtrFacePB);
    row->setSpacing(4);
    // Adds each button to the row as it is made, so the order of the calls below is the order from
    // left to right.
    const auto button = [this, row](const char *name) {
        auto *made = new SSToolButton(m_pFrameCtrFacePB);
        made->setObjectName(QLatin1String(name));
        row->addWidget(made);
        return made;
    };
    m_pBtnSlow = button("m_pBtnSlow");
    m_pBtnPlay = button("m_pBtnPlay");
    m_pBtnPause = button("m_pBtnPause");
    m_pBtnStop = button("m_pBtnStop");
    m_pBtnFast = button("m_pBtnFast");
    m_pBtnSingle = button("m_pBtnSingle");
    auto *gap = new QLabel(m_pFrameCtrFacePB);
    gap->setMinimumWidth(10);
    row->addWidget(gap);
    m_pLabSpeed = new QLabel(m_pFrameCtrFacePB);
    m_pLabSpeed->setObjectName(QStringLiteral("faceCtrSpeed"));
    m_pLabSpeed->setMinimumHeight(30);
    row->addWidget(m_pLabSpeed);
    row->addStretch(1);
    m_pBtnSound = button("m_pBtnSound");
    m_pBtnFullScreen = button("m_pBtnFullScreen");
    column->addWidget(m_pFrameCtrFacePB);

    m_pRelayTimer = new QTimer(this);
    m_pRelayTimer->setSingleShot(true);
    connect(m_pRelayTimer, &QTimer::timeout, this, &KXFacePlaybackWidget::onRelayTimeout);

    setLook(m_pBtnPlay, "playback/Controlbar_play");
    setLook(m_pBtnPause, "playback/Controlbar_pause");
    setLook(m_pBtnStop, "playback/Controlbar_stop");
    setLook(m_pBtnSingle, "playback/Controlbar_single");
    setLook(m_pBtnFullScreen, "playback/Controlbar_fullScreen");
    showSoundImage();
    // The buttons start disabled because there is no channel yet; setPlaybackParam enables play
    // and full screen, and a started playback the rest.
    for (SSToolButton *each : {m_pBtnSlow, m_pBtnPlay, m_pBtnPause, m_pBtnStop, m_pBtnFast, m_pBtnSingle,
                               m_pBtnSound, m_pBtnFullScreen})
        each->setEnabled(false);
    m_pWidgetPic->m_bPlayMark = true;
    m_pWidgetPic->show();
    m_pWidgetPic->installEventFilter(this);
    m_pWidgetVideo->hide();
    m_pBtnSlow->hide();
    m_pBtnFast->hide();

    connect(m_pBtnPlay, &SSToolButton::clicked, this, &KXFacePlaybackWidget::OnPlayBtnClick);
    connect(m_pBtnPause, &SSToolButton::clicked, this, &KXFacePlaybackWidget::OnPauseBtnClick);
    connect(m_pBtnStop, &SSToolButton::clicked, this, &KXFacePlaybackWidget::OnStopBtnClick);
    connect(m_pBtnSingle, &SSToolButton::clicked, this, &KXFacePlaybackWidget::OnSingleBtnClick);
    connect(m_pBtnSound, &SSToolButton::clicked, this, &KXFacePlaybackWidget::OnSoundBtnClick);
    connect(m_pBtnFullScreen, &SSToolButton::clicked, this, &KXFacePlaybackWidget::OnFullScreenReq);
}

// Ends a running session while this object still exists, since startRemotePlay was given it as
// receiver. The child widgets that OnStopBtnClick uses are still alive here, as QWidget deletes
// them only after this body.
KXFacePlaybackWidget::~KXFacePlaybackWidget()
{
    OnStopBtnClick();
}

void KXFacePlaybackWidget::showSoundImage()
{
    setLook(m_pBtnSound, m_bSound ? "playback/Controlbar_volume" : "playback/Controlbar_mute");
}

// Without a channel the picture is still shown, but play and full screen are disabled and the
// device is cleared.
void KXFacePlaybackWidget::setPlaybackParam(kxChannelData *channel, const QDateTime &time,
                                            const QByteArray &picture)
{
    m_pWidgetPic->m_picData = picture;
    m_pWidgetPic->update();
    m_pBtnPlay->setEnabled(channel != nullptr);
    m_pBtnFullScreen->setEnabled(channel != nullptr);
    m_pChannel = channel;
    m_snapTime = time;
    DeviceIteminfo *entry = channel ? channel->getDevice() : nullptr;
    if (!entry) {
        m_pDevice = nullptr;
        return;
    }
    m_pDevice = entry->m_pDev;
    // Unique, because choosing another snapshot of the same device would otherwise connect a
    // second time. Connections to devices chosen earlier remain, so stopPlayBackStream has to
    // compare the device id.
    connect(entry, &DeviceIteminfo::DevLogout, this, &KXFacePlaybackWidget::stopPlayBackStream,
            Qt::UniqueConnection);
}

// Serves both as start and as resume. The view and the buttons switch to playing before the
// session is requested; if none opens, OnStopBtnClick switches them back.
void KXFacePlaybackWidget::OnPlayBtnClick()
{
    m_pWidgetPic->hide();
    m_pWidgetVideo->show();
    m_pBtnPlay->setEnabled(false);
    for (SSToolButton *each : {m_pBtnPause, m_pBtnStop, m_pBtnSingle, m_pBtnSound})
        each->setEnabled(true);
    m_pLabSpeed->clear();
    if (!m_pChannel)
        return;
    // True during a pause or single-frame stepping too, so the press returns the existing session
    // to normal speed instead of opening a second one.
    if (m_bPlaying) {
        pause(QStringLiteral("normal"));
        return;
    }
    DeviceIteminfo *entry = m_pChannel->getDevice();
    // A device that logged in again since the snapshot was chosen has a new device object.
    if (entry && entry->m_pDev)
        m_pDevice = entry->m_pDev;
    QJsonObject request;
    request.insert(QStringLiteral("channel"), double(m_pChannel->getChNo()));
    // Above the range of a 32-bit int, so it is passed as a double.
    request.insert(QStringLiteral("record type"), double(4294967295.0));
    request.insert(QStringLiteral("stream type"), QStringLiteral("main stream"));
    request.insert(QStringLiteral("begin time"), m_snapTime.toString(QLatin1String(kTimeFormat)));
    // addSecs carries into the date: a snapshot at 23:59:55 asks for a record ending at 00:00:05
    // on the next day.
    request.insert(QStringLiteral("end time"),
                   m_snapTime.addSecs(kPlaySeconds).toString(QLatin1String(kTimeFormat)));
    request.insert(QStringLiteral("sync play"), 0);
    kx_session_handle session = nullptr;
    if (m_pDevice) {
        _Stream_Params_ params;
        // Status events for this session come back to this object and are handled in customEvent.
        params.receiver = this;
        params.user = this;
        params.request = compact(request);
        // winId makes Qt create a native window for the video widget if it has none yet.
        params.window = reinterpret_cast<void *>(m_pWidgetVideo->winId());
        session = m_pDevice->startRemotePlay(params);
    }
    if (!session) {
        // Nothing plays: say so and show the snapshot again rather than an empty video area.
        OnStopBtnClick();
        if (Model_MsgHelper *helper = Msg())
            *helper << LoadStringFromID(kTextNotPlayed);
        return;
    }
    m_hSession = session;
    m_bPlaying = true;
    m_pWidgetVideo->setRender(true);
    // The limit runs from the start of the session, and pausing does not stop the timer.
    if (entry && entry->m_nRelayMode == 1)
        m_pRelayTimer->start(int(kxcommon::scaledMs(kRelayLimitMs)));
}

// Sends the given operation to the device and records it in m_bPause only when the call returns 0
// or more. An accepted "pause" sets the flag, an accepted "normal" clears it, and a refused call
// leaves it as it was.
void KXFacePlaybackWidget::pause(const QString &operation)
{
    if (!m_bPlaying || !m_pChannel || !m_pDevice)
        return;
    QJsonObject mode;
    mode.insert(QStringLiteral("operation type"), operation);
    if (m_pDevice->setPlayMode(m_hSession, compact(mode)) >= 0)
        m_bPause = operation == QLatin1String("pause");
}

void KXFacePlaybackWidget::OnPauseBtnClick()
{
    pause(QStringLiteral("pause"));
    // The buttons follow the flag and not the press, so a refused pause leaves Pause available.
    if (m_bPause) {
        m_pBtnPlay->setEnabled(true);
        m_pBtnPause->setEnabled(false);
        m_pLabSpeed->clear();
    }
}

// Play is enabled first because it is the way back from single frames: with m_bPlaying still true,
// OnPlayBtnClick sends "normal".
void KXFacePlaybackWidget::OnSingleBtnClick()
{
    m_pBtnPlay->setEnabled(true);
    if (!m_pChannel || !m_pDevice || !m_hSession)
        return;
    QJsonObject mode;
    mode.insert(QStringLiteral("operation type"), QStringLiteral("single frame"));
    if (m_pDevice->setPlayMode(m_hSession, compact(mode)) == 0)
        m_pLabSpeed->setText(LoadStringFromID(kTextSingleFrame));
}

void KXFacePlaybackWidget::OnSoundBtnClick()
{
    if (m_pChannel && m_hSession && m_pDevice) {
        // Passes 0 to switch the sound off and 1 to switch it on. The flag flips only if the call
        // does not return -1, so the icon drawn below keeps matching the last accepted state.
        if (m_pDevice->soundControl(m_hSession, m_bSound ? 0 : 1) != -1)
            m_bSound = !m_bSound;
    }
    showSoundImage();
}

// May be called with nothing playing, as after a failed start or from the destructor:
// stopRemotePlay runs only with a session, and clearing the handle keeps a second call from
// stopping it again.
void KXFacePlaybackWidget::OnStopBtnClick()
{
    // A relay limit belongs to the session it was started for, never to a later one.
    m_pRelayTimer->stop();
    // Has to come before the handle is cleared, since OnSoundBtnClick does nothing without a
    // session and the sound flag would carry over to the next playback.
    if (m_bSound)
        OnSoundBtnClick();
    m_bPlaying = false;
    m_bPause = false;
    m_pWidgetVideo->setRender(false);
    if (m_pDevice && m_hSession) {
        m_pDevice->stopRemotePlay(m_hSession);
        m_pLabSpeed->clear();
    }
    m_hSession = nullptr;
    m_pWidgetPic->show();
    m_pWidgetVideo->hide();
    m_pBtnPlay->setEnabled(true);
    for (SSToolButton *each : {m_pBtnPause, m_pBtnStop, m_pBtnSingle, m_pBtnSound})
        each->setEnabled(false);
}

// The type is checked first because the cast to QDevDataEvent is valid for this event type only.
void KXFacePlaybackWidget::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(KXEvRemotePlaybackStatus))
        return;
    const QString status = KXPlaybackShared::playbackStatus(static_cast<const QDevDataEvent *>(event));
    if (status == QLatin1String("file play end")) {
        OnStopBtnClick();
    } else if (status == QLatin1String("open stream failed") && m_hSession) {
        // The device refused the record: back to the snapshot, and say so.
        OnStopBtnClick();
        if (Model_MsgHelper *helper = Msg())
            *helper << LoadStringFromID(kTextNotPlayed);
    }
}

// A chno of -1 stands for the whole device. Otherwise only the matching channel stops: with
// channel 3 of device 7 chosen, (7, -1) and (7, 3) stop playback, while (7, 4) and any other
// device do not.
void KXFacePlaybackWidget::stopPlayBackStream(quint64 devId, qint32 chno)
{
    if (!m_pChannel)
        return;
    DeviceIteminfo *entry = m_pChannel->getDevice();
    if (entry && entry->m_nDevID == devId && (chno == -1 || quint64(chno) == m_pChannel->getChNo()))
        OnStopBtnClick();
}

void KXFacePlaybackWidget::onRelayTimeout()
{
    if (!m_hSession)
        return;
    if (Model_MsgHelper *helper = Msg())
        helper->Popinfo(LoadStringFromID(kTextRelayLimit), 0);
    OnStopBtnClick();
}

// A double click on a non-empty snapshot asks for full screen just as the button does. The event
// is not consumed here but goes on to the base class.
bool KXFacePlaybackWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pWidgetPic && event->type() == QEvent::MouseButtonDblClick &&
        !m_pWidgetPic->m_picData.isEmpty())
        emit OnFullScreenReq();
    return QWidget::eventFilter(watched, event);
}
