#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QTimer>

#include <cstdint>

#include "../shell/DateTime.h"

Q_DECLARE_METATYPE(DateTime)

/** True when a device of this type and channel counts has digital (IP) channels: an NVR (3), an IP camera
 *  (4), or any device whose channel count differs from its analogue count. */
bool IsDigtalDev(int deviceType, unsigned channelCount, unsigned analogChannelCount);
/** True when the zero-based channel of such a device is digital: it lies at or above the analogue count,
 *  compared unsigned, so a negative channel passed in never counts as analogue. */
bool IsDigtalChannel(int deviceType, unsigned channelCount, unsigned analogChannelCount,
                     unsigned long long channel);

/** One channel's status as the device's reports leave it. Zero-filled when created. */
struct ChannelStatus
{
    char name[128];           ///< channel name, NUL-terminated within the field
    int8_t state;             ///< 2 online, -1 offline, otherwise as reported
    uint8_t stateBytes[14];   ///< indexed by the StateIndex values below
    uint8_t IPCDevTypeFlag;
    int32_t ProtocolType;
    uint32_t Abilities;       ///< channel ability bits (talk, PTZ, fisheye, mobile stream, ...)
    uint32_t AbilitiesEx;
    char alarmTimeText[64];   ///< "MM-dd-yyyy HH:mm:ss" of the last binary alarm on the channel
};

/** One JSON alarm of a channel of a non-own device, pending until it ages out. */
struct DevAlarmInfo
{
    int kind = 0;    ///< 191, 192, 189 or 207
    int subKind = 0; ///< 1 motion, 2 IO alarm, 0 otherwise
    int status = 0;
    QDateTime alarmTime;
    qint64 receivedMs = 0; ///< monotonic time it was last received
};

/** The newer multi-channel alarm report, read from the device's bytes. */
struct KxNetAlarmRpt
{
    static constexpr int kSize = 616;
    uint32_t chMask = 0;   ///< channels 0-31
    uint32_t states = 0;
    DateTime time;
    uint32_t chMaskExt[8] = {};  ///< channels 32-287
    uint32_t statesExt[8] = {};
    uint32_t flags = 0;    ///< flag word of kind 251
};

/** The older single-channel alarm report. */
struct DevStatRpt
{
    static constexpr int kSize = 36;
    int32_t channel = 0;
    int32_t status = 0;
    DateTime time;
    uint32_t flags = 0;
};

/** The capability and status view of one device: answers from the device's login answer, per-channel
 *  records that its binary reports and JSON alarm texts keep, and signals for every change.
 *  Channel arguments are 0-based; a channel outside the records (or past the 288 a device can report)
 *  answers false or -1 and is never read. Thread: GUI thread. */
class KXDevParamWrap : public QObject
{
    Q_OBJECT

public:
    /** Most channels any report can address. */
    static constexpr int kMaxChannels = 288;

    /** Indexes into ChannelStatus::stateBytes. */
    enum StateIndex : int
    {
        stateRecord = 0,
        stateVideoLoss = 1,
        stateChannelMode = 2,
        stateMotion = 3,
        stateIoAlarm = 4,
        statePir = 5,
    };

    explicit KXDevParamWrap(QObject *parent = nullptr);
    ~KXDevParamWrap() override;

    /** After every successful login: the device object's type, its login answer and the entry's vendor
     *  type (0 own devices). Recomputes the model, wireless and alarm-input flags from this answer, keeps
     *  the records below "ChannelNum" with their states and drops those beyond it. */
    void init(int devType, const QJsonObject &loginAnswer, int vendorType);

    /** One binary report of the device: kind, bytes, length. Every field is read within len. */
    void inputStrcut(int kind, const char *data, int len);
    /** The channel-online list: a JSON array of objects with the boolean "online". */
    void setChStatus(const char *json);
    /** One JSON alarm text of a non-own device under its message name. */
    void devAlaramProcess(const QString &msgName, const char *json);

    /** "MM-dd-yyyy HH:mm:ss" of t as a local date-time. */
    static QString getDataTime(const DateTime &t);
    /** out = low byte of value when enable is non-zero, else 0. */
    static void ipcStatusFill(char &out, unsigned value, unsigned enable);
    /** For kind 251 the alarm kind its flag word stands for (0 when none); any other kind unchanged. */
    static int refineAlarm(int kind, unsigned flags);

