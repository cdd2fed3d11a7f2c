// Synchronous playback: the windows open their streams as members of one group session of a device
// object, and the page's pause, resume, speed, seek and stop go to that session.
#include "Widget_Playback.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <functional>

#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "widgets/KxCalendar.h"
#include "settings/QDevDataEvent.h"
#include "widgets/SSToolButton.h"
#include "KXPlaybackShared.h"
#include "Widget_Playback_Controlbar.h"
#include "Widget_Playback_PlayControl.h"
#include "Widget_Playback_SearchConfig.h"
#include "Widget_Playback_TimeCtrl.h"
#include "Widget_Playback_Video.h"
#include "Widget_Playback_Videos.h"
#include "devices/devBase.h"
#include "ui_Widget_Playback.h"

namespace {

constexpr int kModeChangeWhilePlaying = 823;
// Steps 6 to 9 are the faster speeds in rising order and steps 4 down to 1 the slower ones, so the
// slower range starts at its highest number.
constexpr int kFasterFirst = 6;
constexpr int kFasterLast = 9;
constexpr int kSlowerFirst = 4;
constexpr int kSlowerLast = 1;
constexpr int kTimeTextBytes = 64;
const char *const kTimeFormat = "yyyy-MM-dd hh:mm:ss";

struct SyncSpeed
{
    int step;
    const char *operation;
    const char *display;
};
// Maps a step to the text sent to the device and the text shown on the page. Step 5 has no entry,
// so speedOfStep(5) gives null.
constexpr SyncSpeed kSyncSpeeds[] = {
    {1, "16 times slower", ">>1/16"}, {2, "8 times slower", ">>1/8"},  {3, "4 times slower", ">>1/4"},
    {4, "2 times slower", ">>1/2"},   {6, "2 times faster", ">>2x"},   {7, "4 times faster", ">>4x"},
    {8, "8 times faster", ">>8x"},    {9, "16 times faster", ">>16x"},
};

const SyncSpeed *speedOfStep(int step)
{
    for (const SyncSpeed &speed : kSyncSpeeds)
        if (speed.step == step)
            return &speed;
    return nullptr;
}

/** Hands the status texts of the playback sessions posted to a window to the page; never consumes them. */
class SyncMemberWatch : public QObject
{
public:
    SyncMemberWatch(std::function<void(const QString &)> onStatus, QObject *parent)
        : QObject(parent), m_onStatus(std::move(onStatus))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Type(KXEvRemotePlaybackStatus)) {
            // The event type alone decides the cast, so whoever posts this type to a window must
            // post a QDevDataEvent.
            const auto *data = static_cast<const QDevDataEvent *>(event);
            if (data->m_pData && data->m_nLen > 0)
                m_onStatus(KXPlaybackShared::playbackStatus(data));
        }
        // The base filter returns false, so the window still receives the event after the watch
        // has read it.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QString &)> m_onStatus;
};

} // namespace

void Widget_Playback::CreateSyncConnection()
{
    connect(m_pSearchConfig, &Widget_Playback_SearchConfig::changeRemotePlayBackWay, this,
            &Widget_Playback::changeRemotePlayBackWay);
    connect(m_pSyncTimer, &QTimer::timeout, this, &Widget_Playback::syncProgress);
    // The members' streams open only when the group starts, and a device answers a refused open later: a
    // group that lost a member ends as a whole, so no stream of it stays open on the device.
    auto *watch = new SyncMemberWatch(
        [this](const QString &status) {
            if (!m_hSyncSession ||
                (status != QLatin1String("open stream failed") && status != QLatin1String("no authority")))
                return;
            KXDebugLog::warn("synchronous playback: a member's stream did not open, the group ends");
            // Runs from the event loop because the window has yet to receive this very event;
            // stopping here would end its session in the middle of the delivery. If two members
            // fail, the first syncStop clears the handle and the second does nothing.
            QTimer::singleShot(0, this, [this] { syncStop(); });
        },
        this);
    for (Widget_Playback_Video *video : m_vecVideos)
        video->installEventFilter(watch);
}

void Widget_Playback::changeRemotePlayBackWay(bool sync)
{
    if (isAnyVideoPlaying()) {
        message(kModeChangeWhilePlaying);
        m_pSearchConfig->setRemotePlayWay(!sync);
        return;
    }
    m_bSyncMode = sync;
    m_pUi->m_pBtnPlayAll->setEnabled(!sync);
    m_pUi->m_pBtnStopAll->setEnabled(!sync);
    m_pUi->m_pBtnFisheye->setEnabled(!sync);
    m_pCtrlBar->setSyncPlay(sync);
    setPlayOrPauseState(0, 0);
    for (Widget_Playback_Video *video : m_vecVideos)
        video->setSyncPlay(sync);
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    setControlBtnEnable(current && m_pTimeCtrl->getAllRecFilesCount(current->getWndIndex()) > 0);
    if (m_pVideos)
        m_pVideos->setCurPlayMode(sync);
}

