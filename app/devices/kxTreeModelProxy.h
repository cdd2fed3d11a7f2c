#pragma once

#include <QMap>
#include <QPointer>
#include <QRegExp>
#include <QSortFilterProxyModel>

class kxItemData;
class kxTreeModel;

/** The filter between a tree model (the group tree or the real-device tree) and its view: which rows show
 *  follows a filter kind and a name expression, asked of each item (kxItemData::compare); after update()
 *  a group also shows whenever anything below it shows. Sorts by display text when a view sorts, and can
 *  strip the tool tips of group rows. Thread: GUI thread. */
class kxTreeModelProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    /** The filter kinds; what each lets through is the items' rule (kxItemData::compare). */
    enum rexType : int
    {
        RexByName = 0,               ///< groups and channels whose names match
        RexChannelsByName = 1,       ///< every group, the channels whose names match
        RexGroupsByName = 2,         ///< the groups whose names match, no channel
        RexAllButRoot = 3,           ///< everything but the root group
        RexRecordChannelsByName = 4, ///< every group, matching channels the user may record locally
        RexFaceGroups = 5,           ///< face-device groups that are not face device nodes, all channels
        RexFaceGroupsButRoot = 6,    ///< face-device groups but the root group, all channels
        RexAll = 7,                  ///< everything
    };

    /** showGroupToolTip false strips the tool tip of group rows. The whole-tree pass of update() walks
     *  the group tree that the kit's tree sources name at construction. Starts with RexGroupsByName and
     *  an empty expression (found in every name). */
    explicit kxTreeModelProxy(bool showGroupToolTip, QObject *parent = nullptr);
    ~kxTreeModelProxy() override;

    /** Stored only; rows change at the next update(). */
    void setRegExp(const QRegExp &expression);
    /** Stored only; rows change at the next update() or filtering the base class starts. */
    void setRexType(rexType kind);
    rexType getRexType() const { return m_kind; }
    /** Runs the whole-tree pass over the group tree from its root, then refilters. */
    void update();
    /** The whole-tree pass for one subtree: every item's verdict is its own rule, or true when any child's
     *  verdict is; answers the item's verdict. */
    bool updateCompare(kxItemData *item);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    kxItemData *sourceItem(const QModelIndex &sourceIndex) const;

    QRegExp m_expression;
    QMap<kxItemData *, bool> m_matches;
    bool m_showGroupToolTip = true;
    rexType m_kind = RexGroupsByName;
    QPointer<kxTreeModel> m_groupTree;
};
