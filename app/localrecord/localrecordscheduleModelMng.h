#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

#include "KXLocalRecord.h"
#include "KXLocalRecordStrategy.h"

class QListWidget;

/** The one in-memory list of local record strategies and of the schedule rows read at start.
 *  The strategies are kept under the store's mutex and handed out as copies, so the recorder's look-ups
 *  from its own thread stay valid while the editor deletes or changes a strategy.
 *  Thread: GUI thread, except the look-ups (any). */
class localrecordscheduleModelMng : public QObject
{
    Q_OBJECT
public:
    explicit localrecordscheduleModelMng(QObject *parent = nullptr);
    ~localrecordscheduleModelMng() override;

    /** Reads the strategies and the schedule rows again on the database thread; once both lists are in
     *  place, receiver (when still there) gets a QDataBaseEvent KXEvDbLocalRecordSchedule, operation
     *  query, with whether the schedule rows were read. Blocks: no. */
    void init(QObject *receiver);

    /** The number of strategies. */
    int count() const;
    /** Copies the strategy at index into out. Returns false for an index out of range. */
    bool getLocalRecordStrategy(int index, KXLocalRecordStrategy *out) const;
    /** Copies the first strategy with this id into out. Returns false when there is none. */
    bool SearchLocalRecordStrategyById(quint64 id, KXLocalRecordStrategy *out) const;
    /** Every strategy, copied. */
    QList<KXLocalRecordStrategy> strategies() const;
    /** The schedule rows read by the last init. */
    QList<KXLocalRecordPlan> getLocalRecordPlans() const;

    /** Stores a new strategy with the defaults and the name and appends it; copies it into out.
     *  Returns false (after the pop-up of text 1075) when it could not be stored. */
    bool addRecordStratrgy(const QString &name, KXLocalRecordStrategy *out = nullptr);
    /** Deletes the strategy at index from the list and queues its row's deletion. Returns false (after
     *  the pop-up of text 113) for an index out of range. The schedule rows that name it stay. */
    bool delRecordStratrgy(int index);
    /** Makes the default strategy when there is none, then lists the strategies' names in list.
     *  Returns the number of strategies. */
    int changescheduleStrategysToListWidget(QListWidget *list);
    /** Stores the strategy's fields and, on success, takes them into the list. Returns whether the row
     *  was written. */
    bool SaveLocalRecordConfig(const KXLocalRecordStrategy &strategy);

private:
    void loaded(const QList<KXLocalRecordStrategy> &strategies, const QList<KXLocalRecordPlan> &plans);

    mutable QMutex m_mutex;
    QList<KXLocalRecordStrategy> m_strategies;
    QList<KXLocalRecordPlan> m_plans;
};

/** The name under which the service registry keeps the store. */
constexpr const char *kxServiceName(const localrecordscheduleModelMng *)
{
    return "kx_LocalrecSchMng";
}
