#include "kxItemData.h"

kxItemData::kxItemData(QObject *parent) : QObject(parent) {}

kxItemData::~kxItemData() = default;

QString kxItemData::itemName() const
{
    return m_strName;
}
