#pragma once

#include <QList>
#include <QStringList>

#include "DevinceInfo.h"
#include "widgets/KxTableModel.h"

class KXEquipment;

/** The rows of the LAN search tab: one KXEquipment per kept search result in ten columns, sortable by
 *  name (1), address (2) and added state (8), with a check box (column 9) on each row that is not in the
 *  device list yet. The application's one instance is the registry service "kx_onlineModel".
 *  GUI thread only. */
class KXOnlineDevicesModel : public KxTableModel
{
    Q_OBJECT
public:
    enum Column : int
    {
        kColNumber = 0,
        kColName = 1,
        kColAddress = 2,
        kColPort = 3,
        kColChannels = 4,
        kColMac = 5,
        kColVersion = 6,
        kColQr = 7,
        kColOperation = 8,
        kColCheck = 9,
    };
    enum Role : int
    {
        kRoleAdded = 257,  ///< bool: the device list holds the device
        kRoleHasP2P = 258, ///< bool: the row has a P2P ID
        kRoleVendor = 259, ///< qint64: vendor type
    };

    explicit KXOnlineDevicesModel(QObject *parent = nullptr);
    ~KXOnlineDevicesModel() override;

    /** The live instance (the registry's service "kx_onlineModel"), or null when there is none. */
    static KXOnlineDevicesModel *getOnlineDeviceModel();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    /** Columns other than 1, 2 and 8 change nothing. */
    void sort(int column, Qt::SortOrder order) override;

    /** Deletes every row. */
    void clearModel();
    /** Appends a row made from the record (inserted as rows are, so views keep up); returns it. */
    KXEquipment *addDevice(const DevinceInfo *record);
    /** Appends the ticked rows not in the device list yet, in display order. */
    void getCheckDevices(QList<KXEquipment *> &list) const;
    QList<KXEquipment *> toList() const { return m_devices; }
    /** The row's P2P ID; empty for a row that does not exist. */
    QString getDeviceP2PID(int row) const;
    /** The row, or null. */
    KXEquipment *rowAt(int row) const;
    void updateModel();
    /** Unticks every row and re-sorts. */
    void afterAddOnlineDevice();
    /** Tells the header and the count label the ticked state. */
    void analyseDataChange();
    int getCurrentSortColumn() const { return m_currentSortColumn; }
    int getCurrentSortOrder() const { return m_currentSortOrder; }

public slots:
    /** The header's check box: 2 ticks every row, anything else unticks them. */
    void onCheckStateChange(int state);

signals:
    void selectedCount(int count);
    void checkStateToHeaderView(int state);
    /** Every row was deleted (clearModel). */
    void cleared();

private:
    QList<KXEquipment *> m_devices;
    QStringList m_headerLabels;
    int m_currentSortColumn = kColOperation;
    int m_currentSortOrder = Qt::AscendingOrder;
};
