#pragma once

#include <QAbstractTableModel>

/** Base of table models whose hovered row is painted differently; the view keeps hoverRow current. */
class KxTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit KxTableModel(QObject *parent = nullptr);

    int hoverRow = -1; ///< the row under the pointer, -1 for none
};
