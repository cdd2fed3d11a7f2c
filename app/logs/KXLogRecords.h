#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QString>

#include "settings/KXEventTypes.h"

/** One log entry in memory: the text fields every kind of entry shows. Device log entries and imported
 *  entries are plain objects of this class. */
class KXLogBaseClass : public QObject
{
    Q_OBJECT
public:
    /** How far an entry is bound to group, device and channel. */
    enum LogLevel
    {
        LevelApplication = 1,
        LevelGroup = 2,
        LevelDevice = 4,
        LevelChannel = 5,
        LevelChannelNoGroup = 6
    };

    explicit KXLogBaseClass(QObject *parent = nullptr);

    QString userName;
    QString groupName;
    QString deviceName;
    QString channelName;
    QString happenTime; ///< local entries: "yyyy-MM-dd hh:mm:ss"
    QString details;
    QString typeName;
    QString comment;
};

/** An alarm entry (TAlarmLog). */
class KXAlarmLog : public KXLogBaseClass
{
    Q_OBJECT
public:
    enum AlarmSubType
    {
        AlarmMotion = 3,
        AlarmVideoLoss = 4,
        AlarmIO = 5,
        AlarmSound = 6,
        AlarmKind7 = 7,
        AlarmPeaArea = 8,
        AlarmPeaLine = 9,
        AlarmOsc = 10,
        AlarmPir = 11,
        AlarmKind12 = 12,
        AlarmKind13 = 13,
        AlarmKind14 = 14,
        AlarmAll = 15
    };

    explicit KXAlarmLog(QObject *parent = nullptr);

    qint64 userID = -1;
    qint64 groupID = -1;
    qint64 groupDeviceID = -1;
    qint64 groupChannelID = -1;
    quint32 content = 0;
    quint8 logType = 0;
    LogLevel logLevel = LevelChannel;
};

/** An operation entry (TOperationLog); it keeps the names as they were when the operation happened. */
class KXOperationLog : public KXLogBaseClass
{
    Q_OBJECT
public:
    enum OperationSubType
    {
        OpDevice = 1,
        OpGroup = 2,
        OpGroupChannel = 3,
        OpDeviceParameter = 4,
        OpNetworkPreview = 5,
        OpPtzControl = 6,
        OpCameraParameter = 7,
        OpRemotePlayback = 8,
        OpLocalPlayback = 9,
        OpLogSearch = 10,
        OpLogBackup = 11,
        OpUserAccount = 12,
        OpAll = 13
    };
    enum OperationManner
    {
        MannerAdd = 0,
        MannerDelete = 1,
        MannerModify = 2,
        MannerStart = 3,
        MannerStop = 4,
        MannerOperate = 5
    };

    explicit KXOperationLog(QObject *parent = nullptr);

    qint64 userID = -1;
    qint64 groupID = -1;
    qint64 groupDeviceID = -1; ///< not stored
    qint64 groupChannelID = -1;
    quint32 content = 0;
    quint8 logType = 0;
};

/** A system entry (TSystemLog). */
class KXSystemLog : public KXLogBaseClass
{
    Q_OBJECT
public:
    enum SystemSubType
    {
        SysLogin = 1,
        SysLogoff = 2,
        SysLock = 3,
        SysUnlock = 4,
        SysAll = 5
    };

    explicit KXSystemLog(QObject *parent = nullptr);

    qint64 userID = -1;
    quint32 content = 0;
    quint8 logType = 0;
};

/** The answer of a log search: its records, newest first for table searches. The event owns the records
 *  until a handler takes them (takeLogs), so an event that is dropped undelivered frees them. */
class QlogEvent : public QEvent
{
public:
    QlogEvent(QEvent::Type type, const QList<KXLogBaseClass *> &logs, void *user);
    ~QlogEvent() override;
    QlogEvent(const QlogEvent &) = delete;
    QlogEvent &operator=(const QlogEvent &) = delete;

    /** Hands the records over to the caller; the event keeps none. */
    QList<KXLogBaseClass *> takeLogs();

    QList<KXLogBaseClass *> m_logs;
    void *m_pUser = nullptr;
};
