/*
 * Drives one SDK device through the vendor dispatch: the constructor creates its handle, the
 * operations pass that handle or a session's to the qt_ calls, and the destructor ends it.
 * Streams, searches, downloads, talks, face sessions, tests and upgrades each get a record under a
 * serial number, and that number goes to the SDK as the user value instead of a pointer. The
 * static callbacks look it up and hand the event to the record's receiver; an unregistered number
 * is dropped. s_devMutex guards the device and test maps, m_mutex the session records. A session
 * must be stopped through this class, because that also frees its record.
 */
#include "kxDev.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonDocument>

#include <climits>
#include <mutex>
#include <vector>

#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "kxDevWrap.h"

// Records of running remote tests and upgrades of all devices, keyed by serial and guarded by
// s_devMutex.
QMap<quint64, kxDev::TestRecord *> kxDev::m_remotTest;

namespace {

// The plain sessions: each kind's start call of the dispatch.
using PlainStart = kx_session_handle (*)(VendorType, kx_device_handle, const char *, kx_status_callback,
                                         void *);
// Joins a session kind to its start call, which works because these calls share one signature.
// sessionCreate scans the table; a kind that has no row starts nothing and yields a null handle.
struct PlainKind
{
    int kind;
    PlainStart start;
};
const PlainKind kPlainKinds[] = {
    {KXEvRecordSearchDay, &qt_search_record_by_day},  {KXEvRecordSearchMonth, &qt_search_record_by_month},
    {KXEvDownloadByFile, &qt_start_download_by_file}, {KXEvDownloadByTime, &qt_start_download_by_time},
    {KXEvTalkDevice, &qt_start_talk_to_device},       {KXEvTalkChannel, &qt_start_talk_to_channel},
};

// These two kinds start from a parameter block with a window and drawing callbacks, so
// playSessionCreate takes them and the table above does not hold them.
bool isStreamKind(int kind)
{
    return kind == KXEvPreviewStatus || kind == KXEvRemotePlaybackStatus;
}

} // namespace

kxDev::kxDev(VendorType vendor, QObject *parent) : devBase(parent)
{
    m_vendor = vendor;
    m_device = qt_create_device(vendor);
    // Marked live once the handle exists; the destructor takes the mark back before the handle
    // goes, so setParam and queryParam have a live device to queue for in between.
    kxDevWrap::setDeviceLive(vendor, m_device, true);
}

