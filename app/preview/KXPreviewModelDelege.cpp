#include "KXPreviewModelDelege.h"

#include "kxTreeModel.h"

KXPreviewModelDelege::KXPreviewModelDelege(QObject *parent)
    : KxItemDelegate(kxTreeModel::StatusIconRole, parent)
{}
