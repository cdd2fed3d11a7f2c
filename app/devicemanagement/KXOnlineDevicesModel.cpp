/*
 * Holds the search results as KXEquipment rows that the model owns, and serves them to views by
 * row number. addDevice copies a record into a new row and looks up whether the device list has it
 * already. Ticks arrive singly through setData or for all rows through onCheckStateChange, and
 * analyseDataChange turns them into signals for the header and the count. Row pointers given out
 * by rowAt, toList and getCheckDevices stay valid until clearModel or the destructor deletes the
 * rows, and sorting only changes their order.
 */
#include "KXOnlineDevicesModel.h"

#include <QBrush>
#include <QColor>

#include <algorithm>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "KXEquipment.h"
#include "KXEquipmentModel.h"
#include "devices/kxItemData.h"

namespace {

// Nine captions for columns 0 to 8; the constructor adds a blank one for the check column.
// columnCount is the number of labels, so this list must stay in step with the Column enum.
constexpr int kHeaderTextIds[] = {157, 746, 788, 747, 748, 749, 906, 580, 817};
constexpr int kCentred = Qt::AlignCenter;
constexpr int kRedSchemeFlag = 78;

KXOnlineDevicesModel *s_instance = nullptr;

bool settingsFlag(int number)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

// When the list source is absent, returns null or gives a list of another type, the answer is
// false and the row counts as not added.
bool inDeviceList(const KXEquipment &row)
{
    const KXItemSources &sources = KXItemSources::get();
    KXDeviceList *list = sources.deviceList ? sources.deviceList() : nullptr;
    const auto *devices = dynamic_cast<const KXEquipmentModel *>(list);
    return devices && devices->getDeviceAddStatus(row.m_p2pId, row.m_ip, row.m_mediaPort);
}

} // namespace

KXOnlineDevicesModel::KXOnlineDevicesModel(QObject *parent) : KxTableModel(parent)
{
    for (int id : kHeaderTextIds)
        m_headerLabels << LoadStringFromID(id);
    m_headerLabels << QStringLiteral(" ");
    // The first instance alive keeps the registration; a second one neither replaces it nor clears
    // it when destroyed.
    if (!s_instance)
        s_instance = this;
}

KXOnlineDevicesModel::~KXOnlineDevicesModel()
{
    if (s_instance == this)
        s_instance = nullptr;
    qDeleteAll(m_devices);
}

KXOnlineDevicesModel *KXOnlineDevicesModel::getOnlineDeviceModel()
{
    return s_instance;
}

int KXOnlineDevicesModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_devices.size();
}

int KXOnlineDevicesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headerLabels.size();
}

QModelIndex KXOnlineDevicesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_devices.size() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column, m_devices.at(row));
}

KXEquipment *KXOnlineDevicesModel::rowAt(int row) const
{
    return row >= 0 && row < m_devices.size() ? m_devices.at(row) : nullptr;
}

QVariant KXOnlineDevicesModel::data(const QModelIndex &index, int role) const
{
    const KXEquipment *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (!row)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kColNumber:
            return index.row() + 1;
        case kColName:
            return row->m_name;
        case kColAddress:
            return row->m_ip;
        case kColPort:
            return int(row->m_mediaPort);
        case kColChannels:
            return uint(row->m_channelNum);
        case kColMac:
            return row->m_mac;
        case kColVersion:
            return row->m_version;
        default:
            return QVariant();
        }
    case Qt::TextAlignmentRole:
        return kCentred;
    case Qt::BackgroundRole:
        if (index.row() != hoverRow)
            return QVariant();
        // Tested before the dark style, so this colour wins when both flags are set.
        if (settingsFlag(kRedSchemeFlag))
            return QBrush(QColor(255, 102, 102));
        if (settingsFlag(KXAppSettings::customerDarkStyle))
            return QBrush(QColor(65, 67, 69));
        return QBrush(QColor(251, 251, 194));
    case Qt::CheckStateRole:
        // An added row reports no check state at all, rather than unchecked.
        if (index.column() != kColCheck || row->m_addStatus != 0)
            return QVariant();
        return row->m_bChecked ? int(Qt::Checked) : int(Qt::Unchecked);
    case kRoleAdded:
        return row->m_addStatus != 0;
    case kRoleHasP2P:
        return !row->m_p2pId.isEmpty();
    case kRoleVendor:
        return row->m_protocolType;
    default:
        return QVariant();
    }
}

QVariant KXOnlineDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return kCentred;
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 &&
        section < m_headerLabels.size())
        return m_headerLabels.at(section);
    return QVariant();
}

Qt::ItemFlags KXOnlineDevicesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == kColCheck)
        return Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool KXOnlineDevicesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    KXEquipment *row = index.isValid() ? rowAt(index.row()) : nullptr;
    if (role != Qt::CheckStateRole || !row)
        return false;
    // Anything other than Checked, a partial state included, is stored as unticked.
    row->m_bChecked = value.toInt() == Qt::Checked ? 1 : 0;
    emit dataChanged(index, index);
    analyseDataChange();
    return true;
}

