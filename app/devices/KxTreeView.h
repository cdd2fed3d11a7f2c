#pragma once

#include <QList>
#include <QPoint>
#include <QTreeView>

class QAction;
class QActionGroup;
class QMenu;
class QSortFilterProxyModel;
class QObject;
class kxChannelData;

/** The tree view over the group, device and channel trees: row kinds by depth, drags of rows in the
 *  "DragedIndex" format, and expand and collapse of a group with its direct children. GUI thread only. */
class KxTreeView : public QTreeView
{
    Q_OBJECT
public:
    enum RowKind : int
    {
        GroupRow = 1,
        DeviceRow = 2,
        ChannelRow = 3
    };
    /** The role under which the tree models give a row's id (a channel's group-channel id); the drag
     *  carries it. */
    static constexpr int kItemIdRole = Qt::UserRole + 1000;

    explicit KxTreeView(QWidget *parent = nullptr);

    QMenu *GroupMenu() const { return m_groupMenu; }
    QMenu *DeviceMenu() const { return m_deviceMenu; }
    QMenu *ChannelMenu() const { return m_channelMenu; }
    QAction *expandAction() const { return m_expandAction; }
    QAction *collapseAction() const { return m_collapseAction; }

    void setGroupDragEnabled(bool on) { m_groupDrag = on; }
    void setDeviceDragEnabled(bool on) { m_deviceDrag = on; }
    void setChannelDragEnabled(bool on) { m_channelDrag = on; }
    /** The proxy between the view and the source tree model; channel drags carry the source row's id. */
    void setProxyModel(QSortFilterProxyModel *proxy) { m_proxy = proxy; }

    static bool isGroup(const QModelIndex &index);
    static bool isDevice(const QModelIndex &index);
    static bool isChannel(const QModelIndex &index);
    /** 1 top level, 2 below a top-level row, 3 deeper. */
    static int rowKind(const QModelIndex &index);

    /** The channels that the last addChildChannels queued. */
    const QList<kxChannelData *> &newChannels() const { return m_newChannels; }

public slots:
    void expandGroup();
    void collapseGroup();
    /** Queues for storing, as channels of the current group, every channel checked in the device tree
     *  that the group does not hold yet; the table's answer goes to recvObj. Does nothing without a
     *  current group row, or when nothing new is checked. */
    void addChildChannels(QObject *recvObj);

signals:
    /** addChildChannels has queued channels; the answer is on its way. */
    void StartWaitForDialg();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void startRowDrag();

    QPoint m_dragStart;
    QMenu *m_groupMenu;
    QMenu *m_deviceMenu;
    QMenu *m_channelMenu;
    QAction *m_expandAction;
    QAction *m_collapseAction;
    QActionGroup *m_actions;
    bool m_groupDrag = false;
    bool m_deviceDrag = false;
    bool m_channelDrag = false;
    QSortFilterProxyModel *m_proxy = nullptr;
    QList<kxChannelData *> m_newChannels;
};
