#pragma once

#include "widgets/KxItemDelegate.h"

/** The item delegate of the channel trees: each row shows its item's status icon (the group tree's role
 *  360: a pixmap, a colour, an icon or an image) in place of the plain icon, and no focus frame.
 *  Thread: GUI thread. */
class KXPreviewModelDelege : public KxItemDelegate
{
    Q_OBJECT
public:
    explicit KXPreviewModelDelege(QObject *parent = nullptr);
};
