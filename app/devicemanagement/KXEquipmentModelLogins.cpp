// The devices model's logins: all devices at start-up and at the close, each added device, and the rows
// of devices whose login reported something new.
#include "DeviceIteminfo.h"
#include "KXEquipmentModel.h"
#include "KXEquipmentTable.h"
#include "KXLog.h"

void KXEquipmentModel::LoginAllDevice()
{
    for (DeviceIteminfo *record : qAsConst(m_deviceList)) {
        if (!record->m_pDev)
            getChnAndDevType(record);
    }
}

void KXEquipmentModel::LogoutAllDevice()
{
    for (DeviceIteminfo *record : qAsConst(m_deviceList)) {
        if (record->m_pDev)
            record->logout();
    }
}

void KXEquipmentModel::getChnAndDevType(DeviceIteminfo *record)
{
    if (!record || record->m_bVirtual)
        return;
    connect(record, &DeviceIteminfo::updateChannelNumAndDevType, this,
            &KXEquipmentModel::onChannelNumAndDevType, Qt::UniqueConnection);
    record->login(true);
}

void KXEquipmentModel::addDeviceInfo(DeviceIteminfo *record)
{
    if (!record)
        return;
    record->setParent(this);
    getChnAndDevType(record);
    m_deviceList.append(record);
    m_idMap.insert(record->m_nDevID, record);
    m_nameMap.insert(record->m_strName, record->m_nDevID);
    sort(m_sortColumn, m_sortOrder);
    if (KXLog *log = KXLog::instance())
        log->AddDeviceOperation(record);
}

void KXEquipmentModel::onChannelNumAndDevType(DeviceIteminfo *record, bool changed)
{
    // Only a listed device has a row to write; a deleted one may still report from its last login.
    if (!record || m_idMap.value(record->m_nDevID) != record)
        return;
    // The row shows the new counts and type; a reset would drop the table's selection at every login.
    emitRowChanged(record);
    if (changed)
        KXEquipmentTable().modifyDevice(*record, nullptr);
}
