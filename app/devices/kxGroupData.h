#pragma once

#include "kxItemData.h"

/** A group of the group tree (a row of TGroup), and the container nodes of the other trees. */
class kxGroupData : public kxItemData
{
    Q_OBJECT
public:
    explicit kxGroupData(QObject *parent = nullptr);
    ~kxGroupData() override;

    /** Id of the parent group (column parentID); the root group's children have 1. */
    quint64 m_nParentID = 0;
    /** 0 online, 1 offline, 2 alarm. */
    int m_nGroupStatus = 1;
};
