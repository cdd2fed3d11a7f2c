/*
 * Creates and destroys device objects, turns SDK reports into Qt events for their receivers, and
 * plays local files without a device object. One mutex guards both the device registry and the
 * local playbacks, another the device sessions, and a third the P2P receiver. The posters only
 * queue an event, so the receiver handles it later in its own thread. A caller steers a local
 * playback by its session handle, while the status callback finds the same playback by its serial.
 */
#include "devBase.h"

#include <QCoreApplication>
#include <QEvent>

#include <kxnet.h>

#include "settings/KXEventTypes.h"
#include "settings/QAlaramEvent.h"
#include "settings/QDevDataEvent.h"
#include "kxDev.h"

// An entry owns its record from the insert in startLocalPlay until stopLocalPlay deletes it.
QMap<quint64, KXLocalPlayEntry> devBase::m_preview_local;
std::mutex devBase::s_devMutex;
QMap<quint64, devBase::SessionEntry> devBase::m_previews;
std::mutex devBase::m_mutex;
QMap<quint64, devBase *> devBase::s_devMaps;

namespace {

std::atomic<quint64> s_serial{0};

// The P2P receiver has a lock of its own (not m_mutex): the network client's callback may run while a
// session callback holds m_mutex, and the two never nest.
std::mutex s_p2pMutex;
QObject *s_p2pReceiver = nullptr;

void onP2PStatus(const char *json, void *)
{
    // Posting happens under the lock, so once registP2PNetStatus has swapped or cleared the
    // receiver, no further status is queued for the old one.
    std::lock_guard<std::mutex> lock(s_p2pMutex);
    if (s_p2pReceiver)
        QCoreApplication::postEvent(s_p2pReceiver, new QDevDataEvent(KXEvP2PStatus, json, nullptr, nullptr));
}

void post(QObject *receiver, QEvent *event)
{
    QCoreApplication::postEvent(receiver, event, Qt::NormalEventPriority);
}

} // namespace

devBase::devBase(QObject *parent) : QObject(parent), m_serial(nextSerial()) {}

devBase::~devBase() = default;

quint64 devBase::nextSerial()
{
    // Increments before returning, so the first serial is 1 and 0 is never handed out by this
    // counter. The atomic keeps serials distinct without a lock.
    return ++s_serial;
}

devBase *devBase::createDev(VendorType vendor)
{
    auto *device = new kxDev(vendor, nullptr);
    std::lock_guard<std::mutex> lock(s_devMutex);
    // Registered after construction, so a lookup by serial never meets a half-built device.
    s_devMaps.insert(device->m_serial, device);
    return device;
}

void devBase::destroyDev(devBase **device)
{
    if (!device || !*device)
        return;
    devBase *dev = *device;
    {
        // The entry goes before the logout, so reports raised by stopConnect find no device. The
        // inner scope releases the mutex first, so a callback waiting for it can go on while the
        // logout runs.
        std::lock_guard<std::mutex> lock(s_devMutex);
        s_devMaps.remove(dev->m_serial);
    }
    dev->stopConnect();
    *device = nullptr;
    delete dev;
}

void devBase::registP2PNetStatus(QObject *receiver)
{
    std::lock_guard<std::mutex> lock(s_p2pMutex);
    // Stored before the callback is registered, so the first status already has a target. A null
    // receiver leaves the callback in place, and onP2PStatus then drops what arrives.
    s_p2pReceiver = receiver;
    if (receiver)
        KXNetRegisterP2PProcessCallback(&onP2PStatus, nullptr);
}

QObject *devBase::p2pNetStatusReceiver()
{
    std::lock_guard<std::mutex> lock(s_p2pMutex);
    return s_p2pReceiver;
}

void devBase::postP2PNetStatus(QEvent *event)
{
    std::lock_guard<std::mutex> lock(s_p2pMutex);
    if (s_p2pReceiver)
        post(s_p2pReceiver, event);
    else
        delete event;
}

