// The devices model as the device table's model: columns, roles, the header check state, sorting, the
// clash checks of the add dialog, free names for found devices, and storing a modified device.
#include <QCoreApplication>

#include <algorithm>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "KXDeviceRecordFields.h"
#include "KXEquipmentModel.h"
#include "devices/KXEquipmentTable.h"
#include "logs/KXLog.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kSaveFailedText = 17;
constexpr Qt::Alignment kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

// The test is a range over the Column values, so it relies on kColName (2) to kColStatus (6)
// staying contiguous in the enum; a column placed between them would become sortable too.
bool sortable(int column)
{
    return column >= KXEquipmentModel::kColName && column <= KXEquipmentModel::kColStatus;
}

// Gives the display text of one cell. The row is counted from 0 in the display list and serves the
// number column only, so the first row shows 1. The check, status and actions columns fall to the
// default and have no text.
QVariant displayText(const DeviceIteminfo &device, int row, int column)
{
    switch (column) {
    case KXEquipmentModel::kColNumber:
        return row + 1;
    case KXEquipmentModel::kColName:
        return device.m_strName;
    case KXEquipmentModel::kColAddress:
        return device.m_strAddress.isEmpty() ? QString() : device.m_strAddress;
    case KXEquipmentModel::kColDeviceType:
        return device.m_strEquipmentType;
    case KXEquipmentModel::kColProtocol:
        return device.m_strAgreementType;
    case KXEquipmentModel::kColPort:
        return uint(device.m_nPort);
    case KXEquipmentModel::kColChannels:
        return uint(device.m_nChannelNum);
    case KXEquipmentModel::kColP2PId:
        // The delegate draws the QR button over a device that has an ID.
        return device.m_bHasP2PID ? QVariant() : QVariant(QString());
    default:
        return QVariant();
    }
}

} // namespace

// The table is flat, so a valid parent has no children. Rows are counted in the display list,
// which can be shorter than the device list.
int KXEquipmentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_displayList.size();
}

// The count comes from the header texts, whereas emitRowChanged takes its last column from
// kColumnCount; the two must agree when a column is added or removed.
int KXEquipmentModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_headerTexts.size();
}

QVariant KXEquipmentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_displayList.size() || index.column() >= m_headerTexts.size())
        return QVariant();
    const DeviceIteminfo &device = *m_displayList.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(device, index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(kCentred);
    case Qt::CheckStateRole:
        // An invalid value in the other columns tells the view that they have no check box.
        return index.column() == kColCheck ? QVariant(device.m_nCheckState) : QVariant();
    case kRoleOnline:
        return device.m_bOnline;
    case kRoleHasP2PId:
        return device.m_bHasP2PID;
    case kRoleLoginStatus:
        return device.m_nConnectStatus;
    case kRoleUpgrade:
        return device.isIPCDevice() ? 0 : device.m_nUpgradeState;
    case kRoleVendor:
        return device.m_nFactoryType;
    default:
        return QVariant();
    }
}

QVariant KXEquipmentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= m_headerTexts.size())
        return QVariant();
    return m_headerTexts.at(section);
}

Qt::ItemFlags KXEquipmentModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == kColCheck)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Both roles change the shared record itself, not a copy for the table, so headerCheckState and
// the rest of the model see the new value at once.
bool KXEquipmentModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= m_displayList.size() || !value.isValid())
        return false;
    DeviceIteminfo *device = m_displayList.at(index.row());
    if (role == Qt::CheckStateRole) {
        bool ok = false;
        const int state = value.toInt(&ok);
        if (!ok)
            return false;
        // The number is stored as given, but headerCheckState counts only the value 2 as checked.
        device->m_nCheckState = state;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit checkStateToHeaderView(headerCheckState());
        return true;
    }
    if (role == kRoleOnline) {
        device->m_bOnline = value.toBool();
        emitRowChanged(device);
        return true;
    }
    return false;
}

