#include "DeviceIteminfo.h"

#include "KXDeviceLink.h"

DeviceIteminfo::DeviceIteminfo(bool createConnections, QObject *parent)
    : QObject(parent), m_bCreateConnections(createConnections)
{
    m_upgrade.m_pItem = this;
    m_upgrade.m_nFactoryType = m_nFactoryType;
}

void DeviceIteminfo::upgradeDev(bool)
{
    m_upgrade.m_bAutoCheck = 0;
}

DeviceIteminfo::~DeviceIteminfo() = default;

void DeviceIteminfo::resetP2PNet()
{
    if (m_pLink)
        m_pLink->resetP2PNet();
}