// Plays each window that has record files, collects the sessions they open, then starts one group
// over them on the device of the first. Windows without files or without a session are passed
// over, and with no member left no group is started.
void Widget_Playback::syncPlay()
{
    if (isAnyVideoPlaying())
        return;
    QList<Widget_Playback_Video *> started;
    for (int index = 0; index < m_nWndCount; ++index) {
        Widget_Playback_Video *video = videoByIndex(index);
        if (!video)
            continue;
        video->setSyncPlay(m_bSyncMode);
        if (m_pTimeCtrl->getAllRecFilesCount(index) == 0)
            continue;
        video->play();
        if (!video->playSession())
            continue;
        // The group runs on the device of its first member.
        if (!m_pSyncDevice)
            m_pSyncDevice = video->device();
        m_lstSyncSessions.append(video->playSession());
        started << video;
    }
    if (started.isEmpty())
        return;
    if (!m_hSyncSession && m_pSyncDevice) {
        _Stream_Params_ params;
        params.receiver = this;
        params.user = this;
        m_hSyncSession = m_pSyncDevice->startSyncPlayback(m_lstSyncSessions, params);
        if (m_hSyncSession) {
            m_pSyncTimer->start();
            m_pTimeCtrl->ShowPointer(0, true, true);
            m_pUi->m_pBtnPlayControl->setEnabled(true);
            setPlayOrPauseState(1, 2);
        } else {
            // The members stay the caller's when the group does not start: each is ended here, so that
            // none keeps a playback of the device open.
            KXDebugLog::warn("synchronous playback: the group of %d streams did not start",
                             int(m_lstSyncSessions.size()));
            devBase *device = m_pSyncDevice;
            const QList<kx_session_handle> members = m_lstSyncSessions;
            for (Widget_Playback_Video *video : started)
                video->stop();
            if (device)
                for (kx_session_handle member : members)
                    device->stopRemotePlay(member);
            m_lstSyncSessions.clear();
            m_pSyncDevice = nullptr;
            return;
        }
    }
    // The day stays fixed while the group runs; endSyncSession unlocks the calendar. The failed
    // start above returns before this line, so the operator can pick another day at once.
    m_pCalendar->setEnabled(false);
}

