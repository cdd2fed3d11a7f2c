#pragma once

#include "devBase.h"

/** The one concrete device object: every operation is a qt_* call with this object's vendor type and,
 *  where it addresses the device, its device handle. Rows the dispatch does not serve for the vendor give
 *  the dispatch's answer unchanged. */
class kxDev : public devBase
{
    Q_OBJECT
public:
    /** Creates the SDK device of vendor and registers its handle as live for the parameter worker. */
    explicit kxDev(VendorType vendor, QObject *parent = nullptr);
    /** Unregisters the handle from the parameter worker, then destroys the SDK device. */
    ~kxDev() override;

    int startConnect(const _Connect_Params_ &params) override;
    int stopConnect() override;
    int resetConnect() override;
    kx_session_handle startPreview(const _Stream_Params_ &params) override;
    void stopPreview(kx_session_handle session) override;
    kx_session_handle searchRecordByMonth(const _Record_Params_ &params) override;
    kx_session_handle searchRecordByDay(const _Record_Params_ &params) override;
    void stopRecordSearch(kx_session_handle session) override;
    kx_session_handle startRemotePlay(const _Stream_Params_ &params) override;
    void stopRemotePlay(kx_session_handle session) override;
    kx_session_handle startDownloadByFile(const _Stream_Params_ &params) override;
    kx_session_handle startDownloadByTime(const _Stream_Params_ &params) override;
    void stopDownload(kx_session_handle session) override;
    kx_session_handle startTalkToDev(const _Stream_Params_ &params) override;
    kx_session_handle startTalkToCh(const _Stream_Params_ &params) override;
    void stopTalk(kx_session_handle session) override;
    int ptzOperator(const QString &text) override;
    int startRecord(kx_session_handle session, const QString &text) override;
    int stopRecord(kx_session_handle session) override;
    int stopRecordEx(kx_session_handle session, KXRecordParam &out) override;
    int switchRecord(kx_session_handle session, const QString &text) override;
    int capturePictureByRemote(const QString &text) override;
    int capturePictureByLocal(kx_session_handle session, const QString &text) override;
    int switchStreamType(kx_session_handle session, const QString &text) override;
    int setPlayMode(kx_session_handle session, const QString &text) override;
    int soundControl(kx_session_handle session, int on) override;
    int setVolume(kx_session_handle session, int volume) override;
    int getVolume(kx_session_handle session) override;
    int switchDispalyScale(kx_session_handle session, const QString &text) override;
    bool getchNums(int &channels, int &analogue) override;
    int getDevType() override;
    bool getDevRsp(QJsonObject &json) override;
    bool getDevRspchar(char *buffer, int size) override;
    quint64 getRemotePlayTimeMillisecond(kx_session_handle session) override;
    int switchRemotePlayTime(kx_session_handle session, const QString &text) override;
    int getRemotePlayTime(kx_session_handle session, char *buffer, int size) override;
    int drawRect(kx_session_handle session, kx_color color, const kx_rect *rect, int count) override;
    int drawLine(kx_session_handle session, kx_color color, const kx_rect *rect, int count) override;
    int drawSolidRect(kx_session_handle session, kx_color color, const kx_rect *rect, int count,
                      float alpha) override;
    int drawHollowCircle(kx_session_handle session, kx_color color, const kx_rect *rect, int count) override;
    int drawText(kx_session_handle session, kx_color color, const QString &text,
                 const kx_rect *rect) override;
    int setFisheyeMode(kx_session_handle session, kxFISHEYE_COMB_TYPE_E mode) override;
    int mouseCtrFisheye(kx_session_handle session, const QString &text) override;
    int ptzCtrFisheye(kx_session_handle session, const QString &text) override;
    void sendSimpleCmd(unsigned subCommand, unsigned command, void *data, int length) override;
    int setViewArea(kx_session_handle session, const kx_rect *rect) override;
    kx_session_handle startHumanFaceAlarmReport(QObject *receiver) override;
    int stopHumanFaceAlarmReport(kx_session_handle session) override;
    kx_session_handle startHumanFaceParam(QObject *dataReceiver, QObject *statusReceiver) override;
    int sendHumanFaceParam(kx_session_handle session, const char *bytes, int length) override;
    int stopHumanFaceParam(kx_session_handle session) override;
    int stopConvertFile(kx_session_handle handle) override;
    kx_session_handle startConvertFile(const QString &text, kx_json_callback callback, void *user) override;
    QList<int> uploadPictureFromMemory(kx_session_handle session, const QList<QImage> &images) override;
    int deletePicture(kx_session_handle session, int picture) override;
    int drawPicture(kx_session_handle session, int picture, const kx_rect *rect, float alpha) override;
    void *remoteTestStart(const _KXRemote_Test_ &test) override;
    void remoteTestStop(void *handle) override;
    void *upgradeStart(const _KXUpgrade_Test_ &test) override;
    void upgradeStop(void *handle) override;
    void setParam(const QString &request, const QString &value, int message, QObject *receiver) override;
    void queryParam(const QString &request, int message, QObject *receiver) override;
    kx_session_handle startSyncPlayback(const QList<kx_session_handle> &sessions,
                                        const _Stream_Params_ &params) override;
    void *startAsyncQueryJson(async_query_json_param *param) override;
    void *startAsyncSetJson(async_set_json_param *param) override;
    int stopAsyncJson(void *handle) override;

    /** Most sessions a synchronised playback takes. */
    static constexpr int kMaxSyncSessions = 16;
    /** Size of the login answer buffer of getDevRsp. */
    static constexpr int kLoginAnswerBytes = 2097152;

private:
    /** A remote test or an upgrade, registered in m_remotTest by its serial. */
    struct TestRecord
    {
        quint32 command = 0;
        QString request;
        QObject *receiver = nullptr;
        void *user = nullptr;
        kx_session_handle upgrade = nullptr;
        quint64 serial = 0;
    };

    KXSessionRecord *newRecord(int kind, QObject *receiver, void *user) const;
    /** Registers record after a start that returned handle; frees it and answers null when handle is null. */
    kx_session_handle registerStarted(KXSessionRecord *record, kx_session_handle handle);
    kx_session_handle playSessionCreate(int kind, const _Stream_Params_ &params);
    kx_session_handle sessionCreate(int kind, const QString &request, QObject *receiver, void *user);
    /** Calls the wrapper's stop for session, then removes its record; the stop's result. */
    int stopSession(int (*stop)(VendorType, kx_session_handle), kx_session_handle session);
    /** Removes and frees the record that carries handle; nothing for an unknown one. */
    void sessionDestroy(kx_session_handle handle);
    /** Removes and frees a remote-test or upgrade record; null when it was not registered. */
    static TestRecord *takeTest(void *handle);

    static void onConnectStatus(const char *json, void *user);
    static void onBinaryAlarm(int type, const void *data, uint32_t length, void *user);
    static void onJsonAlarm(const char *key, const char *json, void *user);
    static void onSessionStatus(const char *json, void *user);
    static void onDraw(void *context, void *user);
    static void onPicture(const KXPlayPictureInfo *info, void *user);
    static void onFaceAlarmData(const char *data, int length, const char *header, void *user);
    static void onFaceParamData(const char *data, int length, void *user);
    static void onFaceParamStatus(const char *json, void *user);
    static void onUpgradeStatus(const char *json, void *reserved, void *user);
    static void onRemoteTest(int command, const char *json, void *user);

    /** Remote tests and upgrades by serial, guarded by s_devMutex. */
    static QMap<quint64, TestRecord *> m_remotTest;
};
