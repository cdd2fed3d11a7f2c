/*
 * Turns operator actions, logins, locks and device alarms into log records, and reads the log
 * kinds back for a search. A public writer picks a sub-kind, a manner and a level, then passes
 * them to an internal step that checks the login mode, builds a fresh record, fills it and gives
 * it to a table object created for that one call. Alarms take a different path: chAlarm only
 * returns a statement, and the caller hands a batch of them to addAlarmLog. On the read side,
 * getLogSubTypeList and getLogs share the lists of KXLogTypeInfo, so a position in the names
 * returned by the first is what the second expects.
 */
#include "KXLogWriter.h"

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "KXLogTables.h"
#include "settings/KXUser.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"

namespace {

// Without an AM/PM mark, hh counts 00 to 23, so the text sorts in time order, as in "2024-03-05
// 17:04:09". Alarm records use the same pattern; keep the two alike so that times compare the same
// way in all three tables.
QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Zero is the only value that counts as ordinary login; any other value of the type blocks the
// writers that ask here.
bool deviceLoginMode()
{
    return Model_ServiceLocator::kx_nLoginType != 0;
}

} // namespace

KXLogWriter::KXLogWriter(QObject *parent) : QObject(parent) {}

// The lambda captures nothing and builds a new writer each time KXLog calls it; no writer exists
// yet when install returns.
void KXLogWriter::install()
{
    KXLog::setMaker([]() -> KXLog * { return new KXLogWriter; });
}

// ---- record filling ----

void KXLogWriter::autoAssignment(KXOperationLog &log, Sub sub, Manner manner)
{
    // With no current account, userID and userName keep the defaults of a new record and the entry
    // is still written.
    if (const KXUser *user = Model_ServiceLocator::getCurUser()) {
        log.userID = user->m_nID;
        // The name is kept beside the id, so the entry still shows who acted after the account is
        // renamed or deleted.
        log.userName = user->m_strName;
    }
    log.happenTime = now();
    log.logType = quint8(sub);
    // For operations, logType holds what was touched and content holds what was done to it. Adding
    // a group, for example, gives OpGroup in logType and MannerAdd in content.
    log.content = quint32(manner);
}

// Only the device's name goes into the record, no id. The pointer is read here without a check, so
// the caller must have ruled out null.
void KXLogWriter::autoAssignmentForDev(KXOperationLog &log, DeviceIteminfo *device)
{
    log.deviceName = device->m_strName;
}

void KXLogWriter::autoAssignmentForGrp(KXOperationLog &log, kxGroupData *group)
{
    log.groupID = qint64(group->getID());
    log.groupName = group->itemName();
}

// A channel entry also carries its group and device ids. The group's name is not taken from the
// channel but looked up in the group tree by id.
void KXLogWriter::autoAssignmentForCh(KXOperationLog &log, kxChannelData *channel)
{
    log.groupID = qint64(channel->getGroupID());
    // If there is no tree, or it has no group with this id, groupName stays as it was while
    // groupID is still set, so the entry is kept without the name.
    if (kxTreeModel *tree = Model_ServiceLocator::getGroupModel())
        if (kxGroupData *group = tree->getGroupByGrpID(channel->getGroupID()))
            log.groupName = group->itemName();
    log.groupDeviceID = qint64(channel->getDevID());
    log.groupChannelID = qint64(channel->getID());
    log.channelName = channel->itemName();
}

// System entries carry the sub-kind in both content and logType, since a login or lock has no
// manner to record. Only the account's id is stored here, not its name.
void KXLogWriter::autoAssignment(KXSystemLog &log, KXSystemLog::SystemSubType sub)
{
    if (const KXUser *user = Model_ServiceLocator::getCurUser())
        log.userID = user->m_nID;
    log.happenTime = now();
    log.content = quint32(sub);
    log.logType = quint8(sub);
}

// The time comes from the caller rather than from now(), so an alarm handled late keeps the moment
// it was given. An invalid time would become an empty text. The channel must not be null; chAlarm
// checks that first.
void KXLogWriter::autoAssignment(KXAlarmLog &log, kxChannelData *channel, int sub, const QDateTime &time)
{
    if (const KXUser *user = Model_ServiceLocator::getCurUser())
        log.userID = user->m_nID;
    log.groupID = qint64(channel->getGroupID());
    log.groupDeviceID = qint64(channel->getDevID());
    log.groupChannelID = qint64(channel->getID());
    log.happenTime = time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    log.content = quint32(sub);
    log.logType = quint8(sub);
    // getAddStr chooses its INSERT by this level and returns an empty statement for a level it
    // does not know, so it must be set before the record is handed over.
    log.logLevel = KXLogBaseClass::LevelChannel;
}

