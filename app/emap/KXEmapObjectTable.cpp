/*
 * Turns object records into TEmapObject rows and rows back into records. Each accessor builds a
 * statement with bound values and hands it to DataBaseWrap with a callback for the outcome. Calls
 * through sendSqlexec wait, so their callbacks write straight into the caller's variables; calls
 * through postSqlexec return at once, so what their callbacks use has to outlive the call. An
 * object's Type decides which columns are written and which link id is kept on reading.
 */
#include "KXEmapObjectTable.h"

#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "KXEmapObject.h"
#include "KXEmapTable.h"
#include "devices/kxgroupTable.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "settings/kxDataBase.h"

namespace {

// readObjects takes the columns by position, so a change to this order has to be made there as
// well.
const QString kSelectObjects =
    QStringLiteral("SELECT ID, CoordinateX, CoordinateY, Type, EmapID, ChannelID, LinkMapID, "
                   "Name, ColorName, picType FROM TEmapObject");

// Reads the rows into new records of owner's thread. Only the id that belongs to the row's kind is kept.
void readObjects(QSqlQuery *query, QList<KXEmapObject *> &objects, QThread *owner)
{
    while (query->next()) {
        auto *object = new KXEmapObject();
        object->ID = query->value(0).toULongLong();
        object->CoordinateX = query->value(1).toDouble();
        object->CoordinateY = query->value(2).toDouble();
        object->Type = quint8(query->value(3).toInt());
        object->EmapID = query->value(4).toULongLong();
        object->ChannelID = object->isHotSpot() ? query->value(5).toULongLong() : 0;
        object->LinkMapID = object->isHotRegion() ? query->value(6).toULongLong() : 0;
        object->Name = query->value(7).toString();
        object->ColorName = query->value(8).toString();
        object->picType = quint8(query->value(9).toInt());
        // Qt lets an object be moved only from the thread it lives on, here the one running the
        // callback, so the move has to happen now and not in the caller.
        object->moveToThread(owner);
        objects.append(object);
    }
}

QVariantList placeValues(const KXEmapObject &object)
{
    // These fill the first four placeholders of both the inserts and the updates, so their order
    // has to match CoordinateX, CoordinateY, Type, EmapID.
    return {KXEmapTable::storedCoordinate(object.CoordinateX),
            KXEmapTable::storedCoordinate(object.CoordinateY), int(object.Type), kxSqlInt(object.EmapID)};
}

} // namespace

KXEmapObjectTable::KXEmapObjectTable(QObject *parent) : QObject(parent) {}

KXEmapObjectTable::~KXEmapObjectTable() = default;

bool KXEmapObjectTable::addEmapObject(KXEmapObject *object)
{
    DataBaseWrap *wrap = object ? DataBaseWrap::getDbWrap() : nullptr;
    if (!wrap)
        return false;
    KXSqlStatement insert;
    insert.values = placeValues(*object);
    if (object->isHotSpot()) {
        insert.sql =
            QStringLiteral("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, ChannelID, Name, "
                           "ColorName, picType) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        // Follows the four shared values in placeholder order, which makes eight for a hot spot.
        // LinkMapID is left out and so gets no value from the record.
        insert.values << kxSqlInt(object->ChannelID) << kxSqlText(object->Name)
                      << kxSqlText(object->ColorName) << int(object->picType);
    } else if (object->isHotRegion()) {
        insert.sql =
            QStringLiteral("INSERT INTO TEmapObject(CoordinateX, CoordinateY, Type, EmapID, LinkMapID, Name, "
                           "ColorName) VALUES(?, ?, ?, ?, ?, ?, ?)");
        insert.values << kxSqlInt(object->LinkMapID) << kxSqlText(object->Name)
                      << kxSqlText(object->ColorName);
    } else {
        return false;
    }
    bool stored = false;
    // The references to stored and object hold because the call waits. When the insert fails,
    // stored stays false and the object keeps its old id.
    wrap->sendSqlexec(insert, [object, &stored](QSqlQuery *query, bool ok) {
        if (!query || !ok)
            return;
        object->ID = query->lastInsertId().toULongLong();
        stored = true;
    });
    return stored;
}

bool KXEmapObjectTable::modifyEmapObject(const KXEmapObject &object)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    KXSqlStatement update;
    update.values = placeValues(object);
    if (object.isHotSpot()) {
        update.sql =
            QStringLiteral("UPDATE TEmapObject SET CoordinateX = ?, CoordinateY = ?, Type = ?, EmapID = ?, "
                           "ChannelID = ?, Name = ?, ColorName = ?, picType = ? WHERE ID = ?");
        update.values << kxSqlInt(object.ChannelID) << kxSqlText(object.Name) << kxSqlText(object.ColorName)
                      << int(object.picType);
    } else if (object.isHotRegion()) {
        update.sql =
            QStringLiteral("UPDATE TEmapObject SET CoordinateX = ?, CoordinateY = ?, Type = ?, EmapID = ?, "
                           "LinkMapID = ?, Name = ?, ColorName = ? WHERE ID = ?");
        update.values << kxSqlInt(object.LinkMapID) << kxSqlText(object.Name) << kxSqlText(object.ColorName);
    } else {
        return false;
    }
    // WHERE ID is the last placeholder, so the id is appended after the values of the kind: ninth
    // for a hot spot, eighth for a hot region.
    update.values << kxSqlInt(object.ID);
    bool result = false;
    // Reports the outcome of the statement only; the number of rows changed is not looked at.
    wrap->sendSqlexec(update, [&result](QSqlQuery *query, bool ok) { result = query && ok; });
    return result;
}

