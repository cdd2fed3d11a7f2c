#include "DeviceIteminfo.h"

DeviceIteminfo::DeviceIteminfo(bool createConnections, QObject *parent)
    : QObject(parent), m_bCreateConnections(createConnections)
{}

DeviceIteminfo::~DeviceIteminfo() = default;
