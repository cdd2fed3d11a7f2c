#include "kxChannelData.h"

kxChannelData::kxChannelData(QObject *parent) : kxItemData(parent)
{
    m_nTreeItemType = Channel;
}

kxChannelData::~kxChannelData() = default;
