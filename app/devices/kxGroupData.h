#pragma once

#include "kxItemData.h"

/** A group of the group tree (a row of TGroup), and the container nodes of the other trees: the root
 *  group, device nodes, face device nodes and the invisible roots. Thread: GUI thread. */
class kxGroupData : public kxItemData
{
    Q_OBJECT
public:
    /** Group status values. */
    enum Status : int
    {
        Online = 0,
        Offline = 1,
        Alarm = 2
    };

    explicit kxGroupData(QObject *parent = nullptr);
    ~kxGroupData() override;

    /** The group icon of its status; the online icon for the group-online role. Cached in the item. */
    QIcon icon(int role) override;
    QString color() override;
    QString itemName() const override;
    bool compare(const QRegExp &regExp, int rexType) override;

    int getGroupStatus() const { return m_nGroupStatus; }
    void setGroupStatus(int status) { m_nGroupStatus = status; }
    bool isFaceDev() const { return m_bFaceDev; }
    void setFaceDev(bool face) { m_bFaceDev = face; }
    quint64 getParentID() const { return m_nParentID; }
    void setParentID(quint64 id) { m_nParentID = id; }

    /** Copies id, parent id and the three names of from and sets the status online (local playback tree). */
    void setLocalPbGropData(kxGroupData *from);

    QIcon m_icons[4]; ///< made on first use: rows are also built on the database thread, which has no icons
    /** 0 online, 1 offline, 2 alarm. */
    int m_nGroupStatus = Offline;
    bool m_bFaceDev = false; ///< true on face device nodes
    /** Id of the parent group (column parentID); the root group's children have 1. */
    quint64 m_nParentID = 0;
};
