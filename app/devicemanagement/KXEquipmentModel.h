#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include "KXDeviceList.h"
#include "KXEquipmentNet.h"

class DeviceIteminfo;
class kxRealDevTreeModel;
class kxTreeModel;

/** The one list of configured devices (a record per row of TDevice) and the service every page asks for
 *  a device: by id, by group, by capability. Keeps its list and its id and name maps in step with the
 *  stored rows, and takes deleted devices out of the group tree, the real-device tree and the database.
 *  The records belong to this model once they are in its list. Thread: GUI thread. */
class KXEquipmentModel : public QObject, public KXEquipmentNet, public KXDeviceList
{
    Q_OBJECT
public:
    explicit KXEquipmentModel(QObject *parent = nullptr);
    ~KXEquipmentModel() override;

    /** The trees that deletions update; either may be null (then that tree is left alone). Not owned. */
    void setTrees(kxTreeModel *groups, kxRealDevTreeModel *realDevices);

    /** Starts the load of the stored devices on the database thread; receiver gets the answer
     *  (QDataBaseEvent 1030, operation query), on which the caller runs InitListParam.
     *  Blocks: no. */
    void InitData(QObject *receiver);
    /** Takes the loaded records into the device list (in id order) and rebuilds the id and name maps. */
    void InitListParam();

    // ---- logins ---------------------------------------------------------------------------------
    /** Starts the login of every device that has no device object (at start-up, once the loads are done). */
    void LoginAllDevice();
    /** Logs out every device that has a device object (at the close). */
    void LogoutAllDevice();
    /** Starts the login of a device that is not virtual, with the device query after it; a changed
     *  channel count or P2P ID is then stored (queued). */
    void getChnAndDevType(DeviceIteminfo *record);
    /** Takes a device the database has given its id into the list and the maps and logs it in. The
     *  model owns it from now on. */
    void addDeviceInfo(DeviceIteminfo *record);

    /** The record at a row of the device list; null outside it. */
    DeviceIteminfo *getDeviceByRow(int row) const;
    DeviceIteminfo *getDevItemByID(quint64 id) const override;
    /** The last record in list order whose group is groupId; null when none. */
    DeviceIteminfo *getDevItemByGrpID(quint64 groupId) const;
    /** Whether a listed device has that P2P ID (when p2pId is not empty), else that address and port. */
    bool getDeviceAddStatus(const QString &p2pId, const QString &address, int port) const;
    /** The devices that support the face operations, in list order. */
    QList<DeviceIteminfo *> getSupportFaceOPDev() const;
    /** The devices whose capabilities offer the device log search, in list order. */
    QList<DeviceIteminfo *> getSupportRemoteLogOPDev() const;

    QMap<quint64, DeviceIteminfo *> devicesById() const override { return m_idMap; }
    /** Device name to id. */
    const QMap<QString, quint64> &nameMap() const { return m_nameMap; }
    /** All configured devices, in list order. */
    const QList<DeviceIteminfo *> &deviceList() const { return m_deviceList; }

    /** Deletes the device at a row of the device list: its channels and groups leave both trees, its
     *  record leaves the list and the maps, and the deletion of its channel, group and device rows is
     *  queued (answered to this model). A row outside the list does nothing. */
    void deleteDeviceInfo(int row);
    /** Deletes every checked device (check state 2) as deleteDeviceInfo does, in one queued database job
     *  answered to receiver. With none checked nothing happens at all. */
    void deletepartInfo(QObject *receiver);

    /** Whether a checked device (check state 2) holds a live preview or a remote playback; those devices
     *  are kept for playingDevices(). */
    bool hasDevPlaying();
    /** The checked devices the last hasDevPlaying found playing, in list order. */
    const QList<DeviceIteminfo *> &playingDevices() const { return m_playingDevices; }
    /** Whether a checked device is open in the face page. */
    bool hasDevOpenFaceIDOP() const;

    /** Resets the connection of every device that logs in through P2P. */
    void resetP2PNet() override;
    /** Emits devConnectStatusChange(id). */
    void sendDevConnectStatus(quint64 id) override;

signals:
    /** A device is being deleted. */
    void delDevForVMSOpReq(quint64 id);
    void devConnectStatusChange(quint64 id);

private:
    /** A login reported the device's counts and type; changed: its row needs writing. */
    void onChannelNumAndDevType(DeviceIteminfo *record, bool changed);
    void clearDeletionScratch();
    /** The steps every deletion runs for one record before its rows go; collects its groups and channels. */
    void takeOutDevice(DeviceIteminfo *record);
    /** Takes the collected groups out of the group tree and answers them in ascending order. */
    QList<quint64> dropCollectedGroups();

    QList<quint64> m_removedDeviceIds;
    QList<quint64> m_removedChannelIds;
    QList<quint64> m_removedGroupIds;
    QMap<QString, quint64> m_nameMap;
    QList<DeviceIteminfo *> m_playingDevices;
    QMap<quint64, DeviceIteminfo *> m_idMap;
    QList<DeviceIteminfo *> m_deviceList;
    /** What the database thread fills during the start-up load; untouched elsewhere until its answer. */
    QList<DeviceIteminfo *> m_loaded;
    QPointer<kxTreeModel> m_groups;
    QPointer<kxRealDevTreeModel> m_realDevices;
};
