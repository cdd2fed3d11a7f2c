#pragma once

#include <QPoint>
#include <QTreeView>

class KXWidgetAction;
class QActionGroup;
class QMenu;
class QMimeData;
class QSortFilterProxyModel;
class kxChannelData;
class kxGroupData;
class kxItemData;

/** The live view's group tree: drags a group or a channel towards the grid, and offers a menu for groups
 *  (streams of all channels, open or close all, talk to the device) and one for channels (main, sub or
 *  mobile stream). It only decides which entries are visible and enabled; the page connects the entries
 *  and acts on the tree's current item.
 *
 *  The drag ("grouptree-drag") carries the item's kind and id as the grid reads them, never an address.
 *  Thread: GUI thread. */
class PreviewTree : public QTreeView
{
    Q_OBJECT
public:
    enum class GroupEntry
    {
        MainStreamAll,
        SubStreamAll,
        OpenAll,
        CloseAll,
        Talk,
    };
    enum class ChannelEntry
    {
        MainStream,
        SubStream,
        MobileStream,
    };

    /** Builds the menus and their entries. */
    explicit PreviewTree(QWidget *parent = nullptr);
    ~PreviewTree() override;

    /** The proxy between the view and the group tree model; not owned. */
    void setProxyModel(QSortFilterProxyModel *proxy);

    KXWidgetAction *groupEntry(GroupEntry entry) const;
    KXWidgetAction *channelEntry(ChannelEntry entry) const;
    QMenu *groupMenu() const { return m_groupMenu; }
    QMenu *channelMenu() const { return m_channelMenu; }

    /** The drag data of the group or channel under a view point, or null for any other place. The caller
     *  owns it. */
    QMimeData *dragDataAt(const QPoint &pos) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    /** The group-tree item under a view point, or null. */
    kxItemData *itemAt(const QPoint &pos) const;
    void prepareChannelMenu(kxChannelData *channel);
    void prepareGroupMenu(kxGroupData *group);

    QPoint m_pressPoint;
    QSortFilterProxyModel *m_proxy = nullptr;
    QMenu *m_groupMenu = nullptr;
    QMenu *m_channelMenu = nullptr;
    QActionGroup *m_groupActions = nullptr;
    QActionGroup *m_channelActions = nullptr;
    KXWidgetAction *m_groupEntries[5] = {};
    KXWidgetAction *m_channelEntries[3] = {};
};
