/*
 * Turns channel items into rows of TGroupChannel and back. Each operation builds a statement with
 * bound values and hands it to the database thread through DataBaseWrap, or runs it directly on a
 * connection the caller passes in. Blocking forms capture their locals by reference; posted forms
 * capture copies and a QPointer to the receiver, and report through kxgroupTable::notifyUI. New
 * rows get their id from the database, which is written back into the item right after its INSERT.
 */
#include "kxgroupChTable.h"

#include <QDebug>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "kxChannelData.h"
#include "settings/kxDataBase.h"
#include "kxgroupTable.h"

namespace {

KXSqlStatement deleteStatement(quint64 id)
{
    return {QStringLiteral("DELETE FROM TGroupChannel WHERE ID = ?"), {kxSqlInt(id)}};
}

// Inserts each channel with the thread's registered connection inside one transaction of its own.
bool insertInOwnTransaction(const QList<kxChannelData *> &channels)
{
    // This object only begins and ends the transaction; the INSERTs go through the thread's
    // registered connection, so this must run inside a job of the database thread.
    kxDataBase transaction;
    const bool begun = transaction.beginTransaction();
    kxDataBase *db = kxDataBase::registered();
    bool result = true;
    for (kxChannelData *channel : channels) {
        // A failed INSERT does not stop the loop: later channels are still tried, and those that
        // succeed get their ids although the result is false. The id has to be read before the
        // next statement reuses m_query.
        if (db && db->execSql(kxgroupChTable::getAddStr(*channel)))
            channel->setID(db->m_query.lastInsertId().toULongLong());
        else
            result = false;
    }
    if (begun)
        transaction.endTransaction();
    return result;
}

} // namespace

kxgroupChTable::kxgroupChTable(QObject *parent) : QObject(parent) {}

kxgroupChTable::~kxgroupChTable() = default;

KXSqlStatement kxgroupChTable::getAddStr(const kxChannelData &channel)
{
    // The values must stand in the order of the column list, as the placeholders are bound by
    // position. The icon kind m_nDome is stored in Reserve2.
    return {QStringLiteral("INSERT INTO TGroupChannel(Name,GroupID,DeviceID,NO,StreamType,Reserve2) "
                           "VALUES(?,?,?,?,?,?)"),
            {kxSqlText(channel.itemName()), kxSqlInt(channel.m_nGroupID), kxSqlInt(channel.m_nDeviceID),
             kxSqlInt(channel.m_nChannelNo), kxSqlInt(channel.m_nStreamType), channel.m_nDome}};
}

bool kxgroupChTable::addChannel(kxChannelData &channel)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    // Capturing the channel by reference works because sendSqlexec waits until the callback has
    // run.
    wrap->sendSqlexec(getAddStr(channel), [&channel](QSqlQuery *query, bool ok) {
        if (query && ok)
            channel.setID(query->lastInsertId().toULongLong());
    });
    return channel.getID() != 0;
}

bool kxgroupChTable::addChannel(kxChannelData &channel, kxDataBase *db)
{
    if (!db || !db->execSql(getAddStr(channel)))
        return false;
    channel.setID(db->m_query.lastInsertId().toULongLong());
    return true;
}

bool kxgroupChTable::addChannels(quint64 deviceId, quint64 groupId, kxDataBase *db,
                                 const QList<kxChannelData *> &channels)
{
    // Tested before the connection, so an empty list succeeds even without one.
    if (channels.isEmpty())
        return true;
    if (!db)
        return false;
    bool result = true;
    for (kxChannelData *channel : channels) {
        // Both ids are set before the INSERT because getAddStr reads them from the item. They stay
        // set even if the INSERT fails.
        channel->m_nGroupID = groupId;
        channel->m_nDeviceID = deviceId;
        if (!addChannel(*channel, db))
            result = false;
    }
    return result;
}

void kxgroupChTable::addChannels(const QList<kxChannelData *> &channels, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // The receiver may be destroyed before the job runs; the QPointer is null then. The flag
    // hasReceiver keeps apart whether one was given at all.
    QPointer<QObject> target(receiver);
    // The list is copied but the items are not: the job reads them and writes their ids on the
    // database thread, so they must not be deleted or changed meanwhile.
    wrap->postSqlexec([channels, target, hasReceiver = receiver != nullptr](QSqlQuery *, bool) {
        // The channels are stored even when nobody is left to be told; only the event is skipped.
        const bool result = insertInOwnTransaction(channels);
        if (!hasReceiver || !target)
            return;
        if (channels.isEmpty()) {
            kxgroupTable::notifyUI(KXEvDbGroupChannel, KXDbOpBatchAdd, result, target, nullptr);
        } else {
            // Kept in a local so that the characters outlive the notifyUI call, which copies them.
            // A first channel in group 12 gives the text "12".
            const QByteArray text = QByteArray::number(channels.first()->m_nGroupID);
            kxgroupTable::notifyUI(KXEvDbGroupChannel, KXDbOpBatchAdd, result, target, text.constData());
        }
    });
}

