/*
 * Runs one live cell: binds a channel, opens and ends its session on the device object and draws
 * marks over the picture. setPreviewChannel binds and connects, startPreview opens the session and
 * stopVideo ends it; a pause keeps the binding, so the channel's return can start it again. Status
 * reports arrive in customEvent and may stop the cell. Drawing is kept apart: publishOverlay
 * stores a snapshot under a mutex and drawCallback paints from a copy, so a change to an overlay's
 * input needs a new publish. The e-map has a shorter path without PreviewMap.
 */
#include "PreviewVideo.h"

#include <QBoxLayout>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalBlocker>
#include <QTimer>

#include "widgets/CXmlLanguage.h"
#include "settings/KXDebugLog.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "settings/KXEventTypes.h"
#include "widgets/KXKitServices.h"
#include "shell/MainWindow.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewMap.h"
#include "PreviewVideoFrame.h"
#include "settings/QDevDataEvent.h"
#include "VideoScreen.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "kxcommon/TimeScale.h"

// Main streams counted over all cells in login type 1. A cell counts at most once, which its
// m_bCountedMainStream records.
int PreviewVideo::s_mainStreamNum = 0;

namespace {

constexpr int kTextMainStreamLimit = 284;
constexpr int kTextRelayLimit = 996;
constexpr int kTextMaxPreviews = 135;
constexpr int kTextBandwidth = 220;
constexpr int kTextNoAuthority = 184;
constexpr int kTextDecoder = 1227;
constexpr int kTextChannelNotOpened = 282;
constexpr int kTextChannelOffline = 164;

// The first value is compared with the device's m_nLinkState, the next two with getChState and the
// last with m_nFactoryType.
constexpr int kDeviceLoggedIn = 0;
constexpr int kChannelOnline = 2;
constexpr int kChannelAsleep = 6;
constexpr int kOwnVendor = 0;

// Alarm kinds that have an overlay, their picture in the normal set and how many pictures the set must hold.
struct AlarmPicture
{
    int kind;
    int picture;
    int needed;
};
// needed is always picture + 1: kind 192 uses picture 5 and asks for six. This keeps the at() in
// updatePreviewPic inside the list, so a new row must follow the same rule.
constexpr AlarmPicture kAlarmPictures[] = {
    {187, 3, 4}, {191, 2, 3}, {192, 5, 6}, {207, 0, 1}, {215, 1, 2}, {216, 1, 2},
    {218, 1, 2}, {248, 1, 2}, {249, 1, 2}, {250, 1, 2}, {251, 1, 2},
};
const AlarmPicture *alarmPictureOf(int kind)
{
    for (const AlarmPicture &entry : kAlarmPictures)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

// An index into the normal set, so the record mark needs at least five uploaded pictures.
constexpr int kRecordPicture = 4;
constexpr kx_color kZoomColour{1.0f, 0.0f, 0.0f};
constexpr int kKindMotion = 191;
constexpr int kKindIo = 192;
constexpr int kKindPir = 187;

bool inSet(int state, std::initializer_list<int> set)
{
    for (int member : set)
        if (member == state)
            return true;
    return false;
}

// Login type 1 switches on the main stream limit in streamTextFor and makes
// videoLostForVideoScreen require a device entry.
bool deviceLoginMode()
{
    return KXAppSettings::loginType() == 1;
}

// Asked anew at each use, so a changed flag shows at the next publishOverlay. Missing settings
// count as off.
bool variantOverlays()
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    return settings && settings->flag(PreviewVideo::kVariantOverlayFlag);
}

// These words go into the JSON requests as they stand. A type that is neither main nor mobile
// becomes the sub stream.
const char *streamName(int type)
{
    switch (type) {
    case PreviewVideo::MainStream:
        return "main stream";
    case PreviewVideo::MobileStream:
        return "mobile stream";
    default:
        return "sub stream";
    }
}

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Turns pixel edges into shares of the size: a right edge of 395 in a width of 400 gives 0.9875. w
// and h must not be 0, which drawCallback ensures for the overlay boxes.
kx_rect fractions(const QRect &box, int w, int h)
{
    return kx_rect{float(box.left()) / float(w), float(box.top()) / float(h), float(box.right()) / float(w),
                   float(box.bottom()) / float(h)};
}

// A rectangle given by its four edge values (QRect's right and bottom are those values).
QRect edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The e-map makes its cells through its own interface; from load on they are cells of this kind, outside
// any frame.
const bool g_mapCellMakerRegistered = [] {
    // The constant exists only to run this lambda during static initialisation. Cells made here
    // have a null m_pFrame, which is why stopFromFrame tests it.
    KXMapCell::setMaker([](QWidget *parent) -> KXMapCell * { return new PreviewVideo(nullptr, parent); });
    return true;
}();

} // namespace

