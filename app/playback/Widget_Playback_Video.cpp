/*
 * Plays one channel's remote recording in one window and shows its time and speed in the title
 * bar. A channel, a time control and the record range are set first; play() then sends them to the
 * device as JSON and gets a session handle, which the speed, sound and seek calls use until
 * endSession() clears it. While playing, a timer polls the device for the play time and moves the
 * timeline pointer, and status events from the device arrive in customEvent(). Windows of one page
 * share the selected window through m_pIndexObject, and drops on a window are turned into signals.
 */
#include "Widget_Playback_Video.h"

#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <json/json.h>

#include <algorithm>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXDragData.h"
#include "settings/KXEventTypes.h"
#include "KXPlaybackShared.h"
#include "KxIndexObject.h"
#include "devices/KxTreeView.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "widgets/ResFun.h"
#include "Widget_Playback_Controlbar.h"
#include "Widget_Playback_TimeCtrl.h"
#include "Widget_Video.h"
#include "widgets/Widget_Video_Controlbar.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "kxcommon/TimeScale.h"

namespace {

constexpr int kTextNoPlaybackRight = 255;
constexpr int kTextWindow = 314;
constexpr int kTextRelayLimit = 996;
constexpr int kTextDevicePlayback = 1146;
constexpr int kTextNoReverse = 1147;
constexpr int kTextDecoderFailed = 1227;

constexpr int kDragPixmapHeight = 30;
const QPoint kDragHotSpot(20, 13);
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kZeroTime = QStringLiteral("0000-00-00 00:00:00");
const QString kNormalFrame = QStringLiteral("normal frame");
const QString kFisheyeFrame = QStringLiteral("fisheye frame");

struct SpeedText
{
    const char *label;
    const char *operation;
};

// reverse() indexes this table with m_iReverseStep and wraps after five rows, so a change in the
// number of rows needs its bound and modulus changed too. The label goes to the title bar, the
// operation to the device.
const SpeedText kReverseSteps[] = {
    {"<<1x", "1 times reverse"}, {"<<2x", "2 times reverse"},   {"<<4x", "4 times reverse"},
    {"<<8x", "8 times reverse"}, {"<<16x", "16 times reverse"},
};

QString compactJson(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return QString::fromStdString(Json::writeString(builder, value));
}

// QDataStream writes the index as four big-endian bytes, so window 3 becomes 00 00 00 03.
// decodeWindowDrag() must read the same layout.
QByteArray encodeWindowDrag(qint32 index)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << index;
    return data;
}

bool decodeWindowDrag(const QByteArray &data, qint32 *index)
{
    // The exact size is required, so a shorter or longer payload is refused before anything is
    // read and *index keeps the caller's value.
    if (data.size() != int(sizeof(qint32)))
        return false;
    QDataStream stream(data);
    stream >> *index;
    return stream.status() == QDataStream::Ok;
}

void showMessage(int textId)
{
    Msg() << LoadStringFromID(textId);
}

} // namespace

Widget_Playback_Video::Widget_Playback_Video(QWidget *parent, KxIndexObject *index)
    : QFrame(parent), m_pIndexObject(index)
{
    std::fill(std::begin(m_szPlayTime), std::end(m_szPlayTime), '\0');
    // Builds m_ui first, because the stretch and the control bar below are added to its vertical
    // layout.
    setupUi();
    m_pRelayTimer = new QTimer(this);
    m_pRelayTimer->setSingleShot(true);
    connect(m_pRelayTimer, &QTimer::timeout, this, &Widget_Playback_Video::onRelayTimeout);

    m_pVideo = new Widget_Video(this);
    m_pVideo->setObjectName(QStringLiteral("video"));
    // Events of the surface pass through eventFilter() before the surface handles them; the zoom
    // and fisheye handling there depends on this.
    m_pVideo->installEventFilter(this);

    // The surface is placed by placeVideo alone (the frame's margins would shrink it); the stretch keeps
    // its room in the layout.
    m_ui.verticalLayout->addStretch(1);
    // Created without a parent, so no QObject tree deletes it and the destructor has to.
    m_pCtrlBar = new Widget_Playback_Controlbar(nullptr);
    m_pCtrlBar->hideControlbar(true);
    m_pCtrlBar->setCurVideoWidget(this);
    m_ui.verticalLayout->addWidget(m_pCtrlBar->getVideoControlbar());

    m_pTitleTimer = new QTimer(this);
    m_pTitleTimer->setInterval(kTitleIntervalMs);
    connect(m_pTitleTimer, &QTimer::timeout, this, &Widget_Playback_Video::SetTitelTime);
    m_strFrameMode = kNormalFrame;
}

