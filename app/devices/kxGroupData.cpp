#include "kxGroupData.h"

kxGroupData::kxGroupData(QObject *parent) : kxItemData(parent)
{
    m_nTreeItemType = Group;
}

kxGroupData::~kxGroupData() = default;
