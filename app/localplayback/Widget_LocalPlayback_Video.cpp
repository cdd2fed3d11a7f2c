#include "Widget_LocalPlayback_Video.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "KxLocalIndexObject.h"
#include "Widget_LocalPlayback_Controlbar.h"
#include "Widget_LocalPlayback_TimeCtrl.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devicesdk/DeviceSdk.h"
#include "localrecord/repairRecFile.h"
#include "playback/KXPlaybackShared.h"
#include "playback/Widget_Video.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "shell/FileSearch.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXDragData.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kTextWindow = 314;
constexpr int kTextCaptureFailed = 682;
constexpr int kTextRecordFailed = 264;
constexpr int kTextRecordStarted = 265;
constexpr int kTextRecordStopFailed = 850;
constexpr int kTextDecoderFailed = 1227;
constexpr int kPopupMs = 3000;
constexpr int kTitleCapture = 1;
constexpr int kTitleRecord = 2;
constexpr int kTitleIntervalMs = 1000;
constexpr int kTitleHeight = 20;
constexpr int kBorder = 1;
constexpr int kTimeBufferBytes = 64;
constexpr int kSegmentRecordType = 1;
const char *const kFrameName = "Widget_LocalPlayback_Video";
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kZeroTime = QStringLiteral("0000-00-00 00:00:00");
const QString kNormal = QStringLiteral("normal");

void showText(int textId)
{
    Msg() << LoadStringFromID(textId);
}

void showFile(const QString &path, int title)
{
    if (Model_MsgHelper *helper = Msg())
        helper->Popup(path, title, true, false, kPopupMs, true);
}

QString indented(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// The index, the timeline and the operator read local wall-clock time; the player counts UTC (its
// microseconds since 1970 and its time texts).
quint64 playerMicroseconds(const QDateTime &local)
{
    return quint64(local.toMSecsSinceEpoch()) * 1000;
}

QString localFromPlayerText(const QString &utcText)
{
    QDateTime utc = QDateTime::fromString(utcText, kTimeFormat);
    if (!utc.isValid())
        return QString();
    utc.setTimeSpec(Qt::UTC);
    return utc.toLocalTime().toString(kTimeFormat);
}

QString playerTextFromLocal(const QDateTime &local)
{
    return local.toUTC().toString(kTimeFormat);
}

// Counted names: a paused window asked twice for the same play second keeps both files. Empty before the
// first picture (no time shown) or without a channel.
QString snapshotName(const QDateTime &time, kxChannelData *channel)
{
    if (!time.isValid() || !channel)
        return QString();
    return KXPlaybackShared::freeName([&] {
        return FileSearch::getCaptureFileName(time, channel, FileSearch::FT_LocalCapture, false, true);
    });
}

QString clipName(const QDateTime &time, kxChannelData *channel, const QString &previous)
{
    if (!time.isValid() || !channel)
        return QString();
    return KXPlaybackShared::freeName(
        [&] { return FileSearch::getRecordFileName(time, channel, FileSearch::FT_PlaybackRecord, true); },
        previous);
}

// The player's status callback: on a player thread; only posts, and only for a registered session.
void statusCallback(const char *json, void *user)
{
    devBase::postLocalPlayStatus(json, user);
}

} // namespace