// Orders the device list itself and then has SetDeviceInfo copy it into the table, so row numbers
// held from before the call may mean other devices. The records do not move in memory; pointers to
// them stay valid.
void KXEquipmentModel::sort(int column, Qt::SortOrder order)
{
    if (!sortable(column))
        return;
    m_sortColumn = column;
    m_sortOrder = order;
    // The comparison functions take just two records, so the column reaches them through this
    // static member. It must be set before each sort or search that uses them.
    DeviceIteminfo::Sortline = column;
    std::sort(m_deviceList.begin(), m_deviceList.end(),
              order == Qt::DescendingOrder ? &DeviceIteminfo::DescendingtoData
                                           : &DeviceIteminfo::AscendingtoData);
    m_inOrder = true;
    SetDeviceInfo(0);
}

bool KXEquipmentModel::insertInOrder(DeviceIteminfo *record)
{
    // Names and addresses change only through ModifyDeviceInfo, which sorts again; the other columns'
    // keys change with every login, so the list is not kept in their order between sorts.
    if (!m_inOrder || (m_sortColumn != kColName && m_sortColumn != kColAddress))
        return false;
    DeviceIteminfo::Sortline = m_sortColumn;
    // The search needs the list in exactly the order the last sort gave it, hence the same
    // comparison function. A record equal to others goes behind them: with the names A, C, C in
    // ascending order, a new C gets row 3.
    const auto place =
        std::upper_bound(m_deviceList.begin(), m_deviceList.end(), record,
                         m_sortOrder == Qt::DescendingOrder ? &DeviceIteminfo::DescendingtoData
                                                            : &DeviceIteminfo::AscendingtoData);
    const int row = int(place - m_deviceList.begin());
    if (m_displayFirst != 0 || m_displayList.size() != m_deviceList.size()) {
        // The table shows another part or an older list: it takes the whole list anew.
        m_deviceList.insert(row, record);
        SetDeviceInfo(0);
        return true;
    }
    // The row must be announced before either list grows, and both take the record at the same
    // place so that a display row still equals its device list row.
    beginInsertRows(QModelIndex(), row, row);
    m_deviceList.insert(row, record);
    m_displayList.insert(row, record);
    endInsertRows();
    // The number column counts rows: those below the new one moved down.
    if (row + 1 < m_displayList.size())
        emit dataChanged(index(row + 1, kColNumber), index(m_displayList.size() - 1, kColNumber),
                         {Qt::DisplayRole});
    emit checkStateToHeaderView(headerCheckState());
    return true;
}

void KXEquipmentModel::InitModel()
{
    sort(m_sortColumn, m_sortOrder);
}

// A negative first counts as 0, and one past the end leaves the table empty. With five devices and
// first 2, the table shows three rows, the first being the device at list row 2. insertInOrder
// reads the kept offset to decide whether a single row can be inserted.
void KXEquipmentModel::SetDeviceInfo(int first)
{
    beginResetModel();
    m_displayFirst = std::max(0, first);
    m_displayList = m_deviceList.mid(m_displayFirst);
    endResetModel();
    emit checkStateToHeaderView(headerCheckState());
}

int KXEquipmentModel::headerCheckState() const
{
    const auto checked =
        std::count_if(m_deviceList.cbegin(), m_deviceList.cend(),
                      [](const DeviceIteminfo *d) { return d->m_nCheckState == Qt::Checked; });
    // Tested before the comparison with the list size, since an empty list would otherwise give 0
    // == 0 and count as all checked. With three devices, two checked give kSomeChecked and three
    // give kAllChecked.
    if (checked == 0)
        return kNoneChecked;
    return checked == m_deviceList.size() ? kAllChecked : kSomeChecked;
}

void KXEquipmentModel::onCheckStateChange(int state)
{
    if (state != Qt::Unchecked && state != Qt::Checked)
        return;
    for (DeviceIteminfo *device : qAsConst(m_deviceList))
        device->m_nCheckState = state;
    // The reset also sends the recomputed state back to the header, so with no devices a header
    // set to checked is told kNoneChecked.
    SetDeviceInfo(0);
}

int KXEquipmentModel::displayRow(const DeviceIteminfo *record) const
{
    return m_displayList.indexOf(const_cast<DeviceIteminfo *>(record));
}