Widget_Playback_Video::~Widget_Playback_Video()
{
    // The session's events and draw callbacks carry this window: end it before the window goes.
    m_pRelayTimer->stop();
    m_pTitleTimer->stop();
    endSession();
    // The selection is a plain shared pointer. If it still named this window, the next
    // setSelected() on another window would call selected(false) on a destroyed object.
    if (m_pIndexObject && m_pIndexObject->m_pCurSelectedVideo == this)
        m_pIndexObject->m_pCurSelectedVideo = nullptr;
    delete m_pCtrlBar;
    m_pCtrlBar = nullptr;
}

void Widget_Playback_Video::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_Playback_Video"));
    resize(400, 269);
    setStyleSheet(QString());
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setWindowTitle(QCoreApplication::translate("Widget_Playback_Video", "Frame"));

    m_ui.verticalLayout = new QVBoxLayout(this);
    m_ui.verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_ui.verticalLayout->setSpacing(0);
    m_ui.verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_ui.titlebar = new QWidget(this);
    m_ui.titlebar->setObjectName(QStringLiteral("titlebar"));
    // Equal minimum and maximum heights fix the title bar at kTitleHeight, the same value
    // placeVideo() uses for the top of the picture.
    m_ui.titlebar->setMinimumSize(0, kTitleHeight);
    m_ui.titlebar->setMaximumSize(16777215, kTitleHeight);
    m_ui.titlebar->setStyleSheet(QString());
    m_ui.horizontalLayout_2 = new QHBoxLayout(m_ui.titlebar);
    m_ui.horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_ui.horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
    m_ui.window = new QLabel(QStringLiteral("Window01"), m_ui.titlebar);
    m_ui.window->setObjectName(QStringLiteral("window"));
    m_ui.horizontalLayout_2->addWidget(m_ui.window);
    m_ui.horizontalLayout_2->addItem(new QSpacerItem(233, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ui.horizontalLayout = new QHBoxLayout();
    m_ui.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    int left = 0, top = 0, bottom = 0;
    // The current margins are read back so that only the right one changes, to 3 pixels.
    m_ui.horizontalLayout->getContentsMargins(&left, &top, nullptr, &bottom);
    m_ui.horizontalLayout->setContentsMargins(left, top, 3, bottom);
    m_ui.datetime = new QLabel(kZeroTime, m_ui.titlebar);
    m_ui.datetime->setObjectName(QStringLiteral("datetime"));
    m_ui.horizontalLayout->addWidget(m_ui.datetime);
    m_ui.horizontalLayout->addItem(new QSpacerItem(13, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ui.speed = new QLabel(QString(), m_ui.titlebar);
    m_ui.speed->setObjectName(QStringLiteral("speed"));
    m_ui.horizontalLayout->addWidget(m_ui.speed);
    m_ui.horizontalLayout_2->addLayout(m_ui.horizontalLayout);
    m_ui.verticalLayout->addWidget(m_ui.titlebar);
    // The speed label shares the date label's style rules.
    m_ui.speed->setObjectName(QStringLiteral("datetime"));

    setAcceptDrops(true);
    setAttribute(Qt::WA_MouseTracking);
}

// ---- set-up ------------------------------------------------------------------------------------------

void Widget_Playback_Video::setWndIndex(int index)
{
    m_iWndIndex = index;
    // The index counts from 0 and the label from 1, so index 0 is shown as window 1.
    m_ui.window->setText(LoadStringFromID(kTextWindow).arg(index + 1));
}

void Widget_Playback_Video::setTimeControl(Widget_Playback_TimeCtrl *timeCtrl)
{
    m_pTimeCtrl = timeCtrl;
}

void Widget_Playback_Video::setChannel(kxChannelData *channel)
{
    // The old channel's device must no longer stop this window once another channel is shown.
    // Without this, each change of channel would also leave one more connection behind.
    disconnect(m_logoutConnection);
    m_pChannel = channel;
    // A null channel clears the channel and the logout connection but leaves m_pDevice as it was.
    if (!channel)
        return;
    if (DeviceIteminfo *entry = channel->getDevice()) {
        m_pDevice = entry->m_pDev;
        m_logoutConnection =
            connect(entry, &DeviceIteminfo::DevLogout, this, &Widget_Playback_Video::stopPlayBackStream);
    }
}

kxChannelData *Widget_Playback_Video::getChannel() const
{
    return m_pChannel;
}

devBase *Widget_Playback_Video::device() const
{
    return m_pDevice;
}

// Just stores the range for the next play(); a running session is not touched. beginTime has to
// follow kTimeFormat, because changeVideoPlayTime() parses it to find the day.
void Widget_Playback_Video::setStartRecoedInfo(QString beginTime, QString endTime, QString streamType,
                                               quint64 recordType)
{
    m_strBeginTime = beginTime;
    m_strEndTime = endTime;
    m_strStreamType = streamType;
    m_uRecordType = recordType;
}

void Widget_Playback_Video::showVideoCtrlBar(bool on)
{
    m_bCtrlBar = on;
    if (!on)
        m_pChannel = nullptr;
}

void Widget_Playback_Video::hideTitleBar()
{
    m_ui.titlebar->hide();
}

void Widget_Playback_Video::closeWnd()
{
    if (m_pChannel)
        m_pChannel->stopRemoteRecordSearch(m_pDevice, 2);
}

QString Widget_Playback_Video::titleTime() const
{
    return m_ui.datetime->text();
}

QString Widget_Playback_Video::speedText() const
{
    return m_ui.speed->text();
}

// ---- selection ---------------------------------------------------------------------------------------

Widget_Playback_Video *Widget_Playback_Video::selectedWindow() const
{
    return m_pIndexObject ? m_pIndexObject->m_pCurSelectedVideo : nullptr;
}

// A fisheye window takes no part in the shared selection: this is false for it, and setSelected()
// returns at once.
bool Widget_Playback_Video::isSelectWnd() const
{
    return !m_bFisheyeWnd && m_pIndexObject && selectedWindow() == this;
}

bool Widget_Playback_Video::isSelectedGridWnd() const
{
    return isSelectWnd();
}

void Widget_Playback_Video::selected(bool on)
{
    setStyleSheet(KXPlaybackShared::selectionBorder("Widget_Playback_Video", on));
}

void Widget_Playback_Video::soundOffForDeselect()
{
    if (!m_bSound || !m_pChannel || !m_hPlaySession || !m_pDevice)
        return;
    // The flag and the signal follow the device: when it does not answer 0, m_bSound stays true
    // and the sound still counts as on.
    if (m_pDevice->soundControl(m_hPlaySession, 0) == 0) {
        m_bSound = false;
        emit updateVideoSound(false);
    }
}

void Widget_Playback_Video::setSelected(bool on)
{
    if (m_bFisheyeWnd || !m_pIndexObject)
        return;
    Widget_Playback_Video *previous = selectedWindow();
    // Selecting the window that is already selected changes nothing and just publishes its speed
    // again, with single-frame stepping reported as its own code.
    if (previous == this) {
        emit updateVideoSpeed(quint32(m_bSingleFrame ? kSpeedSingleFrame : m_iSpeed));
        return;
    }
    // The old window loses its border and its sound before the new one takes over, so the sound
    // does not stay with a window the user has left.
    if (previous) {
        previous->selected(false);
        previous->soundOffForDeselect();
    }
    if (!on) {
        m_pIndexObject->m_pCurSelectedVideo = nullptr;
        return;
    }
    selected(true);
    // Set before the signals go out, so that a slot that reads the shared selection already finds
    // this window.
    m_pIndexObject->m_pCurSelectedVideo = this;
    emit curIndexChanged(m_iWndIndex);
    emit updateVideoSpeed(quint32(m_iSpeed));
}

// ---- playback ----------------------------------------------------------------------------------------

void Widget_Playback_Video::play()
{
    // Without recorded segments for this window there is nothing to request, so play() returns
    // with no message.
    if (!m_pChannel || !m_pTimeCtrl || m_pTimeCtrl->getAllRecFilesCount(m_iWndIndex) == 0)
        return;
    if (!KXChannelRights::allows(KXChannelRight::Playback, m_pChannel)) {
        showMessage(kTextNoPlaybackRight);
        return;
    }
    // A second play() on a running session does nothing; opening another would overwrite the
    // handle, and the first session could no longer be stopped.
    if (m_hPlaySession)
        return;
    DeviceIteminfo *entry = m_pChannel->getDevice();
    // A device that logged in again has a new device object.
    if (entry && entry->m_pDev)
        m_pDevice = entry->m_pDev;
    if (!m_pDevice)
        return;

    Json::Value request;
    request["channel"] = Json::UInt64(m_pChannel->getChNo());
    request["record type"] = Json::UInt64(m_uRecordType);
    request["stream type"] = m_strStreamType.toStdString();
    request["begin time"] = m_strBeginTime.toStdString();
    request["end time"] = m_strEndTime.toStdString();
    request["sync play"] = m_bSyncPlay;

    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = compactJson(request);
    // winId() gives the surface a native window if it has none yet, and the session receives that
    // handle to draw into.
    params.window = reinterpret_cast<void *>(m_pVideo->winId());
    params.drawCallback = &Widget_Playback_Video::playbackDrawCallback;
    m_hPlaySession = m_pDevice->startRemotePlay(params);
    // A null handle means that the device started nothing. The playing flag, the timers and the
    // timeline pointer are set only below, so the window still counts as stopped.
    if (!m_hPlaySession)
        return;
    // Remembers which device object opened the session. A later login can replace m_pDevice, and
    // endSession() must give the handle back to the object it came from.
    m_pSessionDevice = m_pDevice;
    publishDrawState();

    m_bPlaying = true;
    m_bPause = false;
    m_pTitleTimer->start();
    m_pVideo->setRender(true);
    m_pTimeCtrl->ShowPointer(m_iWndIndex, true, m_bSyncPlay);
    m_iPlayState = 2;
    if (isSelectedGridWnd())
        emit updateVideoSpeed(quint32(m_iSpeed));

    // Playback in relay mode 1 is limited in time: the single-shot timer runs once for
    // kRelayLimitMs, put through scaledMs(), and onRelayTimeout() then tells the user and stops
    // the window.
    if (entry && entry->m_nRelayMode == 1)
        m_pRelayTimer->start(int(kxcommon::scaledMs(kRelayLimitMs)));
}

void Widget_Playback_Video::onRelayTimeout()
{
    if (!m_hPlaySession)
        return;
    if (Model_MsgHelper *helper = Msg())
        helper->Popinfo(LoadStringFromID(kTextRelayLimit), 0);
    stop();
}

// Ends the session once. The handle and device are copied to locals and the members cleared before
// stopRemotePlay() runs, so a nested or repeated call finds a null handle and returns. The device
// that opened the session is preferred, with m_pDevice as the fallback.
void Widget_Playback_Video::endSession()
{
    if (!m_hPlaySession)
        return;
    kx_session_handle session = m_hPlaySession;
    devBase *device = m_pSessionDevice ? m_pSessionDevice.data() : m_pDevice.data();
    m_hPlaySession = nullptr;
    m_pSessionDevice = nullptr;
    // The draw callback leaves the session alone from here on.
    publishDrawState();
    // A synchronous session is the page's to end.
    if (!m_bSyncPlay && device)
        device->stopRemotePlay(session);
}

// Returns the window to its idle state. Stopping a playing window arms restorePlay(); calling
// stop() again on the idle window disarms it.
void Widget_Playback_Video::stop()
{
    if (!m_bPlaying) {
        m_bRestorable = false;
        return;
    }
    m_bRestorable = true;
    // A cut meant for this playback must not end the next one.
    m_pRelayTimer->stop();
    // Sound is turned off here because soundControl() needs the handle, which endSession() clears
    // further down.
    if (m_bSound && m_pChannel && m_hPlaySession && m_pDevice) {
        if (m_pDevice->soundControl(m_hPlaySession, 0) == 0) {
            m_bSound = false;
            emit updateVideoSound(false);
        }
    }
    if (m_bRecording)
        record();
    if (m_bZoom)
        videoZoom();

    m_bPlaying = false;
    m_bPause = false;
    m_bFisheye = false;
    m_iSpeed = kSpeedNormal;
    // Step 5 is the neutral middle: slower() goes from it to 4 and faster() to 6.
    m_iSlowStep = 5;
    m_iFastStep = 5;
    m_iPlayState = 0;
    // The player goes first, so that the dark fill is the last thing drawn.
    endSession();
    m_pVideo->setRender(false);

    // Has to be read before the label is reset to kZeroTime below, since restorePlay() seeks to
    // this text.
    m_strLastPlayTime = m_ui.datetime->text();
    m_pTitleTimer->stop();
    m_ui.speed->clear();
    m_ui.datetime->setText(kZeroTime);
    if (m_pTimeCtrl) {
        m_pTimeCtrl->ShowPointer(m_iWndIndex, false, m_bSyncPlay);
        m_pTimeCtrl->SetPointerPos(m_iWndIndex, 0, 0, 0, m_bSyncPlay);
    }
    // A fisheye window is never the selected grid window, so it reports its speed through a signal
    // of its own.
    if (m_bFisheyeWnd)
        emit updateFisheyeWidgetSpeed(uchar(kSpeedNormal));
    else if (isSelectedGridWnd())
        emit updateVideoSpeed(quint32(kSpeedNormal));
}

void Widget_Playback_Video::stopTimer()
{
    if (m_pTitleTimer->isActive())
        m_pTitleTimer->stop();
}

// Starts playback again and seeks to the time at which stop() left off. It works only after a
// stop() that found the window playing.
void Widget_Playback_Video::restorePlay()
{
    if (!m_pDevice || !m_bRestorable)
        return;
    play();
    // play() can return without a session, for example when no segments are left or the right is
    // missing, so the handle is checked again before the seek.
    if (m_hPlaySession && m_pDevice)
        m_pDevice->switchRemotePlayTime(m_hPlaySession, m_strLastPlayTime);
}

// Seeks within the day of the begin time. IsValidTime() is asked last, after the null test on
// m_pTimeCtrl, and a time it refuses leaves playback where it is.
void Widget_Playback_Video::changeVideoPlayTime(QTime time)
{
    if (!m_bPlaying || !m_hPlaySession || !m_pDevice || !m_pTimeCtrl ||
        !m_pTimeCtrl->IsValidTime(m_iWndIndex, time))
        return;
    // The day comes from the begin time and only the clock part is replaced: a begin time at
    // 08:00:00 and a requested 13:20:05 give the same day at 13:20:05.
    QDateTime at = QDateTime::fromString(m_strBeginTime, kTimeFormat);
    at.setTime(time);
    m_pDevice->switchRemotePlayTime(m_hPlaySession, at.toString(kTimeFormat));
}

// Runs on each tick of the title timer and asks the device for the current play time. A negative
// answer leaves the last time on display.
void Widget_Playback_Video::SetTitelTime()
{
    if (!m_bPlaying || !m_pDevice || !m_hPlaySession)
        return;
    if (m_pDevice->getRemotePlayTime(m_hPlaySession, m_szPlayTime, int(sizeof(m_szPlayTime))) < 0)
        return;
    // qstrnlen() stops at the end of the buffer, so a text that fills it without a terminating
    // zero is not read past its end.
    const QString text = QString::fromUtf8(m_szPlayTime, int(qstrnlen(m_szPlayTime, sizeof(m_szPlayTime))));
    m_ui.datetime->setText(text);
    // In synchronous play only the label is updated; this window does not move the pointer.
    if (m_bSyncPlay || !m_pTimeCtrl)
        return;
    // Text that does not match kTimeFormat is still shown in the label, but it gives an invalid
    // time and the pointer stays where it was.
    const QTime time = QDateTime::fromString(text, kTimeFormat).time();
    if (time.isValid())
        m_pTimeCtrl->SetPointerPos(m_iWndIndex, time.hour(), time.minute(), time.second(), false);
}

void Widget_Playback_Video::customEvent(QEvent *event)
{
    // The static_cast below relies on this type being carried by a QDevDataEvent, so the test has
    // to come first.
    if (event->type() != QEvent::Type(KXEvRemotePlaybackStatus))
        return;
    const QString status = KXPlaybackShared::playbackStatus(static_cast<const QDevDataEvent *>(event));
    if (status == QLatin1String("file play end")) {
        endByStatus();
    } else if (status == QLatin1String("device playback")) {
        showMessage(kTextDevicePlayback);
        endByStatus();
    } else if (status == QLatin1String("create decoder failed")) {
        showMessage(kTextDecoderFailed);
        endByStatus();
    } else if ((status == kNormalFrame || status == kFisheyeFrame) && m_bFisheyeWnd &&
               status != m_strFrameMode) {
        // Only the change from normal to fisheye is announced. A change back is just remembered,
        // so that the next fisheye frame is announced again. The old mode must be compared before
        // it is overwritten.
        const bool toFisheye = status == kFisheyeFrame && m_strFrameMode == kNormalFrame;
        m_strFrameMode = status;
        if (toFisheye)
            emit fisheyeModeFrameChanged();
    }
}

void Widget_Playback_Video::endByStatus()
{
    // In synchronous play the status of one window ends nothing here, in line with endSession(),
    // which leaves such a session to the page.
    if (m_bSyncPlay)
        return;
    stop();
    emit otherClientPbNow();
}

// Runs when a device logs out and clears this window if it shows one of that device's channels. A
// channel number of -1 stands for every channel of the device; any other number must match this
// window's channel.
void Widget_Playback_Video::stopPlayBackStream(quint64 devID, qint32 chNo)
{
    if (!m_pChannel)
        return;
    DeviceIteminfo *entry = m_pChannel->getDevice();
    if (!entry || entry->m_nDevID != devID || (chNo != -1 && quint64(chNo) != m_pChannel->getChNo()))
        return;
    stopTimer();
    // Comes before the channel is dropped, because stop() needs m_pChannel to turn the sound off.
    stop();
    kxChannelData *channel = m_pChannel;
    if (devBase *device = entry->m_pDev ? entry->m_pDev : m_pDevice.data()) {
        // A non-zero day or month id has its search stopped, with 0 naming the day search and 1
        // the month search.
        if (channel->getRecordDayID())
            channel->stopRemoteRecordSearch(device, 0);
        if (channel->getRecordMonID())
            channel->stopRemoteRecordSearch(device, 1);
    }
    // The searches above need the channel, so it is dropped only now. This also cuts the logout
    // connection made in setChannel().
    setChannel(nullptr);
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        if (kxTreeModel *model = Model_ServiceLocator::getGroupModel())
            model->removePbCkChannel(int(devID), chNo);
    }
    if (m_pTimeCtrl) {
        m_bCtrlBar = false;
        m_pTimeCtrl->ClearWndRecFile(m_iWndIndex);
    }
    emit updatePbPlayState();
}

// ---- play modes --------------------------------------------------------------------------------------

int Widget_Playback_Video::sendPlayMode(const QString &text)
{
    Json::Value request;
    request["operation type"] = text.toStdString();
    // m_pDevice is used without a test, so each caller checks it first. The text sent looks like
    // {"operation type":"normal"}.
    return m_pDevice->setPlayMode(m_hPlaySession, compactJson(request));
}

int Widget_Playback_Video::normalPlay()
{
    if (!m_bPlaying || !m_pDevice)
        return -1;
    const int result = sendPlayMode(QStringLiteral("normal"));
    if (result == 0) {
        // play() sets state 2 as well; pausing, single frames, reverse play and the speed calls
        // set 1, and stop() sets 0.
        m_iPlayState = 2;
        m_ui.speed->clear();
    }
    return result;
}

// Serves both pausing and resuming: the text is sent as the play mode, and "normal" clears the
// pause flag while any other accepted text sets it. A refused request changes nothing.
void Widget_Playback_Video::pause(QString operation)
{
    if (!m_bPlaying || !m_pChannel || !m_pDevice)
        return;
    if (sendPlayMode(operation) < 0)
        return;
    if (operation == QLatin1String("normal")) {
        m_bPause = false;
    } else {
        m_bPause = true;
        m_iPlayState = 1;
    }
}

int Widget_Playback_Video::slower()
{
    if (!m_bPlaying || !m_pChannel)
        return -1;
    // After single-frame stepping the count starts again from the neutral 5, so the first step is
    // 4.
    if (m_bSingleFrame) {
        m_bSingleFrame = false;
        m_iSlowStep = 5;
    }
    const int old = m_iSlowStep;
    // Steps run 5, 4, 3, 2, 1 and then back to 4. The new step is stored first because
    // setSpeedOrderEx() reads the member; a negative result puts the old one back.
    m_iSlowStep = old < 2 ? 4 : old - 1;
    const int result = setSpeedOrderEx(false);
    if (result < 0)
        m_iSlowStep = old;
    return result;
}

int Widget_Playback_Video::faster()
{
    if (!m_bPlaying || !m_pChannel)
        return -1;
    if (m_bSingleFrame) {
        m_bSingleFrame = false;
        m_iFastStep = 5;
    }
    const int old = m_iFastStep;
    // The mirror of slower(): steps run 5, 6, 7, 8, 9 and then back to 6.
    m_iFastStep = old > 8 ? 6 : old + 1;
    const int result = setSpeedOrderEx(true);
    if (result < 0)
        m_iFastStep = old;
    return result;
}

int Widget_Playback_Video::setSpeedOrderEx(bool faster)
{
    const int code = faster ? m_iFastStep : m_iSlowStep;
    const bool inRange = faster ? (code >= 6 && code <= 9) : (code >= 1 && code <= 4);
    if (!inRange || !m_pDevice)
        return -1;
    // The range test above guards this dereference, since playSpeed() can give null for a code, as
    // setSpeedOrder() allows for.
    const KXPlaybackShared::PlaySpeed &speed = *KXPlaybackShared::playSpeed(code);
    const int result = sendPlayMode(QString::fromLatin1(speed.operation));
    if (result == 0) {
        m_ui.speed->setText(QString::fromLatin1(speed.stepLabel));
        m_iPlayState = 1;
    }
    return result;
}

int Widget_Playback_Video::setSpeedOrder()
{
    if (!m_pDevice)
        return -1;
    // A speed code without a table entry is sent as "normal" and leaves the speed label empty.
    const KXPlaybackShared::PlaySpeed *speed = KXPlaybackShared::playSpeed(m_iSpeed);
    const QString label = speed ? QString::fromLatin1(speed->stepLabel) : QString();
    const QString operation = speed ? QString::fromLatin1(speed->operation) : QStringLiteral("normal");
    const int result = sendPlayMode(operation);
    if (result < 0)
        return result;
    m_ui.speed->setText(label);
    m_iPlayState = 1;
    if (m_bFisheyeWnd)
        emit updateFisheyeWidgetSpeed(uchar(m_iSpeed));
    else if (isSelectedGridWnd())
        emit updateVideoSpeed(quint32(m_iSpeed));
    return result;
}

void Widget_Playback_Video::setVideoSpeed(uchar code)
{
    if (!m_bPlaying || !m_pChannel)
        return;
    const int old = m_iSpeed;
    if (code < 1 || code > kSpeedSingleFrame) {
        return;
    }
    // setSpeedOrder() takes the speed from the member, so it is set before the call and restored
    // when the device refuses.
    m_iSpeed = code;
    if (setSpeedOrder() >= 0)
        m_bSingleFrame = false;
    else
        m_iSpeed = old;
}

int Widget_Playback_Video::single()
{
    if (!m_pChannel || !m_pDevice || !m_hPlaySession)
        return -1;
    const int result = sendPlayMode(QStringLiteral("single frame"));
    if (result != 0)
        return result;
    m_ui.speed->setText(QStringLiteral(">>>"));
    m_iPlayState = 1;
    if (m_bFisheyeWnd) {
        emit updateFisheyeWidgetSpeed(uchar(kSpeedSingleFrame));
    } else if (isSelectedGridWnd() && !m_bSingleFrame) {
        // The flag keeps further single frames from publishing the same speed again. slower() and
        // faster() clear it, and so does an accepted setVideoSpeed().
        m_bSingleFrame = true;
        emit updateVideoSpeed(quint32(kSpeedSingleFrame));
    }
    return result;
}

int Widget_Playback_Video::reverse()
{
    if (!m_hPlaySession || !m_pChannel)
        return -1;
    DeviceIteminfo *entry = m_pChannel->getDevice();
    if (!entry)
        return -1;
    // Support is checked before anything is sent, so a device without reverse play gets no request
    // and the user gets a message instead.
    if (!entry->m_pParamWrap || !entry->m_pParamWrap->isSupportRemotePlaybackReverse()) {
        showMessage(kTextNoReverse);
        return -1;
    }
    if (!m_pDevice || m_iReverseStep < 0 || m_iReverseStep > 4)
        return -1;
    const SpeedText &step = kReverseSteps[m_iReverseStep];
    const int result = sendPlayMode(QString::fromLatin1(step.operation));
    if (result == 0) {
        // Moves on only after the device has accepted, so repeated calls give 1x, 2x, 4x, 8x, 16x
        // and then 1x again. A refused step is tried again on the next call.
        m_iReverseStep = (m_iReverseStep + 1) % 5;
        m_ui.speed->setText(QString::fromLatin1(step.label));
        m_iPlayState = 1;
    }
    return result;
}

void Widget_Playback_Video::setSyncPlaySpeed(QString text)
{
    if (m_bPlaying)
        m_ui.speed->setText(text);
}

// ---- sound -------------------------------------------------------------------------------------------

void Widget_Playback_Video::openSound()
{
    if (!m_pChannel || !m_hPlaySession || !m_pDevice)
        return;
    // The flag and the signal change only when the device answers 0, so the sound button does not
    // show a state the device refused.
    if (m_pDevice->soundControl(m_hPlaySession, 1) == 0) {
        m_bSound = true;
        emit updateVideoSound(true);
    }
}

void Widget_Playback_Video::closeSound()
{
    if (!m_pChannel || !m_hPlaySession || !m_pDevice)
        return;
    if (m_pDevice->soundControl(m_hPlaySession, 0) == 0) {
        m_bSound = false;
        emit updateVideoSound(false);
    }
}

void Widget_Playback_Video::setVolume(int volume)
{
    if (m_pChannel && m_hPlaySession && m_pDevice)
        m_pDevice->setVolume(m_hPlaySession, volume);
}

// Gives 0 when there is no session, which a caller cannot tell apart from a volume of 0.
int Widget_Playback_Video::getRemoteVolume()
{
    if (!m_pChannel || !m_hPlaySession || !m_pDevice)
        return 0;
    return m_pDevice->getVolume(m_hPlaySession);
}

// ---- surface placement, mouse, drag and drop ---------------------------------------------------------

void Widget_Playback_Video::controlBarEnter(bool shown, int barHeight)
{
    // Both values are stored before placeVideo(), which reads them; later resizes use them again.
    m_bCtrlBarShown = shown;
    m_iCtrlBarHeight = barHeight;
    placeVideo();
}

void Widget_Playback_Video::placeVideo()
{
    // isHidden() is true only after an explicit hide, so the title bar keeps its room even before
    // the window is first shown.
    const int top = m_ui.titlebar->isHidden() ? 0 : kTitleHeight;
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 below. In a frame 300
    // high with a 1-pixel border it is 298, so a 40-pixel bar puts the lower edge of the picture
    // at 259.
    int bottom = height();
    // The layout puts the bar inside the frame's border: the picture ends where the bar begins, or the bar
    // would cover its last row (and the zoomed view would not be what the operator selected).
    if (m_pChannel && m_bCtrlBarShown)
        bottom = contentsRect().bottom() + 1 - m_iCtrlBarHeight;
    // One column stays free on each side. std::max() keeps the height from going negative when the
    // window is lower than the title and bar together.
    m_pVideo->setGeometry(1, top, width() - 2, std::max(0, bottom - top));
}

void Widget_Playback_Video::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeVideo();
}

// Watches the video surface. Zoom is tested before fisheye, so it takes the events when both are
// on. The base class has the last word, so the surface still receives the event.
bool Widget_Playback_Video::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pVideo) {
        if (m_bZoom)
            zoomEvent(event);
        else if (m_bFisheye)
            fisheyeEvent(event);
        else if (event->type() == QEvent::MouseButtonDblClick)
            m_bPressed = false;
    }
    return QFrame::eventFilter(watched, event);
}

