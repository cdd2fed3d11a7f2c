// The devices model's logins: all devices at start-up and at the close, each added device, and the rows
// of devices whose login reported something new.
#include <iterator>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "KXEquipmentModel.h"
#include "devices/KXEquipmentTable.h"
#include "logs/KXLog.h"
#include "devices/KXLoginQueue.h"

namespace {

enum : int
{
    kTextVendorOwn = 584,
    kTextVendorFirst = 585,
    kTextVendorSecond = 586,
    kTextVendorOnvif = 587
};

} // namespace

QString KXEquipmentModel::vendorName(int vendor)
{
    switch (vendor) {
    case 1:
        return LoadStringFromID(kTextVendorFirst);
    case 2:
        return LoadStringFromID(kTextVendorSecond);
    case 3:
        return LoadStringFromID(kTextVendorOnvif);
    default:
        return LoadStringFromID(kTextVendorOwn);
    }
}

QString KXEquipmentModel::kindName(int kind)
{
    // The names the device web pages and the host load gauge give the kinds.
    static const char *const kNames[] = {"DVR", "MVR", "INTEL", "NVR", "IPC", "Unknow", "HDVR"};
    return QLatin1String(kind >= 0 && kind < int(std::size(kNames)) ? kNames[kind] : "Unknow");
}

bool KXEquipmentModel::fillTypeTexts(DeviceIteminfo &record)
{
    bool changed = false;
    // Devices stored by hand or by a tool carry the vendor type only.
    if (record.m_strAgreementType.isEmpty()) {
        record.m_strAgreementType = vendorName(record.m_nFactoryType);
        changed = true;
    }
    // The device-information answer names the model where a device gives one; until then, and for devices
    // that give none, the login answer tells what the device is.
    if (record.m_strEquipmentType.isEmpty() && !record.m_jsonLoginRsp.isEmpty() && record.m_nDevType >= 0) {
        const QString product =
            record.m_jsonLoginRsp.value(QStringLiteral("ProductName")).toString().trimmed();
        record.m_strEquipmentType = product.isEmpty() ? kindName(record.m_nDevType) : product;
        changed = true;
    }
    return changed;
}

void KXEquipmentModel::LoginAllDevice()
{
    for (DeviceIteminfo *record : qAsConst(m_deviceList)) {
        if (!record->m_pDev)
            getChnAndDevType(record);
    }
}

void KXEquipmentModel::LogoutAllDevice()
{
    // The close must not start a login that waited.
    m_logins->clearWaiting();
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
    m_logins->enqueue(record);
}

void KXEquipmentModel::addDeviceInfo(DeviceIteminfo *record)
{
    if (!record)
        return;
    record->setParent(this);
    fillTypeTexts(*record);
    m_idMap.insert(record->m_nDevID, record);
    m_nameMap.insert(record->m_strName, record->m_nDevID);
    // An import adds thousands one by one: a full sort and reset for each would be quadratic.
    if (!insertInOrder(record)) {
        m_deviceList.append(record);
        sort(m_sortColumn, m_sortOrder);
    }
    getChnAndDevType(record);
    if (KXLog *log = KXLog::instance())
        log->AddDeviceOperation(record);
}

void KXEquipmentModel::onChannelNumAndDevType(DeviceIteminfo *record, bool changed)
{
    // Only a listed device has a row to write; a deleted one may still report from its last login.
    if (!record || m_idMap.value(record->m_nDevID) != record)
        return;
    changed = fillTypeTexts(*record) || changed;
    // The row shows the new counts and type; a reset would drop the table's selection at every login.
    emitRowChanged(record);
    if (changed)
        KXEquipmentTable().modifyDevice(*record, nullptr);
}