    /** Stores state in the record's entry for the alarm kind; false (nothing stored) outside the records,
     *  for a kind without entry, and for video loss on a digital channel. */
    bool fillChAlaramStatus(int kind, char state, int ch, unsigned flags);
    void chAlaramStatus(int kind, const KxNetAlarmRpt &rpt);
    void chAlaramStatus(int kind, const DevStatRpt &rpt);
    int updateAlarm(int ch, const DevAlarmInfo &info);

    // Queries the shell reads through this type; kept virtual for its tests.
    virtual bool isIPCDevice() const;
    virtual bool isWirelessDev() const;
    virtual bool isSupportHttpUpgrade() const;
    virtual bool isSupportFtpUpgrade() const;
    virtual bool isIPCSupportSDCard() const;
    virtual bool isSupportIOAlarm() const;
    virtual bool isSupportPir() const;

    int getDevUIType() const { return m_nUiType; }
    int getChState(int ch) const;
    int getRecordState(int ch) const;
    bool getRecFlag(int ch, int kind) const;
    bool isSupportDevTalk() const;
    bool isSupportChannelTalk(int ch) const;
    QString getDevTalkMode(int &mode, qint64 ch) const;
    bool isSupportFisheye(quint64 ch) const;
    bool isSupportFaceAlarm() const;
    bool isSupportFaceOperator() const;
    bool isSupportPicPlayBack() const;
    bool isSupportMainStream(quint64) const { return true; }
    bool isSupportSubStream(quint64) const { return true; }
    bool isSupportMobileStream(quint64 ch) const;
    bool isSupportAutoConnect(quint64 ch) const;
    bool isSupportLightSetting(quint64 ch) const;
    bool isChSupportIOAlarm(int ch) const;
    bool LostIoAlarm() const;
    bool isSupportRemoteLogOP() const;
    bool isSupportJsonQueryRemoteLog() const { return isContentedControlBit(4, 23); }
    bool isSupportIntelAnalysis() const { return isContentedControlBit(3, 3); }
    bool isSupportDevConfirmPermission() const { return isContentedControlBit(4, 41); }
    bool isSupportPTZCtr() const;
    bool isSupportPTZCtrForCh(quint64 ch) const;
    bool isSupportRemotePlaybackReverse() const;
    bool isLoadImage(quint64 ch) const;
    bool isUseHDAndSD() const;
    bool is5MPIPC() const;
    bool isLimitPreviewMainStream(int &max) const;
    bool isDigtalChannel(int ch) const;
    bool isContentedControlBit(quint64 source, quint64 bit) const;

    /** The records, index = channel. */
    int channelCount() const { return m_channels.size(); }
    const ChannelStatus *channel(int ch) const;

    bool m_bHasAlarmIn = true;
    bool m_bModel2120901 = false;
    bool m_bModel3120101 = false;
    bool m_bModel2120105 = false;
    bool m_bWireless = false;
    bool m_bFirstAllStatus = false;

signals:
    void updateChState(int chNo, int type);
    void updateChAlaram(quint64 chNo, int type, int state, DateTime AlarmTime);
    void updatePreviewAlarmPic(quint64 chNo, int type, int state, DateTime AlarmTime);
    void updateFloodLight(QJsonObject val);
    void updatePTZIpcStat(QJsonObject val);
    void updateLoginForbidIP(QJsonObject val);
    void updateFishEyeIpcStatus(QJsonObject val);
    void updateDevLastRecord(QJsonObject val);
    void updateHddStatus(QJsonObject val);
    void updateClientAutoLogoutTime(QJsonObject val);
    void httpUgradeInfo(const QJsonObject &val);
    void updateHddAlarm(int type, int state, DateTime AlarmTime);
    void videoLossReq(bool bLost, int chNo);
    void updateUpgradeStatus(QJsonObject val);
    void FtpNewVersFlagSig(quint8 b);
    void queryDevStatus();
    void hddAlaramSig(int);

private:
    void onAlarmTimer();
    ChannelStatus *record(qint64 ch) const;
    qint64 intKey(const char *key) const;
    quint32 uintKey(const char *key) const;
    bool newFormats() const;
    void applyAllStatus(const char *data, int len);
    void applyChannelInfo(const char *data, int len);
    void applyDevStatus(const char *data, int len);
    void applyAlarmReport(int kind, const char *data, int len);
    void emitJsonReport(int kind, const char *data, int len);

    QList<ChannelStatus *> m_channels;
    QJsonObject m_loginAnswer;
    int m_nUiType = 3;
    int m_nDevType = 0;
    int m_nVendorType = 0;
    /** Keyed by (channel, kind): alarms of different kinds on one channel age and end separately. */
    QMap<QPair<int, int>, DevAlarmInfo> m_pendingAlarms;
    QTimer m_alarmTimer;
};
