#pragma once

#include <QIcon>
#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QRegExp>
#include <QString>
#include <QVector>

#include <functional>

class DeviceIteminfo;
class KXDeviceList;
class kxChannelData;
class kxRealDevTreeModel;
class kxTreeModel;

/** What the tree items and the device entries ask of the services above them: the channel and group
 *  icons, the device-login entry and the trees and device list the entries keep up to date (the registry
 *  sets them at its construction), a stored device entry by id (for the devices model to set) and the
 *  current user's local-record-schedule right (for the rights to set). Unset: icons are empty, a channel's
 *  device is the entry bound with setDevice, no tree or list is told anything and no right is withheld.
 *  Thread: GUI thread. */
struct KXItemSources
{
    std::function<QIcon(int status, int dome)> channelIconForStatus;
    std::function<QIcon(bool online, int dome)> channelIcon;
    std::function<QIcon(int status)> groupIconForStatus;
    std::function<DeviceIteminfo *()> devForDevLogin;
    /** Discards the registry's plain (false) or second (true) device-login entry; none: nothing. */
    std::function<void(bool second)> delDevLogin;
    std::function<DeviceIteminfo *(quint64 deviceId)> deviceById;
    std::function<bool(kxChannelData *channel)> localRecordScheduleRight;
    std::function<kxTreeModel *()> groupModel;
    std::function<kxRealDevTreeModel *()> realDevModel;
    std::function<KXDeviceList *()> deviceList;

    static const KXItemSources &get();
    static void set(KXItemSources sources);
};

/** Node of the group, device and channel trees: its kind, ids, names, check marks and its children, which
 *  are also its QObject children and are kept in sorted order (searchInsertPos).
 *  Thread: GUI thread. */
class kxItemData : public QObject
{
    Q_OBJECT
public:
    /** Item kinds. */
    enum TreeItemType : int
    {
        RootGroup = 1,
        Group = 2,
        Channel = 3,
        FaceLibrary = 4,
        FaceDevice = 5,
        RealDeviceChannel = 6,
        RealDevice = 7,
        InvisibleRoot = 8,
    };

    /** The kinds of filter that compare() knows (the filter proxy's rexType values). */
    enum FilterKind : int
    {
        FilterNames = 0,
        FilterChannelNames = 1,
        FilterGroupNames = 2,
        FilterNoRoot = 3,
        FilterLocalRecord = 4,
        FilterFaceDevices = 5,
        FilterFaceGroups = 6,
    };

    /** The value of a stored strategy id that names none. */
    static constexpr quint64 kNoStrategy = ~quint64(0);

    explicit kxItemData(QObject *parent = nullptr);
    ~kxItemData() override;

    int getTreeItemType() const { return m_nTreeItemType; }
    void setTreeItemType(int type) { m_nTreeItemType = type; }

    /** The index under which the group tree model last handed this item out. */
    QModelIndex getModelIndex() const { return m_modelIndex; }
    void setModelIndex(const QModelIndex &index) { m_modelIndex = index; }
    /** The same for the channel tables. */
    QModelIndex getTableModelIndex() const { return m_tableModelIndex; }
    void setTableModelIndex(const QModelIndex &index) { m_tableModelIndex = index; }

    /** Database id: of the group or channel row; for device and face nodes the device id. */
    quint64 getID() const { return m_nID; }
    void setID(quint64 id) { m_nID = id; }

    virtual QString itemName() const;
    void setTreeItemName(const QString &name) { m_strName = name; }

    QString getGroupName() const { return m_strGroupName; }
    void setGroupName(const QString &name) { m_strGroupName = name; }
    QString getDevName() const { return m_strDevName; }
    void setDevName(const QString &name) { m_strDevName = name; }

    Qt::CheckState getTableCheckState() const { return m_tableCheckState; }
    void setTableCheckState(Qt::CheckState state) { m_tableCheckState = state; }

    quint64 getChSortKey() const { return m_nChSortKey; }
    void setChSortKey(quint64 key) { m_nChSortKey = key; }

    // Check marks (Qt::CheckState values) of the pages that keep them in the items.
    quint64 getDevTreeCheck() const { return m_nDevTreeCheck; }
    void setDevTreeCheck(quint64 check) { m_nDevTreeCheck = check; }
    quint16 getPlaybackCheck() const { return m_nPlaybackCheck; }
    void setPlaybackCheck(quint16 check) { m_nPlaybackCheck = check; }
    quint16 getLocalPbCheck() const { return m_nLocalPbCheck; }
    void setLocalPbCheck(quint16 check) { m_nLocalPbCheck = check; }
    quint16 getPicPbCheck() const { return m_nPicPbCheck; }
    void setPicPbCheck(quint16 check) { m_nPicPbCheck = check; }
    int getFaceDevCheck() const { return m_nFaceDevCheck; }
    void setFaceDevCheck(int check) { m_nFaceDevCheck = check; }
    int getRightsCheck() const { return m_nRightsCheck; }
    void setRightsCheck(int check) { m_nRightsCheck = check; }
    int getAlarmConfigCheck() const { return m_nAlarmConfigCheck; }
    void setAlarmConfigCheck(int check) { m_nAlarmConfigCheck = check; }
    quint64 getAlarmStrategyID() const { return m_nAlarmStrategyID; }
    void setAlarmStrategyID(quint64 id) { m_nAlarmStrategyID = id; }
    int getLocalRecordCheck() const { return m_nLocalRecordCheck; }
    void setLocalRecordCheck(int check) { m_nLocalRecordCheck = check; }
    int getLocalRecordPlanID() const { return m_nLocalRecordPlanID; }
    void setLocalRecordPlanID(int id) { m_nLocalRecordPlanID = id; }

