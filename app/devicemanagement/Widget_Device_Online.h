#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "DevinceInfo.h"

class KXEquipment;
class KXEquipmentHeadView;
class KXOnlineDevicesDelegate;
class KXOnlineDevicesModel;
class KXXPComboBox;
class KxTableView;
class QLabel;
class QPushButton;

/** The LAN search tab of the device management page: searches the local network (all of it, or an address
 *  range), keeps one found-device record per distinct device and shows the rows of the shared results
 *  model. Per row it offers the P2P ID's QR code, adding with login data and a change of the device's
 *  network settings; ticked rows are added in one go. The page owns the tab, shows the waiting dialog on
 *  its requests and adds the rows it is handed.
 *  Each search carries a generation number of its own as its user pointer: results of an older search that
 *  are still queued are dropped. The network change goes to the device's own address; a broadcast (which
 *  carries the account in clear) is sent only after the operator confirms it.
 *  GUI thread only. */
class Widget_Device_Online : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_Device_Online(QWidget *parent = nullptr);
    /** Stops a running search before anything else goes. */
    ~Widget_Device_Online() override;

    /** A copy of the rows last handed over for adding (owned by the results model). */
    QList<KXEquipment *> getAddDeviceLs() const;
    /** The global centre of the results table. */
    QPoint getCenterPos() const;
    /** Marks the rows handed over as added, unticks every row and re-sorts. */
    void updateDeviceLsStatus();

    /** The found records of the current search, in arrival order. */
    const std::vector<std::unique_ptr<DevinceInfo>> &devInfoList() const { return m_devInfoList; }
    /** The record a results row was made from; null for a row of another search. */
    DevinceInfo *recordOfRow(const KXEquipment *row) const;
    /** A search of the addresses start to stop (both included) with vendor type 0. */
    void filterRefresh(const QString &start, const QString &stop);
    /** Whether a search is running (started and neither ended nor stopped). */
    bool isSearching() const { return m_activeGeneration != 0; }
    /** The user pointer the running search's events carry, as a number; 0 when none runs. */
    quintptr searchGeneration() const { return m_activeGeneration; }

    /** The page runs refresh() the first time it shows the tab, then clears this. */
    quint8 m_bNeedRefresh = 1;

    /** The first number a default device name takes next; never reset. */
    static qint32 s_nNullDeviceID;
    /** Interval of the quiet check of searches that end without an end mark (vendor types 1 and 2). */
    static constexpr int kQuietCheckMs = 500;
    /** Seconds without a result after which such a search ends. */
    static constexpr int kQuietSeconds = 11;

signals:
    void AddOnlineDeviceRequest();
    void StopWaitForDialgRequest();
    void StartWaitForDialgRequest(int x, int y);

public slots:
    /** A new search of the whole network with the protocol choice's vendor type. */
    void refresh();
    void OnBtnAddDeviceClicked();
    void OnBtnFilterSearchClicked();
    void GetP2PIDInfoRespone(int row);
    void AddDeviceRespone(int row);
    void EidtedDevInfoRespone(int row);
    /** Sends the network change of record to the device's current address. */
    void ModifyOnlineDevRespone(DEV_INFO_S *record);
    void sortByColumnRes(int column);

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void SearchOnlineDev();
    /** Starts a search of vendor with the request; the previous one is stopped first. */
    void startSearch(int vendor, const QByteArray &request);
    void stopSearch();
    /** Empties the model and the found records. */
    void clearResults();
    /** Cleans the record's P2P ID and name, and keeps it unless it repeats a kept device. */
    bool createDevInfoList(DevinceInfo *record);
    void onQuietCheck();
    void endSearch();
    void stopWaitForDialg();
    int currentVendor() const;
    /** Sends the change; false when no device took it. */
    bool sendNetworkChange(const DevinceInfo &record, bool pointToPoint);
    /** Asks whether the change may go out as a broadcast. */
    bool confirmBroadcast();

    KXOnlineDevicesModel *m_model = nullptr;
    std::unique_ptr<KXOnlineDevicesDelegate> m_delegate;
    KXEquipmentHeadView *m_header = nullptr;
    QLabel *m_pLabProtocol = nullptr;
    KXXPComboBox *m_pComDevType = nullptr;
    QPushButton *m_pBtnRefresh = nullptr;
    QPushButton *m_pBtnFlilterSearch = nullptr;
    QLabel *m_pTotalLab = nullptr;
    QLabel *m_pTotalNumLab = nullptr;
    QLabel *m_pSelectLab = nullptr;
    QLabel *m_pSelectNumLab = nullptr;
    KxTableView *m_tableView = nullptr;
    QPushButton *m_pBtnAddDevice = nullptr;

    std::vector<std::unique_ptr<DevinceInfo>> m_devInfoList;
    /** Which record each row of the current search was made from. */
    QHash<const KXEquipment *, DevinceInfo *> m_recordOfRow;
    QList<KXEquipment *> m_addDeviceLs;
    void *m_searchHandle = nullptr;
    /** The generation of the running search, 0 when none runs; its events carry it as user pointer. */
    quintptr m_activeGeneration = 0;
    QElapsedTimer m_lastResultTime;
    QTimer m_quietTimer;
    /** The vendor type the rows of the running search record (the protocol choice at its start). */
    int m_resultVendor = 0;
};
