#include "DeviceIteminfo.h"

#include "KXDevParamWrap.h"
#include "KXDeviceLink.h"
#include "KXEventTypes.h"
#include "QDevDataEvent.h"

DeviceIteminfo::DeviceIteminfo(bool createConnections, QObject *parent)
    : QObject(parent), m_bCreateConnections(createConnections)
{
    m_upgrade.m_pItem = this;
    m_upgrade.m_nFactoryType = m_nFactoryType;
}

void DeviceIteminfo::upgradeDev(bool)
{
    m_upgrade.m_bAutoCheck = 0;
    m_upgrade.upgradeDev(m_pLink, kxUpgrade::kindOf(m_pDevParam), this);
}

void DeviceIteminfo::customEvent(QEvent *event)
{
    if (event->type() != kxEventType(KXEvRemoteTest)) {
        QObject::customEvent(event);
        return;
    }
    const auto *answer = static_cast<QDevDataEvent *>(event);
    if (answer->m_nParam1 == kxUpgrade::kFtpInfoTest)
        emit FtpUpgradeData(m_upgrade.createData(QString::fromUtf8(answer->m_pData)));
}

DeviceIteminfo::~DeviceIteminfo() = default;

void DeviceIteminfo::resetP2PNet()
{
    if (m_pLink)
        m_pLink->resetP2PNet();
}
