/*
 * Writes, changes, deletes and reads the TDevice rows, together with the groups and channels
 * stored or removed along with a device. The public calls hand lambdas or finished statements to
 * DataBaseWrap: postSqlexec jobs answer later through notify, while sendSqlexec blocks until the
 * result is there. Jobs that touch several tables open a transaction and work on the registered
 * kxDataBase; stores add a savepoint, so one failed entry does not take the others with it. User
 * name and password are sealed by KXStoredSecret on the way in and opened on the way out.
 */
#include "KXEquipmentTable.h"

#include <QDebug>
#include <QMutex>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <vector>

#include "settings/DataBaseWrap.h"
#include "DeviceIteminfo.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "settings/KXStoredPasswordCipher.h"
#include "settings/KXStoredSecret.h"
#include "kxChannelData.h"
#include "settings/kxDataBase.h"
#include "kxGroupData.h"
#include "kxgroupChTable.h"
#include "kxgroupTable.h"

namespace {

QBasicMutex g_hooksMutex;
// Allocated by the first addNewChannelsHook and kept from then on; null means no hook yet. Neither
// global needs a constructor to run, so a hook can be registered while other statics are still
// being built.
std::vector<KXEquipmentTable::NewChannelsHook> *g_hooks = nullptr;

// Answers a copy, so the hooks run with the mutex released: a hook may take its time or register
// another hook without a deadlock. One added meanwhile takes part from the next call on.
std::vector<KXEquipmentTable::NewChannelsHook> hooks()
{
    QMutexLocker lock(&g_hooksMutex);
    return g_hooks ? *g_hooks : std::vector<KXEquipmentTable::NewChannelsHook>();
}

bool storable(const QString &text)
{
    // The key setting's check concerns the export form only; the database's values are sealed apart from it.
    const KXCipherFit fit = kxCipherFit(text);
    return fit == KXCipherFit::Fits || fit == KXCipherFit::Empty || fit == KXCipherFit::KeyChanged;
}

// Sends the result of a job to its receiver. The QPointer turns null when the receiver is deleted
// while the job waits, and the notice is then dropped; hasReceiver keeps the fact that one was
// given at all.
void notify(QPointer<QObject> target, bool hasReceiver, int operation, bool success)
{
    if (hasReceiver && target)
        kxgroupTable::notifyUI(KXEvDbDevice, operation, success, target, nullptr);
}

// Deletes channels, then groups, then devices on the open connection. Each call stands left of "&&
// ok", so it runs even after an earlier one failed; the answer is true only when all succeeded.
// With devices 4, 5 and 6 and a failure at 5, row 6 is still deleted and the answer is false.
bool deleteRows(kxDataBase *db, const QList<quint64> &groupIds, const QList<quint64> &deviceIds,
                const QList<quint64> &channelIds, QObject *receiver)
{
    db->execSqls(); // pending log statements go into this transaction
    bool ok = true;
    if (!channelIds.isEmpty())
        ok = kxgroupChTable().delChannels(channelIds, db, receiver) && ok;
    if (!groupIds.isEmpty())
        ok = kxgroupTable().delGroups(groupIds, db, receiver) && ok;
    for (quint64 id : deviceIds)
        ok = db->execSql({QStringLiteral("DELETE FROM TDevice WHERE ID = ?"), {kxSqlInt(id)}}) && ok;
    return ok;
}

// Posts one delete job for all three id lists. The lists are captured by value, so the caller may
// drop its own at once. Without a DataBaseWrap nothing is posted and the receiver gets no notice.
void postDelete(const QList<quint64> &groupIds, const QList<quint64> &deviceIds,
                const QList<quint64> &channelIds, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    QPointer<QObject> target(receiver);
    wrap->postSqlexec(
        [groupIds, deviceIds, channelIds, target, hasReceiver = receiver != nullptr](QSqlQuery *, bool) {
            kxDataBase transaction;
            const bool begun = transaction.beginTransaction();
            kxDataBase *db = kxDataBase::registered();
            const bool ok = db && deleteRows(db, groupIds, deviceIds, channelIds, target);
            // Only a transaction that was begun here is ended here, and this comes before the
            // notice, so a receiver that reads the database in answer does so after the
            // transaction.
            if (begun)
                transaction.endTransaction();
            notify(target, hasReceiver, KXDbOpDelete, ok);
        });
}

// Stores one batch entry inside a savepoint: all its rows or none.
bool storeEntry(kxDataBase *db, const kxDeviceInfos &entry)
{
    if (!entry.device || !entry.group)
        return false;
    DeviceIteminfo &device = *entry.device;
    // Kept because the group step overwrites it; a failure puts it back.
    const quint64 oldGroupId = device.m_nGroupID;
    // Tested before the savepoint opens and before an id changes, so a refusal here has nothing to
    // undo.
    if (!KXEquipmentTable::credentialsStorable(device)) {
        KXDebugLine()
            << "device not stored: its user name or password cannot be held by the stored-password cipher";
        return false;
    }
    db->beginSavepoint("kxdevice");
    // The order follows the ids: the group row yields the id that the device row stores, and the
    // channel rows need both the device id and the group id.
    bool ok = kxgroupTable().addGroup(*entry.group, db);
    if (ok) {
        device.m_nGroupID = entry.group->getID();
        ok = KXEquipmentTable().addDevice(device, db);
    }
    if (ok && !entry.channels.isEmpty()) {
        ok = kxgroupChTable().addChannels(device.m_nDevID, device.m_nGroupID, db, entry.channels);
        if (ok) {
            // The hooks run inside the savepoint, on the same connection, once the channels have
            // been added.
            for (const KXEquipmentTable::NewChannelsHook &hook : hooks())
                hook(db, entry.channels);
        }
    }
    db->endSavepoint("kxdevice", ok);
    // The objects must not keep ids of rows that were not kept: group, device and channels go back
    // to 0, and the device gets its former group id again.
    if (!ok) {
        entry.group->setID(0);
        device.m_nDevID = 0;
        device.m_nGroupID = oldGroupId;
        for (kxChannelData *channel : entry.channels)
            channel->setID(0);
    }
    return ok;
}

// IDType through LoginType, in the order both the insert and the update name them.
QVariantList settingValues(const DeviceIteminfo &item)
{
    // These 11 values bind by position, so a column added or moved here needs the same change in
    // both INSERT texts and in the UPDATE text.
    return {item.m_nIDType,
            static_cast<int>(item.m_nPort),
            kxSqlText(KXStoredSecret::seal(item.m_strUser)),
            kxSqlText(KXStoredSecret::seal(item.m_strPassword)),
            item.m_nChannelNum,
            item.m_bVirtual ? 1 : 0,
            item.m_nFactoryType,
            item.m_bEncode ? 1 : 0,
            kxSqlText(item.m_strAgreementType),
            kxSqlText(item.m_strEquipmentType),
            item.m_nLoginType};
}

} // namespace

