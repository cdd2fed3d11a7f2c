/*
 * Default row delegate: none, for models that offer no row buttons.
 */
#include "kxDevTableModelBase.h"

QAbstractItemDelegate *kxDevTableModelBase::createRowDelegate(int, bool, QAbstractItemView *)
{
    return nullptr;
}