PreviewVideo::PreviewVideo(PreviewVideoFrame *frame, QWidget *parent)
    : QWidget(parent), m_pFrame(frame), m_pRelayTimer(new QTimer(this))
{
    m_pRelayTimer->setSingleShot(true);
    connect(m_pRelayTimer, &QTimer::timeout, this, &PreviewVideo::onRelayTimeout);
    m_pSurface = new VideoScreen(this);
    m_pSurface->installEventFilter(this);
    auto *outer = new QVBoxLayout(this);
    auto *inner = new QHBoxLayout;
    // Without margins the surface fills the cell. The icon boxes are computed from the cell's size
    // but the zoom rectangle from the surface's, so both must agree.
    for (QBoxLayout *layout : {static_cast<QBoxLayout *>(outer), static_cast<QBoxLayout *>(inner)}) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    inner->addWidget(m_pSurface);
    outer->addLayout(inner);
}

PreviewVideo::~PreviewVideo()
{
    // The frame that listens to this cell is half destroyed already.
    const QSignalBlocker quiet(this);
    // stopVideo(false) also clears the map entry. A paused cell, or one that never started, has to
    // do it here, and only if the map names this cell: mapChToVideo keeps the first cell of a
    // channel, so the entry may belong to another.
    if (m_bPreviewing)
        stopVideo(false);
    else if (m_pChannel && PreviewMap::getPreviewVideo(m_pChannel) == this)
        PreviewMap::breakChToVideoMap(m_pChannel);
    // A talk needs no preview: its session would outlive its receiver.
    if (m_bTalking)
        closeTalk();
}

kxChannelData *PreviewVideo::getChannel() const
{
    return m_pChannel;
}

DeviceIteminfo *PreviewVideo::getDevice() const
{
    return m_pDevice;
}

devBase *PreviewVideo::deviceObject() const
{
    return m_pDevice ? m_pDevice->m_pDev : nullptr;
}

// drawAlarmPicForCh writes this box from within the draw callback, hence the lock. A left edge of
// 0 means that no alarm picture was drawn.
QRect PreviewVideo::alarmIconBox() const
{
    std::lock_guard<std::mutex> lock(m_overlayMutex);
    return m_drawnAlarmBox;
}

// ---- binding ----------------------------------------------------------------------------------------------

void PreviewVideo::bindChannel(kxChannelData *channel)
{
    // Shared by the grid and the e-map, so it touches neither the connections nor PreviewMap. The
    // channel must not be null, which both callers check. Without a device entry the vendor
    // becomes kNoVendor.
    m_pChannel = channel;
    m_nChNo = int(channel->getChNo());
    m_pDevice = channel->getDevice();
    m_nVendorType = m_pDevice ? m_pDevice->m_nFactoryType : kNoVendor;
    m_nStreamType = int(channel->getStreamType());
}

void PreviewVideo::setPreviewChannel(kxChannelData *channel)
{
    if (!channel)
        return;
    // The old connections go first; otherwise a cell bound again would still react to its former
    // channel, or twice to the same one.
    for (const QMetaObject::Connection &connection : qAsConst(m_bindings))
        disconnect(connection);
    m_bindings.clear();
    bindChannel(channel);
    PreviewMap::mapChToVideo(channel, this);
    m_bindings << connect(channel, &kxChannelData::videoState, this, &PreviewVideo::videoLostForVideoScreen);
    m_bindings << connect(channel, &kxChannelData::localRecordingChanged, this, &PreviewVideo::refreshOverlay);
    if (m_pDevice) {
        m_bindings << connect(m_pDevice, &DeviceIteminfo::DevLogout, this, &PreviewVideo::stopStream);
        if (KXDevParamWrap *wrap = m_pDevice->m_pParamWrap) {
            m_bindings << connect(wrap, &KXDevParamWrap::hddAlaramSig, this, &PreviewVideo::drawHddAlarmPic);
            // Queued: the record state and flags the overlays show are updated by the reports' own handlers.
            m_bindings << connect(wrap, &KXDevParamWrap::updateChState, this, &PreviewVideo::refreshOverlay,
                                  Qt::QueuedConnection);
        }
    }
    markSurface();
    publishOverlay();
}

// m_nChNo and m_nStreamType keep their last values, so a null m_pChannel is the sign of an unbound
// cell, not the number.
void PreviewVideo::unbindChannel()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_bindings))
        disconnect(connection);
    m_bindings.clear();
    m_pChannel = nullptr;
    m_pDevice = nullptr;
    m_nVendorType = kNoVendor;
}

// ---- starting ---------------------------------------------------------------------------------------------

