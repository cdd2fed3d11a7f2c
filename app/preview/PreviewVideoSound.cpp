// The live cell's sound, volume and two-way talk.
#include "PreviewVideo.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "widgets/CXmlLanguage.h"
#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXDebugLog.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"

// Shared by all cells. It rises only once a talk session exists and falls once in closeTalk, so it
// equals the number of talks now open.
int PreviewVideo::m_nOpenTalk = 0;

namespace {

constexpr int kTextTalkFailed = 169;
constexpr int kTalkSampleRate = 8000;

// How a talk is asked for, by the device's talk mode kind.
enum class TalkRoute
{
    None,
    Device,          // the whole device
    DeviceAtChannel, // the device, naming the channel
    Channel          // the channel itself
};

// A kind outside 0 to 4, including the -1 that openTalk starts with, gives None; no session is
// then requested and the user sees the failure text.
TalkRoute talkRoute(int kind)
{
    switch (kind) {
    case 0:
    case 3:
        return TalkRoute::Device;
    case 4:
        return TalkRoute::DeviceAtChannel;
    case 1:
    case 2:
        return TalkRoute::Channel;
    default:
        return TalkRoute::None;
    }
}

} // namespace

// ---- sound ------------------------------------------------------------------------------------------------

bool PreviewVideo::soundThroughDistributor()
{
    // Opens the sound and marks it audible but leaves m_bSoundOn to the caller. That flag is the
    // wish for sound, m_bSoundAudible is whether it is heard now; the two differ while a cell is
    // muted by a switch.
    DevMsgDistributor *distributor = DevMsgDistributor::getmsgDistributor();
    if (distributor->openSound(m_pSessionDevice, m_pPreviewSession, 1) < 0) {
        KXDebugLog::write("ch: %s opensound refused",
                          qPrintable(m_pChannel ? m_pChannel->itemName() : QString()));
        return false;
    }
    m_bSoundAudible = true;
    // The old connection goes first, otherwise a second opening would leave two and one close
    // request would run the slot twice.
    disconnect(m_closeSoundRequest);
    m_closeSoundRequest = connect(distributor, &DevMsgDistributor::closeSoundRequest, this,
                                  &PreviewVideo::closeSoundSwitchVideo);
    return true;
}

// Dropping the connection keeps later close requests of the distributor away from a cell that is
// already silent.
void PreviewVideo::soundEnded()
{
    m_bSoundAudible = false;
    disconnect(m_closeSoundRequest);
}

// The state is reset even when the device object is gone, since no sound can be left to switch off
// then.
void PreviewVideo::muteSession()
{
    if (devBase *device = m_pSessionDevice)
        device->soundControl(m_pPreviewSession, 0);
    soundEnded();
}

void PreviewVideo::openSound()
{
    if (m_bSoundOn || !m_bPreviewing || !m_pPreviewSession || !m_pSessionDevice)
        return;
    // A sound the player did not open is not reported as on.
    if (!soundThroughDistributor())
        return;
    m_bSoundOn = true;
    KXDebugLog::write("ch: %s opensound", qPrintable(m_pChannel ? m_pChannel->itemName() : QString()));
}

// Gives up the wish for sound as well, so openSoundSwitchVideo will not bring it back;
// closeSoundSwitchVideo mutes and keeps the wish.
void PreviewVideo::closeSound()
{
    if (!m_bSoundOn || !m_bPreviewing || !m_pPreviewSession)
        return;
    muteSession();
    m_bSoundOn = false;
    KXDebugLog::write("ch: %s closeSound", qPrintable(m_pChannel ? m_pChannel->itemName() : QString()));
    emit videoStatusChanged();
}

void PreviewVideo::openOrCloseSound()
{
    setSound(!m_bSoundOn);
}

void PreviewVideo::setSound(bool on)
{
    if (on)
        openSound();
    else
        closeSound();
}

// Also the slot for the distributor's closeSoundRequest. m_bSoundOn stays true, which is what lets
// openSoundSwitchVideo restore the sound later.
void PreviewVideo::closeSoundSwitchVideo()
{
    if (!m_bSoundOn || !m_bPreviewing || !m_bSoundAudible)
        return;
    muteSession();
    emit videoStatusChanged();
}

