#pragma once

#include <QStyledItemDelegate>

/** Draws and toggles the channel-rights check boxes of the group tree (role 362) in the account editor.
 *  GUI thread only. */
class KXChannelRightDelega : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit KXChannelRightDelega(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

signals:
    /** A check box was toggled: the tree repaints (the model also changed the rows below a group). */
    void UpdataRightTree();

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
