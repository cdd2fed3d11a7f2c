/*
 * Turns calls on maps into bound SQL statements on TEmap and hands them to DataBaseWrap, whose
 * callbacks run on the database thread. Calls that need a result at once use sendSqlexec and let
 * the callback fill a local variable; the others use postSqlexec, and the reads and addEmap then
 * report through kxgroupTable::notifyUI. Both reads share one path: postMapRead queues the
 * statement, readMaps builds the records, and the answer goes out last. Data passed by pointer or
 * reference must stay alive until that answer.
 */
#include "KXEmapTable.h"

#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "KXEmap.h"
#include "devices/kxgroupTable.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "settings/kxDataBase.h"

namespace {

// readMaps fetches these columns by position, 0 for ID up to 7 for Height, so a change of order or
// number here must be made there too.
const QString kMapColumns =
    QStringLiteral("ID, Name, Path, ZoomRate, CoordinateX, CoordinateY, Width, Height");

// Reads the rows into new records of owner's thread.
void readMaps(QSqlQuery *query, QList<KXEmap *> &maps, QThread *owner)
{
    while (query->next()) {
        auto *map = new KXEmap();
        map->ID = query->value(0).toULongLong();
        map->Name = query->value(1).toString();
        map->Path = query->value(2).toString();
        map->ZoomRate = query->value(3).toDouble();
        map->CoordinateX = query->value(4).toDouble();
        map->CoordinateY = query->value(5).toDouble();
        map->Width = query->value(6).toDouble();
        map->Height = query->value(7).toDouble();
        // The record is created on the database thread, and Qt lets an object be pushed to another
        // thread only from the one it lives in, so the move has to happen here.
        map->moveToThread(owner);
        maps.append(map);
    }
}

// Queues statement; its rows go into maps, then the answer to receiver.
void postMapRead(const KXSqlStatement &statement, QList<KXEmap *> &maps, QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // Taken before queuing, because inside the callback the current thread would be the database
    // thread.
    QThread *owner = QThread::currentThread();
    // Becomes null when the receiver is destroyed while the statement still waits; a null receiver
    // gets no answer.
    QPointer<QObject> answerTo(receiver);
    // The list is captured by reference and filled before the answer is posted, so a receiver that
    // waits for the answer finds it complete. After a failed read the list is unchanged and the
    // answer carries false.
    wrap->postSqlexec(statement, [&maps, owner, answerTo](QSqlQuery *query, bool ok) {
        if (query && ok)
            readMaps(query, maps, owner);
        kxgroupTable::notifyUI(KXEvDbEmap, KXDbOpQuery, ok, answerTo.data(), nullptr);
    });
}

// The order must match the placeholders from ZoomRate to Height in both the INSERT of addEmap and
// the UPDATE of modifyEmap.
QVariantList viewValues(const KXEmap &map)
{
    return {KXEmapTable::storedCoordinate(map.ZoomRate), KXEmapTable::storedCoordinate(map.CoordinateX),
            KXEmapTable::storedCoordinate(map.CoordinateY), KXEmapTable::storedCoordinate(map.Width),
            KXEmapTable::storedCoordinate(map.Height)};
}

} // namespace

KXEmapTable::KXEmapTable(QObject *parent) : QObject(parent) {}

KXEmapTable::~KXEmapTable() = default;

double KXEmapTable::storedCoordinate(double value)
{
    // Goes through text with six significant digits: 123.456789 becomes 123.457, and 1234567.8
    // becomes 1234570. The digits count from the first non-zero one, not from the decimal point.
    return QString::number(value, 'g', 6).toDouble();
}

bool KXEmapTable::addEmapForPath(KXEmap *map)
{
    DataBaseWrap *wrap = map ? DataBaseWrap::getDbWrap() : nullptr;
    if (!wrap)
        return false;
    bool stored = false;
    // Capturing the local flag by reference works only because sendSqlexec returns after the
    // callback has run; a queued call would write to a dead variable.
    wrap->sendSqlexec({QStringLiteral("INSERT INTO TEmap(Name, Path) VALUES(?, ?)"),
                       {kxSqlText(map->Name), kxSqlText(map->Path)}},
                      [map, &stored](QSqlQuery *query, bool ok) {
                          if (!query || !ok)
                              return;
                          map->ID = query->lastInsertId().toULongLong();
                          stored = true;
                      });
    return stored;
}

