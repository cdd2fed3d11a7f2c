#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "devices/KXDeviceList.h"
#include "devices/KXEquipmentNet.h"

class DeviceIteminfo;
class KXLoginQueue;
class kxRealDevTreeModel;
class kxTreeModel;

/** The one list of configured devices (a record per row of TDevice) and the service every page asks for
 *  a device: by id, by group, by capability. Keeps its list and its id and name maps in step with the
 *  stored rows, and takes deleted devices out of the group tree, the real-device tree and the database.
 *  The records belong to this model once they are in its list.
 *  It is also the device table's model: eleven columns (Column), the rows of the display list, which a
 *  reset (SetDeviceInfo, sort) copies from the device list. Thread: GUI thread. */
class KXEquipmentModel : public QAbstractTableModel, public KXEquipmentNet, public KXDeviceList
{
    Q_OBJECT
public:
    enum Column : int
    {
        kColCheck = 0,
        kColNumber = 1,
        kColName = 2,
        kColAddress = 3,
        kColDeviceType = 4,
        kColProtocol = 5,
        kColStatus = 6,
        kColPort = 7,
        kColChannels = 8,
        kColP2PId = 9,
        kColActions = 10,
        kColumnCount = 11,
    };
    /** Data roles the row delegate reads. */
    enum Role : int
    {
        kRoleOnline = 257,      ///< bool
        kRoleHasP2PId = 258,    ///< bool
        kRoleLoginStatus = 259, ///< the record's connection status code
        kRoleUpgrade = 260,     ///< 0 for an IP camera, else the upgrade state
        kRoleVendor = 261,      ///< FactoryType
    };
    /** Header check state of checkStateToHeaderView. */
    enum HeaderCheck : int
    {
        kNoneChecked = 0,
        kSomeChecked = 1,
        kAllChecked = 2,
    };

    explicit KXEquipmentModel(QObject *parent = nullptr);
    ~KXEquipmentModel() override;

    // ---- the table ------------------------------------------------------------------------------
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    /** Check state (column 0) or online flag of a row; false outside the list or for an invalid value. */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    /** Sorts by columns 2 to 6 (name, address in numeric order, device type, protocol, offline first then
     *  name) and resets the table; any other column changes nothing, not even the remembered one. */
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int getCurrentSortColumn() const { return m_sortColumn; }
    int getCurrentSortOrder() const { return int(m_sortOrder); }
    /** Sorts by the remembered column and order (when the device table opens). */
    void InitModel();
    /** Resets the table to the device list from row first on, then tells the header its check state. */
    void SetDeviceInfo(int first = 0);
    /** The header's check state from the device list: none (or no device), some or all checked. */
    int headerCheckState() const;

    /** The trees that deletions update; either may be null (then that tree is left alone). Not owned. */
    void setTrees(kxTreeModel *groups, kxRealDevTreeModel *realDevices);

    /** Starts the load of the stored devices on the database thread; receiver gets the answer
     *  (QDataBaseEvent 1030, operation query), on which the caller runs InitListParam.
     *  Blocks: no. */
    void InitData(QObject *receiver);
    /** Takes the loaded records into the device list (in id order) and rebuilds the id and name maps. */
    void InitListParam();

    // ---- logins ---------------------------------------------------------------------------------
    /** Queues the login of every device that has no device object, in list order (at start-up, once the
     *  loads are done). */
    void LoginAllDevice();
    /** Drops the logins still waiting and logs out every device that has a device object (at the close). */
    void LogoutAllDevice();
    /** Queues the login of a device that is not virtual, with the device query after it; a changed
     *  channel count or P2P ID is then stored (queued). Every login of the model goes through one queue
     *  (KXLoginQueue): at most KXLoginQueue::kMaxInFlight run at once. */
    void getChnAndDevType(DeviceIteminfo *record);
    /** Takes a device the database has given its id into the list and the maps and queues its login.
     *  Sorted by name or address, the record goes to its place as one inserted row (the table's selection
     *  stays); by another column the list is sorted again and the table reset. The model owns the record
     *  from now on. */
    void addDeviceInfo(DeviceIteminfo *record);

    /** The record at a row of the device list; null outside it. */
    DeviceIteminfo *getDeviceByRow(int row) const;
    DeviceIteminfo *getDevItemByID(quint64 id) const override;
    /** The last record in list order whose group is groupId; null when none. */
    DeviceIteminfo *getDevItemByGrpID(quint64 groupId) const;
    /** Whether a listed device has that P2P ID (when p2pId is not empty), else that address and port. */
    bool getDeviceAddStatus(const QString &p2pId, const QString &address, int port) const;
    /** 1 when a device other than id (-1 while adding) has that name, else 0. */
    int checkDevice(const qint64 &id, const QString &name) const;
    /** 1 when a device other than id has that address and port, else 0. */
    int checkDevice(const qint64 &id, const QString &address, int port) const;
    /** 1 when a device other than id has that P2P ID, else 0. */
    int checkP2PID(const qint64 &id, const QString &p2pId) const;
    /** A name no device has and no earlier call handed out: name itself, else "base(n)" with the smallest
     *  free n above the last one tried. The answer is reserved until the model is destroyed. */
    QString getNewDevName(const QString &name, const QString &base);

    /** Stores an edited copy of the device at a row: writes its row first; only when that succeeded the
     *  listed record takes the edited values, logs out, logs in with them and the table re-sorts. A failed
     *  write changes nothing (the old record keeps its values and its login) and shows a failure pop-up.
     *  edited is read only; the caller keeps it. Returns whether the change was stored.
     *  Blocks: for the row's UPDATE. */
    bool ModifyDeviceInfo(int row, const DeviceIteminfo *edited);
    /** Clears the online flag of a record about to log in again; 0. */
    int modifyDeviceSubFun(DeviceIteminfo *record);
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

    /** The protocol text of a vendor type: 1 and 2 the other makers, 3 ONVIF, any other the own devices. */
    static QString vendorName(int vendor);
    /** The name of a device kind of the login answer (0 DVR, 3 NVR, 4 IPC, 6 HDVR, ...). */
    static QString kindName(int kind);
    /** Fills a record's empty protocol text from its vendor type and its empty device type from its login
     *  answer (the product name, else the kind's name). Returns whether a stored column changed. */
    static bool fillTypeTexts(DeviceIteminfo &record);

public slots:
    /** The header's check box: every device takes state (0 or 2) and the table resets. The state "some"
     *  (1) names no row state and changes nothing. */
    void onCheckStateChange(int state);

signals:
    /** The header's check state changed or was recomputed (HeaderCheck). */
    void checkStateToHeaderView(int state);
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
    /** The display row of a record; -1 when it is not shown. */
    int displayRow(const DeviceIteminfo *record) const;
    /** Tells the views that every cell of a record's row changed. */
    void emitRowChanged(const DeviceIteminfo *record);
    /** Puts a new record into the list and the table at its sorted place; false when the list is not known
     *  to be in order (then nothing changed). */
    bool insertInOrder(DeviceIteminfo *record);

    int m_sortColumn = kColName;
    QStringList m_headerTexts;
    QList<DeviceIteminfo *> m_displayList;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_nameCounter = 0;
    /** The device list is in the order of m_sortColumn and m_sortOrder. */
    bool m_inOrder = false;
    /** The first row of the device list the table shows (SetDeviceInfo). */
    int m_displayFirst = 0;
    KXLoginQueue *m_logins = nullptr;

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