KXEquipmentTable::KXEquipmentTable(QObject *parent) : QObject(parent) {}

KXEquipmentTable::~KXEquipmentTable() = default;

QString KXEquipmentTable::MEncrypt(const QString &text)
{
    return ::MEncrypt(text);
}

QString KXEquipmentTable::MDecrypt(const QString &protectedText)
{
    return ::MDecrypt(protectedText);
}

void KXEquipmentTable::addNewChannelsHook(NewChannelsHook hook)
{
    QMutexLocker lock(&g_hooksMutex);
    if (!g_hooks)
        g_hooks = new std::vector<NewChannelsHook>();
    g_hooks->push_back(std::move(hook));
}

// Runs the registered hooks on the caller's thread and connection, for code that adds channels
// without going through storeEntry or addChannels.
void KXEquipmentTable::runNewChannelsHooks(kxDataBase *db, const QList<kxChannelData *> &channels)
{
    for (const NewChannelsHook &hook : hooks())
        hook(db, channels);
}

bool KXEquipmentTable::credentialsStorable(const DeviceIteminfo &item)
{
    if (!storable(item.m_strUser) || !storable(item.m_strPassword))
        return false;
    // A credential sealed without a key would be stored empty: the device would never log in again.
    QString keyError;
    // The key is asked for only when there is something to seal; a device with neither user name
    // nor password can be stored without one.
    if ((!item.m_strUser.isEmpty() || !item.m_strPassword.isEmpty()) && !KXStoredSecret::ensureKey(&keyError)) {
        KXDebugLine(QtWarningMsg).noquote() << "device credentials not stored:" << keyError;
        return false;
    }
    return true;
}

