#pragma once

#include <QList>
#include <QObject>
#include <QString>

/** Node of the group, device and channel trees.
 *  Holds what every tree item shares: its kind, its database id and its display name. */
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

    explicit kxItemData(QObject *parent = nullptr);
    ~kxItemData() override;

    int getTreeItemType() const { return m_nTreeItemType; }
    void setTreeItemType(int type) { m_nTreeItemType = type; }

    /** Database id: of the group or channel row; for device and face nodes the device id. */
    quint64 getID() const { return m_nID; }
    void setID(quint64 id) { m_nID = id; }

    virtual QString itemName() const;
    void setTreeItemName(const QString &name) { m_strName = name; }

    /** The item's children in tree order; the tree models own them. */
    const QList<kxItemData *> &childItems() const { return m_children; }
    void appendChild(kxItemData *child) { m_children.append(child); }
    void removeChild(kxItemData *child) { m_children.removeAll(child); }

protected:
    int m_nTreeItemType = RootGroup;
    quint64 m_nID = 0;
    QString m_strName = QStringLiteral("init_root");
    QList<kxItemData *> m_children;
};
