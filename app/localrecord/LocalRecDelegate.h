#pragma once

#include <QStyledItemDelegate>

/** Draws the check box of the local record table's first column without a focus frame and toggles it on
 *  a left press inside the box. Thread: GUI thread. */
class LocalRecDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit LocalRecDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
