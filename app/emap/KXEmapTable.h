#pragma once

#include <QList>
#include <QObject>

class KXEmap;

/** Accessor of TEmap, the maps. Holds nothing between calls; make one around a call.
 *  Every statement runs on the database thread in the order issued. The waiting calls return once their
 *  statement has run; the queued ones return at once and answer a receiver with a posted QDataBaseEvent
 *  (KXEvDbEmap) where they answer at all; a null receiver gets nothing. Values are bound, never pasted into
 *  the statement; coordinates are stored with six significant digits (storedCoordinate).
 *  Thread: not the database thread. */
class KXEmapTable : public QObject
{
    Q_OBJECT
public:
    explicit KXEmapTable(QObject *parent = nullptr);
    ~KXEmapTable() override;

    /** A coordinate or zoom as the tables store it: rounded to six significant digits. */
    static double storedCoordinate(double value);

    /** Inserts the map's name and path (the view left empty, read back as 0) and gives the map its new id.
     *  Returns false for a null map or a failed insert (the id is then unchanged). Blocks: until stored. */
    bool addEmapForPath(KXEmap *map);
    /** Queues the insert of every field; on success the map's id is set on the database thread, then
     *  KXEvDbEmap, KXDbOpAdd with the outcome follows to receiver. map must outlive the answer. */
    void addEmap(KXEmap *map, QObject *receiver);
    /** Writes name, path and view of the map's row. Returns whether the update succeeded. Blocks. */
    bool modifyEmap(const KXEmap &map);
    /** Queues the deletion of the map with, in the same transaction, its objects and the hot regions of
     *  other maps that lead to it: either all go or nothing does. Blocks: no. */
    void deleteEmap(const KXEmap &map);
    /** Queues the read of every map into maps (new records without parent, owned by the caller and living
     *  on the calling thread), then KXEvDbEmap, KXDbOpQuery with the outcome to receiver. The caller leaves
     *  maps alone until that answer. */
    void getEmaps(QList<KXEmap *> &maps, QObject *receiver);
    /** As getEmaps, for the maps that a new hot region on map mapId may lead to: every map except that map
     *  and the maps its hot regions lead to already. */
    void getLinkedEmaps(int mapId, QList<KXEmap *> &maps, QObject *receiver);
};