kxDev::~kxDev()
{
    // Requests still queued for this device are dropped from here on, before its handle dies.
    kxDevWrap::setDeviceLive(m_vendor, m_device, false);
    if (m_device)
        qt_destroy_device(m_vendor, m_device);
    // Sessions left open die with the SDK device, and no callback of theirs comes after its destroy: their
    // records go too, so no later device that gets the same handle seems to hold them.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map is shared by all devices, so just the records that name this one go. erase() returns
    // the next entry, which is why the iterator moves on by hand only in the other branch.
    for (auto it = m_previews.begin(); it != m_previews.end();) {
        if (it->record->device == this) {
            delete it->record;
            it = m_previews.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- callbacks (SDK threads) -------------------------------------------------------------------------

void kxDev::onConnectStatus(const char *json, void *user)
{
    if (!user)
        return;
    // The lock is held through connectEvent. A std::mutex cannot be locked twice by one thread, so
    // nothing called from there may take s_devMutex again; the same holds for both alarm callbacks
    // below.
    std::lock_guard<std::mutex> lock(s_devMutex);
    if (devBase *device = s_devMaps.value(serialOf(user)))
        device->connectEvent(json);
}

void kxDev::onBinaryAlarm(int type, const void *data, uint32_t length, void *user)
{
    if (!user)
        return;
    std::lock_guard<std::mutex> lock(s_devMutex);
    // The handler takes an int length, so a larger value is capped: 3000000000 becomes 2147483647
    // instead of turning negative.
    if (devBase *device = s_devMaps.value(serialOf(user)))
        device->alarmEvent(type, static_cast<const char *>(data), length > INT_MAX ? INT_MAX : int(length),
                           device);
}

void kxDev::onJsonAlarm(const char *key, const char *json, void *user)
{
    if (!user)
        return;
    std::lock_guard<std::mutex> lock(s_devMutex);
    if (devBase *device = s_devMaps.value(serialOf(user)))
        device->jsonAlarmEvent(key, json);
}

void kxDev::onSessionStatus(const char *json, void *user)
{
    if (!user)
        return;
    // One callback serves the plain sessions, the streams and synchronous playback; the record's
    // kind tells the receiver which of them speaks. The handle is not tested, because
    // sessionCreate registers its record before there is one.
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_previews.constFind(serialOf(user));
    if (it != m_previews.constEnd() && it->record->device)
        sessionEvent(it->record->kind, json, it->record->receiver, it->record->user);
}

void kxDev::onDraw(void *context, void *user)
{
    KXSessionRecord *record = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A draw call that comes before registerStarted has stored the record finds no entry and
        // is skipped.
        const auto it = m_previews.constFind(serialOf(user));
        if (it == m_previews.constEnd() || !it->record->drawCallback)
            return;
        record = it->record;
    }
    // Called without the lock: the drawing calls the player, and the record stays valid while its session
    // runs, since it is freed only after the stop has returned and no callback runs after that.
    record->drawCallback(context, record);
}

void kxDev::onPicture(const KXPlayPictureInfo *info, void *user)
{
    KXSessionRecord *record = nullptr;
    {
        // Same pattern as onDraw: look up under the lock, call without it, and rely on the record
        // outliving its running session.
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_previews.constFind(serialOf(user));
        if (it == m_previews.constEnd() || !it->record->pictureCallback)
            return;
        record = it->record;
    }
    record->pictureCallback(info, record);
}

void kxDev::onFaceAlarmData(const char *data, int length, const char *, void *user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_previews.constFind(serialOf(user));
    // The handler runs under m_mutex, so sessionDestroy cannot free the record meanwhile, and the
    // handler must not start or stop a session itself.
    if (it != m_previews.constEnd() && it->handle)
        faceAlarmEvent(data, length, it->record->receiver);
}

void kxDev::onFaceParamData(const char *data, int length, void *user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_previews.constFind(serialOf(user));
    // For this kind the record's user field holds the status receiver, which goes along with the
    // data.
    if (it != m_previews.constEnd() && it->handle)
        faceOpEvent(data, length, it->record->receiver, it->record->user);
}

void kxDev::onFaceParamStatus(const char *json, void *user)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_previews.constFind(serialOf(user));
    if (it != m_previews.constEnd() && it->handle) {
        // startHumanFaceParam stored a QObject pointer in user, so the cast back is valid for
        // records of that kind. Statuses go to this object, the data to record->receiver.
        auto *statusReceiver = static_cast<QObject *>(it->record->user);
        sessionEvent(KXEvFaceOperation, json, statusReceiver, statusReceiver);
    }
}

void kxDev::onUpgradeStatus(const char *json, void *, void *user)
{
    std::lock_guard<std::mutex> lock(s_devMutex);
    // takeTest needs the same lock to remove a record, so the record cannot be freed while its
    // event is being passed on.
    if (const TestRecord *record = m_remotTest.value(serialOf(user)))
        sessionEvent(KXEvUpgradeStatus, json, record->receiver, record->user);
}

void kxDev::onRemoteTest(int command, const char *json, void *user)
{
    std::lock_guard<std::mutex> lock(s_devMutex);
    // A test has no user value for its receiver, hence the null; the command tells the answers
    // apart.
    if (const TestRecord *record = m_remotTest.value(serialOf(user)))
        remotTestEvent(KXEvRemoteTest, command, json, record->receiver, nullptr);
}

// ---- session records ----------------------------------------------------------------------------------

KXSessionRecord *kxDev::newRecord(int kind, QObject *receiver, void *user) const
{
    auto *record = new KXSessionRecord;
    record->receiver = receiver;
    record->user = user;
    // The method is const but the record needs a plain pointer, which the destructor later
    // compares with this to find its own records.
    record->device = const_cast<kxDev *>(this);
    record->kind = kind;
    record->deviceHandle = m_device;
    // The serial is what the SDK gets as user value. A late callback with an old serial finds no
    // entry, where a pointer would lead to freed memory.
    record->serial = nextSerial();
    return record;
}

kx_session_handle kxDev::registerStarted(KXSessionRecord *record, kx_session_handle handle)
{
    // Takes over the record in both outcomes: a failed start frees it here, a good one hands it to
    // the map until sessionDestroy. Callers must not touch the record afterwards.
    if (!handle) {
        delete record;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_previews.insert(record->serial, SessionEntry{record, handle});
    return handle;
}

kx_session_handle kxDev::playSessionCreate(int kind, const _Stream_Params_ &params)
{
    if (!isStreamKind(kind))
        return nullptr;
    KXSessionRecord *record = newRecord(kind, params.receiver, params.user);
    record->drawCallback = params.drawCallback;
    record->pictureCallback = params.pictureCallback;
    // Kept in a local because the block stores just a pointer into these bytes, which must stay
    // valid until the start call returns.
    const QByteArray request = params.request.toUtf8();
    kx_session_handle handle = nullptr;
    if (kind == KXEvPreviewStatus) {
        _preview_param_ block{};
        block.device = m_device;
        block.json = request.constData();
        block.window = params.window;
        block.status_callback = &kxDev::onSessionStatus;
        block.user = serialValue(record->serial);
        // The SDK gets a drawing hook only when the caller gave one, so streams without drawing
        // are spared the callback and its lookup.
        block.draw_callback = params.drawCallback ? &kxDev::onDraw : nullptr;
        block.picture_callback = params.pictureCallback ? &kxDev::onPicture : nullptr;
        block.picture = params.picture;
        // Without the test a length of -1 would turn into 4294967295 as an unsigned value.
        block.picture_length = params.pictureLength > 0 ? uint32_t(params.pictureLength) : 0;
        handle = qt_start_preview(m_vendor, &block);
    } else {
        remote_playback_param block{};
        block.device = m_device;
        block.json = request.constData();
        block.window = params.window;
        block.status_callback = &kxDev::onSessionStatus;
        block.user = serialValue(record->serial);
        block.draw_callback = params.drawCallback ? &kxDev::onDraw : nullptr;
        handle = qt_start_remote_playback(m_vendor, &block);
    }
    return registerStarted(record, handle);
}

kx_session_handle kxDev::sessionCreate(int kind, const QString &request, QObject *receiver, void *user)
{
    KXSessionRecord *record = newRecord(kind, receiver, user);
    {
        // Registered with a null handle before the start, so a status that arrives while the start
        // call still runs finds its record. The lock is released again first, because
        // onSessionStatus takes the same one and would block.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_previews.insert(record->serial, SessionEntry{record, nullptr});
    }
    kx_session_handle handle = nullptr;
    for (const PlainKind &plain : kPlainKinds) {
        // The temporary UTF-8 bytes live until the end of this statement, and so through the call.
        if (plain.kind == kind)
            handle = plain.start(m_vendor, m_device, request.toUtf8().constData(), &kxDev::onSessionStatus,
                                 serialValue(record->serial));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // The handle is filled in on success, as sessionDestroy finds the entry by it. A failed start
    // or a kind outside the table leaves it null, and the early entry is taken back before its
    // record is freed.
    if (handle) {
        m_previews[record->serial].handle = handle;
    } else {
        m_previews.remove(record->serial);
        delete record;
    }
    return handle;
}

int kxDev::stopSession(int (*stop)(VendorType, kx_session_handle), kx_session_handle session)
{
    // The order matters: onDraw and onPicture use the record without the lock, so it may be freed
    // only after the SDK has stopped the session. The record goes even when stop reports an error,
    // and the caller gets that result.
    const int result = stop(m_vendor, session);
    sessionDestroy(session);
    return result;
}

void kxDev::sessionDestroy(kx_session_handle handle)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The map is keyed by serial while callers know the handle, hence the linear search. A handle
    // that is not registered changes nothing.
    for (auto it = m_previews.begin(); it != m_previews.end(); ++it) {
        if (it->handle == handle) {
            delete it->record;
            m_previews.erase(it);
            return;
        }
    }
}

kxDev::TestRecord *kxDev::takeTest(void *handle)
{
    // Passes ownership to the caller. If two threads stop the same test, one gets the record and
    // the other null, so it is deleted once.
    auto *record = static_cast<TestRecord *>(handle);
    std::lock_guard<std::mutex> lock(s_devMutex);
    // Looked up by the value handed out, never read through it before it is known to be registered.
    for (auto it = m_remotTest.begin(); it != m_remotTest.end(); ++it) {
        if (it.value() == record) {
            m_remotTest.erase(it);
            return record;
        }
    }
    return nullptr;
}

// ---- operations, in slot order --------------------------------------------------------------------------

int kxDev::startConnect(const _Connect_Params_ &params)
{
    {
        // Set before the login, under the lock the connection callbacks hold, so the first status
        // already meets the new receiver. The lock ends with this block because a callback during
        // the login needs it.
        std::lock_guard<std::mutex> lock(s_devMutex);
        m_receiver = params.receiver;
        m_user = params.user;
    }
    const QByteArray login = params.login.toUtf8();
    // The own vendor reports alarms in binary form and the others as JSON, so exactly one of the
    // two alarm callbacks is set. The user value is the device's serial, looked up in s_devMaps,
    // not that of a session.
    return qt_device_login(m_vendor, m_device, login.constData(), &kxDev::onConnectStatus,
                           m_vendor != kVendorOwn ? &kxDev::onJsonAlarm : nullptr,
                           m_vendor == kVendorOwn ? &kxDev::onBinaryAlarm : nullptr, serialValue(m_serial));
}

int kxDev::stopConnect()
{
    return qt_device_logout(m_vendor, m_device);
}

int kxDev::resetConnect()
{
    return qt_reset_connection(m_vendor, m_device);
}

kx_session_handle kxDev::startPreview(const _Stream_Params_ &params)
{
    return playSessionCreate(KXEvPreviewStatus, params);
}

void kxDev::stopPreview(kx_session_handle session)
{
    stopSession(&qt_stop_preview, session);
}

kx_session_handle kxDev::searchRecordByMonth(const _Record_Params_ &params)
{
    return sessionCreate(KXEvRecordSearchMonth, params.request, params.receiver, params.user);
}

kx_session_handle kxDev::searchRecordByDay(const _Record_Params_ &params)
{
    return sessionCreate(KXEvRecordSearchDay, params.request, params.receiver, params.user);
}

void kxDev::stopRecordSearch(kx_session_handle session)
{
    // kxChannelData::stopRemoteRecordSearch passes its stored handle even when no search was
    // started, so null has to be harmless here.
    if (!session)
        return;
    stopSession(&qt_stop_search_record, session);
}

kx_session_handle kxDev::startRemotePlay(const _Stream_Params_ &params)
{
    return playSessionCreate(KXEvRemotePlaybackStatus, params);
}

void kxDev::stopRemotePlay(kx_session_handle session)
{
    stopSession(&qt_stop_playback, session);
}

kx_session_handle kxDev::startDownloadByFile(const _Stream_Params_ &params)
{
    // Downloads use just the request, receiver and user of the stream parameters; window and
    // callbacks have no part in them.
    return sessionCreate(KXEvDownloadByFile, params.request, params.receiver, params.user);
}

kx_session_handle kxDev::startDownloadByTime(const _Stream_Params_ &params)
{
    return sessionCreate(KXEvDownloadByTime, params.request, params.receiver, params.user);
}

void kxDev::stopDownload(kx_session_handle session)
{
    // Serves downloads by file and by time alike, since both were registered by sessionCreate.
    stopSession(&qt_stop_download, session);
}

kx_session_handle kxDev::startTalkToDev(const _Stream_Params_ &params)
{
    return sessionCreate(KXEvTalkDevice, params.request, params.receiver, params.user);
}

kx_session_handle kxDev::startTalkToCh(const _Stream_Params_ &params)
{
    return sessionCreate(KXEvTalkChannel, params.request, params.receiver, params.user);
}

void kxDev::stopTalk(kx_session_handle session)
{
    // Ends a talk with the device as well as one with a channel.
    stopSession(&qt_stop_talk, session);
}

int kxDev::ptzOperator(const QString &text)
{
    // As in the calls below, the UTF-8 bytes are gone once the statement ends, so the pointer is
    // good for the duration of the call alone.
    return qt_ptz_control(m_vendor, m_device, text.toUtf8().constData());
}

int kxDev::startRecord(kx_session_handle session, const QString &text)
{
    // Recording runs on a session that is already open, so it gets no record of its own and the
    // session stays registered when it stops.
    return qt_start_record(m_vendor, session, text.toUtf8().constData());
}

int kxDev::stopRecord(kx_session_handle session)
{
    return qt_stop_record(m_vendor, session, nullptr);
}

int kxDev::stopRecordEx(kx_session_handle session, KXRecordParam &out)
{
    // On failure out keeps its old values, and the caller sees -1 whatever the SDK's code was. On
    // success value1 is the begin time and value2 the end time.
    record_ex_param block{};
    if (qt_stop_record(m_vendor, session, &block) != 0)
        return -1;
    out.value1 = block.BeginTime;
    out.value2 = block.EndTime;
    return 0;
}

int kxDev::switchRecord(kx_session_handle session, const QString &text)
{
    return qt_manual_switch_record(m_vendor, session, text.toUtf8().constData());
}

int kxDev::capturePictureByRemote(const QString &text)
{
    return qt_capture_picture_from_device(m_vendor, m_device, text.toUtf8().constData());
}

int kxDev::capturePictureByLocal(kx_session_handle session, const QString &text)
{
    return qt_capture_picture(m_vendor, session, text.toUtf8().constData());
}

int kxDev::switchStreamType(kx_session_handle session, const QString &text)
{
    return qt_switch_stream_type(m_vendor, session, text.toUtf8().constData());
}

int kxDev::setPlayMode(kx_session_handle session, const QString &text)
{
    return qt_set_play_mode(m_vendor, session, text.toUtf8().constData());
}

int kxDev::soundControl(kx_session_handle session, int on)
{
    // Only 1 opens the sound; 0, 2 or -1 close it.
    return on == 1 ? qt_open_sound(m_vendor, session) : qt_close_sound(m_vendor, session);
}

int kxDev::setVolume(kx_session_handle session, int volume)
{
    return qt_set_volume(m_vendor, session, volume);
}

int kxDev::getVolume(kx_session_handle session)
{
    return qt_get_volume(m_vendor, session);
}

int kxDev::switchDispalyScale(kx_session_handle session, const QString &text)
{
    return qt_set_video_proportion(m_vendor, session, text.toUtf8().constData());
}

bool kxDev::getchNums(int &channels, int &analogue)
{
    // Both numbers are written even when the result is false, and the channel count alone decides:
    // -1 means failure, while 0 channels counts as success.
    channels = qt_get_channel_number(m_vendor, m_device);
    analogue = qt_get_analogy_channel_number(m_vendor, m_device);
    return channels != -1;
}

int kxDev::getDevType()
{
    return qt_get_device_type(m_vendor, m_device);
}

bool kxDev::getDevRsp(QJsonObject &json)
{
    // Zero-filled because the answer is read below as a C string up to its first null byte.
    std::vector<char> buffer(kLoginAnswerBytes, 0);
    if (qt_get_login_rsp(m_vendor, m_device, buffer.data(), kLoginAnswerBytes) != 0)
        return false;
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray(buffer.data())).object();
    // Text that is not JSON, a JSON array and an empty object all end up as an empty object here.
    // They count as failure, and json keeps its old content.
    if (answer.isEmpty())
        return false;
    json = answer;
    return true;
}

bool kxDev::getDevRspchar(char *buffer, int size)
{
    return qt_get_login_rsp(m_vendor, m_device, buffer, size) == 0;
}

quint64 kxDev::getRemotePlayTimeMillisecond(kx_session_handle session)
{
    return qt_get_current_time_millisecond(m_vendor, session);
}

int kxDev::switchRemotePlayTime(kx_session_handle session, const QString &text)
{
    return qt_seek_by_time(m_vendor, session, text.toUtf8().constData());
}

int kxDev::getRemotePlayTime(kx_session_handle session, char *buffer, int size)
{
    return qt_get_current_time(m_vendor, session, buffer, size);
}

int kxDev::drawRect(kx_session_handle session, kx_color color, const kx_rect *rect, int count)
{
    // The colour is a setting of the session, not an argument of the drawing call, so it has to be
    // set first or the shape takes the colour of the one before. The returned result is that of
    // the drawing alone. The other shapes and the text work the same way.
    qt_set_color(m_vendor, session, &color);
    return qt_draw_rect(m_vendor, session, rect, count);
}

int kxDev::drawLine(kx_session_handle session, kx_color color, const kx_rect *rect, int count)
{
    qt_set_color(m_vendor, session, &color);
    return qt_draw_line(m_vendor, session, rect, count);
}

int kxDev::drawSolidRect(kx_session_handle session, kx_color color, const kx_rect *rect, int count,
                         float alpha)
{
    qt_set_color(m_vendor, session, &color);
    // The opacity goes with this call and is not part of the colour set above.
    return qt_draw_solid_rect(m_vendor, session, rect, count, alpha);
}

int kxDev::drawHollowCircle(kx_session_handle session, kx_color color, const kx_rect *rect, int count)
{
    qt_set_color(m_vendor, session, &color);
    return qt_draw_hollow_circle(m_vendor, session, rect, count);
}

int kxDev::drawText(kx_session_handle session, kx_color color, const QString &text, const kx_rect *rect)
{
    qt_set_color(m_vendor, session, &color);
    return qt_draw_text(m_vendor, session, text.toUtf8().constData(), rect);
}

int kxDev::setFisheyeMode(kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode)
{
    return qt_set_fishsye_mode(m_vendor, session, mode);
}

int kxDev::mouseCtrFisheye(kx_session_handle session, const QString &text)
{
    return qt_fisheye_mouse_control(m_vendor, session, text.toUtf8().constData());
}

int kxDev::ptzCtrFisheye(kx_session_handle session, const QString &text)
{
    return qt_fisheye_ptz_control(m_vendor, session, text.toUtf8().constData());
}

void kxDev::sendSimpleCmd(unsigned subCommand, unsigned command, void *data, int length)
{
    simple_command_param block{};
    // The parameters come in the order sub, main: sendSimpleCmd(2, 7, ...) sends main type 7 with
    // sub type 2.
    block.main_type = command;
    block.sub_type = subCommand;
    block.data = data;
    // A negative length is sent as 0 instead of wrapping to a huge unsigned one.
    block.data_length = length > 0 ? uint32_t(length) : 0;
    qt_send_simple_command(m_vendor, m_device, &block);
}

int kxDev::setViewArea(kx_session_handle session, const kx_rect *rect)
{
    return qt_adjust_render_frame_rect(m_vendor, session, rect);
}

kx_session_handle kxDev::startHumanFaceAlarmReport(QObject *receiver)
{
    KXSessionRecord *record = newRecord(KXEvFaceAlarm, receiver, receiver);
    human_face_alarm_report_param block{};
    block.device = m_device;
    block.data_callback = &kxDev::onFaceAlarmData;
    block.status_callback = nullptr; // the report's statuses carry nothing the receivers use
    block.user = serialValue(record->serial);
    // The start call runs first, as an argument, and registerStarted then stores the record or
    // frees it. Data that comes before that finds no entry and is dropped.
    return registerStarted(record, qt_start_human_face_alarm_report(m_vendor, &block));
}

int kxDev::stopHumanFaceAlarmReport(kx_session_handle session)
{
    return stopSession(&qt_stop_human_face_alarm_report, session);
}

kx_session_handle kxDev::startHumanFaceParam(QObject *dataReceiver, QObject *statusReceiver)
{
    // Two receivers share one record: the data receiver in receiver, the status receiver in user,
    // where onFaceParamData and onFaceParamStatus expect them.
    KXSessionRecord *record = newRecord(KXEvFaceOperation, dataReceiver, statusReceiver);
    human_face_param block{};
    block.device = m_device;
    block.data_callback = &kxDev::onFaceParamData;
    block.status_callback = &kxDev::onFaceParamStatus;
    block.user = serialValue(record->serial);
    return registerStarted(record, qt_start_human_face_param(m_vendor, &block));
}

int kxDev::sendHumanFaceParam(kx_session_handle session, const char *bytes, int length)
{
    return qt_send_human_face_param(m_vendor, session, bytes, length);
}

int kxDev::stopHumanFaceParam(kx_session_handle session)
{
    return stopSession(&qt_stop_human_face_param, session);
}

int kxDev::stopConvertFile(kx_session_handle handle)
{
    // Does not go through stopSession, since a conversion has no session record to free.
    return qt_stop_convert_file(m_vendor, handle);
}

kx_session_handle kxDev::startConvertFile(const QString &text, kx_json_callback callback, void *user)
{
    // The callback and user go to the SDK as given, without a serial lookup in between, so the
    // caller must keep user valid for as long as the callback can come.
    return qt_start_convert_file(m_vendor, text.toUtf8().constData(), callback, user);
}

QList<int> kxDev::uploadPictureFromMemory(kx_session_handle session, const QList<QImage> &images)
{
    QList<int> pictures;
    // Each image adds one entry, in order, so result i belongs to image i. A null image encodes to
    // no bytes and is still passed on with length 0, which keeps the two lists in step.
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pictures.append(qt_upload_picture_from_memory(m_vendor, session, png.constData(), png.size()));
    }
    return pictures;
}

