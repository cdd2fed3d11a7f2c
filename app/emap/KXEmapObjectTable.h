#pragma once

#include <QList>
#include <QObject>

class KXEmapObject;
class QSqlQuery;

/** Accessor of TEmapObject, the objects placed on the maps. Holds nothing between calls; make one around a
 *  call. Statements run on the database thread in the order issued, waiting and queued alike. Values are
 *  bound; coordinates are stored with six significant digits. A hot spot row has no LinkMapID, a hot region
 *  row no ChannelID. Thread: not the database thread (except repairEmapObjTable). */
class KXEmapObjectTable : public QObject
{
    Q_OBJECT
public:
    explicit KXEmapObjectTable(QObject *parent = nullptr);
    ~KXEmapObjectTable() override;

    /** Inserts a hot spot or hot region and gives the object its new id. Returns false for another Type or
     *  a failed insert (the id is then unchanged). Blocks: until stored. */
    bool addEmapObject(KXEmapObject *object);
    /** Writes the object's row (found by its id). Returns whether the update succeeded; false for a Type
     *  other than hot spot or hot region. Blocks. */
    bool modifyEmapObject(const KXEmapObject &object);
    /** Queues the deletion of the object's row; returns true. */
    bool deleteEmapObject(const KXEmapObject &object);
    /** Queues the deletion of every hot spot of the channels, in one transaction. Blocks: no. */
    void deleteChannelObjects(const QList<quint64> &channelIds);
    /** Appends the objects of map mapId, hot spots and hot regions (new records without parent, owned by the
     *  caller). Nothing on failure. Blocks. */
    void getEmapObjectsByEmapID(quint64 mapId, QList<KXEmapObject *> &objects);
    /** Queues the read of every hot spot into objects (records living on the calling thread, owned by the
     *  caller), then KXEvDbEmapObject, KXDbOpQuery with the outcome to receiver (also for no rows). The
     *  caller leaves objects alone until that answer. */
    void getALlEmapObjects(QList<KXEmapObject *> &objects, QObject *receiver);
    /** The map of the channel's hot spot read last; 0 when there is none or the read failed. Blocks. */
    quint64 getEmapIdFromChannelID(quint64 channelId);

    /** Adds the icon kind column (0 in every row) to an object table that lacks it; a table that has it is
     *  left as it is. Runs on query, directly (the start-up repair on the database thread). */
    static void repairEmapObjTable(QSqlQuery *query);
};