QString PreviewVideo::streamTextFor(int &type, int oldType)
{
    // type is both input and result: the caller gets back the stream that was granted. With a
    // limit of 4 and four cells counted, a fifth gets the message and the sub stream. A cell
    // already counted skips the test and isn't counted twice. Without a device entry the limit is
    // 0.
    if (type == MainStream && deviceLoginMode() && !m_bCountedMainStream) {
        if (s_mainStreamNum < (m_pDevice ? m_pDevice->m_nMainStreamLimit : 0)) {
            ++s_mainStreamNum;
            m_bCountedMainStream = true;
        } else {
            showPopup(kTextMainStreamLimit);
            type = SubStream;
        }
    }
    if (type == MobileStream && !(m_pDevice && m_pDevice->m_pParamWrap &&
                                  m_pDevice->m_pParamWrap->isSupportMobileStream(quint64(m_nChNo))))
        type = SubStream;
    // Leaving the main stream gives its place back. oldType is a copy, so startPreview can pass
    // the same variable for both arguments.
    if (type != MainStream && oldType == MainStream)
        releaseMainStream();
    return QString::fromLatin1(streamName(type));
}

void PreviewVideo::releaseMainStream()
{
    // Several paths end a main stream; the flag makes a second call do nothing, so the count can't
    // fall twice for one cell.
    if (m_bCountedMainStream) {
        --s_mainStreamNum;
        m_bCountedMainStream = false;
    }
}

void PreviewVideo::prepareSurface()
{
    if (m_pSurface->hasLogo() && !m_pSurface->isLogoHidden()) {
        // Repainted at once, so that the logo is gone before rendering is switched on.
        m_pSurface->setLogoHidden(true);
        m_pSurface->repaint();
    }
    m_pSurface->setMark(VideoScreen::Mark::None);
    m_pSurface->setRendering(true);
}

void PreviewVideo::markSurface()
{
    // An unbound cell gets -1, which matches no status and therefore clears the mark.
    const int status = m_pChannel ? m_pChannel->getPreviewStatus() : -1;
    if (status == kxChannelData::Offline || status == kxChannelData::LostWhileShown)
        m_pSurface->setMark(VideoScreen::Mark::Offline, LoadStringFromID(kTextChannelOffline));
    else
        m_pSurface->setMark(VideoScreen::Mark::None);
}

void PreviewVideo::markFailed()
{
    if (m_pChannel)
        m_pSurface->setMark(VideoScreen::Mark::Failed,
                            LoadStringFromID(kTextChannelNotOpened) + QLatin1Char(' ') + m_pChannel->itemName());
}

void PreviewVideo::clearSurface()
{
    // Undoes what a start switched on, except for the mark. Callers set that afterwards with
    // markSurface or markFailed.
    m_pSurface->setNativePainting(false);
    m_pSurface->setRendering(false);
    m_pSurface->setLogoHidden(false);
    m_pSurface->update();
}

void PreviewVideo::startPreview()
{
    devBase *device = deviceObject();
    // A cell whose session is already running returns here, so repeated online reports open no
    // second one.
    if (!m_pChannel || !m_pDevice || !m_pDevice->m_pParamWrap || m_pPreviewSession || !device)
        return;
    kxChannelData *channel = m_pChannel;
    // Kept so that a failed start can put the channel's status back.
    const int oldStatus = channel->getPreviewStatus();
    channel->setPreviewStatus(kxChannelData::OnlineShown, true);
    // What the last session left is cleared before the new one can report or draw anything.
    m_activeAlarms.clear();
    m_bAlarmOverlayShown = false;
    m_bPagePaused = false;
    m_bFramesArrived = false;
    prepareSurface();

    int type = m_nStreamType;
    _Stream_Params_ params = previewParams(streamTextFor(type, type));
    // streamTextFor may have lowered the type, so the cell and the channel take the granted one,
    // not the one asked for.
    m_nStreamType = type;
    channel->setStreamType(quint64(type));
    if (m_pDevice->m_pParamWrap->isWirelessDev()) {
        if (const MainWindow *window = Model_ServiceLocator::m_hMainWnd) {
            int length = 0;
            params.picture = reinterpret_cast<const uint8_t *>(window->getImage(length));
            // Pointer and length go together: without a picture the length stays 0.
            params.pictureLength = params.picture ? length : 0;
        }
        m_pSurface->setNativePainting(true);
    }
    if (m_nVendorType != kOwnVendor)
        m_pSurface->setNativePainting(true);

    kx_session_handle session = device->startPreview(params);
    if (!session) {
        // A start that got no session is no preview: take back what the start took and say so.
        releaseMainStream();
        channel->setPreviewStatus(oldStatus, true);
        clearSurface();
        markFailed();
        showFailure(LoadStringFromID(kTextChannelNotOpened) + QLatin1Char(' ') + channel->itemName());
        KXDebugLog::write("preview start failed ch: %d", int(m_nChNo));
        publishOverlay();
        return;
    }
    // The object that opened the session is remembered, so that switching and stopping reach the
    // same one even if the device entry has another by then.
    m_pPreviewSession = session;
    m_pSessionDevice = device;
    // Relay mode 1 limits the viewing time. stopVideo stops the timer, so a limit doesn't carry
    // over into the next session.
    if (m_pDevice->m_nRelayMode == 1)
        m_pRelayTimer->start(int(kxcommon::scaledMs(kRelayLimitMs)));
    // The upload needs the session's handle, and updatePreviewPic below needs both the session and
    // the uploaded pictures; this order must stay. The channel's last listed alarm is then shown
    // again, since the active ones were cleared above.
    uploadOverlayPictures(device);
    m_bPreviewing = true;
    if (!channel->getAlarmList().isEmpty())
        updatePreviewPic(channel->getAlarmList().last(), 1);
    publishOverlay();
    m_pSurface->update();
}

