#pragma once

#include <QList>
#include <QMap>
#include <QObject>

#include "settings/KXSqlStatement.h"

class kxDataBase;
class kxGroupData;

/** Accessor of the group table TGroup. Holds nothing between calls.
 *  "Blocks" means the call waits for the database thread (DataBaseWrap::sendSqlexec); "posts" means it
 *  returns at once and the work runs later on the database thread. The schema keeps each group's Path
 *  (the chain of ids from the root) current by itself. */
class kxgroupTable : public QObject
{
    Q_OBJECT
public:
    explicit kxgroupTable(QObject *parent = nullptr);
    ~kxgroupTable() override;

    /** The INSERT of one group (name, parent id). */
    static KXSqlStatement getAddStr(const kxGroupData &group);
    /** Blocks: inserts the group and gives it the new row id. Returns true when the id is not 0 afterwards.
     */
    bool addGroup(kxGroupData &group);
    /** Inserts on the given connection, on the calling thread (the database thread, inside the caller's
     *  transaction). Returns false without a connection or when the INSERT fails (id untouched). */
    bool addGroup(kxGroupData &group, kxDataBase *db);
    /** Blocks: stores the name and parent id. Returns whether the UPDATE succeeded. */
    bool modGroup(const kxGroupData &group);
    /** Posts the DELETE of one group; returns true. */
    bool delGroup(quint64 groupId);
    /** Deletes the groups on the given connection, on the calling thread (the database thread).
     *  Returns false when a statement failed or there is no connection and the list is not empty. */
    bool delGroups(const QList<quint64> &groupIds, kxDataBase *db, QObject *receiver);
    /** Posts the load of every group (groupId 0) or of one group's subtree into the map (new items, owned by
     *  the map's owner, living on the calling thread; an id already in the map is replaced). Then posts
     *  QDataBaseEvent KXEvDbGroup, operation KXDbOpQuery, to the receiver (none when it is null). The caller
     *  leaves the map untouched until that event. */
    void getGroup(QMap<quint64, kxGroupData *> &groups, QObject *receiver, quint64 groupId);

    /** Posts a QDataBaseEvent of the type and operation to the receiver, with the UTF-8 text when given;
     *  the event's user pointer is the receiver. Nothing happens for a null receiver.
     *  Thread: any. */
    static void notifyUI(int type, int operation, bool success, QObject *receiver, const char *text);
};
