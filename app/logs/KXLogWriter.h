#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "KXLog.h"
#include "KXLogRecords.h"

/** The process's own log writer behind KXLog::instance(): each writer fills a record from the current
 *  account, the item and the time, and hands it to its table. Nothing is written in device-login mode.
 *  Thread: GUI thread. */
class KXLogWriter : public QObject, public KXLog
{
    Q_OBJECT
public:
    explicit KXLogWriter(QObject *parent = nullptr);

    /** Makes the writer KXLog::instance() answers from now on. Start-up, once. */
    static void install();

    void AddDeviceOperation(DeviceIteminfo *device) override;
    void ModifyDeviceOperation(DeviceIteminfo *device) override;
    void DelDeviceOperation(DeviceIteminfo *device) override;
    void SetDeviceParameter(DeviceIteminfo *device) override;
    void AddGroupOperation(kxGroupData *group) override;
    void ModifyGroupOperation(kxGroupData *group) override;
    void DelGroupOperation(kxGroupData *group) override;
    void AddGroupChannelOperation(kxChannelData *channel) override;
    void ModifyGroupChannelOperation(kxChannelData *channel) override;
    void DelGroupChannelOperation(kxChannelData *channel) override;
    void StartNetworkPreviewOperation(kxChannelData *channel) override;
    void StopNetworkPreviewOperation(kxChannelData *channel) override;
    void PtzCtr(kxChannelData *channel) override;
    void SetCameraParameter(kxChannelData *channel) override;
    void StartRemotePlaybackOperation(kxChannelData *channel) override;
    void StopRemotePlaybackOperation(kxChannelData *channel) override;
    void StartLocalPlaybackOperation(kxChannelData *channel) override;
    void StopLocalPlaybackOperation(kxChannelData *channel) override;
    bool LogSearchOperation() override;
    void LogBackupOperation() override;
    void AddUserAccountOperation() override;
    void ModifyUserAccountOperation() override;
    void DelUserAccountOperation() override;
    void UserLogin() override;
    void UserLogoff() override;
    void Lock() override;
    void Unlock() override;

    KXSqlStatement chAlarm(int alarmType, kxChannelData *channel, const QDateTime &time) override;
    void addAlarmLog(const QVector<KXSqlStatement> &lines) override;

    /** The alarm sub-kind of a device alarm type 0 to 14; 0 for a type that is not logged. */
    static int alarmSubKindOf(int alarmType);

private:
    using Sub = KXOperationLog::OperationSubType;
    using Manner = KXOperationLog::OperationManner;
    bool addOperationLog_internalForDev(DeviceIteminfo *device, Sub sub, Manner manner,
                                        KXLogBaseClass::LogLevel level);
    bool addOperationLog_internalForGrp(kxGroupData *group, Sub sub, Manner manner,
                                        KXLogBaseClass::LogLevel level);
    bool addOperationLog_internalForCh(kxChannelData *channel, Sub sub, Manner manner,
                                       KXLogBaseClass::LogLevel level);
    bool addOperationLog_internal(Sub sub, Manner manner, KXLogBaseClass::LogLevel level);
    void addSystemLog_internal(KXSystemLog::SystemSubType sub);

    static void autoAssignment(KXOperationLog &log, Sub sub, Manner manner);
    static void autoAssignmentForDev(KXOperationLog &log, DeviceIteminfo *device);
    static void autoAssignmentForGrp(KXOperationLog &log, kxGroupData *group);
    static void autoAssignmentForCh(KXOperationLog &log, kxChannelData *channel);
    static void autoAssignment(KXSystemLog &log, KXSystemLog::SystemSubType sub);
    static void autoAssignment(KXAlarmLog &log, kxChannelData *channel, int sub, const QDateTime &time);
    bool store(const KXOperationLog &log, KXLogBaseClass::LogLevel level);
};

/** One sub-kind of a main kind's list, with its display name. */
struct KXLogKindEntry
{
    qint32 sub = 0;
    QString name;
};

/** The three sub-kind lists (0 alarm, 1 operation, 2 system), their names read once from the string table;
 *  position 0 of each stands for all sub-kinds. Thread: GUI thread. */
class KXLogTypeInfo : public QObject
{
    Q_OBJECT
public:
    static KXLogTypeInfo *getInstance();
    static KXLogTypeInfo *s_logInfo;

    /** The list of a main kind; empty for any other number. */
    QList<KXLogKindEntry> list(int mainKind) const;

private:
    KXLogTypeInfo();

    QList<KXLogKindEntry> m_alarm;
    QList<KXLogKindEntry> m_operation;
    QList<KXLogKindEntry> m_system;
};