    /** Appends child, parents it and connects the subtree refresh. */
    virtual void appendChild(kxItemData *child);
    /** Inserts child at pos (clamped to the list), parents it and connects the subtree refresh. */
    virtual void insertChild(kxItemData *child, int pos);
    /** Replaces the whole child list by children, parenting and connecting each. */
    virtual void insertChild(QList<kxItemData *> children);
    /** Takes the first occurrence of child out of the list (not deleted); answers whether there was one. */
    virtual bool removeOne(kxItemData *child);
    /** Takes the child at a valid pos out of the list (not deleted). */
    virtual void removeAt(int pos);
    /** Deletes the child at a valid pos (it leaves the list as it goes). */
    virtual void deleteAt(int pos);
    /** The icon of the item under a tree role; the base item has none. */
    virtual QIcon icon(int role);
    /** The text colour as "#rrggbb". */
    virtual QString color();
    /** Whether the item passes the filter proxy's expression for a filter kind. */
    virtual bool compare(const QRegExp &regExp, int rexType);
    /** Stores index into the child at a valid pos. */
    virtual void setChildModelIndex(int pos, const QModelIndex &index);

    int childCount() const { return m_children.size(); }
    /** The child at pos, null outside 0..count-1. */
    kxItemData *childAt(int pos) const;
    int indexOf(kxItemData *child) const { return m_children.indexOf(child); }
    kxItemData *lastChild() const { return m_children.isEmpty() ? nullptr : m_children.last(); }
    /** Takes the last child out of the list and clears its QObject parent. */
    void removeLastChild();
    /** The first child with that id, or null. */
    kxItemData *getChilByID(quint64 id) const;
    /** Where item goes among the children: before the first sibling of its kind that sorts after it (by
     *  sort key for channels, by name otherwise), else behind its kind, so groups stay before channels. */
    int searchInsertPos(kxItemData *item) const;
    /** The item's children in tree order. */
    const QList<kxItemData *> &childItems() const { return m_children; }
    /** Takes child out of the list (not deleted). */
    void removeChild(kxItemData *child) { m_children.removeAll(child); }

signals:
    void infoUpdated();

public slots:
    /** Refreshes the whole subtree's rows in the group tree model. */
    void updateInfo();
    /** Repaints this item's row in the group tree model that handed it out last. */
    void updateMode(QVector<int> roles = QVector<int>());

public:
    // Fields, in the order of the record; written directly by the builders and tables that load them.
    quint64 m_nDevTreeCheck = 0; ///< the device tree's check: 2 checked, 0 unchecked
    quint16 m_nPlaybackCheck = 0;
    quint16 m_nLocalPbCheck = 0;
    quint16 m_nPicPbCheck = 0;
    QString m_strName = QStringLiteral("init_root");
    QString m_strGroupName; ///< for channels: the name of the channel's group
    QString m_strDevName;   ///< for channels: the name of the channel's device
    Qt::CheckState m_tableCheckState = Qt::Unchecked;
    int m_nFaceDevCheck = 0;
    quint64 m_nChSortKey =
        0; ///< orders channels among their siblings; 0 for channels loaded from the database
    int m_nRightsCheck = 0;
    int m_nAlarmConfigCheck = 0;
    quint64 m_nAlarmStrategyID = kNoStrategy;
    int m_nLocalRecordCheck = 0;
    int m_nLocalRecordPlanID = -1; ///< -1: no local record plan

protected:
    /** Whether the item's name contains a match of regExp. */
    bool nameMatches(const QRegExp &regExp) const;
    /** normal, or white in the dark style. */
    static QString styledColor(const QString &normal);
    void adopt(kxItemData *child);

    int m_nTreeItemType = RootGroup;
    QModelIndex m_modelIndex;
    QModelIndex m_tableModelIndex;
    quint64 m_nID = 0;
    QList<kxItemData *> m_children;

private:
    QMetaObject::Connection m_parentLink; ///< the parent's infoUpdated to updateInfo
    const kxItemData *m_linkedParent = nullptr;
};