// Does nothing for a record the table does not show. No roles are named, so views take all data of
// the row as changed.
void KXEquipmentModel::emitRowChanged(const DeviceIteminfo *record)
{
    const int row = displayRow(record);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

// Ids are compared as signed numbers so that -1, passed while adding, excludes no listed device.
// The name must match exactly, including case.
int KXEquipmentModel::checkDevice(const qint64 &id, const QString &name) const
{
    return std::any_of(
               m_deviceList.cbegin(), m_deviceList.cend(),
               [&](const DeviceIteminfo *d) { return qint64(d->m_nDevID) != id && d->m_strName == name; })
               ? 1
               : 0;
}

int KXEquipmentModel::checkDevice(const qint64 &id, const QString &address, int port) const
{
    return std::any_of(m_deviceList.cbegin(), m_deviceList.cend(),
                       [&](const DeviceIteminfo *d) {
                           return qint64(d->m_nDevID) != id && d->m_strAddress == address &&
                                  d->m_nPort == port;
                       })
               ? 1
               : 0;
}

// An empty p2pId is compared like any other text, so it matches another device whose ID is empty.
int KXEquipmentModel::checkP2PID(const qint64 &id, const QString &p2pId) const
{
    return std::any_of(
               m_deviceList.cbegin(), m_deviceList.cend(),
               [&](const DeviceIteminfo *d) { return qint64(d->m_nDevID) != id && d->m_strP2PID == p2pId; })
               ? 1
               : 0;
}

// If "Cam" and "Cam(1)" are taken, name and base "Cam" give "Cam(2)". The counter starts again at
// 0 for the next call; the reserved names in the map are what keep answers apart. addDeviceInfo
// later replaces the reservation with the real id.
QString KXEquipmentModel::getNewDevName(const QString &name, const QString &base)
{
    QString candidate = name;
    while (m_nameMap.contains(candidate))
        candidate = QStringLiteral("%1(%2)").arg(base).arg(++m_nameCounter);
    m_nameCounter = 0;
    // Reserved with the value 1: later batches skip it even before its device is stored.
    m_nameMap.insert(candidate, 1);
    return candidate;
}

int KXEquipmentModel::modifyDeviceSubFun(DeviceIteminfo *record)
{
    record->m_bOnline = false;
    return 0;
}

bool KXEquipmentModel::ModifyDeviceInfo(int row, const DeviceIteminfo *edited)
{
    DeviceIteminfo *listed = getDeviceByRow(row);
    // The row may have come to mean another device through a sort since the caller took it;
    // comparing the ids keeps the edit from landing on the wrong record.
    if (!listed || !edited || edited->m_nDevID != listed->m_nDevID)
        return false;
    // What a login learnt since the dialog opened (channel count, capabilities) stays; the dialog's fields
    // are what changes.
    DeviceIteminfo stored;
    // The order matters: the listed values form the base and the dialog's fields go over them.
    // Swapped, the old values could overwrite the edits.
    kxCopyEditableFields(*listed, stored);
    kxCopyDialogFields(*edited, stored);
    // The stored row comes first: a write that fails leaves the listed device and its session as they were.
    if (!KXEquipmentTable().modifyDevice(stored)) {
        if (Model_MsgHelper *msg = Msg())
            msg->setMsg(LoadStringFromID(kSaveFailedText), 0, true);
        return false;
    }
    // The old session ends before the record takes the new values, and the new login is queued
    // only after them, so it uses the edited data.
    listed->logout();
    kxCopyDialogFields(*edited, *listed);
    listed->m_nCheckState = Qt::Unchecked;
    modifyDeviceSubFun(listed);
    if (KXLog *log = KXLog::instance())
        log->ModifyDeviceOperation(listed);
    m_idMap.insert(listed->m_nDevID, listed);
    // The previous name stays taken for the names handed to found devices.
    m_nameMap.insert(listed->m_strName, listed->m_nDevID);
    getChnAndDevType(listed);
    // A changed name or address can break the list order that insertInOrder searches by; sorting
    // restores it, and its reset shows the new values and the cleared check mark.
    sort(m_sortColumn, m_sortOrder);
    return true;
}