// Wraps the text in a small JSON request, such as {"operation type":"2 times faster"}, and returns
// the device's result. The device pointer is not tested here: the callers below test it and the
// session first.
int Widget_Playback::sendSyncPlayMode(const QString &operation)
{
    QJsonObject request;
    request.insert(QStringLiteral("operation type"), operation);
    return m_pSyncDevice->setPlayMode(
        m_hSyncSession, QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
}

void Widget_Playback::syncPause(const QString &type)
{
    if (!m_hSyncSession || !m_pSyncDevice)
        return;
    // The flag flips only when the device accepted the request, so a refused pause leaves the flag
    // and the buttons as they were.
    if (sendSyncPlayMode(type) >= 0) {
        m_bSyncPause = !m_bSyncPause;
        setPlayOrPauseState(0, 1);
    }
}

void Widget_Playback::syncResume()
{
    if (!m_hSyncSession || !m_pSyncDevice)
        return;
    if (sendSyncPlayMode(QStringLiteral("normal")) == 0) {
        emit updateSyncSpeed(QString());
        setPlayOrPauseState(1, 2);
    }
}

// Sends the stored step of the chosen direction without advancing it; syncFaster and syncSlower
// move on afterwards. Gives -1 when the step is out of range or no group runs, otherwise the
// device's result. The speed text changes only on success.
int Widget_Playback::setSyncSpeedOrder(bool faster)
{
    const int step = faster ? m_nSyncSpeedState : m_nSyncSpeedStep;
    const bool inRange =
        faster ? step >= kFasterFirst && step <= kFasterLast : step >= kSlowerLast && step <= kSlowerFirst;
    const SyncSpeed *speed = speedOfStep(step);
    if (!inRange || !speed || !m_pSyncDevice || !m_hSyncSession)
        return -1;
    const int result = sendSyncPlayMode(QLatin1String(speed->operation));
    if (result >= 0) {
        setPlayOrPauseState(0, 1);
        emit updateSyncSpeed(QLatin1String(speed->display));
    }
    return result;
}

void Widget_Playback::syncFaster()
{
    if (!m_hSyncSession)
        return;
    // Repeated calls go through steps 6, 7, 8, 9 and back to 6, that is 2x, 4x, 8x, 16x and 2x
    // again. A refused request keeps the step, so the next call tries the same speed once more.
    if (setSyncSpeedOrder(true) >= 0)
        m_nSyncSpeedState = m_nSyncSpeedState >= kFasterLast ? kFasterFirst : m_nSyncSpeedState + 1;
}

void Widget_Playback::syncSlower()
{
    if (!m_hSyncSession)
        return;
    // Counts down from 4 to 1 and wraps to 4: 1/2, 1/4, 1/8, 1/16, then 1/2 again.
    if (setSyncSpeedOrder(false) >= 0)
        m_nSyncSpeedStep = m_nSyncSpeedStep <= kSlowerLast ? kSlowerFirst : m_nSyncSpeedStep - 1;
}

// Goes straight to the speed a code names. After kSpeedNormal has been ruled out, a code within a
// step range is stored as the step itself, so 8 sends "8 times faster" and 3 sends "4 times
// slower".
void Widget_Playback::syncSpeed(unsigned char code)
{
    if (!m_hSyncSession)
        return;
    if (code == Widget_Playback_Video::kSpeedNormal) {
        syncResume();
    } else if (code >= kSlowerLast && code <= kSlowerFirst) {
        m_nSyncSpeedStep = code;
        setSyncSpeedOrder(false);
    } else if (code >= kFasterFirst && code <= kFasterLast) {
        m_nSyncSpeedState = code;
        setSyncSpeedOrder(true);
    } else {
        setSyncSpeedOrder(true);
    }
    updateSpeedIcon(code);
}

void Widget_Playback::syncSeek(QTime time)
{
    if (!m_hSyncSession || !m_pSyncDevice)
        return;
    // The device is given a full date and time, so the time is joined to the selected day or,
    // without one, to the calendar's current day: 14:30 on 5 March 2024 is sent as 2024-03-05
    // 14:30:00.
    QDate day = m_pCalendar->getSelectDate();
    if (!day.isValid())
        day = m_pCalendar->GetCurrentDate();
    const QDateTime at(day, time);
    m_pSyncDevice->switchRemotePlayTime(m_hSyncSession, at.toString(QLatin1String(kTimeFormat)));
}

void Widget_Playback::syncProgress()
{
    if (!m_pSyncDevice || !m_hSyncSession)
        return;
    char text[kTimeTextBytes] = {};
    if (m_pSyncDevice->getRemotePlayTime(m_hSyncSession, text, kTimeTextBytes) < 0)
        return;
    // strnlen stops at the buffer's end, so a text that fills all 64 bytes without a terminator is
    // not read past it.
    const QDateTime at = QDateTime::fromString(QString::fromUtf8(text, int(strnlen(text, kTimeTextBytes))),
                                               QLatin1String(kTimeFormat));
    for (Widget_Playback_Video *video : m_vecVideos)
        video->SetTitelTime();
    const QTime time = at.time();
    m_pTimeCtrl->SetPointerPos(0, time.hour(), time.minute(), time.second(), m_bSyncMode);
}

void Widget_Playback::syncStatus(const QDevDataEvent *event)
{
    if (!m_hSyncSession || !event->m_pData || event->m_nLen <= 0)
        return;
    const QString text = KXPlaybackShared::playbackStatus(event);
    if (text == QLatin1String("record no data") || text == QLatin1String("file play end"))
        syncStop();
}

void Widget_Playback::syncStop()
{
    if (m_hSyncSession)
        endSyncSession(true);
}

// Takes the group down and puts the page back to its idle state. With stopWindows false the
// windows and the sound button are left alone. The device is called only if both it and the
// session exist.
void Widget_Playback::endSyncSession(bool stopWindows)
{
    m_pSyncTimer->stop();
    m_pTimeCtrl->ShowPointer(0, false, true);
    // The windows first: their draw state lets go of the members before the group releases them.
    if (stopWindows)
        for (Widget_Playback_Video *video : m_vecVideos)
            if (video->isPlaying())
                video->stop();
    // The fields are emptied before the device is called, so a call that reaches the page
    // meanwhile finds no session and returns, and the handle is released once.
    const kx_session_handle session = m_hSyncSession;
    devBase *device = m_pSyncDevice;
    m_hSyncSession = nullptr;
    m_pSyncDevice = nullptr;
    m_lstSyncSessions.clear();
    if (session && device)
        device->stopRemotePlay(session);
    m_bSyncPause = false;
    m_pCalendar->setEnabled(true);
    // The next group starts its speed cycles afresh at 2x and 1/2.
    m_nSyncSpeedState = kFasterFirst;
    m_nSyncSpeedStep = kSlowerFirst;
    setPlayOrPauseState(0, 0);
    if (stopWindows)
        setSoundButtonOff();
}

// The group ends before the record lists are cleared, so no group goes on playing over emptied
// lists.
void Widget_Playback::endForUserChange()
{
    if (m_hSyncSession)
        endSyncSession(true);
    for (Widget_Playback_Video *video : m_vecVideos)
        m_pTimeCtrl->ClearWndRecFile(video->getWndIndex());
}
