#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <cstdint>
#include <mutex>

#include "devicesdk/DeviceSdk.h"

class QEvent;
struct _Search_Params_;

/** A login: who gets the connection events and the login request JSON ("oem type", "user", "password",
 *  "ip or id", "media port", "p2p type", "ddns id server addr"). */
struct _Connect_Params_
{
    QObject *receiver = nullptr;
    void *user = nullptr;
    QString login;
};

/** A stream or transfer session of a device, or a local file playback.
 *  drawCallback gets the session record (KXSessionRecord) as its user argument; pictureCallback, when set,
 *  gets every decoded picture and nothing is drawn into window; localStatusCallback is used by
 *  startLocalPlay only and gets the record's serial (see devBase::postLocalPlayStatus). */
struct _Stream_Params_
{
    QObject *receiver = nullptr;
    void *user = nullptr;
    QString request;
    void *window = nullptr;
    KXPlaySdkwrapperDrawCallback drawCallback = nullptr;
    KXPlayPictureCallback pictureCallback = nullptr;
    kx_status_callback localStatusCallback = nullptr;
    const uint8_t *picture = nullptr;
    qint32 pictureLength = 0;
};

/** A record search: who gets the results and the request JSON. */
struct _Record_Params_
{
    QObject *receiver = nullptr;
    void *user = nullptr;
    QString request;
};

/** A remote test: its command number, request JSON and the receiver of its answers (event 1038). */
struct _KXRemote_Test_
{
    quint32 command = 0;
    QString request;
    QObject *receiver = nullptr;
};

/** A firmware upgrade: request JSON, the receiver of its progress (event 1008) and its user pointer. */
struct _KXUpgrade_Test_
{
    QString request;
    QObject *receiver = nullptr;
    void *user = nullptr;
};

/** The two values the player reports about a local clip it closed. */
struct KXRecordParam
{
    quint64 value1 = 0;
    quint64 value2 = 0;
};

class devBase;

/** One open session. Receiver and user pointer lead the record: a draw callback reads its user pointer from
 *  the second field. */
struct KXSessionRecord
{
    QObject *receiver = nullptr;
    void *user = nullptr;
    devBase *device = nullptr;
    qint32 kind = 0;
    kx_device_handle deviceHandle = nullptr;
    quint64 serial = 0;                                  ///< the SDK callbacks' user value
    KXPlaySdkwrapperDrawCallback drawCallback = nullptr; ///< the caller's, called with this record
    KXPlayPictureCallback pictureCallback = nullptr;     ///< the caller's, called with this record
};

/** A local file playback in m_preview_local: its record and the player's session handle. */
struct KXLocalPlayEntry
{
    KXSessionRecord *record = nullptr;
    kx_session_handle handle = nullptr;
};

/** The GUI-side handle of one device of the vendor dispatch.
 *
 *  Every SDK callback given out here runs on an SDK thread, finds its target in a process-wide registry by
 *  a 64-bit serial (never reused, so a late callback cannot reach a newer object at a reused address) under
 *  the registry's mutex, and posts a new event to the target's receiver while still holding it. Removing
 *  a device or session from its registry is therefore final: once destroyDev or a stop operation has
 *  returned, no event of it is posted any more.
 *  Receivers are not checked for liveness: a receiver stops every session it started, and the device entry
 *  destroys its device object, before it goes. Event numbers come from KXEventTypes.h.
 *  Thread: GUI thread for every operation unless said otherwise. */
class devBase : public QObject
{
    Q_OBJECT
public:
    explicit devBase(QObject *parent = nullptr);
    ~devBase() override;

    // ---- device lifecycle --------------------------------------------------------------------------
    /** A new device object of vendor (no parent), registered for connection and alarm events. The caller
     *  releases it only with destroyDev. */
    static devBase *createDev(VendorType vendor);
    /** Unregisters *device, logs it out, deletes it and clears *device. Nothing for null. Statuses and
     *  alarms produced by the logout itself are dropped. */
    static void destroyDev(devBase **device);