_Stream_Params_ PreviewVideo::previewParams(const QString &streamText)
{
    // Reads m_pDevice and its wrapper without a test, so callers check both first. The cell itself
    // goes in as user, which is how drawCallback finds it again.
    QJsonObject request;
    request.insert(QStringLiteral("channel"), m_nChNo);
    request.insert(QStringLiteral("stream type"), streamText);
    request.insert(QStringLiteral("auto connect"),
                   m_pDevice->m_pParamWrap->isSupportAutoConnect(quint64(m_nChNo)));
    _Stream_Params_ params;
    params.receiver = this;
    params.user = this;
    params.request = compact(request);
    params.window = m_pSurface->nativeWindow();
    params.drawCallback = &PreviewVideo::drawCallback;
    return params;
}

void PreviewVideo::uploadOverlayPictures(devBase *device)
{
    // The dispatch serves overlay pictures to the own devices' sessions only.
    if (m_nVendorType != kOwnVendor)
        return;
    // A filled list is kept. stopVideo empties both lists because the pictures end with their
    // session, so the next start uploads them again.
    if (m_overlayPictures.isEmpty())
        m_overlayPictures =
            device->uploadPictureFromMemory(m_pPreviewSession, Model_ServiceLocator::getPicList());
    if (m_variantPictures.isEmpty() && variantOverlays())
        m_variantPictures =
            device->uploadPictureFromMemory(m_pPreviewSession, Model_ServiceLocator::getPemraPicList());
}

// ---- switching --------------------------------------------------------------------------------------------

void PreviewVideo::setStreamType(int type)
{
    if (type == m_nStreamType || !m_bPreviewing || !m_pChannel)
        return;
    const int oldType = m_nStreamType;
    const QString text = streamTextFor(type, oldType);
    m_nStreamType = type;
    // A switch can end where it began: from sub to main with no place left, streamTextFor grants
    // sub again. Nothing is then sent to the device.
    if (type == oldType)
        return;
    m_pChannel->setStreamType(quint64(type));
    devBase *device = m_pSessionDevice;
    if (device && m_pPreviewSession) {
        QJsonObject request;
        request.insert(QStringLiteral("stream type"), text);
        device->switchStreamType(m_pPreviewSession, compact(request));
    }
}

// ---- stopping ---------------------------------------------------------------------------------------------

void PreviewVideo::stopVideo(bool pause)
{
    // With pause the session ends but the channel, its connections and its map entry stay, ready
    // for videoLostForVideoScreen(false). Without pause the cell is unbound as well.
    clearSurface();
    m_pRelayTimer->stop();
    if (m_bTalking)
        closeTalk();
    // A paused cell that is now stopped for good has no session. It skips this block but is still
    // unbound below.
    if (m_pPreviewSession) {
        stopTools();
        endSession();
        m_overlayPictures.clear();
        m_variantPictures.clear();
        m_nAlarmPicture = 0;
        releaseMainStream();
        // Needs the channel and the device entry, so it must run before unbindChannel.
        setChStateForStop(pause);
        KXDebugLog::write("close video ch: %d pause: %d", int(m_nChNo), int(pause));
    }
    m_bPreviewing = false;
    if (!pause && m_pChannel) {
        // The map is cleared first, because unbindChannel sets the pointer used as its key to
        // null.
        PreviewMap::breakChToVideoMap(m_pChannel);
        m_activeAlarms.clear();
        m_bAlarmOverlayShown = false;
        unbindChannel();
    }
    // Comes after the unbinding: a released cell shows no mark, a paused one its channel's state.
    markSurface();
    publishOverlay();
    update();
}

void PreviewVideo::endSession()
{
    m_bPreviewing = false;
    // The member is cleared and published before the stop, so a draw callback that copies the
    // snapshot from now on sees a null session and returns. The local copy keeps the handle for
    // stopPreview.
    kx_session_handle session = m_pPreviewSession;
    m_pPreviewSession = nullptr;
    publishOverlay();
    // The stop comes first: once it has returned the player runs no draw callback of the session, and the
    // session's overlay pictures end with it.
    if (devBase *device = m_pSessionDevice)
        device->stopPreview(session);
    m_pSessionDevice = nullptr;
    soundEnded();
    m_bSoundOn = false;
}