int kxDev::deletePicture(kx_session_handle session, int picture)
{
    return qt_delete_picture(m_vendor, session, picture);
}

int kxDev::drawPicture(kx_session_handle session, int picture, const kx_rect *rect, float alpha)
{
    return qt_draw_picture(m_vendor, session, picture, rect, alpha);
}

void *kxDev::remoteTestStart(const _KXRemote_Test_ &test)
{
    auto *record = new TestRecord;
    record->command = test.command;
    record->request = test.request;
    record->receiver = test.receiver;
    record->serial = nextSerial();
    // Registered before the call: a device answers at once, and an answer before registration would be lost.
    {
        std::lock_guard<std::mutex> lock(s_devMutex);
        m_remotTest.insert(record->serial, record);
    }
    const QByteArray request = test.request.toUtf8();
    if (qt_remote_test(m_vendor, m_device, test.command, request.constData(), &kxDev::onRemoteTest,
                       serialValue(record->serial)) != 0) {
        // takeTest removes the record under the lock before it is deleted, so a callback on
        // another thread cannot pick it up in between.
        delete takeTest(record);
        return nullptr;
    }
    // The record's address serves as an opaque handle; remoteTestStop and takeTest compare it with
    // the registered ones.
    return record;
}

void kxDev::remoteTestStop(void *handle)
{
    // Stopping a test just forgets it: the SDK gets no call, and an answer that still comes finds
    // no record. An unknown handle makes takeTest return null, which delete accepts.
    if (handle)
        delete takeTest(handle);
}