void KXEmapTable::addEmap(KXEmap *map, QObject *receiver)
{
    DataBaseWrap *wrap = map ? DataBaseWrap::getDbWrap() : nullptr;
    if (!wrap)
        return;
    QVariantList values{kxSqlText(map->Name), kxSqlText(map->Path)};
    values << viewValues(*map);
    QPointer<QObject> answerTo(receiver);
    wrap->postSqlexec(
        {QStringLiteral("INSERT INTO TEmap(Name, Path, ZoomRate, CoordinateX, CoordinateY, Width, "
                        "Height) VALUES(?, ?, ?, ?, ?, ?, ?)"),
         values},
        [map, answerTo](QSqlQuery *query, bool ok) {
            // On failure the id keeps its old value, but the receiver is still answered, with
            // false.
            if (query && ok)
                map->ID = query->lastInsertId().toULongLong();
            kxgroupTable::notifyUI(KXEvDbEmap, KXDbOpAdd, ok, answerTo.data(), nullptr);
        });
}

bool KXEmapTable::modifyEmap(const KXEmap &map)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    QVariantList values{kxSqlText(map.Name), kxSqlText(map.Path)};
    // The id comes last because its placeholder stands in the WHERE clause, after the seven SET
    // values.
    values << viewValues(map) << kxSqlInt(map.ID);
    bool result = false;
    // An UPDATE that matches no row is still a successful statement, so true does not prove that
    // the map's row existed.
    wrap->sendSqlexec({QStringLiteral("UPDATE TEmap SET Name = ?, Path = ?, ZoomRate = ?, CoordinateX = ?, "
                                      "CoordinateY = ?, Width = ?, Height = ? WHERE ID = ?"),
                       values},
                      [&result](QSqlQuery *query, bool ok) { result = query && ok; });
    return result;
}

void KXEmapTable::deleteEmap(const KXEmap &map)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return;
    // Copied out now, so the queued callback never touches map, which the caller may destroy as
    // soon as this returns.
    const QVariant id = kxSqlInt(map.ID);
    // Objects left behind would come back on a later map given the same id, and their channels would stay
    // marked as placed.
    wrap->postSqlexec([id](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        if (!db || !db->beginSavepoint("kxemapdelete"))
            return;
        // The && skips the second deletion when the first fails, and done then tells endSavepoint
        // to undo. For map 3 the first statement removes the objects placed on map 3 and the Type
        // 1 objects elsewhere whose LinkMapID is 3.
        const bool done =
            db->execSql(
                {QStringLiteral("DELETE FROM TEmapObject WHERE EmapID = ? OR (Type = 1 AND LinkMapID = ?)"),
                 {id, id}}) &&
            db->execSql({QStringLiteral("DELETE FROM TEmap WHERE ID = ?"), {id}});
        if (!db->endSavepoint("kxemapdelete", done) || !done)
            KXDebugLine() << "e-map deletion undone, map" << id.toLongLong();
    });
}

void KXEmapTable::getEmaps(QList<KXEmap *> &maps, QObject *receiver)
{
    postMapRead({QStringLiteral("SELECT %1 FROM TEmap ORDER BY ID").arg(kMapColumns), {}}, maps, receiver);
}

void KXEmapTable::getLinkedEmaps(int mapId, QList<KXEmap *> &maps, QObject *receiver)
{
    // With maps 1, 2, 5 and 7 and a hot region from 2 to 5, a call for map 2 yields 1 and 7. The
    // IS NOT NULL test matters: a single NULL in the inner list would keep NOT IN from ever being
    // true, and no map would be offered.
    postMapRead(
        {QStringLiteral("SELECT %1 FROM TEmap a WHERE a.ID NOT IN (SELECT b.LinkMapID FROM TEmapObject b "
                        "WHERE b.EmapID = ? AND b.Type = 1 AND b.LinkMapID IS NOT NULL) AND a.ID <> ? "
                        "ORDER BY a.ID")
             .arg(kMapColumns),
         {QVariant(mapId), QVariant(mapId)}},
        maps, receiver);
}
