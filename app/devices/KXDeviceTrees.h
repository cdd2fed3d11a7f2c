#pragma once

#include <QList>

class QModelIndex;
class kxChannelData;
class kxItemData;

/** What the shell and the kit read of the group tree model: the item behind an index of the model.
 *  The device model's group tree implements it. Thread: GUI thread. */
class KXGroupTree
{
public:
    virtual ~KXGroupTree() = default;
    /** The tree item behind an index of the group tree model; null for an invalid index. */
    virtual kxItemData *objectPointFromIndex(const QModelIndex &index) const = 0;
};

/** What the shell and the kit read of the device tree model: every channel item it holds, in order,
 *  each with its device-tree check value. Thread: GUI thread. */
class KXDeviceTree
{
public:
    virtual ~KXDeviceTree() = default;
    virtual QList<kxChannelData *> allChannelItems() const = 0;
};