    /** Makes receiver the object that gets the P2P status events (1050, a QDevDataEvent whose key is the
     *  status text); null stops them. A non-null receiver also registers the network client's P2P status
     *  callback. A receiver clears itself before it is destroyed. */
    static void registP2PNetStatus(QObject *receiver);
    /** The registered receiver, or null. Thread: any. */
    static QObject *p2pNetStatusReceiver();
    /** Posts event to the registered receiver; deletes it when there is none.
     *  Ownership: takes event. Thread: any (the P2P status callback's). */
    static void postP2PNetStatus(QEvent *event);

    // ---- event posters (each posts only to a non-null receiver) ------------------------------------
    /** 1000 with text to this device's receiver and user pointer. Thread: any. */
    void connectEvent(const char *text);
    /** 1007 with a copy of the report to this device's receiver. Thread: any. */
    void alarmEvent(int alarmType, const char *bytes, int length, void *user);
    /** 1043 (key and text) to this device's receiver, the device object as user; never for vendor 0, whose
     *  alarms come as binary reports. Thread: any. */
    void jsonAlarmEvent(const char *key, const char *json);
    static void sessionEvent(int kind, const char *text, QObject *receiver, void *user);
    /** 1033 with a copy of the bytes; the user pointer is the receiver itself. */
    static void faceAlarmEvent(const char *bytes, int length, QObject *receiver);
    /** 1034 with a copy of the bytes. */
    static void faceOpEvent(const char *bytes, int length, QObject *receiver, void *user);
    /** A QDevDataEvent of type with command first and 0 second. */
    static void remotTestEvent(int type, int command, const char *text, QObject *receiver, void *user);

