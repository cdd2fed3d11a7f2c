#pragma once

#include <QSortFilterProxyModel>

/** Sorts by the type of the cell values: date-times chronologically, numbers and bools by value, anything
 *  else as text by the locale; a cell without a value sorts after every other. */
class TableViewSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TableViewSortProxy(QObject *parent = nullptr) : QSortFilterProxyModel(parent) {}

    /** Whether left < right for the numeric and boolean types; false for any other type. */
    static bool compareVariant(const QVariant &left, const QVariant &right);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
