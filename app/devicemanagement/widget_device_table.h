#pragma once

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>

#include "devices/KXEquipmentTable.h"

class DeviceIteminfo;
class KXDeviceImportRun;
class KXEquipment;
class KXEquipmentDelegate;
class KXEquipmentHeadView;
class KXEquipmentModel;
class QDomDocument;
class QDomElement;
class QPushButton;
class QTableView;
class kxTreeModel;

/** Makes the device's own configuration page (a widget that implements KXDeviceWebPage) with the given
 *  parent; an empty function when no such page is registered. */
using KXRemoteSettingMaker = std::function<QWidget *(QWidget *parent)>;

/** The device table tab of the device management page: the configured devices with their row buttons,
 *  and the add, delete, export and import actions. New devices reach the database in one job per action
 *  and the trees and the device list only once the database has answered.
 *  Thread: GUI thread. */
class widget_device_table : public QWidget
{
    Q_OBJECT
public:
    /** devices and groups: the application's device list and group tree (not owned; they outlive the
     *  table). remoteSetting: the maker of the device configuration page; empty: Setting is Off. */
    widget_device_table(KXEquipmentModel *devices, kxTreeModel *groups, KXRemoteSettingMaker remoteSetting,
                        QWidget *parent = nullptr);
    /** Waits for the table's database jobs still running, then drops the devices they were storing. */
    ~widget_device_table() override;

    /** Builds the pending entry of one new device (its own group under the root group, one channel item
     *  per channel) for the next database job of this action. Takes the device over. */
    void addDeviceItem(DeviceIteminfo *device);
    /** Stores LAN search rows as new devices, names made unique first; the rows get the new names. Emits
     *  StartWaitForDialgRequest(centre) once the job is queued. */
    void addOnlineDevice(QList<KXEquipment *> rows, QPoint centre);
    /** The global position of the table view's centre. */
    QPoint getCenterPos() const;
    QTableView *tableView() const { return m_view; }
    /** The database jobs of add actions still waiting for their answer. */
    int pendingJobs() const { return int(m_jobs.size()); }

    /** The process-wide add sequence number the next new device takes. */
    static unsigned int s_devSeq;

signals:
    void StartWaitForDialgRequest(int x, int y);
    void StopWaitForDialgRequest();
    void UpdataChannelTable(const QModelIndex &index);

public slots:
    void addDevice();
    void deleteSelectedInfo();
    void ModifyInfo(int row);
    void deleteInfo(int row);
    void RemoteSetting(int row);
    void getP2PID(int row);
    void sortByColumnRes(int column);
    void upgradeDevSlot(int row);
    /** Writes "Device.xml" into the home folder; a failure is shown in a pop-up. */
    void exportDevice();
    /** Asks for a device list file and imports what it holds that is not configured yet. */
    void importDevice();
    /** The import the Import button started; null before the first. */
    KXDeviceImportRun *importRun() const { return m_importRun; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    /** Appends the "Groups" and "Channels" elements of the group tree to root. */
    void exportGroup(QDomDocument &document, QDomElement &root);
    /** Hands the entries built by this action to a database job of their own. */
    void submitPending();
    /** The answer of the oldest add job: stored devices join the trees and the list, the rest goes. */
    void takeBatchAnswer();
    /** The delete confirmation in its frame: true when confirmed. */
    bool confirmDelete(int textId);

    KXEquipmentModel *m_devices;
    kxTreeModel *m_groups;
    KXRemoteSettingMaker m_remoteSetting;
    QTableView *m_view = nullptr;
    KXEquipmentHeadView *m_header = nullptr;
    std::unique_ptr<KXEquipmentDelegate> m_delegate;
    QList<QPushButton *> m_buttons;
    /** Entries of the action under way, keyed by add sequence number. */
    QMap<unsigned int, kxDeviceInfos> m_pending;
    /** One map per queued job, oldest first; the database answers in that order. */
    std::list<QMap<unsigned int, kxDeviceInfos>> m_jobs;
    KXDeviceImportRun *m_importRun = nullptr;
};