// Any button selects the window, but only the left one records a position and arms a window drag.
void Widget_Playback_Video::mousePressEvent(QMouseEvent *event)
{
    setSelected(true);
    if (event->button() == Qt::LeftButton) {
        m_pressPos = event->localPos().toPoint();
        m_bPressed = true;
        return;
    }
    QFrame::mousePressEvent(event);
}

void Widget_Playback_Video::mouseDoubleClickEvent(QMouseEvent *)
{
    emit mouseDoubleClickSignal();
}

void Widget_Playback_Video::mouseMoveEvent(QMouseEvent *event)
{
    // A drag needs the left button held and a press recorded by mousePressEvent(). In zoom and
    // fisheye mode mouse moves belong to the picture, so no window drag starts.
    if (!(event->buttons() & Qt::LeftButton) || !m_bPressed || m_bZoom || m_bFisheye) {
        event->ignore();
        return;
    }
    // The distance is the sum of both axes, so 6 across and 5 down count as 11.
    const QPoint delta = event->localPos().toPoint() - m_pressPos;
    if (delta.manhattanLength() >= QApplication::startDragDistance())
        startWindowDrag();
    event->ignore();
}

void Widget_Playback_Video::startWindowDrag()
{
    // exec() below runs its own event loop until the drop, so the flag is cleared first; no second
    // drag can start before the next press.
    m_bPressed = false;
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragFormat), encodeWindowDrag(m_iWndIndex));
    auto *drag = new QDrag(this);
    // The drag takes ownership of the mime data, and Qt deletes the drag object itself after
    // exec().
    drag->setMimeData(mime);
    const QPixmap icon(ResFun::GetPngResUrlByName(QStringLiteral("model/ch_online"), true));
    // Without the icon the drag still works and simply carries no picture of its own.
    if (!icon.isNull())
        drag->setPixmap(icon.scaledToHeight(kDragPixmapHeight));
    drag->setHotSpot(kDragHotSpot);
    drag->exec(Qt::MoveAction);
}