void PreviewVideo::stopPreview()
{
    stopVideo(false);
}

void PreviewVideo::pausePlayer()
{
    stopVideo(true);
}

void PreviewVideo::setChStateForStop(bool pause)
{
    if (!m_pChannel)
        return;
    // The fallback holds unless a logged-in device knows better: state 2 gives Online and 6 gives
    // Asleep. Any other state, or a device not logged in, leaves LostWhileShown for a pause and
    // Offline for a stop.
    int status = pause ? kxChannelData::LostWhileShown : kxChannelData::Offline;
    if (m_pDevice && m_pDevice->m_nLinkState == kDeviceLoggedIn) {
        const int state = m_pDevice->getChState(m_nChNo);
        if (state == kChannelOnline)
            status = kxChannelData::Online;
        else if (state == kChannelAsleep)
            status = kxChannelData::Asleep;
    }
    m_pChannel->setPreviewStatus(status, true);
}

void PreviewVideo::stopFromFrame()
{
    if (m_pFrame)
        m_pFrame->stopPreview();
    else
        stopPreview();
}

void PreviewVideo::videoLostForVideoScreen(bool bVlost)
{
    const bool deviceLogin = deviceLoginMode();
    if (deviceLogin && !m_pDevice)
        return;
    const QString name = m_pDevice ? m_pDevice->m_strName : QString();
    if (bVlost) {
        // A repeated loss report finds the cell already paused and changes nothing.
        if (!m_bPreviewing)
            return;
        KXDebugLog::write("%s %s ch: %d", deviceLogin ? "simple offline stop dev:" : "offline stop dev:",
                          qPrintable(name), int(m_nChNo));
        stopVideo(true);
    } else if (m_pDevice && m_pSurface) {
        KXDebugLog::write("%s %s ch: %d", deviceLogin ? "simple online start dev:" : "online start dev:",
                          qPrintable(name), int(m_nChNo));
        startPreview();
    }
}

void PreviewVideo::stopStream(quint64 devID, qint32 chNo)
{
    if (!m_pChannel || !m_pDevice || m_pDevice->m_nDevID != devID)
        return;
    // A number of -1 stands for all channels of the device.
    if (chNo == -1 || chNo == m_nChNo)
        stopFromFrame();
}

void PreviewVideo::onRelayTimeout()
{
    if (!m_pPreviewSession)
        return;
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        helper->Popinfo(LoadStringFromID(kTextRelayLimit), 0);
    stopFromFrame();
}

void PreviewVideo::showPopup(int textId)
{
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        *helper << LoadStringFromID(textId);
}

void PreviewVideo::showFailure(const QString &text)
{
    if (Model_MsgHelper *helper = KXKitServices::getMsgHelper())
        helper->setMsg(text, 0, false);
}

// ---- status events ----------------------------------------------------------------------------------------

void PreviewVideo::customEvent(QEvent *event)
{
    const int type = int(event->type());
    // The cast below holds only for these three event types; any other goes to the base class.
    if (type != KXEvPreviewStatus && type != KXEvTalkDevice && type != KXEvTalkChannel) {
        QWidget::customEvent(event);
        return;
    }
    const auto *data = static_cast<QDevDataEvent *>(event);
    // The length is passed along, so the data needs no closing zero. Missing data or broken JSON
    // gives an empty status, which matches none of the texts in onPreviewStatus.
    const QByteArray text = data->m_pData ? QByteArray(data->m_pData, data->m_nLen) : QByteArray();
    const QString status = QJsonDocument::fromJson(text).object().value(QStringLiteral("status")).toString();
    if (type == KXEvPreviewStatus)
        onPreviewStatus(status);
    else
        onTalkStatus(status);
}

