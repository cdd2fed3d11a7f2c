#pragma once

#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

class QSortFilterProxyModel;
class kxChannelData;
class kxTreeModel;

/** The group tree of the channel add dialog: the target of the channels to add, and a tree the operator
 *  rearranges by dragging its own rows (a channel into a group or beside a channel, a group under another
 *  group). It never moves an item itself: it marks the drop place in the group tree model while the
 *  operator drags and, on a valid drop, asks with dragInModReq. Only drags that start in this view are
 *  taken. GUI thread only. */
class kxaddChannelTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit kxaddChannelTreeView(QWidget *parent = nullptr);
    ~kxaddChannelTreeView() override;

    /** The proxy through which the view's indexes map to the group tree model. Without it the drag
     *  handlers and mouseMoveEvent do nothing. */
    void setProxyModel(QSortFilterProxyModel *proxy);
    /** The channels the last addChildChannels queued (the view's children until the tree takes them). */
    const QList<kxChannelData *> &pendingChannels() const { return m_pending; }
    /** Deletes the pending channels that got no row id (their insert failed) and answers the others. */
    QList<kxChannelData *> keepStoredChannels();

    /** The drop-place rule of a drag of one of this view's rows (dragged) onto target, both of the group
     *  tree model: accepts the event and marks the line, or refuses it. */
    void sourceIsGroup(QDragMoveEvent *event, const QModelIndex &target, const QModelIndex &dragged);
    void drawLineForTreeView(QDragMoveEvent *event, const QModelIndex &index, bool above);
    void drawPicForTreeView(QMouseEvent *event, const QModelIndex &index);

signals:
    void dragInModReq(QModelIndex dragged, QModelIndex target);
    /** Channels were queued for storing; their answer goes to the receiver given to addChildChannels. */
    void StartWaitForDialg();

public slots:
    /** Queues, as channels of the current group, every channel checked in the device tree that the group
     *  does not directly hold yet, named "<default name>_<device name>"; the table's answer (event of the
     *  group-channel table) goes to receiver. Nothing without a current group row or anything new. */
    void addChildChannels(QObject *receiver);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    kxTreeModel *groupModel() const;
    QModelIndex mapped(const QModelIndex &viewIndex) const;
    void clearDropMark();

    QPointer<QSortFilterProxyModel> m_proxy;
    /** The drop place the view marked last in the group tree model. */
    QPersistentModelIndex m_dropMark;
    bool m_dropAllowed = false;
    QList<kxChannelData *> m_pending;
};