// Builds the INSERT in one of two forms. With a P2P ID there are 16 placeholders: name, address,
// the 11 settings, P2PID, GroupID and SupportFaceOP; without one P2PID is left out, which makes
// 15. The values must be appended in exactly that order.
KXSqlStatement KXEquipmentTable::getAddStr(const DeviceIteminfo &item)
{
    const bool withP2P = !item.m_strP2PID.isEmpty();
    KXSqlStatement statement(
        withP2P
            ? QStringLiteral(
                  "INSERT INTO TDevice(Name, Address, IDType, Port, User, Password, ChannelNum, "
                  "IsVirtualDevice, FactoryType, encode, AgreementType, EquipmentType, LoginType, "
                  "P2PID, GroupID, SupportFaceOP) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            : QStringLiteral("INSERT INTO TDevice(Name, Address, IDType, Port, User, Password, ChannelNum, "
                             "IsVirtualDevice, FactoryType, encode, AgreementType, EquipmentType, LoginType, "
                             "GroupID, SupportFaceOP) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    statement.values =
        QVariantList{kxSqlText(item.m_strName), kxSqlText(item.m_strAddress)} + settingValues(item);
    if (withP2P)
        statement.values << kxSqlText(item.m_strP2PID);
    statement.values << kxSqlInt(item.m_nGroupID) << (item.m_bSupportFaceOP ? 1 : 0);
    return statement;
}

// Builds the UPDATE for the row of m_nDevID: 16 values, or 17 with a P2P ID. An empty P2P ID
// leaves the column out, so the stored one stays as it is. GroupID is not among the columns, so a
// changed group is not written here.
KXSqlStatement KXEquipmentTable::getModStr(const DeviceIteminfo &item)
{
    const bool withP2P = !item.m_strP2PID.isEmpty();
    KXSqlStatement statement(
        QStringLiteral(
            "UPDATE TDevice SET Name = ?, Address = ?, DeviceID = ?, IDType = ?, Port = ?, User = ?, "
            "Password = ? , ChannelNum = ?, IsVirtualDevice = ?, FactoryType=? , encode = ?, "
            "AgreementType = ?, EquipmentType = ?, LoginType = ?") +
        (withP2P ? QStringLiteral(" ,P2PID = ?") : QString()) +
        QStringLiteral(", SupportFaceOP = ? WHERE ID = ?"));
    statement.values =
        QVariantList{kxSqlText(item.m_strName), kxSqlText(item.m_strAddress), kxSqlText(item.m_strDeviceID)} +
        settingValues(item);
    if (withP2P)
        statement.values << kxSqlText(item.m_strP2PID);
    statement.values << (item.m_bSupportFaceOP ? 1 : 0) << kxSqlInt(item.m_nDevID);
    return statement;
}

bool KXEquipmentTable::addDevice(DeviceIteminfo &item, kxDataBase *db)
{
    if (!db)
        return false;
    if (!credentialsStorable(item)) {
        KXDebugLine()
            << "device not stored: its user name or password cannot be held by the stored-password cipher";
        return false;
    }
    if (!db->execSql(getAddStr(item)))
        return false;
    // Read straight after the INSERT, before another statement can reuse m_query.
    item.m_nDevID = db->m_query.lastInsertId().toULongLong();
    return true;
}

// Item and group are captured by reference and written by the job, which sets their ids. Both must
// stay alive and untouched until the receiver is notified, not just until this call returns.
void KXEquipmentTable::addDevice(DeviceIteminfo &item, kxGroupData &group, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    QPointer<QObject> target(receiver);
    wrap->postSqlexec([&item, &group, target, hasReceiver = receiver != nullptr](QSqlQuery *, bool) {
        kxDataBase transaction;
        const bool begun = transaction.beginTransaction();
        kxDataBase *db = kxDataBase::registered();
        const bool ok = db && storeEntry(db, kxDeviceInfos{&item, &group, {}});
        if (begun)
            transaction.endTransaction();
        notify(target, hasReceiver, KXDbOpAdd, ok);
    });
}

// The map is copied into the job, but its entries still point to the caller's devices, groups and
// channels, which must outlive the job.
void KXEquipmentTable::addDevices(const QMap<unsigned int, kxDeviceInfos> &devices, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    QPointer<QObject> target(receiver);
    wrap->postSqlexec([devices, target, hasReceiver = receiver != nullptr](QSqlQuery *, bool) {
        kxDataBase transaction;
        const bool begun = transaction.beginTransaction();
        kxDataBase *db = kxDataBase::registered();
        bool ok = db != nullptr;
        if (db) {
            // A failed entry does not stop the batch. If the second of three fails, the first and
            // third keep their rows and ids, and the receiver is told false.
            for (const kxDeviceInfos &entry : devices) // QMap walks its keys in ascending order
                ok = storeEntry(db, entry) && ok;
        }
        if (begun)
            transaction.endTransaction();
        notify(target, hasReceiver, KXDbOpBatchAdd, ok);
    });
}

bool KXEquipmentTable::addChannels(quint64 deviceId, quint64 groupId, const QList<kxChannelData *> &channels)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    // An empty list counts as success, with or without a database; channels without a database
    // give false.
    if (!wrap || channels.isEmpty())
        return channels.isEmpty();
    bool ok = false;
    // Blocking: the channels stay the caller's, untouched, until the job is done.
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase transaction;
        const bool begun = transaction.beginTransaction();
        kxDataBase *db = kxDataBase::registered();
        if (db) {
            db->beginSavepoint("kxchannels");
            ok = kxgroupChTable().addChannels(deviceId, groupId, db, channels);
            if (ok) {
                for (const NewChannelsHook &hook : hooks())
                    hook(db, channels);
            }
            db->endSavepoint("kxchannels", ok);
        }
        if (begun)
            transaction.endTransaction();
    });
    // Also reached when no connection was registered; either way no channel keeps an id from a
    // failed store.
    if (!ok) {
        for (kxChannelData *channel : channels)
            channel->setID(0);
    }
    return ok;
}