void *kxDev::upgradeStart(const _KXUpgrade_Test_ &test)
{
    auto *record = new TestRecord;
    record->receiver = test.receiver;
    record->user = test.user;
    record->serial = nextSerial();
    {
        // Registered before the start, as for a remote test, so the first progress status finds
        // its receiver; released before the call because onUpgradeStatus needs this lock.
        std::lock_guard<std::mutex> lock(s_devMutex);
        m_remotTest.insert(record->serial, record);
    }
    const QByteArray request = test.request.toUtf8();
    kx_session_handle upgrade = qt_start_upgrade(m_vendor, m_device, request.constData(),
                                                 &kxDev::onUpgradeStatus, serialValue(record->serial));
    if (!upgrade) {
        delete takeTest(record);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_devMutex);
    // Kept for upgradeStop, which needs the SDK's own handle; the caller holds the record's
    // address instead.
    record->upgrade = upgrade;
    return record;
}

void kxDev::upgradeStop(void *handle)
{
    if (!handle)
        return;
    // Taken out of the map first, so statuses during the stop are dropped and a second stop of the
    // same handle returns early. The SDK is then called without the lock, because a status
    // callback running meanwhile needs it.
    TestRecord *record = takeTest(handle);
    if (!record)
        return;
    if (record->upgrade)
        qt_stop_upgrade(m_vendor, record->upgrade);
    delete record;
}

