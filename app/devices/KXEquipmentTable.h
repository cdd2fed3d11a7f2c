#pragma once

#include <QList>
#include <QMap>
#include <QObject>

#include <functional>

#include "settings/KXSqlStatement.h"

class DeviceIteminfo;
class kxChannelData;
class kxDataBase;
class kxGroupData;

/** One entry of a batch add: a device with its group and its channels. */
struct kxDeviceInfos
{
    DeviceIteminfo *device = nullptr;
    kxGroupData *group = nullptr;
    QList<kxChannelData *> channels;
};

/** Accessor of the device table TDevice. Holds nothing between calls.
 *  User name and password are stored sealed under the installation's key (KXStoredSecret). A user name or
 *  password that the stored forms cannot hold (over 32 characters, outside Latin-1), or any while the key
 *  file cannot be had, is refused: the device is not written and the operation reports failure; entry
 *  fields check kxCipherFit first and tell the operator why. Credentials that cannot be opened come back
 *  empty, with a warning in the log.
 *  Queued operations report through QDataBaseEvent KXEvDbDevice posted to the receiver; the caller keeps the
 *  items it handed over alive and untouched until that event. */
class KXEquipmentTable : public QObject
{
    Q_OBJECT
public:
    /** Work that other tables add for new channels (alarm configuration, channel rights): runs on the
     *  database thread, on the given connection, inside the transaction of the batch add. */
    using NewChannelsHook = std::function<void(kxDataBase *, const QList<kxChannelData *> &)>;

    explicit KXEquipmentTable(QObject *parent = nullptr);
    ~KXEquipmentTable() override;

    static QString MEncrypt(const QString &text);
    static QString MDecrypt(const QString &protectedText);

    /** Adds a hook run for the channels of every device a batch add stores. Thread: any. */
    static void addNewChannelsHook(NewChannelsHook hook);
    /** Runs every hook for channels stored on db. Thread: the database thread, inside the caller's
     *  transaction. */
    static void runNewChannelsHooks(kxDataBase *db, const QList<kxChannelData *> &channels);

    /** Whether the device's user name and password can be stored (each empty or held by the cipher). */
    static bool credentialsStorable(const DeviceIteminfo &item);
    /** The INSERT of the device (without P2PID when it is empty). */
    static KXSqlStatement getAddStr(const DeviceIteminfo &item);
    /** The UPDATE of the device by id; GroupID is never changed, P2PID only when not empty. */
    static KXSqlStatement getModStr(const DeviceIteminfo &item);

    /** Inserts on the connection (the database thread, inside the caller's transaction); on success the
     *  item gets the new row id. False without a connection, for refused credentials or a failed INSERT. */
    bool addDevice(DeviceIteminfo &item, kxDataBase *db);
    /** Posts one job: group row, then device row (the device gets the group's id); both or neither are
     *  kept. Event operation KXDbOpAdd. */
    void addDevice(DeviceIteminfo &item, kxGroupData &group, QObject *receiver);
    /** Posts one job storing each entry in ascending key order: group, device, channels and the hooks'
     *  rows. An entry that fails leaves no row and its items keep id 0; the others are stored. Event
     *  operation KXDbOpBatchAdd, success false when any entry failed. */
    void addDevices(const QMap<unsigned int, kxDeviceInfos> &devices, QObject *receiver);
    /** Blocks: stores new channels of a stored device (each gets its row id) with the hooks' rows, in
     *  one transaction; when a row fails none is kept and every channel keeps id 0. Returns whether
     *  they were stored. */
    bool addChannels(quint64 deviceId, quint64 groupId, const QList<kxChannelData *> &channels);
    /** Blocks: writes the device's row. Returns whether the UPDATE succeeded. */
    bool modifyDevice(const DeviceIteminfo &item);
    /** Posts the UPDATE; event operation KXDbOpModify with its success. */
    void modifyDevice(const DeviceIteminfo &item, QObject *receiver);
    /** Posts one job deleting the channel rows, the group rows and the device row (writing the pending log
     *  statements first); event operation KXDbOpDelete, success false when a statement failed. */
    void deleteDevice(quint64 id, const QList<quint64> &groupIds, const QList<quint64> &channelIds,
                      QObject *receiver);
    /** As deleteDevice for several devices in one job. */
    void deleteDevices(const QList<quint64> &groupIds, const QList<quint64> &deviceIds,
                       const QList<quint64> &channelIds, QObject *receiver);
    /** Posts the load of every device: new items appended to out (living on the calling thread, owned by
     *  out's owner), then event operation KXDbOpQuery. */
    void getDevices(QList<DeviceIteminfo *> &out, QObject *receiver);
};
