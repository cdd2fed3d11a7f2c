#pragma once

#include <QList>
#include <QObject>

class KXCruisePlan;

/** Accessor of the plan table TCruisePlan. Holds nothing between calls; made on the stack for each call.
 *  Every call but the deletion waits for the database thread; names are bound values, stored as typed.
 *  Thread: not the database thread. */
class KXCruisePlanTable : public QObject
{
    Q_OBJECT
public:
    explicit KXCruisePlanTable(QObject *parent = nullptr);
    ~KXCruisePlanTable() override;

    /** Inserts the plan's name and default flag and gives the plan its id. True when the id is above 0. */
    bool addCruisePlan(KXCruisePlan &plan);
    /** Stores the plan's name. Returns whether the UPDATE ran and found the row. */
    bool modCruisePlan(KXCruisePlan &plan);
    /** Queues the deletion of the plan row. */
    void delCruisePlan(qint64 id);
    /** Queues the deletion of the cells of every view of the plan (before its views go). */
    void delPlanViewCells(qint64 planId);
    /** Queues the deletion of the cells of one view (before the view goes). */
    void delViewCells(qint64 viewId);
    /** Appends every stored plan, by ascending id, without views; the list is untouched when the read
     *  fails. Ownership: the caller deletes the plans. */
    void getCruisePlans(QList<KXCruisePlan *> &plans);
};