    // ---- the device operations, in slot order -------------------------------------------------------
    virtual int startConnect(const _Connect_Params_ &params) = 0;
    virtual int stopConnect() = 0;
    virtual int resetConnect() { return 0; }
    virtual kx_session_handle startPreview(const _Stream_Params_ &params) = 0;
    virtual void stopPreview(kx_session_handle session) = 0;
    virtual kx_session_handle searchRecordByMonth(const _Record_Params_ &params) = 0;
    virtual kx_session_handle searchRecordByDay(const _Record_Params_ &params) = 0;
    virtual void stopRecordSearch(kx_session_handle session) = 0;
    virtual kx_session_handle startRemotePlay(const _Stream_Params_ &params) = 0;
    virtual void stopRemotePlay(kx_session_handle session) = 0;
    virtual kx_session_handle startDownloadByFile(const _Stream_Params_ &params) = 0;
    virtual kx_session_handle startDownloadByTime(const _Stream_Params_ &params) = 0;
    virtual void stopDownload(kx_session_handle session) = 0;
    virtual kx_session_handle startTalkToDev(const _Stream_Params_ &params) = 0;
    virtual kx_session_handle startTalkToCh(const _Stream_Params_ &params) = 0;
    virtual void stopTalk(kx_session_handle session) = 0;
    virtual int ptzOperator(const QString &text) = 0;
    virtual int startRecord(kx_session_handle session, const QString &text) = 0;
    virtual int stopRecord(kx_session_handle session) = 0;
    /** 0 with the closed clip's values in out, or -1 leaving out unchanged. */
    virtual int stopRecordEx(kx_session_handle session, KXRecordParam &out) = 0;
    virtual int switchRecord(kx_session_handle session, const QString &text) = 0;
    virtual int capturePictureByRemote(const QString &text) = 0;
    virtual int capturePictureByLocal(kx_session_handle session, const QString &text) = 0;
    virtual int switchStreamType(kx_session_handle session, const QString &text) = 0;
    virtual int setPlayMode(kx_session_handle session, const QString &text) = 0;
    /** Opens the sound for on == 1, closes it for any other value. */
    virtual int soundControl(kx_session_handle session, int on) = 0;
    virtual int setVolume(kx_session_handle session, int volume) = 0;
    virtual int getVolume(kx_session_handle session) = 0;
    virtual int switchDispalyScale(kx_session_handle session, const QString &text) = 0;
    /** Fills both counts; false when the channel count is -1 (unknown). */
    virtual bool getchNums(int &channels, int &analogue) = 0;
    virtual int getDevType() = 0;
    /** The login answer: true with json set, false (json unchanged) when it is missing, does not parse or
     *  is an empty object. */
    virtual bool getDevRsp(QJsonObject &json) = 0;
    virtual bool getDevRspchar(char *, int) { return false; }
    virtual quint64 getRemotePlayTimeMillisecond(kx_session_handle session) = 0;
    virtual int switchRemotePlayTime(kx_session_handle session, const QString &text) = 0;
    virtual int getRemotePlayTime(kx_session_handle session, char *buffer, int size) = 0;
    /** Drawing: each sets the session's overlay colour, then draws; the colour stays for later drawings. */
    virtual int drawRect(kx_session_handle session, kx_color color, const kx_rect *rect, int count) = 0;
    virtual int drawLine(kx_session_handle session, kx_color color, const kx_rect *rect, int count) = 0;
    virtual int drawSolidRect(kx_session_handle session, kx_color color, const kx_rect *rect, int count,
                              float alpha) = 0;
    virtual int drawHollowCircle(kx_session_handle session, kx_color color, const kx_rect *rect,
                                 int count) = 0;
    virtual int drawText(kx_session_handle session, kx_color color, const QString &text,
                         const kx_rect *rect) = 0;
    virtual int setFisheyeMode(kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode) = 0;
    virtual int mouseCtrFisheye(kx_session_handle session, const QString &text) = 0;
    virtual int ptzCtrFisheye(kx_session_handle session, const QString &text) = 0;
    /** Sends command/subCommand with data; the result is discarded. */
    virtual void sendSimpleCmd(unsigned subCommand, unsigned command, void *data, int length) = 0;
    virtual int setViewArea(kx_session_handle session, const kx_rect *rect) = 0;
    virtual kx_session_handle startHumanFaceAlarmReport(QObject *receiver) = 0;
    virtual int stopHumanFaceAlarmReport(kx_session_handle session) = 0;
    virtual kx_session_handle startHumanFaceParam(QObject *dataReceiver, QObject *statusReceiver) = 0;
    virtual int sendHumanFaceParam(kx_session_handle session, const char *bytes, int length) = 0;
    virtual int stopHumanFaceParam(kx_session_handle session) = 0;
    virtual int stopConvertFile(kx_session_handle handle) = 0;
    virtual kx_session_handle startConvertFile(const QString &text, kx_json_callback callback,
                                               void *user) = 0;
    /** One picture id per image, in order (also a failed one's). */
    virtual QList<int> uploadPictureFromMemory(kx_session_handle session, const QList<QImage> &images) = 0;
    virtual int deletePicture(kx_session_handle session, int picture) = 0;
    virtual int drawPicture(kx_session_handle session, int picture, const kx_rect *rect, float alpha) = 0;
    /** A running remote test (answers as 1038 until remoteTestStop), or null. */
    virtual void *remoteTestStart(const _KXRemote_Test_ &) { return nullptr; }
    virtual void remoteTestStop(void *) {}
    /** A running upgrade (progress as 1008 until upgradeStop), or null. */
    virtual void *upgradeStart(const _KXUpgrade_Test_ &) { return nullptr; }
    virtual void upgradeStop(void *) {}
    /** Queued on the parameter worker; the answer comes as 1028 to receiver. */
    virtual void setParam(const QString &, const QString &, int, QObject *) {}
    /** Queued on the parameter worker; the answer comes as 1027 to receiver. */
    virtual void queryParam(const QString &, int, QObject *) {}
    /** Plays up to 16 remote playbacks in step; statuses as 1006. */
    virtual kx_session_handle startSyncPlayback(const QList<kx_session_handle> &sessions,
                                                const _Stream_Params_ &params) = 0;
    virtual void *startAsyncQueryJson(async_query_json_param *param) = 0;
    virtual void *startAsyncSetJson(async_set_json_param *param) = 0;
    virtual int stopAsyncJson(void *handle) = 0;

    /** Sets inUse when it is false and a live preview or playback of this device is open. */
    void delChannel(bool &inUse);

    VendorType vendorType() const { return m_vendor; }
    kx_device_handle deviceHandle() const { return m_device; }