void devBase::connectEvent(const char *text)
{
    if (m_receiver)
        post(m_receiver, new QDevDataEvent(KXEvDevConnectStatus, text, m_user));
}

void devBase::alarmEvent(int alarmType, const char *bytes, int length, void *user)
{
    if (m_receiver)
        post(m_receiver, new QAlaramEvent(KXEvBinaryAlarm, alarmType, bytes, length, user));
}

void devBase::jsonAlarmEvent(const char *key, const char *json)
{
    if (m_receiver && m_vendor != kVendorOwn)
        post(m_receiver, new QDevDataEvent(KXEvJsonAlarm, key, json, this));
}

void devBase::sessionEvent(int kind, const char *text, QObject *receiver, void *user)
{
    // Static, because a local playback has no device object: receiver and user pointer are passed
    // in from its record.
    if (receiver)
        post(receiver, new QDevDataEvent(kind, text, user));
}

void devBase::faceAlarmEvent(const char *bytes, int length, QObject *receiver)
{
    if (receiver)
        post(receiver, new QDevDataEvent(KXEvFaceAlarm, bytes, length, receiver));
}

void devBase::faceOpEvent(const char *bytes, int length, QObject *receiver, void *user)
{
    if (receiver)
        post(receiver, new QDevDataEvent(KXEvFaceOperation, bytes, length, user));
}

void devBase::remotTestEvent(int type, int command, const char *text, QObject *receiver, void *user)
{
    if (receiver)
        post(receiver, new QDevDataEvent(type, command, 0, text, user));
}

void devBase::delChannel(bool &inUse)
{
    // A true inUse is kept and ends the call at once, so one flag can be passed through several
    // devices and stays true after the first match. A device that is not logged in has no handle
    // to compare.
    if (inUse || !m_device)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SessionEntry &entry : qAsConst(m_previews)) {
        const KXSessionRecord *record = entry.record;
        // Sessions of other devices and other kinds, such as downloads, do not count as use.
        if (record->deviceHandle == m_device &&
            (record->kind == KXEvPreviewStatus || record->kind == KXEvRemotePlaybackStatus)) {
            inUse = true;
            return;
        }
    }
}

// ---- local files -----------------------------------------------------------------------------------------

namespace {

// Local files of ONVIF channels are played by the own player.
VendorType localVendor(unsigned vendor)
{
    return vendor == unsigned(kVendorOnvif) ? kVendorOwn : VendorType(vendor);
}

} // namespace

kx_session_handle devBase::startLocalPlay(unsigned vendor, long long eventType, _Stream_Params_ request)
{
    auto *record = new KXSessionRecord;
    record->receiver = request.receiver;
    record->user = request.user;
    record->kind = qint32(eventType);
    record->serial = nextSerial();
    record->drawCallback = request.drawCallback;
    // Kept in a local variable because block.json points into it and must stay valid while the
    // player starts.
    const QByteArray json = request.request.toUtf8();
    _local_playback_param_ block{};
    block.json = json.constData();
    block.window = request.window;
    block.status_callback = request.localStatusCallback;
    // The player gets the serial and not the record's address, so a late status cannot reach a
    // deleted record: its lookup simply fails.
    block.user = serialValue(record->serial);
    block.draw_callback = request.drawCallback;
    kx_session_handle handle = qt_start_local_playback(localVendor(vendor), &block);
    // A failed start was never registered, so deleting the record is the whole cleanup.
    if (!handle) {
        delete record;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_devMutex);
    m_preview_local.insert(record->serial, KXLocalPlayEntry{record, handle});
    return handle;
}

int devBase::stopLocalPlay(unsigned vendor, kx_session_handle session)
{
    // The player stops before the entry is removed and without the lock, so a status callback that
    // needs s_devMutex is not blocked by this call.
    qt_stop_playback(localVendor(vendor), session);
    std::lock_guard<std::mutex> lock(s_devMutex);
    // The map is keyed by serial but the caller has just the handle, so the entries are searched
    // in turn. An unknown handle removes nothing.
    for (auto it = m_preview_local.begin(); it != m_preview_local.end(); ++it) {
        if (it->handle == session) {
            // Deleted under the same lock that postLocalPlayStatus holds while it reads the
            // record, so the two cannot overlap.
            delete it->record;
            m_preview_local.erase(it);
            break;
        }
    }
    return -1;
}