void PreviewVideo::openSoundSwitchVideo()
{
    if (!m_bSoundOn || !m_bPreviewing || m_bSoundAudible || !m_pPreviewSession || !m_pSessionDevice)
        return;
    // A refusal leaves the sound wanted but not audible, so a later call can try again.
    soundThroughDistributor();
}

void PreviewVideo::setVolumeResp(int value)
{
    devBase *device = m_pSessionDevice;
    if (!m_bPreviewing || !m_pPreviewSession || !device)
        return;
    const int result = device->setVolume(m_pPreviewSession, value);
    KXDebugLog::write("ch: %s value: %d !!!!setVolume: %d",
                      qPrintable(m_pChannel ? m_pChannel->itemName() : QString()), value, result);
}

// 0 is also the answer when nothing is previewing, so it does not prove that the volume is set to
// zero.
int PreviewVideo::getRemoteVolume()
{
    devBase *device = m_pSessionDevice;
    if (!m_bPreviewing || !m_pPreviewSession || !device)
        return 0;
    return device->getVolume(m_pPreviewSession);
}

// ---- talk -------------------------------------------------------------------------------------------------

void PreviewVideo::openTalk()
{
    // The same call ends a running talk, which makes this a toggle.
    if (m_bTalking && m_pTalkSession) {
        closeTalk();
        return;
    }
    if (m_bTalking || m_pTalkSession || !m_pChannel || !m_pDevice)
        return;
    devBase *device = deviceObject();
    KXDevParamWrap *wrap = m_pDevice->m_pParamWrap;
    kx_session_handle session = nullptr;
    if (device && wrap) {
        // getDevTalkMode must run before talkRoute, because it receives kind and the route is
        // chosen from the value it leaves there.
        int kind = -1;
        QJsonObject request;
        request.insert(QStringLiteral("talk mode"), wrap->getDevTalkMode(kind, m_nChNo));
        request.insert(QStringLiteral("sample rate"), kTalkSampleRate);
        const TalkRoute route = talkRoute(kind);
        // For kinds 0 and 3 the request names no channel, as the talk is with the whole device.
        if (route == TalkRoute::DeviceAtChannel || route == TalkRoute::Channel)
            request.insert(QStringLiteral("channel"), m_nChNo);
        _Stream_Params_ params;
        params.receiver = this;
        params.user = this;
        params.request = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
        if (route == TalkRoute::Channel)
            session = device->startTalkToCh(params);
        else if (route != TalkRoute::None)
            session = device->startTalkToDev(params);
    }
    if (!session) {
        if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
            *helper << LoadStringFromID(kTextTalkFailed);
        return;
    }
    m_pTalkSession = session;
    // Kept apart from m_pDevice so that closeTalk stops the session on the very object that opened
    // it.
    m_pTalkDevice = device;
    m_bTalking = true;
    ++m_nOpenTalk;
    emit videoStatusChanged();
}

void PreviewVideo::closeTalk()
{
    if (!m_bTalking || !m_pTalkSession)
        return;
    // The session is copied and the state cleared before stopTalk, so a "talk close" handled
    // during that call meets the guard above and cannot stop the session or lower the count twice.
    kx_session_handle session = m_pTalkSession;
    m_pTalkSession = nullptr;
    m_bTalking = false;
    --m_nOpenTalk;
    // A device object gone with its device's logout has ended its sessions with it.
    if (devBase *device = m_pTalkDevice)
        device->stopTalk(session);
    m_pTalkDevice = nullptr;
    emit videoStatusChanged();
}

// Only these two exact texts matter; any other status is ignored. A "talk close" for a talk that
// has already ended is harmless, because closeTalk returns at its guard.
void PreviewVideo::onTalkStatus(const QString &status)
{
    if (status == QLatin1String("talk busy")) {
        // Only a talk still open is told about: a status queued before its stop reaches no one.
        if (!m_bTalking)
            return;
        if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
            *helper << LoadStringFromID(kTextTalkFailed);
        closeTalk();
    } else if (status == QLatin1String("talk close")) {
        closeTalk();
    }
}