void kxDev::setParam(const QString &request, const QString &value, int message, QObject *receiver)
{
    // The request is posted to the worker together with the device handle. Without a worker
    // nothing is sent, and the receiver gets no answer.
    if (kxDevWrap *worker = kxDevWrap::getDevWrap())
        worker->postSetMsgToDev(m_vendor, m_device, message, request, value, receiver);
}

void kxDev::queryParam(const QString &request, int message, QObject *receiver)
{
    // Same path as setParam, but without a value.
    if (kxDevWrap *worker = kxDevWrap::getDevWrap())
        worker->postQueryMsgToDev(m_vendor, m_device, message, request, receiver);
}

kx_session_handle kxDev::startSyncPlayback(const QList<kx_session_handle> &sessions,
                                           const _Stream_Params_ &params)
{
    kx_session_handle members[kMaxSyncSessions] = {};
    uint32_t count = 0;
    for (kx_session_handle session : sessions) {
        // Sessions beyond kMaxSyncSessions are left out, which keeps the write below inside the
        // array.
        if (count == kMaxSyncSessions)
            break;
        members[count++] = session;
    }
    // Registered as remote playback, so its statuses reach the receiver as those of a single
    // playback do. It has its own handle and record; the member sessions keep theirs.
    KXSessionRecord *record = newRecord(KXEvRemotePlaybackStatus, params.receiver, params.user);
    sync_playback_param block{};
    // Points to the local array, so it is valid only until the start call returns.
    block.members = members;
    block.count = count;
    block.status_callback = &kxDev::onSessionStatus;
    block.user = serialValue(record->serial);
    return registerStarted(record, qt_start_sync_playback(m_vendor, &block));
}

void *kxDev::startAsyncQueryJson(async_query_json_param *param)
{
    // Overwrites the type in the caller's own block, so a value set there before is lost. A null
    // block is passed on unchanged.
    if (param)
        param->message_type = 429;
    return qt_start_async_query_json(m_vendor, m_device, param);
}

void *kxDev::startAsyncSetJson(async_set_json_param *param)
{
    // Uses the same message type as the query; the dispatch call, not the type, makes it a set.
    if (param)
        param->message_type = 429;
    return qt_start_async_set_json(m_vendor, m_device, param);
}

int kxDev::stopAsyncJson(void *handle)
{
    // Takes the handles of both asynchronous starts above.
    return qt_stop_async_json(m_vendor, m_device, handle);
}
