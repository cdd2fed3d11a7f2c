#pragma once

#include <QList>

#include "KXLocalRecordStrategy.h"

class kxDataBase;

/** The stored strategies (table TLocalRecordStrategy). Every value is bound, so a name is stored as typed.
 *  Thread: any but the database thread, except getAllStrategys with a connection. */
class KXLocalRecordStrategyTable
{
public:
    /** Every stored strategy in row order. Blocks. */
    QList<KXLocalRecordStrategy> getAllStrategys();
    /** The same on the database thread with its connection. */
    static QList<KXLocalRecordStrategy> getAllStrategys(kxDataBase *db);
    /** Stores a new strategy; its ID becomes the row's. Returns whether the ID is not 0. Blocks. */
    bool addRecordStrategy(KXLocalRecordStrategy &strategy);
    /** Queues the deletion of a strategy's row. */
    void delRecordStrategy(quint64 id);
    /** Writes every field of a stored strategy. Returns whether the statement ran. Blocks. */
    bool modifyRecordStrategy(const KXLocalRecordStrategy &strategy);
};
