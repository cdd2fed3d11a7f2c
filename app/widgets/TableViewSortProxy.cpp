/*
 * Decides the sort order of two source cells from their display values. lessThan settles cells
 * without a value first, then lets the type of the left value choose between date-time,
 * compareVariant and locale text.
 */
#include "TableViewSortProxy.h"

#include <QDateTime>

bool TableViewSortProxy::compareVariant(const QVariant &left, const QVariant &right)
{
    // The right value is converted to the left one's type: Int 5 against the text "7" compares 5 <
    // 7.
    switch (left.userType()) {
    case QMetaType::Bool:
        return !left.toBool() && right.toBool();
    case QMetaType::Int:
        return left.toInt() < right.toInt();
    case QMetaType::UInt:
        return left.toUInt() < right.toUInt();
    case QMetaType::LongLong:
        return left.toLongLong() < right.toLongLong();
    case QMetaType::ULongLong:
        return left.toULongLong() < right.toULongLong();
    case QMetaType::Double:
        return left.toDouble() < right.toDouble();
    default:
        return false;
    }
}

bool TableViewSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant l = sourceModel()->data(left, Qt::DisplayRole);
    const QVariant r = sourceModel()->data(right, Qt::DisplayRole);
    // A cell without a value goes after every other, so that the order stays strict.
    if (!l.isValid())
        return false;
    // Two cells without a value both got false above, so they count as equal. A descending sort
    // swaps the arguments, which puts such cells first.
    if (!r.isValid())
        return true;
    switch (l.userType()) {
    case QMetaType::QDateTime:
        return l.toDateTime() < r.toDateTime();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return compareVariant(l, r);
    default:
        return QString::localeAwareCompare(l.toString(), r.toString()) < 0;
    }
}