void PreviewVideo::onPreviewStatus(const QString &status)
{
    KXDebugLog::write("preview: %s ch: %d", qPrintable(status), int(m_nChNo));
    struct StopStatus
    {
        const char *status;
        int textId;
    };
    // The texts are compared letter by letter with the status received, so their odd spelling is
    // part of the match and must stay.
    static const StopStatus kStops[] = {{"max preivew number", kTextMaxPreviews},
                                        {"not enough bandwidth", kTextBandwidth},
                                        {"no authority", kTextNoAuthority},
                                        {"create decoder failed", kTextDecoder}};
    for (const StopStatus &stop : kStops) {
        if (status == QLatin1String(stop.status)) {
            showPopup(stop.textId);
            stopFromFrame();
            return;
        }
    }
    if (status == QLatin1String("network frame arrieved")) {
        // A report that arrives after the stop finds no session and must not switch the cleared
        // surface on again.
        if (m_pSurface && m_pPreviewSession) {
            m_pSurface->setNativePainting(true);
            m_pSurface->setRendering(true);
        }
        // Only the first report publishes; the variant overlays wait for this flag.
        if (!m_bFramesArrived) {
            m_bFramesArrived = true;
            publishOverlay();
        }
    } else if (status == QLatin1String("open stream failed")) {
        // A device that supports auto connect keeps its session after a failure; for others the
        // cell is paused.
        if (m_pChannel && m_pDevice && m_pDevice->m_pParamWrap &&
            !m_pDevice->m_pParamWrap->isSupportAutoConnect(quint64(m_nChNo))) {
            videoLostForVideoScreen(true);
            // A channel the device still reports online failed for the stream itself: say so, not offline.
            if (!m_bPreviewing && m_pSurface->mark() == VideoScreen::Mark::None)
                markFailed();
        }
    }
}

// ---- overlays ---------------------------------------------------------------------------------------------

void PreviewVideo::updatePreviewPic(int kind, int on)
{
    const AlarmPicture *picture = alarmPictureOf(kind);
    if (!picture || !m_pPreviewSession)
        return;
    if (on)
        m_activeAlarms.insert(kind, quint64(m_nChNo));
    else
        m_activeAlarms.remove(kind);
    // The overlay goes when the last active alarm ends. While others remain, the picture shown
    // last stays.
    if (m_activeAlarms.isEmpty()) {
        m_bAlarmOverlayShown = false;
    } else if (on) {
        m_bAlarmOverlayShown = true;
        // A set that is too small leaves the previous picture in place instead of reading past its
        // end.
        if (m_overlayPictures.size() >= picture->needed)
            m_nAlarmPicture = m_overlayPictures.at(picture->picture);
    }
    publishOverlay();
}

void PreviewVideo::drawHddAlarmPic(int value)
{
    // Only the cell of channel 0 takes the value, so the alarm doesn't appear in each cell of the
    // device.
    if (!m_pChannel || m_nChNo != 0)
        return;
    m_nHddAlarm = value;
    publishOverlay();
}

void PreviewVideo::hddAlaramSlot(int) {}

void PreviewVideo::refreshOverlay()
{
    publishOverlay();
}

void PreviewVideo::publishOverlay()
{
    // The snapshot is built without the lock and only its assignment is locked, so a draw callback
    // waits no longer than one copy takes.
    OverlayState state;
    state.session = m_pPreviewSession;
    state.width = width();
    state.height = height();
    state.bound = m_pChannel != nullptr;
    state.hasEntry = m_pDevice != nullptr;
    state.variantMode = variantOverlays();
    state.framesArrived = m_bFramesArrived;
    state.alarmShown = m_bAlarmOverlayShown;
    state.alarmPicture = m_nAlarmPicture;
    // Capped at the array's size, so a longer list of uploaded pictures can't overrun it.
    state.normalCount = int(std::min<size_t>(state.normal.size(), size_t(m_overlayPictures.size())));
    std::copy_n(m_overlayPictures.cbegin(), state.normalCount, state.normal.begin());
    state.variantCount = int(std::min<size_t>(state.variant.size(), size_t(m_variantPictures.size())));
    std::copy_n(m_variantPictures.cbegin(), state.variantCount, state.variant.begin());
    state.recordState = m_pChannel ? m_pChannel->getRecordState() : 0;
    // The cell's own clip and the local recorder's file of the channel both show the mark.
    state.localRecording = m_bRecording || (m_pChannel && m_pChannel->isLocalRecording());
    if (m_pDevice && m_pDevice->m_pParamWrap) {
        state.recFlagMotion = m_pDevice->m_pParamWrap->getRecFlag(m_nChNo, kKindMotion);
        state.recFlagIo = m_pDevice->m_pParamWrap->getRecFlag(m_nChNo, kKindIo);
        state.recFlagPir = m_pDevice->m_pParamWrap->getRecFlag(m_nChNo, kKindPir);
    }
    state.hddValue = m_nHddAlarm;
    state.zoomDrawn = m_bZoomOn && m_pPreviewSession && m_zoomSelection.isValid();
    if (state.zoomDrawn)
        state.zoomRect = fractions(m_zoomSelection, m_pSurface->width(), m_pSurface->height());
    std::lock_guard<std::mutex> lock(m_overlayMutex);
    m_overlay = state;
}

