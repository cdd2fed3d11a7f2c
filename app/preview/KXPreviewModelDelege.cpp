/*
 * Hands the tree model's status icon role to the shared delegate base.
 */
#include "KXPreviewModelDelege.h"

#include "devices/kxTreeModel.h"

KXPreviewModelDelege::KXPreviewModelDelege(QObject *parent)
    : KxItemDelegate(kxTreeModel::StatusIconRole, parent)
{}