namespace {

// Accepts either a window being moved or a channel from the device tree. dragEnterEvent() and
// dragMoveEvent() test just this and the origin; dropEvent() checks the source itself.
bool hasOwnFormat(const QMimeData *mime)
{
    return mime->hasFormat(QString::fromLatin1(Widget_Playback_Video::kDragFormat)) ||
           mime->hasFormat(QString::fromLatin1(KXDragData::kTreeFormat));
}

} // namespace

void Widget_Playback_Video::dragEnterEvent(QDragEnterEvent *event)
{
    if (hasOwnFormat(event->mimeData()) && KXDragData::isOwnDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Widget_Playback_Video::dragMoveEvent(QDragMoveEvent *event)
{
    if (hasOwnFormat(event->mimeData()) && KXDragData::isOwnDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void Widget_Playback_Video::dropEvent(QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    if (mime->hasFormat(QString::fromLatin1(kDragFormat))) {
        // Taken only from a window of this page that started the drag in this process; the index must be
        // the dragging window's own.
        auto *source = qobject_cast<Widget_Playback_Video *>(event->source());
        qint32 index = -1;
        // The order matters: source is tested before it is used, and index is compared only after
        // it has been decoded.
        if (!KXDragData::isOwnDrop(event) || !source || source->m_pIndexObject != m_pIndexObject ||
            !decodeWindowDrag(mime->data(QString::fromLatin1(kDragFormat)), &index) ||
            index != source->m_iWndIndex) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        // Dropping a window on itself is accepted but asks for no exchange.
        if (source != this)
            emit changeFramPosition(source, this);
        return;
    }
    if (mime->hasFormat(QString::fromLatin1(KXDragData::kTreeFormat))) {
        if (!KXDragData::isOwnDrop(event) || !qobject_cast<KxTreeView *>(event->source())) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        kxChannelData *channel = KXPlaybackShared::droppedTreeChannel(event);
        // The drop is already accepted at this point; a drop that yields no channel ends here
        // without changing the selection.
        if (!channel)
            return;
        // The target window is selected before the search is requested, so that the selection and
        // the channel asked for belong together.
        setSelected(true);
        emit searhRequest(channel, this);
        return;
    }
    event->ignore();
}

void Widget_Playback_Video::enterEvent(QEvent *event)
{
    const bool hasSegments = m_pTimeCtrl && m_pTimeCtrl->getAllRecFilesCount(m_iWndIndex) != 0;
    // The bar is shown only while this window is playing and has recorded segments; otherwise
    // entering the window keeps it hidden.
    m_pCtrlBar->hideControlbar(!(hasSegments && m_bPlaying));
    QFrame::enterEvent(event);
}

void Widget_Playback_Video::leaveEvent(QEvent *event)
{
    m_pCtrlBar->pointerLeftWindow();
    QFrame::leaveEvent(event);
}