// The level travels beside the record instead of being set in it, unlike for alarms. The result is
// the table's own answer.
bool KXLogWriter::store(const KXOperationLog &log, KXLogBaseClass::LogLevel level)
{
    KXOperationLogTable table;
    return table.addOperationLog(log, level);
}

// ---- the four operation steps ----

bool KXLogWriter::addOperationLog_internalForDev(DeviceIteminfo *device, Sub sub, Manner manner,
                                                 KXLogBaseClass::LogLevel level)
{
    // The mode and the pointer are tested before anything is filled, because autoAssignmentForDev
    // reads the device at once. False means that no entry was made; the public device writers drop
    // this result.
    if (deviceLoginMode() || !device)
        return false;
    KXOperationLog log;
    autoAssignment(log, sub, manner);
    autoAssignmentForDev(log, device);
    return store(log, level);
}

// Same order as for a device: test, common fields, then the group's own fields. The group is read
// during the call, so a delete must be logged while the group object still exists.
bool KXLogWriter::addOperationLog_internalForGrp(kxGroupData *group, Sub sub, Manner manner,
                                                 KXLogBaseClass::LogLevel level)
{
    if (deviceLoginMode() || !group)
        return false;
    KXOperationLog log;
    autoAssignment(log, sub, manner);
    autoAssignmentForGrp(log, group);
    return store(log, level);
}

// A channel writer given no channel has no entry to write.
bool KXLogWriter::addOperationLog_internalForCh(kxChannelData *channel, Sub sub, Manner manner,
                                                KXLogBaseClass::LogLevel level)
{
    if (deviceLoginMode() || !channel)
        return false;
    KXOperationLog log;
    autoAssignment(log, sub, manner);
    // Fills the ids and names after the common fields; the two steps set different fields, so
    // neither overwrites the other.
    autoAssignmentForCh(log, channel);
    return store(log, level);
}

// Serves the entries that have no device, group or channel, such as account changes and log
// backups; those fields keep their defaults.
bool KXLogWriter::addOperationLog_internal(Sub sub, Manner manner, KXLogBaseClass::LogLevel level)
{
    // The log search is the one sub-kind let past this test, so in device-login mode its result is
    // decided by the table and not here.
    if (deviceLoginMode() && sub != KXOperationLog::OpLogSearch)
        return false;
    KXOperationLog log;
    autoAssignment(log, sub, manner);
    return store(log, level);
}

// Gives no result, so a caller cannot tell a skipped entry from a queued one.
void KXLogWriter::addSystemLog_internal(KXSystemLog::SystemSubType sub)
{
    if (deviceLoginMode())
        return;
    KXSystemLog log;
    autoAssignment(log, sub);
    KXSystemLogTable table;
    table.addSystemLog(log);
}

// ---- the writers ----

void KXLogWriter::AddDeviceOperation(DeviceIteminfo *device)
{
    addOperationLog_internalForDev(device, KXOperationLog::OpDevice, KXOperationLog::MannerAdd,
                                   KXLogBaseClass::LevelApplication);
}

void KXLogWriter::ModifyDeviceOperation(DeviceIteminfo *device)
{
    addOperationLog_internalForDev(device, KXOperationLog::OpDevice, KXOperationLog::MannerModify,
                                   KXLogBaseClass::LevelApplication);
}

// The device's name is read during this call, so call it before the device object is destroyed.
void KXLogWriter::DelDeviceOperation(DeviceIteminfo *device)
{
    addOperationLog_internalForDev(device, KXOperationLog::OpDevice, KXOperationLog::MannerDelete,
                                   KXLogBaseClass::LevelApplication);
}

void KXLogWriter::SetDeviceParameter(DeviceIteminfo *device)
{
    addOperationLog_internalForDev(device, KXOperationLog::OpDeviceParameter, KXOperationLog::MannerOperate,
                                   KXLogBaseClass::LevelApplication);
}

void KXLogWriter::AddGroupOperation(kxGroupData *group)
{
    addOperationLog_internalForGrp(group, KXOperationLog::OpGroup, KXOperationLog::MannerAdd,
                                   KXLogBaseClass::LevelGroup);
}

