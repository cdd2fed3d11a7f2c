#include "DeviceIteminfo.h"

#include "KXDeviceLink.h"

DeviceIteminfo::DeviceIteminfo(bool createConnections, QObject *parent)
    : QObject(parent), m_bCreateConnections(createConnections)
{}

DeviceIteminfo::~DeviceIteminfo() = default;

void DeviceIteminfo::resetP2PNet()
{
    if (m_pLink)
        m_pLink->resetP2PNet();
}