void PreviewVideo::drawCallback(void *, void *user)
{
    // user is the session's record, not the cell; the cell is the user inside it.
    const auto *record = static_cast<const KXSessionRecord *>(user);
    if (!record || !record->user || !record->device)
        return;
    auto *cell = static_cast<PreviewVideo *>(record->user);
    OverlayState state;
    {
        // The lock ends with this block, before any drawing: drawAlarmPicForCh takes the same
        // mutex, and a std::mutex locked twice by one thread would hang.
        std::lock_guard<std::mutex> lock(cell->m_overlayMutex);
        state = cell->m_overlay;
    }
    if (!state.session || state.width <= 0 || state.height <= 0)
        return;
    // The variant overlays replace the zoom frame, the alarm picture and the record mark
    // altogether.
    if (state.variantMode) {
        if (state.framesArrived)
            cell->drawPemraAlarmPicForCh(state, record->device);
        return;
    }
    if (state.zoomDrawn)
        record->device->drawRect(state.session, kZoomColour, &state.zoomRect, 1);
    // The alarm comes first because the record mark is placed to the left of its box.
    const QRect alarmBox = cell->drawAlarmPicForCh(state, record->device);
    cell->drawRecPicForCh(state, record->device, alarmBox);
}

QRect PreviewVideo::drawAlarmPicForCh(const OverlayState &state, devBase *device) const
{
    // To Qt this is a rectangle of one pixel and not a null one, so "no alarm" is tested by a left
    // edge of 0, as recordMarkRect does.
    QRect box = edges(0, 0, 0, 0);
    if (state.bound && state.alarmShown && state.normalCount > 0 && state.alarmPicture > 0) {
        box = alarmIconRect(state.width, state.height);
        const kx_rect rect = fractions(box, state.width, state.height);
        device->drawPicture(state.session, state.alarmPicture, &rect, 1.0f);
    }
    std::lock_guard<std::mutex> lock(m_overlayMutex);
    m_drawnAlarmBox = box;
    return box;
}

void PreviewVideo::drawRecPicForCh(const OverlayState &state, devBase *device, const QRect &alarmBox) const
{
    // The mark stands for the device's recording of the channel and for the cell's own local recording.
    if (!state.bound || (state.recordState == 0 && !state.localRecording) ||
        state.normalCount <= kRecordPicture)
        return;
    const QRect box = recordMarkRect(state.width, state.height, alarmBox.left());
    const kx_rect rect = fractions(box, state.width, state.height);
    device->drawPicture(state.session, state.normal[kRecordPicture], &rect, 1.0f);
}

void PreviewVideo::drawPemraAlarmPicForCh(const OverlayState &state, devBase *device) const
{
    if (!state.bound || !state.hasEntry)
        return;
    // Columns 0 to 2 stand for motion, I/O and PIR. Colour 2 marks a recording with that cause, 1
    // only its flag, and 0 draws nothing. Record state 8 gives colour 2 in columns 0 and 2, while
    // column 1 follows its flag.
    const int s = state.recordState;
    const bool redMotion = bRedMotion(s);
    const bool redIo = bRedIo(s);
    drawPicRect(state, device, 0, redMotion ? 2 : (state.recFlagMotion ? 1 : 0));
    drawPicRect(state, device, 1, redIo ? 2 : (state.recFlagIo ? 1 : 0));
    if (bRedPir(s)) {
        drawPicRect(state, device, 2, 2);
    } else if (state.recFlagPir) {
        drawPicRect(state, device, 2, 1);
        if (bNormal(s) && !redMotion && !redIo)
            drawPicRect(state, device, 3, 1);
    }
    if (state.hddValue > 1)
        drawPicRect(state, device, 4, 1);
}

void PreviewVideo::drawPicRect(const OverlayState &state, devBase *device, int column, quint64 colour) const
{
    const int index = variantPictureIndex(column, int(colour));
    // Covers both "no picture" (-1) and a set with fewer pictures than the index needs.
    if (index < 0 || index >= state.variantCount)
        return;
    const QRect box = variantIconRect(column, state.width, state.height);
    const kx_rect rect = fractions(box, state.width, state.height);
    device->drawPicture(state.session, state.variant[size_t(index)], &rect, 1.0f);
}

QRect PreviewVideo::alarmIconRect(int w, int h)
{
    // The box sits 5 pixels from the top right corner and shrinks with a small cell. 400 x 300
    // gives edges 363, 5, 395, 37; 100 x 73 gives 79, 5, 95, 21. Up to a width of 206 the integer
    // division yields at most 32, so the icon never grows beyond its full size.
    const int right = w - 5;
    int left = w - 37;
    int bottom = 37;
    if (w <= 200 || h < 147) {
        const int hh = h * 32 / 146 + 5;
        bottom = hh < 38 ? hh : 37;
        if (w <= 206)
            left = right - w * 32 / 200;
    }
    return edges(left, 5, right, bottom);
}

