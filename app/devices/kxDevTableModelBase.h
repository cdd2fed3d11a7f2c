#pragma once

#include <QAbstractTableModel>

class QAbstractItemDelegate;
class QAbstractItemView;
class kxChannelData;

/** What the check-box table view needs of the channel table model (the channels of one group as rows):
 *  the hovered row, the rows' check state as one and the header's state from the rows, and the channel
 *  behind a row. The channel table model derives from it. GUI thread only. */
class kxDevTableModelBase : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit kxDevTableModelBase(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    /** The hovered source row, -1 for none; the view writes it, data() may paint it. */
    int hoverRow = -1;

    /** Gives every row the state (in one reset); emits nothing. */
    virtual void checkStateChange(Qt::CheckState state) = 0;
    /** The channel of a row of this model; null when there is none. */
    virtual kxChannelData *objectPointFromIndex(const QModelIndex &sourceIndex) const = 0;
    /** The row-button delegate (modify and delete per row, the row check box in checkColumn) with its
     *  handlers connected in the view's context; null while device management offers none. */
    virtual QAbstractItemDelegate *createRowDelegate(int checkColumn, bool hideDelete,
                                                     QAbstractItemView *view);

signals:
    /** The header's state after a row's check changed or the rows were replaced: unchecked for no
     *  checked row (or no rows), partially checked for some, checked for all. */
    void dataChangeToheader(Qt::CheckState state);
};