Widget_LocalPlayback_Video::Widget_LocalPlayback_Video(QWidget *parent, KxLocalIndexObject *index)
    : QFrame(parent), m_pIndex(index)
{
    setObjectName(QLatin1String(kFrameName));
    resize(463, 338);
    setWindowTitle(QStringLiteral("Frame"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);

    m_pTitleBar = new QWidget(this);
    m_pTitleBar->setObjectName(QStringLiteral("titlebar"));
    m_pTitleBar->setMinimumHeight(kTitleHeight);
    m_pTitleBar->setMaximumHeight(kTitleHeight);
    auto *horizontalLayout = new QHBoxLayout(m_pTitleBar);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(2);
    horizontalLayout->setContentsMargins(1, 1, 1, 1);
    m_pWindowLabel = new QLabel(QStringLiteral("Window01"), m_pTitleBar);
    m_pWindowLabel->setObjectName(QStringLiteral("window"));
    horizontalLayout->addWidget(m_pWindowLabel);
    horizontalLayout->addItem(new QSpacerItem(137, 17, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pTimeLabel = new QLabel(kZeroTime, m_pTitleBar);
    m_pTimeLabel->setObjectName(QStringLiteral("datetime"));
    horizontalLayout->addWidget(m_pTimeLabel);
    horizontalLayout->addItem(new QSpacerItem(135, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pSpeedLabel = new QLabel(QString(), m_pTitleBar);
    m_pSpeedLabel->setObjectName(QStringLiteral("speed"));
    m_pSpeedLabel->hide();
    horizontalLayout->addWidget(m_pSpeedLabel);
    verticalLayout->addWidget(m_pTitleBar);
    // The surface is placed by controlBarEnter alone (the layout would undo its geometry); the stretch keeps
    // its room.
    verticalLayout->addStretch(1);
    // The speed label shares the time label's style rules.
    m_pSpeedLabel->setObjectName(QStringLiteral("datetime"));

    m_pVideo = new Widget_Video(this);
    m_pVideo->setObjectName(QStringLiteral("video"));
    m_pVideo->installEventFilter(this);

    m_titleTimer.setInterval(kTitleIntervalMs);
    m_searchBegin = QDateTime::currentDateTime();
    m_searchEnd = m_searchBegin;
    m_pRepair = new repairRecFile(this);
    connect(m_pRepair, &repairRecFile::sendRepairFishToUI, this, &Widget_LocalPlayback_Video::repairToUISlot);
    connect(&m_titleTimer, &QTimer::timeout, this, &Widget_LocalPlayback_Video::refreshTitleTime);

    m_pCtrlBar = new Widget_LocalPlayback_Controlbar(nullptr);
    m_pCtrlBar->hideControlbar(true);
    m_pCtrlBar->setCurVideoWidget(this);
    // Placed by controlBarEnter, right below the surface: inside the layout the frame's border and margin
    // would push it up over the surface's last rows.
    m_pCtrlBar->getVideoControlbar()->setParent(this);
    setAcceptDrops(true);
}

Widget_LocalPlayback_Video::~Widget_LocalPlayback_Video()
{
    m_titleTimer.stop();
    delete m_pCtrlBar; // with its strip, a child of this window
    m_pCtrlBar = nullptr;
    // An owner that forgot to stop must not leave the player posting to a deleted window.
    endSession();
    if (m_pIndex && m_pIndex->m_pCurrentVideo == this)
        m_pIndex->m_pCurrentVideo = nullptr;
    resetRecordFileLs();
}

// ---- set-up
// ------------------------------------------------------------------------------------------------

void Widget_LocalPlayback_Video::setWndIndex(int index)
{
    m_wndIndex = index;
    m_pWindowLabel->setText(LoadStringFromID(kTextWindow).arg(index + 1));
}

void Widget_LocalPlayback_Video::setTimeControl(Widget_LocalPlayback_TimeCtrl *timeline)
{
    m_pTimeCtrl = timeline;
}

void Widget_LocalPlayback_Video::setCurChannel(kxChannelData *channel)
{
    m_pChannel = channel;
    if (const DeviceIteminfo *device = channel ? channel->getDevice() : nullptr)
        m_vendor = unsigned(device->m_nFactoryType);
}

void Widget_LocalPlayback_Video::setSearchTimeInterval(const QDateTime &begin, const QDateTime &end)
{
    m_searchBegin = begin;
    m_searchEnd = end;
}

void Widget_LocalPlayback_Video::resetRecordFileLs()
{
    // The repairer's worker reads and writes the records: it lets go of them first.
    m_pRepair->stopRepairFile();
    m_fileCount = 0;
    m_bDragSearchPending = false;
    m_bHasFiles = false;
    if (m_pTimeCtrl)
        m_pTimeCtrl->ClearWndRecFile(m_wndIndex);
    if (!m_bSharedRecords)
        qDeleteAll(m_recordList);
    m_bSharedRecords = false;
    m_recordList.clear();
    m_pChannel = nullptr;
}

void Widget_LocalPlayback_Video::resetTimeCtrlBarRespone()
{
    if (m_recordList.isEmpty()) {
        if (m_pChannel)
            emit repairFileFinish();
        return;
    }
    // The other makers' files carry their times in the index already.
    if (m_vendor == 1 || m_vendor == 2)
        repairToUISlot();
    else
        m_pRepair->repairFile(m_recordList, m_searchBegin, m_searchEnd);
}

void Widget_LocalPlayback_Video::repairToUISlot()
{
    m_fileCount = 0;
    // The row shows exactly this list: a refresh asked again (another window's drop search refreshes every
    // window) must not draw the segments twice.
    if (m_pTimeCtrl)
        m_pTimeCtrl->ClearWndRecFile(m_wndIndex);
    for (KXLocalRecordFileInfo *record : qAsConst(m_recordList)) {
        if (!record->complete)
            continue;
        const QString begin = record->StartTime.toString(kTimeFormat);
        const QString end = record->EndTime.toString(kTimeFormat);
        if (begin.isEmpty() || end.isEmpty()) {
            record->complete = false;
            continue;
        }
        ++m_fileCount;
        if (!m_pTimeCtrl)
            continue;
        _recfile_info_t segment;
        segment.fillColor = QColor(0, 255, 0, 255);
        segment.detail.begin = Model_ServiceLocator::getDateTime(begin);
        segment.detail.end = Model_ServiceLocator::getDateTime(end);
        segment.detail.type = kSegmentRecordType;
        m_pTimeCtrl->AddWndRecTime(m_wndIndex, segment);
    }
    emit repairFileFinish();
    m_bHasFiles = m_fileCount > 0;
    if (m_bDragSearchPending && m_fileCount >= 1)
        emit doDragSearchPlay(m_wndIndex);
}

// ---- play and stop
// -----------------------------------------------------------------------------------------

void Widget_LocalPlayback_Video::play()
{
    if (m_session)
        return;
    QJsonArray files;
    for (const KXLocalRecordFileInfo *record : qAsConst(m_recordList)) {
        if (!record->complete)
            continue;
        files.append(
            QJsonObject{{QStringLiteral("path"), record->filePath},
                        {QStringLiteral("begin time"), qint64(playerMicroseconds(record->StartTime))},
                        {QStringLiteral("end time"), qint64(playerMicroseconds(record->EndTime))}});
    }
    if (files.isEmpty())
        return;
    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("file list"), files}}).toJson(QJsonDocument::Compact));
    params.window = reinterpret_cast<void *>(m_pVideo->winId());
    params.localStatusCallback = &statusCallback;
    params.drawCallback = &Widget_LocalPlayback_Video::drawCallback;
    m_session = devBase::startLocalPlay(m_vendor, KXEvLocalPlayStatus, params);
    if (!m_session)
        return;
    publishDrawState();
    m_titleTimer.start();
    m_bPlaying = true;
    m_playState = 2;
    m_pVideo->setRender(true);
    m_pSpeedLabel->show();
    if (m_pTimeCtrl)
        m_pTimeCtrl->ShowPointer(m_wndIndex, true, false);
}

void Widget_LocalPlayback_Video::endSession()
{
    if (!m_session)
        return;
    const kx_session_handle session = m_session;
    m_session = nullptr;
    // The draw callback stops drawing before the session goes.
    publishDrawState();
    devBase::stopLocalPlay(m_vendor, session);
    // Answers posted before the stop belong to the ended run, not to the next play().
    QCoreApplication::removePostedEvents(this, KXEvLocalPlayStatus);
}

void Widget_LocalPlayback_Video::stop()
{
    if (!m_session)
        return;
    m_titleTimer.stop();
    if (m_bSoundOn)
        closeSound();
    if (m_bRecording)
        record();
    if (m_bZoom)
        zoom();
    endSession();
    m_bPlaying = false;
    m_bPaused = false;
    m_speedCode = kNormalSpeed;
    m_slowStep = kNormalSpeed;
    m_fastStep = kNormalSpeed;
    m_playState = 0;
    m_pVideo->setRender(false);
    m_pSpeedLabel->clear();
    m_pSpeedLabel->hide();
    m_pTimeLabel->setText(kZeroTime);
    m_titleTime.clear();
    m_lastSeekTarget.clear();
    if (m_pTimeCtrl)
        m_pTimeCtrl->ShowPointer(m_wndIndex, false, false);
    if (isSelectedWindow())
        emit updateVideoSpeed(quint8(kNormalSpeed));
}

void Widget_LocalPlayback_Video::refreshTitleTime()
{
    if (!m_session)
        return;
    char buffer[kTimeBufferBytes] = {};
    if (qt_get_current_time(VendorType(m_vendor), m_session, buffer, kTimeBufferBytes) != 0)
        return;
    const QString text =
        localFromPlayerText(QString::fromLatin1(buffer, int(qstrnlen(buffer, sizeof buffer))));
    if (text.isEmpty())
        return;
    m_titleTime = text;
    m_pTimeLabel->setText(text);
    if (!m_pTimeCtrl)
        return;
    const QTime time = QDateTime::fromString(text, kTimeFormat).time();
    m_pTimeCtrl->SetPointerPos(m_wndIndex, time.hour(), time.minute(), time.second(), false);
}

void Widget_LocalPlayback_Video::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(KXEvLocalPlayStatus)) {
        QFrame::customEvent(event);
        return;
    }
    const auto *data = static_cast<QDevDataEvent *>(event);
    const QJsonObject json =
        data->m_pData ? QJsonDocument::fromJson(QByteArray(data->m_pData)).object() : QJsonObject();
    if (json.isEmpty())
        return;
    const QString status = json.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("file play end")) {
        stop();
        emit curWndPlayFileEnd();
    } else if (status == QLatin1String("file play next")) {
        devBase::nextLocalFilePlay(m_vendor, m_session);
    } else if (status == QLatin1String("create decoder failed")) {
        showText(kTextDecoderFailed);
        stop();
        emit curWndPlayFileEnd();
    } else if (status == QLatin1String("normal frame") || status == QLatin1String("fisheye frame")) {
        frameKindStatus(status);
    }
}