QRect PreviewVideo::recordMarkRect(int w, int h, int alarmLeft)
{
    // An alarm box moves the mark to its left with a gap of 2. In a cell 400 wide with the alarm
    // at 363 the mark spans 329 to 361; with alarmLeft 0 it takes the corner, 363 to 395.
    const int right = alarmLeft != 0 ? alarmLeft - 2 : w - 5;
    int left = right - 32;
    int bottom = 37;
    if (w < 201 || h < 147) {
        const int hh = h * 32 / 146 + 5;
        if (w <= 206)
            left = right - w * 32 / 200;
        bottom = hh < 38 ? hh : 37;
    }
    return edges(left, 5, right, bottom);
}

QRect PreviewVideo::variantIconRect(int column, int w, int h)
{
    // Columns run from the bottom right corner to the left, so nearEdge and farEdge are distances
    // from the right side. Column 1 in 400 x 300 gives edges 331, 263, 363, 295, and in 100 x 73
    // it gives 63, 52, 79, 68.
    const int x = 32 * column;
    const int bottom = h - 5;
    int top = h - 37;
    int nearEdge = x + 5;
    int farEdge = x + 37;
    if (h < 147 || w <= 200) {
        top = bottom - h * 32 / 146;
        nearEdge = w * x / 200 + 5;
        farEdge = w * (x + 32) / 200 + 5;
        // A low but wide cell would stretch the icons. At 400 x 100, column 1 would reach from 69
        // to 133, so it falls back to 37 and 69.
        if (farEdge - 5 > x + 32) {
            nearEdge = x + 5;
            farEdge = x + 37;
        }
    }
    return edges(w - farEdge, top, w - nearEdge, bottom);
}

int PreviewVideo::variantPictureIndex(int column, int colour)
{
    if (colour == 0)
        return -1;
    // Each of the first three columns has two pictures in a row: column 1 with colour 2 gives
    // index 3. Columns 3 and 4 have one each, 6 and 7. drawPemraAlarmPicForCh passes only pairs
    // covered here, so it doesn't reach the final 0.
    if (column >= 0 && column <= 2 && (colour == 1 || colour == 2))
        return 2 * column + colour - 1;
    if (column == 3 && colour == 1)
        return 6;
    if (column == 4 && colour == 1)
        return 7;
    return 0;
}

bool PreviewVideo::pictureCounts(KXPlayPictureCounts &counts) const
{
    // counts is meaningful only when this returns true; without a session the query isn't made.
    return m_pPreviewSession &&
           qt_get_picture_counts(VendorType(m_nVendorType), m_pPreviewSession, &counts) == KX_OK;
}

// One record state can name several causes, so the three sets overlap: 5 is in the motion and I/O
// sets, 17 in all three.
bool PreviewVideo::bRedMotion(int recordState)
{
    return inSet(recordState, {3, 5, 8, 10, 12, 13, 15, 17});
}

bool PreviewVideo::bRedIo(int recordState)
{
    return inSet(recordState, {4, 5, 9, 10, 11, 13, 16, 17});
}

bool PreviewVideo::bRedPir(int recordState)
{
    return inSet(recordState, {7, 8, 9, 10, 14, 15, 16, 17});
}

bool PreviewVideo::bNormal(int recordState)
{
    return recordState == 1;
}

// ---- e-map mode -------------------------------------------------------------------------------------------

void PreviewVideo::setPreviewChannelForEMap(kxChannelData *channel)
{
    if (channel)
        bindChannel(channel);
}

void PreviewVideo::startPreviewForMap()
{
    devBase *device = deviceObject();
    if (!m_pChannel || m_pPreviewSession || !device || !m_pDevice->m_pParamWrap)
        return;
    // The e-map always takes the sub stream. It counts no main stream, sets no preview status and
    // starts no relay timer, so a failed start has only the surface to clear.
    prepareSurface();
    const _Stream_Params_ params = previewParams(QString::fromLatin1(streamName(SubStream)));
    m_nStreamType = SubStream;
    m_pChannel->setStreamType(SubStream);
    m_pPreviewSession = device->startPreview(params);
    if (!m_pPreviewSession) {
        clearSurface();
        return;
    }
    m_pSessionDevice = device;
    m_pSurface->setNativePainting(true);
    m_bPreviewing = true;
    publishOverlay();
}

void PreviewVideo::StopForMap()
{
    clearSurface();
    if (m_pPreviewSession)
        endSession();
    // Unbinding comes before the publish, so that the stored snapshot no longer counts as bound.
    unbindChannel();
    publishOverlay();
    update();
}

// ---- widget events ----------------------------------------------------------------------------------------

void PreviewVideo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The overlay boxes are computed from the size in the snapshot, so a new size must be
    // published.
    publishOverlay();
}

void PreviewVideo::enterEvent(QEvent *event)
{
    // An own cursor hides one set on a parent while the pointer is inside; leaveEvent lets the
    // parent's apply again.
    setCursor(Qt::ArrowCursor);
    QWidget::enterEvent(event);
}

void PreviewVideo::leaveEvent(QEvent *event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}
