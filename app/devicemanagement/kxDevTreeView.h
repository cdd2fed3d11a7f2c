#pragma once

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>

class QSortFilterProxyModel;
class kxChannelData;
class kxItemData;
class kxTreeModel;

/** The tree view of the device group page: shows the group tree model through a filter proxy, lets the
 *  operator add, rename and delete groups, and drag groups and channels within the tree or channels in
 *  from the page's channel table. It never moves an item itself: it marks the drop place in the model
 *  while the operator drags and, on a valid drop, asks with dragInModReq. Only drags of this process are
 *  taken: its own rows, or "table-item-drag" naming a channel by id. GUI thread only. */
class kxDevTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit kxDevTreeView(QWidget *parent = nullptr);
    ~kxDevTreeView() override;

    /** The proxy over the group tree model; the page also sets it as the view's model. Without it the
     *  drag handlers and mouseMoveEvent do nothing. */
    void setProxyModel(QSortFilterProxyModel *proxy);

    /** Adds a sub-group under the current row through the group name dialog; under a channel row the new
     *  group goes under the channel's group. With no current row it says so (text 196). */
    void addChildGroup();
    /** Deletes the current group or channel row and everything below it after a confirmation; open streams
     *  of its channels ask the stronger question (253) and are closed first. Nothing on the root group. */
    void delCurGroup();
    /** Renames the current group row through the group name dialog. Nothing on other rows. */
    void ModifyCurGroup();
    /** Deletes item's subtree, deepest items first, rows and items. */
    void ConfirmdelGroup(kxItemData *item);
    /** Every channel below the current row (none without one). */
    QList<kxChannelData *> CurGroupChannel() const;
    /** Appends every channel below item (item itself when a channel) whose group and device are known. */
    void getAllChannel(kxItemData *item);
    /** The drop-place rule of a drag of the view's own row source onto target (both of the group model):
     *  accepts the event and marks the line, or ignores it. */
    void sourceIsGroup(QDragMoveEvent *event, const QModelIndex &target, const QModelIndex &source);
    void drawLineForTreeView(QDragMoveEvent *event, const QModelIndex &index, bool lineAbove);
    void drawPicForTreeView(QMouseEvent *event, const QModelIndex &index);

signals:
    /** A valid drop: move the item at source onto target (indexes of the group tree model). */
    void dragInModReq(QModelIndex source, QModelIndex target);
    /** The channels below the current row. */
    void showAllchannel(QList<kxChannelData *> channels);

public slots:
    /** Reports the channels below the current row (the argument is not read). */
    void clickTreeitem(const QModelIndex &index = QModelIndex());

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    kxTreeModel *groupModel() const;
    QModelIndex mapped(const QModelIndex &viewIndex) const;
    QModelIndex sourceAt(const QPoint &pos) const;
    /** The channel a drag of the channel table names, when it comes from a widget of this process. */
    kxChannelData *tableChannel(const QDropEvent *event) const;
    bool isOwnRowDrag(const QDropEvent *event) const;
    void clearDropMark();
    /** The item of the current row; with none, says so in a message box titled titleText. */
    kxItemData *currentItemOrSay(int titleText);
    /** Runs the group name dialog; 1 when a name was accepted, which goes to name. */
    int execNameDialog(int titleText, const QString &name, int buttonText, QString &nameOut);

    /** What the group model's drop mark holds, as the view set it last. */
    QPersistentModelIndex dropMark;
    bool mousePressed = false;
    bool dropAllowed = false;
    QPointer<QSortFilterProxyModel> proxy;
    QList<kxChannelData *> channelList;
};