bool KXEmapObjectTable::deleteEmapObject(const KXEmapObject &object)
{
    // Only the id goes into the queued statement, so the caller may free the object right after
    // the call. The return value does not tell whether the row was deleted.
    if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
        wrap->postSqlexec({QStringLiteral("DELETE FROM TEmapObject WHERE ID = ?"), {kxSqlInt(object.ID)}});
    return true;
}

void KXEmapObjectTable::deleteChannelObjects(const QList<quint64> &channelIds)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || channelIds.isEmpty())
        return;
    // The list is captured by value because the callback runs after this method has returned. The
    // deletes run inside the callback, so they share one savepoint.
    wrap->postSqlexec([channelIds](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        if (!db || !db->beginSavepoint("kxemapchannels"))
            return;
        bool done = true;
        for (quint64 id : channelIds) {
            // The first failed delete ends the loop, and endSavepoint is then told false, so the
            // channels lose their hot spots together or not at all. Type = 0 spares the hot
            // regions.
            done = db->execSql(
                {QStringLiteral("DELETE FROM TEmapObject WHERE Type = 0 AND ChannelID = ?"), {kxSqlInt(id)}});
            if (!done)
                break;
        }
        if (!db->endSavepoint("kxemapchannels", done) || !done)
            KXDebugLine() << "hot spots of deleted channels kept:" << channelIds.size() << "channels";
    });
}

void KXEmapObjectTable::getEmapObjectsByEmapID(quint64 mapId, QList<KXEmapObject *> &objects)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // Taken before the call, since inside the callback the current thread would be the database
    // thread.
    QThread *owner = QThread::currentThread();
    wrap->sendSqlexec({kSelectObjects + QStringLiteral(" WHERE EmapID = ? ORDER BY ID"), {kxSqlInt(mapId)}},
                      [&objects, owner](QSqlQuery *query, bool ok) {
                          if (query && ok)
                              readObjects(query, objects, owner);
                      });
}

void KXEmapObjectTable::getALlEmapObjects(QList<KXEmapObject *> &objects, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    QThread *owner = QThread::currentThread();
    // The receiver may be destroyed while the read is still queued; the QPointer then yields null
    // instead of a stale address.
    QPointer<QObject> answerTo(receiver);
    // Hot regions are inserted without a ChannelID, so this condition leaves them out. The
    // callback holds objects by reference, so the caller's list has to exist until the answer
    // arrives.
    wrap->postSqlexec({kSelectObjects + QStringLiteral(" WHERE ChannelID NOTNULL ORDER BY ID"), {}},
                      [&objects, owner, answerTo](QSqlQuery *query, bool ok) {
                          if (query && ok)
                              readObjects(query, objects, owner);
                          // Sent after the list is filled, and on failure too, so a waiting
                          // receiver gets an answer either way.
                          kxgroupTable::notifyUI(KXEvDbEmapObject, KXDbOpQuery, ok, answerTo.data(), nullptr);
                      });
}

quint64 KXEmapObjectTable::getEmapIdFromChannelID(quint64 channelId)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return 0;
    quint64 mapId = 0;
    wrap->sendSqlexec({QStringLiteral("SELECT EmapID FROM TEmapObject WHERE ChannelID = ? ORDER BY ID"),
                       {kxSqlInt(channelId)}},
                      [&mapId](QSqlQuery *query, bool ok) {
                          if (!query || !ok)
                              return;
                          // Each row overwrites the one before, so the highest object id decides:
                          // objects 3 on map 5 and 8 on map 2 give 2.
                          while (query->next())
                              mapId = query->value(0).toULongLong();
                      });
    return mapId;
}

void KXEmapObjectTable::repairEmapObjTable(QSqlQuery *query)
{
    if (!query)
        return;
    // Selecting a missing column fails, which is the test for it. An empty table still passes when
    // it has the column, because only the execution counts and no row is read.
    const bool hasColumn = query->exec(QStringLiteral("SELECT picType FROM TEmapObject LIMIT 1"));
    // Ends the probe before the same query object goes on to alter the table.
    query->finish();
    if (hasColumn)
        return;
    // An added column is NULL in existing rows, so the update follows to give them icon kind 0. It
    // is skipped when the column could not be added.
    if (query->exec(QStringLiteral("ALTER TABLE TEmapObject ADD picType INTEGER")))
        query->exec(QStringLiteral("UPDATE TEmapObject SET picType = 0"));
    query->finish();
}
