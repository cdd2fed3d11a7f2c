#pragma once

#include <QAbstractItemModel>
#include <QList>

class kxGroupData;
class kxItemData;

/** The groups of the group tree that hold a channel with a local-record strategy, each with copies of all
 *  its channels, as a two-level model whose channels can be checked for local playback: at most as many
 *  as there are playback windows, kept in the order they were checked. Every item is a copy owned by the
 *  model. One instance, a service of the registry (Model_ServiceLocator::service<kxLocalTreeModel>()).
 *  Thread: GUI thread only. */
class kxLocalTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit kxLocalTreeModel(QObject *parent = nullptr);
    ~kxLocalTreeModel() override;

    /** Fills the model from the group model's groups, once: a second call while it has rows does nothing.
     *  Sends no reset: it is filled before a view uses it. */
    void setupModelData();
    /** Appends a copy of group with copies of its channels (other kinds of children are left out). */
    void addChildItem(kxGroupData *group);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    /** Name (display, tool tip), icon of the local-record role (decoration), colour (foreground) and, for
     *  channels only, the check state. */
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    /** Checks (value 2) or unchecks (any other value) the item, whatever the role. A check beyond the
     *  number of playback windows is refused with a pop-up (text 285). Returns whether the check changed. */
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    /** The checked items, in the order they were checked. */
    const QList<kxItemData *> &checkedItems() const { return m_checked; }

signals:
    /** The item was checked (true) or unchecked. */
    void localPbMonthSearchReq(kxItemData *item, bool checked);

private:
    kxItemData *itemOf(const QModelIndex &index) const;

    kxGroupData *m_root;
    QList<kxItemData *> m_checked;
};

/** The name under which the service registry keeps the model. */
constexpr const char *kxServiceName(const kxLocalTreeModel *)
{
    return "kx_LocalTreeModel";
}