bool kxgroupChTable::addChannel(const QList<kxChannelData *> &channels)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    bool result = false;
    if (wrap) {
        // Both captures are locals of the waiting caller, which sendSqlexec holds until the job is
        // done. Without a wrapper the result stays false.
        wrap->sendSqlexec([&channels, &result](QSqlQuery *, bool) {
            result = insertInOwnTransaction(channels);
            KXDebugLine() << "111 addChannel ret:" << result << "count:" << channels.size();
        });
    }
    KXDebugLine() << "000 addChannel ret:" << result;
    return result;
}

bool kxgroupChTable::modChannel(const kxChannelData &channel)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    bool result = false;
    if (wrap) {
        // Seven placeholders take seven values by position; the id comes last because it fills the
        // WHERE clause.
        const KXSqlStatement statement(
            QStringLiteral(
                "UPDATE TGroupChannel SET Name = ?, GroupID = ?, DeviceID = ?,NO = ?, StreamType = ?, "
                "Reserve2 = ? WHERE ID = ?"),
            {kxSqlText(channel.itemName()), kxSqlInt(channel.m_nGroupID), kxSqlInt(channel.m_nDeviceID),
             kxSqlInt(channel.m_nChannelNo), kxSqlInt(channel.m_nStreamType), channel.m_nDome,
             kxSqlInt(channel.getID())});
        wrap->sendSqlexec(statement, [&result](QSqlQuery *query, bool ok) { result = query && ok; });
    }
    return result;
}

bool kxgroupChTable::delChannel(quint64 channelId)
{
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec(deleteStatement(channelId));
    // True says only that the call was made; the outcome of the posted DELETE is not reported.
    return true;
}

void kxgroupChTable::delChannels(const QList<quint64> &channelIds, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    QPointer<QObject> target(receiver);
    wrap->postSqlexec([channelIds, target, hasReceiver = receiver != nullptr](QSqlQuery *, bool) {
        kxDataBase transaction;
        const bool begun = transaction.beginTransaction();
        kxDataBase *db = kxDataBase::registered();
        KXDebugLine() << "del Chn size =" << channelIds.size();
        bool result = true;
        for (quint64 id : channelIds) {
            // One failed DELETE makes the result false, yet the remaining ids are still tried.
            if (!db || !db->execSql(deleteStatement(id)))
                result = false;
        }
        if (hasReceiver && target)
            kxgroupTable::notifyUI(KXEvDbGroupChannel, KXDbOpDelete, result, target, nullptr);
        if (begun)
            transaction.endTransaction();
    });
}

bool kxgroupChTable::delChannels(const QList<quint64> &channelIds, kxDataBase *db, QObject *)
{
    if (channelIds.isEmpty())
        return true;
    if (!db)
        return false;
    bool result = true;
    for (quint64 id : channelIds) {
        const KXSqlStatement statement = deleteStatement(id);
        KXDebugLine() << "delete dev in thread :" << statement.sql;
        // execSql stands left of &&, so it runs for each id; with result first, one failure would
        // skip all later deletes.
        result = db->execSql(statement) && result;
    }
    return result;
}

void kxgroupChTable::getChannel(QMap<quint64, kxChannelData *> &channels, QObject *receiver,
                                quint64 channelId)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // The callback reads these columns by index, 0 for ID up to 6 for Reserve2, so a change of
    // their order must be made in both places.
    const QString columns =
        QStringLiteral("SELECT ID,Name,GroupID,DeviceID,NO,StreamType,Reserve2 FROM TGroupChannel");
    const KXSqlStatement statement =
        channelId == 0 ? KXSqlStatement(columns)
                       : KXSqlStatement(columns + QStringLiteral(" WHERE ID = ?"), {kxSqlInt(channelId)});
    // Taken here, on the calling thread; inside the callback, currentThread() would name the
    // database thread.
    QThread *owner = QThread::currentThread();
    QPointer<QObject> target(receiver);
    // The map is captured by reference and filled on the database thread. The caller must keep it
    // alive, and not touch it, until the query event arrives.
    wrap->postSqlexec(
        statement, [&channels, owner, target, hasReceiver = receiver != nullptr](QSqlQuery *query, bool ok) {
            if (query && ok) {
                while (query->next()) {
                    auto *channel = new kxChannelData();
                    channel->setID(query->value(0).toULongLong());
                    channel->setTreeItemName(query->value(1).toString());
                    channel->m_nGroupID = query->value(2).toULongLong();
                    channel->m_nDeviceID = query->value(3).toULongLong();
                    channel->m_nChannelNo = query->value(4).toULongLong();
                    channel->m_nStreamType = query->value(5).toULongLong();
                    channel->m_nDome = query->value(6).toInt();
                    // A QObject can only be pushed away from the thread it lives on, so the
                    // database thread, which created the item, has to move it.
                    channel->moveToThread(owner);
                    channels.insert(channel->getID(), channel);
                }
            }
            // Posted after the loop, so the map is complete when the receiver handles the event. A
            // failed query also sends it, with success false and the map as it was.
            if (hasReceiver && target)
                kxgroupTable::notifyUI(KXEvDbGroupChannel, KXDbOpQuery, ok, target, nullptr);
        });
}