void KXOnlineDevicesModel::sort(int column, Qt::SortOrder order)
{
    // A refused column leaves the remembered column and order alone, so updateModel goes on using
    // the last accepted sort.
    if (column != kColName && column != kColAddress && column != kColOperation)
        return;
    m_currentSortColumn = column;
    m_currentSortOrder = order;
    // The comparators receive just two rows, so the column is handed over through this static,
    // which must be set before the sort starts.
    KXEquipment::Sortline = column;
    beginResetModel();
    // The comparators are strict, so equal keys keep their arrival order.
    std::stable_sort(m_devices.begin(), m_devices.end(),
                     order == Qt::DescendingOrder ? &KXEquipment::DescendingtoData
                                                  : &KXEquipment::AscendingtoData);
    endResetModel();
    analyseDataChange();
}

void KXOnlineDevicesModel::updateModel()
{
    // The remembered column starts as kColOperation and changes only to another sortable one, so
    // this call always sorts and reports the ticks again.
    sort(m_currentSortColumn, Qt::SortOrder(m_currentSortOrder));
}

void KXOnlineDevicesModel::afterAddOnlineDevice()
{
    // Unticking comes first because updateModel ends in analyseDataChange, which then reports a
    // count of 0.
    for (KXEquipment *row : qAsConst(m_devices))
        row->m_bChecked = 0;
    updateModel();
}

void KXOnlineDevicesModel::analyseDataChange()
{
    int selectable = 0;
    int ticked = 0;
    for (const KXEquipment *row : qAsConst(m_devices)) {
        // Added rows offer no check box, so they must not keep the header from reaching its full
        // state.
        if (row->m_addStatus != 0)
            continue;
        ++selectable;
        if (row->m_bChecked)
            ++ticked;
    }
    // With three rows of which one is added, two are selectable: none ticked gives 0, one gives 1
    // and two give 2.
    emit checkStateToHeaderView(ticked == selectable ? 2 : ticked > 0 ? 1 : 0);
    emit selectedCount(ticked);
}

void KXOnlineDevicesModel::onCheckStateChange(int state)
{
    beginResetModel();
    int selectable = 0;
    for (KXEquipment *row : qAsConst(m_devices)) {
        // Added rows are ticked here as well, which is why the count below, analyseDataChange and
        // getCheckDevices all look at m_addStatus.
        row->m_bChecked = state == Qt::Checked ? 1 : 0;
        if (row->m_addStatus == 0)
            ++selectable;
    }
    endResetModel();
    emit selectedCount(state == Qt::Checked ? selectable : 0);
}

void KXOnlineDevicesModel::clearModel()
{
    beginResetModel();
    // The rows are deleted inside the reset, and pointers from toList or getCheckDevices dangle
    // from here on.
    qDeleteAll(m_devices);
    m_devices.clear();
    endResetModel();
    emit cleared();
    // Sent directly, because analyseDataChange on an empty model would find 0 equal to 0 and
    // report 2.
    emit checkStateToHeaderView(0);
}

// A null record adds nothing and returns null. The new row goes to the end without sorting or
// reporting, so a caller can add a batch and then call updateModel once.
KXEquipment *KXOnlineDevicesModel::addDevice(const DevinceInfo *record)
{
    if (!record)
        return nullptr;
    auto *row = new KXEquipment();
    row->m_mediaPort = record->mediaPort;
    row->m_channelNum = record->channelNum;
    row->m_analogChannelNum = record->analogChannelNum;
    row->m_ip = record->ip;
    row->m_p2pId = record->p2pId;
    row->m_name = record->name;
    row->m_mac = record->mac;
    row->m_version = record->version;
    row->m_networkMode = record->networkMode;
    row->m_protocolType = record->protocolType;
    row->m_loginType = 0;
    // The lookup reads the P2P ID, address and port, so those fields must be filled in before this
    // line.
    row->m_addStatus = inDeviceList(*row) ? 1 : 0;
    row->m_bChecked = 0;
    // First and last are the same index, one past the current end: with 4 rows the new one is
    // announced as row 4.
    beginInsertRows(QModelIndex(), m_devices.size(), m_devices.size());
    m_devices.append(row);
    endInsertRows();
    return row;
}

void KXOnlineDevicesModel::getCheckDevices(QList<KXEquipment *> &list) const
{
    for (KXEquipment *row : m_devices) {
        if (row->m_bChecked && row->m_addStatus == 0)
            list.append(row);
    }
}

QString KXOnlineDevicesModel::getDeviceP2PID(int row) const
{
    const KXEquipment *found = rowAt(row);
    return found ? found->m_p2pId : QString();
}