bool KXEquipmentTable::modifyDevice(const DeviceIteminfo &item)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || !credentialsStorable(item)) {
        KXDebugLine() << "device not modified";
        return false;
    }
    bool result = false;
    // Capturing a local by reference works because sendSqlexec returns only after the callback has
    // run.
    wrap->sendSqlexec(getModStr(item), [&result](QSqlQuery *, bool ok) { result = ok; });
    return result;
}

// Item is read here, while the statement is built, so unlike in the posted addDevice it need not
// outlive the call.
void KXEquipmentTable::modifyDevice(const DeviceIteminfo &item, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    QPointer<QObject> target(receiver);
    const bool hasReceiver = receiver != nullptr;
    if (!credentialsStorable(item)) {
        KXDebugLine()
            << "device not modified: its user name or password cannot be held by the stored-password cipher";
        // The refusal goes through the same job queue as a real update, so the receiver hears of
        // it in the usual way.
        wrap->postSqlexec(
            [target, hasReceiver](QSqlQuery *, bool) { notify(target, hasReceiver, KXDbOpModify, false); });
        return;
    }
    wrap->postSqlexec(getModStr(item), [target, hasReceiver](QSqlQuery *, bool ok) {
        notify(target, hasReceiver, KXDbOpModify, ok);
    });
}

void KXEquipmentTable::deleteDevice(quint64 id, const QList<quint64> &groupIds,
                                    const QList<quint64> &channelIds, QObject *receiver)
{
    postDelete(groupIds, {id}, channelIds, receiver);
}

void KXEquipmentTable::deleteDevices(const QList<quint64> &groupIds, const QList<quint64> &deviceIds,
                                     const QList<quint64> &channelIds, QObject *receiver)
{
    postDelete(groupIds, deviceIds, channelIds, receiver);
}

// Fills out from the job, so the list must stay alive and unread until the receiver gets the query
// notice. The items are allocated with new and are the caller's from then on.
void KXEquipmentTable::getDevices(QList<DeviceIteminfo *> &out, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    QThread *owner = QThread::currentThread();
    QPointer<QObject> target(receiver);
    const KXSqlStatement query(QStringLiteral(
        "SELECT ID, Address, DeviceID, IDType, Port, User, Password, ChannelNum, Name, "
        "IsVirtualDevice, FactoryType, encode, AgreementType, EquipmentType, LoginType, P2PID, "
        "GroupID, SupportFaceOP FROM TDevice ORDER BY ID"));
    wrap->postSqlexec(query,
                      [&out, owner, target, hasReceiver = receiver != nullptr](QSqlQuery *rows, bool ok) {
                          if (rows && ok) {
                              while (rows->next()) {
                                  // Built here, used on the caller's thread: the item moves there before
                                  // anyone sees it.
                                  auto *item = new DeviceIteminfo(true, nullptr);
                                  item->m_nDevID = rows->value(0).toULongLong();
                                  item->m_strAddress = rows->value(1).toString();
                                  item->m_nIDType = rows->value(3).toInt();
                                  // Keeps the low 16 bits, the range of a port: a stored 65616
                                  // would be read as 80.
                                  item->m_nPort = static_cast<quint16>(rows->value(4).toUInt() & 0xffffu);
                                  item->m_strUser = KXStoredSecret::open(rows->value(5).toString());
                                  item->m_strPassword = KXStoredSecret::open(rows->value(6).toString());
                                  item->m_nChannelNum = static_cast<int>(rows->value(7).toUInt());
                                  item->m_strName = rows->value(8).toString();
                                  item->m_bVirtual = rows->value(9).toInt() != 0;
                                  item->m_nFactoryType = rows->value(10).toInt();
                                  item->m_bEncode = rows->value(11).toInt() != 0;
                                  item->m_strAgreementType = rows->value(12).toString();
                                  item->m_strEquipmentType = rows->value(13).toString();
                                  item->m_nLoginType = rows->value(14).toInt();
                                  item->m_strP2PID = rows->value(15).toString();
                                  item->m_nGroupID = rows->value(16).toULongLong();
                                  item->m_bSupportFaceOP = rows->value(17).toInt() != 0;
                                  item->m_bHasP2PID = !item->m_strP2PID.isEmpty();
                                  // Qt lets an object be moved only from the thread it lives in,
                                  // so the job has to do this itself, as its last step before the
                                  // item is handed over.
                                  item->moveToThread(owner);
                                  out.append(item);
                              }
                          }
                          notify(target, hasReceiver, KXDbOpQuery, ok);
                      });
}