bool devBase::postLocalPlayStatus(const char *json, void *user)
{
    std::lock_guard<std::mutex> lock(s_devMutex);
    const auto it = m_preview_local.constFind(serialOf(user));
    // Covers a playback that is already stopped or not yet registered as well as one started
    // without a receiver; the caller learns from false that nothing was queued.
    if (it == m_preview_local.constEnd() || !it->handle || !it->record->receiver)
        return false;
    sessionEvent(it->record->kind, json, it->record->receiver, it->record->user);
    return true;
}

int devBase::startLocalRecord(unsigned vendor, kx_session_handle session, const QString &text)
{
    // The temporary UTF-8 copy lives until the call returns, so the pointer is valid for the call
    // itself but not beyond it. The other text calls below rely on the same rule.
    return qt_start_record(localVendor(vendor), session, text.toUtf8().constData());
}

int devBase::stopLocalRecord(unsigned vendor, kx_session_handle session)
{
    return qt_stop_record(localVendor(vendor), session, nullptr);
}

int devBase::setLocalVolume(unsigned vendor, kx_session_handle session, int volume)
{
    return qt_set_volume(localVendor(vendor), session, volume);
}

int devBase::switchLocalPlayTime(unsigned vendor, kx_session_handle session, const QString &text)
{
    return qt_seek_by_time(localVendor(vendor), session, text.toUtf8().constData());
}

int devBase::nextLocalFilePlay(unsigned, kx_session_handle)
{
    // Only the two other makers' layers have a next-file call, and neither is part of this program.
    return 0;
}

int devBase::getLocalPlayTime(unsigned vendor, const char *fileName, char *buffer, int size)
{
    return qt_get_file_time(localVendor(vendor), fileName, buffer, size);
}

int devBase::setLoaclPlayZoomRect(unsigned vendor, kx_session_handle session, const kx_rect *rect)
{
    return qt_adjust_render_frame_rect(localVendor(vendor), session, rect);
}

int devBase::setLocalPlaySound(unsigned vendor, kx_session_handle session, bool on)
{
    return on ? qt_open_sound(localVendor(vendor), session) : qt_close_sound(localVendor(vendor), session);
}

int devBase::setLocalPlayMode(unsigned vendor, kx_session_handle session, const QString &text)
{
    return qt_set_play_mode(localVendor(vendor), session, text.toUtf8().constData());
}

int devBase::getLocalPlayCapture(unsigned vendor, kx_session_handle session, const QString &text)
{
    return qt_capture_picture(localVendor(vendor), session, text.toUtf8().constData());
}

int devBase::drawLoaclPlayZoomRect(int vendor, kx_session_handle session, kx_color color, const kx_rect *rect,
                                   int count)
{
    // Mapped once, so that both calls reach the same player. The colour is set first because
    // qt_draw_rect takes none of its own.
    const VendorType v = localVendor(unsigned(vendor));
    qt_set_color(v, session, &color);
    return qt_draw_rect(v, session, rect, count);
}

int devBase::setLocalmouseCtrFisheye(unsigned vendor, kx_session_handle session, const QString &text)
{
    // The vendor goes through unmapped here and in setLocalFisheyeMode, so an ONVIF channel keeps
    // its own number instead of becoming kVendorOwn.
    return qt_fisheye_mouse_control(VendorType(vendor), session, text.toUtf8().constData());
}

int devBase::setLocalFisheyeMode(unsigned vendor, kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode)
{
    return qt_set_fishsye_mode(VendorType(vendor), session, mode);
}

int devBase::initPemraNetParam(const char *json)
{
    return qt_sdk_wrapper_init(kVendorOwn, json);
}
