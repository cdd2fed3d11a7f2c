/*
 * Stores the groups of the tree as rows of TGroup, each naming its parent, and loads them back as
 * items. Changes either wait for the database thread (sendSqlexec), are posted to it, or run on a
 * connection passed in by code already on that thread. Loading is posted and fills the caller's
 * map, and notifyUI then tells the receiver; kxgroupChTable reports its own results through the
 * same function.
 */
#include "kxgroupTable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "settings/kxDataBase.h"
#include "kxGroupData.h"

kxgroupTable::kxgroupTable(QObject *parent) : QObject(parent) {}

kxgroupTable::~kxgroupTable() = default;

// Holds only the name and the parent id. The database assigns the new row's id, which both
// addGroup forms read back after the INSERT, so a parent must be stored before its children can
// name it.
KXSqlStatement kxgroupTable::getAddStr(const kxGroupData &group)
{
    return {QStringLiteral("INSERT INTO TGroup(Name,parentID) VALUES(?,?)"),
            {kxSqlText(group.itemName()), kxSqlInt(group.m_nParentID)}};
}

bool kxgroupTable::addGroup(kxGroupData &group)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    // The call waits for the callback, so the reference to the group stays valid and the id can be
    // tested right after it.
    wrap->sendSqlexec(getAddStr(group), [&group](QSqlQuery *query, bool ok) {
        if (query && ok)
            group.setID(query->lastInsertId().toULongLong());
    });
    return group.getID() != 0;
}

bool kxgroupTable::addGroup(kxGroupData &group, kxDataBase *db)
{
    if (!db || !db->execSql(getAddStr(group)))
        return false;
    // Read at once, since the next statement run on this connection replaces what m_query holds.
    group.setID(db->m_query.lastInsertId().toULongLong());
    return true;
}

bool kxgroupTable::modGroup(const kxGroupData &group)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    bool result = false;
    if (wrap) {
        // Values are bound by position, with the group's id last for the WHERE clause. The result
        // stays false if there is no wrapper or the statement fails.
        wrap->sendSqlexec(
            {QStringLiteral("UPDATE TGroup SET Name = ?, parentID = ? WHERE ID = ?"),
             {kxSqlText(group.itemName()), kxSqlInt(group.m_nParentID), kxSqlInt(group.getID())}},
            [&result](QSqlQuery *query, bool ok) { result = query && ok; });
    }
    return result;
}

bool kxgroupTable::delGroup(quint64 groupId)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec(
            KXSqlStatement(QStringLiteral("DELETE FROM TGroup WHERE ID = ?"), {kxSqlInt(groupId)}));
    // Reports no outcome: the DELETE is merely queued, and its result reaches nobody.
    return true;
}

bool kxgroupTable::delGroups(const QList<quint64> &groupIds, kxDataBase *db, QObject *)
{
    // With nothing to delete, a missing connection is no failure.
    if (groupIds.isEmpty())
        return true;
    if (!db)
        return false;
    bool result = true;
    for (quint64 id : groupIds) {
        const KXSqlStatement statement(QStringLiteral("DELETE FROM TGroup WHERE ID = ?"), {kxSqlInt(id)});
        KXDebugLine() << "delete Group in thread :" << statement.sql;
        // Running the statement before looking at the earlier result lets every id be tried, even
        // after a failure.
        result = db->execSql(statement) && result;
    }
    return result;
}

// Id 0 loads every group. Another id loads that group and all whose Path begins with its Path. If
// no row has the id, the subquery yields NULL, LIKE matches nothing and the map gains no entry.
void kxgroupTable::getGroup(QMap<quint64, kxGroupData *> &groups, QObject *receiver, quint64 groupId)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // Path holds only digits and "/", so LIKE sees no wildcard inside it.
    const KXSqlStatement statement =
        groupId == 0 ? KXSqlStatement(QStringLiteral("SELECT ID,Name,parentID FROM TGroup"))
                     : KXSqlStatement(QStringLiteral("SELECT ID,Name,parentID FROM TGroup WHERE Path LIKE "
                                                     "(SELECT Path FROM TGroup WHERE ID = ?) || '%'"),
                                      {kxSqlInt(groupId)});
    // Remembered on the calling thread, because the new items are created on the database thread
    // and must end up living here.
    QThread *owner = QThread::currentThread();
    QPointer<QObject> target(receiver);
    const bool hasReceiver = receiver != nullptr;
    // Only a reference to the map goes into the job, so the map has to outlive it and be left
    // alone until the event comes.
    wrap->postSqlexec(statement, [&groups, owner, target, hasReceiver](QSqlQuery *query, bool ok) {
        if (query && ok) {
            while (query->next()) {
                auto *group = new kxGroupData();
                group->setID(query->value(0).toULongLong());
                group->setTreeItemName(query->value(1).toString());
                group->m_nParentID = query->value(2).toULongLong();
                // Done on the creating thread, as Qt requires, and before the item is put where
                // the caller can find it.
                group->moveToThread(owner);
                groups.insert(group->getID(), group);
            }
        }
        if (hasReceiver && target)
            notifyUI(KXEvDbGroup, KXDbOpQuery, ok, target, nullptr);
    });
}

// Can be called from the database thread, as postEvent only queues the event for the receiver's
// own thread and takes ownership of it. The text is copied into a QString, so the caller's buffer
// need not last; a null text picks the event form without one.
void kxgroupTable::notifyUI(int type, int operation, bool success, QObject *receiver, const char *text)
{
    if (!receiver)
        return;
    QDataBaseEvent *event =
        text ? new QDataBaseEvent(type, operation, success, QString::fromUtf8(text), receiver)
             : new QDataBaseEvent(type, operation, success, receiver);
    QCoreApplication::postEvent(receiver, event, Qt::NormalEventPriority);
}