void KXLogWriter::ModifyGroupOperation(kxGroupData *group)
{
    addOperationLog_internalForGrp(group, KXOperationLog::OpGroup, KXOperationLog::MannerModify,
                                   KXLogBaseClass::LevelGroup);
}

void KXLogWriter::DelGroupOperation(kxGroupData *group)
{
    addOperationLog_internalForGrp(group, KXOperationLog::OpGroup, KXOperationLog::MannerDelete,
                                   KXLogBaseClass::LevelGroup);
}

void KXLogWriter::AddGroupChannelOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpGroupChannel, KXOperationLog::MannerAdd,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::ModifyGroupChannelOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpGroupChannel, KXOperationLog::MannerModify,
                                  KXLogBaseClass::LevelChannel);
}

// The channel's ids, name and group are read during this call, so call it before the channel is
// destroyed and while its group is still in the tree, or the group's name is lost.
void KXLogWriter::DelGroupChannelOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpGroupChannel, KXOperationLog::MannerDelete,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::StartNetworkPreviewOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpNetworkPreview, KXOperationLog::MannerStart,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::StopNetworkPreviewOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpNetworkPreview, KXOperationLog::MannerStop,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::PtzCtr(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpPtzControl, KXOperationLog::MannerOperate,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::SetCameraParameter(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpCameraParameter, KXOperationLog::MannerOperate,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::StartRemotePlaybackOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpRemotePlayback, KXOperationLog::MannerStart,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::StopRemotePlaybackOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpRemotePlayback, KXOperationLog::MannerStop,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::StartLocalPlaybackOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpLocalPlayback, KXOperationLog::MannerStart,
                                  KXLogBaseClass::LevelChannel);
}

void KXLogWriter::StopLocalPlaybackOperation(kxChannelData *channel)
{
    addOperationLog_internalForCh(channel, KXOperationLog::OpLocalPlayback, KXOperationLog::MannerStop,
                                  KXLogBaseClass::LevelChannel);
}

// The only operation writer that passes the result on, so its caller can learn whether the entry
// was stored.
bool KXLogWriter::LogSearchOperation()
{
    return addOperationLog_internal(KXOperationLog::OpLogSearch, KXOperationLog::MannerOperate,
                                    KXLogBaseClass::LevelApplication);
}

void KXLogWriter::LogBackupOperation()
{
    addOperationLog_internal(KXOperationLog::OpLogBackup, KXOperationLog::MannerOperate,
                             KXLogBaseClass::LevelApplication);
}

void KXLogWriter::AddUserAccountOperation()
{
    addOperationLog_internal(KXOperationLog::OpUserAccount, KXOperationLog::MannerAdd,
                             KXLogBaseClass::LevelApplication);
}

void KXLogWriter::ModifyUserAccountOperation()
{
    addOperationLog_internal(KXOperationLog::OpUserAccount, KXOperationLog::MannerModify,
                             KXLogBaseClass::LevelApplication);
}

void KXLogWriter::DelUserAccountOperation()
{
    addOperationLog_internal(KXOperationLog::OpUserAccount, KXOperationLog::MannerDelete,
                             KXLogBaseClass::LevelApplication);
}

void KXLogWriter::UserLogin()
{
    addSystemLog_internal(KXSystemLog::SysLogin);
}

void KXLogWriter::UserLogoff()
{
    addSystemLog_internal(KXSystemLog::SysLogoff);
}

void KXLogWriter::Lock()
{
    addSystemLog_internal(KXSystemLog::SysLock);
}

void KXLogWriter::Unlock()
{
    addSystemLog_internal(KXSystemLog::SysUnlock);
}

// The device's alarm type is the index into the table, and the value there is the sub-kind stored
// in the log. Type 0 gives 3, types 2 and 9 both give 4, and types 3 and 4 give 0. Anything
// outside 0 to 14, such as -1 or 15, also gives 0 without touching the array.
int KXLogWriter::alarmSubKindOf(int alarmType)
{
    static const int kSubKinds[15] = {3, 5, 4, 0, 0, 8, 9, 10, 11, 4, 12, 13, 14, 7, 6};
    return alarmType >= 0 && alarmType < 15 ? kSubKinds[alarmType] : 0;
}