// ---- play modes
// --------------------------------------------------------------------------------------------

int Widget_LocalPlayback_Video::sendOperation(const QString &operation)
{
    const QJsonObject request{{QStringLiteral("operation type"), operation}};
    return devBase::setLocalPlayMode(
        m_vendor, m_session, QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void Widget_LocalPlayback_Video::pause(const QString &operation)
{
    if (!m_bPlaying || sendOperation(operation) != 0)
        return;
    if (operation == kNormal) {
        m_bPaused = false;
    } else {
        m_bPaused = true;
        m_playState = 1;
    }
}

int Widget_LocalPlayback_Video::normalPlay()
{
    if (!m_bPlaying)
        return -1;
    const int result = sendOperation(kNormal);
    if (result == 0) {
        m_bPaused = false;
        m_playState = 2;
        m_pSpeedLabel->clear();
    }
    return result;
}

void Widget_LocalPlayback_Video::single()
{
    if (!m_session || sendOperation(QStringLiteral("single frame")) != 0)
        return;
    m_pSpeedLabel->setText(QStringLiteral(">>>"));
    m_playState = 1;
    // The fisheye view's window (no page index) is always its view's current window.
    if (!m_pIndex || isSelectedWindow())
        m_bSingleStep = true;
}

QString Widget_LocalPlayback_Video::speedText() const
{
    return m_pSpeedLabel->text();
}

int Widget_LocalPlayback_Video::setSpeedOrder()
{
    if (!m_session)
        return -1;
    const KXPlaybackShared::PlaySpeed *speed = KXPlaybackShared::playSpeed(m_speedCode);
    if (!speed)
        speed = KXPlaybackShared::playSpeed(kNormalSpeed);
    const int result = sendOperation(QString::fromLatin1(speed->operation));
    if (result < 0) {
        m_pSpeedLabel->clear();
        return result;
    }
    // The code's label is its step's without the step mark; normal play reads "1x".
    const QString step = QString::fromLatin1(speed->stepLabel);
    m_pSpeedLabel->setText(step.isEmpty() ? QStringLiteral("1x") : step.mid(2));
    m_playState = 1;
    return result;
}

int Widget_LocalPlayback_Video::setSpeedOrderEx(bool faster)
{
    const int step = faster ? m_fastStep : m_slowStep;
    const bool inTable = faster ? (step >= 6 && step <= 9) : (step >= 1 && step <= 4);
    if (!m_session || !inTable)
        return -1;
    const KXPlaybackShared::PlaySpeed *speed = KXPlaybackShared::playSpeed(step);
    const int result = sendOperation(QString::fromLatin1(speed->operation));
    if (result == 0) {
        m_pSpeedLabel->setText(QString::fromLatin1(speed->stepLabel));
        m_playState = 1;
    }
    return result;
}

int Widget_LocalPlayback_Video::slower()
{
    return stepSpeed(false);
}

int Widget_LocalPlayback_Video::faster()
{
    return stepSpeed(true);
}

int Widget_LocalPlayback_Video::stepSpeed(bool faster)
{
    if (!m_bPlaying || !m_pChannel)
        return -1;
    int &step = faster ? m_fastStep : m_slowStep;
    const int previous = step;
    if (m_bSingleStep) {
        // After single frames the steps start again next to normal play.
        m_bSingleStep = false;
        step = faster ? 6 : 4;
    } else if (faster) {
        step = step >= 9 ? 6 : step + 1;
    } else {
        step = step <= 1 ? 4 : step - 1;
    }
    const int result = setSpeedOrderEx(faster);
    if (result < 0)
        step = previous;
    return result;
}

void Widget_LocalPlayback_Video::setVideoSpeed(quint8 code)
{
    if (!m_bPlaying || code < 1 || code > 9)
        return;
    const int previous = m_speedCode;
    m_speedCode = code;
    if (setSpeedOrder() < 0)
        m_speedCode = previous;
    else
        m_bSingleStep = false;
}

// ---- seek ------------------------------------------------------------------------------------------------

bool Widget_LocalPlayback_Video::isVaildSeekTime(QTime t) const
{
    if (m_lastSeekTarget.isEmpty())
        return true;
    const QTime last = QDateTime::fromString(m_lastSeekTarget, kTimeFormat).time();
    return std::abs(last.msecsTo(t)) > 1;
}

void Widget_LocalPlayback_Video::changeVideoPlayTime(QTime t)
{
    if (!m_bPlaying || m_titleTime.isEmpty() || !m_pTimeCtrl || !m_pTimeCtrl->IsValidTime(m_wndIndex, t) ||
        !isVaildSeekTime(t))
        return;
    QDateTime target = QDateTime::fromString(m_titleTime, kTimeFormat);
    target.setTime(t);
    if (devBase::switchLocalPlayTime(m_vendor, m_session, playerTextFromLocal(target)) == 0)
        m_lastSeekTarget = target.toString(kTimeFormat);
}

// ---- snapshot and clip
// -------------------------------------------------------------------------------------

QDateTime Widget_LocalPlayback_Video::shownTime()
{
    refreshTitleTime();
    return QDateTime::fromString(m_pTimeLabel->text(), kTimeFormat);
}

void Widget_LocalPlayback_Video::capture()
{
    const QString name = snapshotName(shownTime(), m_pChannel);
    if (name.isEmpty()) {
        showText(kTextCaptureFailed);
        return;
    }
    if (devBase::getLocalPlayCapture(m_vendor, m_session,
                                     indented(QJsonObject{{QStringLiteral("picture name"), name}})) < 0) {
        QFile::remove(name);
        showText(kTextCaptureFailed);
        return;
    }
    showFile(name, kTitleCapture);
}

void Widget_LocalPlayback_Video::record()
{
    if (m_bRecording) {
        if (devBase::stopLocalRecord(m_vendor, m_session) < 0) {
            QFile::remove(m_clipPictureName);
            QFile::remove(m_clipFileName);
            showText(kTextRecordStopFailed);
        } else {
            showFile(m_clipFileName, kTitleRecord);
        }
        m_bRecording = false;
    } else {
        const QDateTime time = shownTime();
        const QString name = clipName(time, m_pChannel, m_clipFileName);
        int result = -1;
        if (!name.isEmpty()) {
            m_clipFileName = name;
            m_clipPictureName = KXPlaybackShared::clipPictureName(name);
            const QJsonObject request{
                {QStringLiteral("file name"), m_clipFileName},
                {QStringLiteral("picture name"), m_clipPictureName},
                {QStringLiteral("max single file size"), qint64(Model_ServiceLocator::getVideoMaxSize())}};
            result = devBase::startLocalRecord(m_vendor, m_session, indented(request));
        }
        // Every failure of the player is negative, not only -1.
        m_bRecording = result >= 0;
        showText(m_bRecording ? kTextRecordStarted : kTextRecordFailed);
    }
    emit updateVideoRecord(m_bRecording);
}

// ---- sound
// -------------------------------------------------------------------------------------------------

void Widget_LocalPlayback_Video::openSound()
{
    switchSound(true);
}

void Widget_LocalPlayback_Video::closeSound()
{
    switchSound(false);
}

void Widget_LocalPlayback_Video::switchSound(bool on)
{
    if (!m_pChannel || !m_session || devBase::setLocalPlaySound(m_vendor, m_session, on) != 0)
        return;
    m_bSoundOn = on;
    emit updateVideoSound(on);
}

int Widget_LocalPlayback_Video::setVolume(int volume)
{
    if (!m_pChannel || !m_session)
        return -1;
    return devBase::setLocalVolume(m_vendor, m_session, volume);
}

// ---- selection
// ---------------------------------------------------------------------------------------------

bool Widget_LocalPlayback_Video::isSelectedWindow() const
{
    return m_pIndex && m_pIndex->m_pCurrentVideo == this;
}

void Widget_LocalPlayback_Video::selected(bool on)
{
    setStyleSheet(KXPlaybackShared::selectionBorder(kFrameName, on));
}

void Widget_LocalPlayback_Video::setSelected(bool select)
{
    if (!m_pIndex || isSelectedWindow())
        return;
    if (Widget_LocalPlayback_Video *previous = m_pIndex->m_pCurrentVideo) {
        previous->selected(false);
        if (previous->m_bSoundOn)
            previous->closeSound();
    }
    if (!select) {
        m_pIndex->m_pCurrentVideo = nullptr;
        return;
    }
    selected(true);
    m_pIndex->m_pCurrentVideo = this;
    emit curIndexChanged(m_wndIndex);
    emit updateVideoSpeed(quint8(m_speedCode));
}

// ---- mouse, drops and the surface
// --------------------------------------------------------------------------

void Widget_LocalPlayback_Video::mousePressEvent(QMouseEvent *event)
{
    setSelected(true);
    QFrame::mousePressEvent(event);
}

bool Widget_LocalPlayback_Video::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pVideo) {
        if (event->type() == QEvent::MouseButtonDblClick)
            emit mouseDoubleClickSignal();
        // Zoom takes the mouse first; the dewarper gets it only outside zoom. Nothing is consumed.
        if (m_bZoom)
            zoomEvent(event);
        else if (m_bFisheye)
            fisheyeEvent(event);
    }
    return QFrame::eventFilter(watched, event);
}