    // ---- local files, without a device object (vendor 3 plays as 0, except fisheye) ---------------
    /** Starts a local playback; its statuses go to request.localStatusCallback with the record's serial as
     *  user argument (postLocalPlayStatus finds the record). Returns the session or null. */
    static kx_session_handle startLocalPlay(unsigned vendor, long long eventType, _Stream_Params_ request);
    /** Stops the player, then unregisters the session. Returns -1 always. */
    static int stopLocalPlay(unsigned vendor, kx_session_handle session);
    static int startLocalRecord(unsigned vendor, kx_session_handle session, const QString &text);
    static int stopLocalRecord(unsigned vendor, kx_session_handle session);
    static int setLocalVolume(unsigned vendor, kx_session_handle session, int volume);
    static int switchLocalPlayTime(unsigned vendor, kx_session_handle session, const QString &text);
    /** The other makers' next-file call; 0 for every other vendor (none is served here). */
    static int nextLocalFilePlay(unsigned vendor, kx_session_handle session);
    /** The file's begin and end time as JSON into buffer; -1 (buffer untouched) for an unknown vendor. */
    static int getLocalPlayTime(unsigned vendor, const char *fileName, char *buffer, int size);
    static int setLoaclPlayZoomRect(unsigned vendor, kx_session_handle session, const kx_rect *rect);
    static int setLocalPlaySound(unsigned vendor, kx_session_handle session, bool on);
    static int setLocalPlayMode(unsigned vendor, kx_session_handle session, const QString &text);
    static int getLocalPlayCapture(unsigned vendor, kx_session_handle session, const QString &text);
    static int drawLoaclPlayZoomRect(int vendor, kx_session_handle session, kx_color color,
                                     const kx_rect *rect, int count);
    static int setLocalmouseCtrFisheye(unsigned vendor, kx_session_handle session, const QString &text);
    static int setLocalFisheyeMode(unsigned vendor, kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode);
    /** Hands an initialisation text (JSON: "pemra p2p directory", "max hardware decode num") to the own
     *  devices' SDK wrapper through the vendor dispatch.
     *  Returns the wrapper's result: 0, or its error for a text it refuses. Thread: any. */
    static int initPemraNetParam(const char *json);
    /** For a local status callback: when user names a registered local playback with a handle, posts json
     *  as an event of the record's kind to its receiver with its user pointer. Returns whether it posted.
     *  Thread: any. */
    static bool postLocalPlayStatus(const char *json, void *user);

    // ---- LAN search (kxDevSearch) --------------------------------------------------------------------
    /** Starts a search; its results come as 1001. Returns its handle. */
    static void *searchDev(const _Search_Params_ *params);
    /** The network-settings change of a found device through a live search; -1 without a call for an
     *  ended or unknown one. */
    static int modifyDev(void *search, const QString &text);
    /** Ends the search and clears *search; nothing for null. A result arriving later is dropped. */
    static void searchDevStop(void **search);

    /** Local playbacks by serial, guarded by s_devMutex. */
    static QMap<quint64, KXLocalPlayEntry> m_preview_local;
    static std::mutex s_devMutex;

protected:
    /** A new serial for a callback's user value; never 0, never reused. */
    static quint64 nextSerial();
    static void *serialValue(quint64 serial)
    {
        return reinterpret_cast<void *>(static_cast<uintptr_t>(serial));
    }
    static quint64 serialOf(void *user) { return static_cast<quint64>(reinterpret_cast<uintptr_t>(user)); }

    /** Session registry: serial -> record and handle (null while a plain session starts). */
    struct SessionEntry
    {
        KXSessionRecord *record = nullptr;
        kx_session_handle handle = nullptr;
    };
    static QMap<quint64, SessionEntry> m_previews;
    static std::mutex m_mutex;
    /** Live devices by serial, guarded by s_devMutex. */
    static QMap<quint64, devBase *> s_devMaps;

    QObject *m_receiver = nullptr;
    void *m_user = nullptr;
    kx_device_handle m_device = nullptr;
    VendorType m_vendor = kVendorOwn;
    quint64 m_serial = 0; ///< this device's callback user value
};