// Writes nothing itself: it returns the INSERT so that many alarms can be gathered and queued
// together through addAlarmLog.
KXSqlStatement KXLogWriter::chAlarm(int alarmType, kxChannelData *channel, const QDateTime &time)
{
    const int sub = alarmSubKindOf(alarmType);
    // An alarm type that is not logged, or a null channel, yields an empty statement; a caller
    // building a batch has to expect one.
    if (!sub || !channel)
        return {};
    KXAlarmLog log;
    autoAssignment(log, channel, sub, time);
    return KXAlarmLogTable::getAddStr(log);
}

void KXLogWriter::addAlarmLog(const QVector<KXSqlStatement> &lines)
{
    KXAlarmLogTable table;
    table.addAlarmLog(lines);
}

// ---- the read side ----

QStringList KXLog::getLogSubTypeList(int mainKind)
{
    QStringList names;
    for (const KXLogKindEntry &entry : KXLogTypeInfo::getInstance()->list(mainKind))
        names << entry.name;
    return names;
}

// Turns the position chosen in the list into the sub-kind number and starts the search on the
// matching table, which gets the receiver for the answer. In the alarm list, position 5 means
// sub-kind 8, so the position must never be used as the sub-kind itself.
void KXLog::getLogs(KXUser *account, kxGroupData *group, kxChannelData *channel, int subKindPosition,
                    const QDateTime &start, const QDateTime &end, int mainKind, QObject *receiver)
{
    const QList<KXLogKindEntry> kinds = KXLogTypeInfo::getInstance()->list(mainKind);
    // A position outside the list searches nothing and answers nothing, as an unknown main kind does.
    if (subKindPosition < 0 || subKindPosition >= kinds.size())
        return;
    const qint32 sub = kinds.at(subKindPosition).sub;
    switch (mainKind) {
    // System entries belong to no group or channel, so those two arguments are ignored for this
    // kind.
    case 2: {
        KXSystemLogTable table;
        table.getSystemLogs(account, KXSystemLog::SystemSubType(sub), start, end, receiver);
        break;
    }
    case 1: {
        KXOperationLogTable table;
        table.getOperationLogs(account, group, channel, KXOperationLog::OperationSubType(sub), start, end,
                               receiver);
        break;
    }
    case 0: {
        KXAlarmLogTable table;
        table.getAlarmLogs(account, group, channel, KXAlarmLog::AlarmSubType(sub), start, end, receiver);
        break;
    }
    default:
        break;
    }
}

KXLogTypeInfo *KXLogTypeInfo::s_logInfo = nullptr;

// Created on the first call and then shared. There is no lock around the test, which is why it has
// to stay on one thread.
KXLogTypeInfo *KXLogTypeInfo::getInstance()
{
    if (!s_logInfo)
        s_logInfo = new KXLogTypeInfo;
    return s_logInfo;
}

// The string table must be loaded before the first getInstance call, because the names are fetched
// here and kept.
KXLogTypeInfo::KXLogTypeInfo()
{
    // Each pair is a sub-kind number followed by the string id of its name. The order of the pairs
    // is the order of the list, and so the position that getLogs receives.
    auto fill = [](QList<KXLogKindEntry> &list, std::initializer_list<std::pair<int, int>> entries) {
        for (const auto &e : entries)
            list.append({e.first, LoadStringFromID(e.second)});
    };
    // Numbers and positions differ here: 15 comes first and 7 has no row, so position 4 is
    // sub-kind 6 and position 5 is sub-kind 8. Moving a row changes what a position selects.
    fill(m_alarm, {{15, 729},
                   {3, 731},
                   {4, 732},
                   {5, 733},
                   {6, 257},
                   {8, 186},
                   {9, 120},
                   {10, 250},
                   {11, 734},
                   {12, 179},
                   {13, 83},
                   {14, 688}});
    // After the leading 13, the sub-kinds 1 to 12 stand at the positions of the same number.
    fill(m_operation, {{13, 729},
                       {1, 919},
                       {2, 738},
                       {3, 739},
                       {4, 740},
                       {5, 741},
                       {6, 689},
                       {7, 742},
                       {8, 216},
                       {9, 743},
                       {10, 744},
                       {11, 745},
                       {12, 654}});
    fill(m_system, {{5, 729}, {1, 713}, {2, 714}, {3, 715}, {4, 935}});
}

// Returns the list by value, so a caller can go through it or change its copy without affecting
// the shared one.
QList<KXLogKindEntry> KXLogTypeInfo::list(int mainKind) const
{
    switch (mainKind) {
    case 0:
        return m_alarm;
    case 1:
        return m_operation;
    case 2:
        return m_system;
    default:
        return {};
    }
}