void Widget_LocalPlayback_Video::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(KXDragData::kTreeFormat)) &&
        KXDragData::isOwnDrop(event)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void Widget_LocalPlayback_Video::dropEvent(QDropEvent *event)
{
    if (m_bPlaying) {
        event->ignore();
        return;
    }
    kxChannelData *channel = KXPlaybackShared::droppedTreeChannel(event);
    if (!channel) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    setSelected(true);
    m_bDragSearchPending = true;
    emit dragSearhRequest(channel, m_wndIndex);
}

void Widget_LocalPlayback_Video::controlBarEnter(bool entered, int barHeight)
{
    m_bBarEntered = entered;
    m_barHeight = barHeight;
    // Inside the frame's border, below the title bar, above a shown bar.
    const int top = kBorder + kTitleHeight;
    int bottom = height() - 2;
    if (m_pChannel && entered)
        bottom = height() - barHeight - 1;
    m_pVideo->setGeometry(QRect(QPoint(1, top), QPoint(width() - 2, std::max(top, bottom))));
    if (QWidget *strip = m_pCtrlBar ? m_pCtrlBar->getVideoControlbar() : nullptr)
        strip->setGeometry(QRect(QPoint(1, height() - barHeight), QPoint(width() - 2, height() - 1)));
}

void Widget_LocalPlayback_Video::enterEvent(QEvent *event)
{
    m_pCtrlBar->hideControlbar(m_recordList.isEmpty() || !m_bPlaying);
    QFrame::enterEvent(event);
}

void Widget_LocalPlayback_Video::leaveEvent(QEvent *event)
{
    m_pCtrlBar->pointerLeftWindow();
    QFrame::leaveEvent(event);
}

void Widget_LocalPlayback_Video::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    controlBarEnter(m_bBarEntered, m_barHeight);
}
