/*
 * Keeps the strategies and schedule rows in memory and brings changes to them into the database.
 * init() reads both on the database thread, then hops to the application's thread, where loaded()
 * swaps the lists in and the receiver is answered. Look-ups copy out under the mutex. Database
 * writes and pop-ups happen with the mutex released, so a slow write does not hold up a look-up
 * from another thread.
 */
#include "localrecordscheduleModelMng.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QMutexLocker>
#include <QPointer>

#include "KXLocalRecordScheduleTable.h"
#include "KXLocalRecordStrategyTable.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "settings/kxDataBase.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"

namespace {
constexpr int kTextDefaultName = 502;
constexpr int kTextNotSaved = 1075;
constexpr int kTextInvalidItem = 113;
constexpr int kListRowHeight = 25;
} // namespace

localrecordscheduleModelMng::localrecordscheduleModelMng(QObject *parent) : QObject(parent) {}

localrecordscheduleModelMng::~localrecordscheduleModelMng() = default;

void localrecordscheduleModelMng::init(QObject *receiver)
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (!wrap) {
        // postEvent() takes ownership of the event, so it is not deleted here.
        if (receiver) // answered all the same, so that a start-up waiting for it goes on
            QCoreApplication::postEvent(
                receiver, new QDataBaseEvent(KXEvDbLocalRecordSchedule, KXDbOpQuery, false, receiver));
        return;
    }
    // Either object may be destroyed while the read is waiting. The guards are tested in the
    // queued call, not on the database thread.
    const QPointer<localrecordscheduleModelMng> self(this);
    const QPointer<QObject> answerTo(receiver);
    wrap->postSqlexec([self, answerTo, app]() {
        kxDataBase *db = kxDataBase::registered();
        const QList<KXLocalRecordStrategy> strategies = KXLocalRecordStrategyTable::getAllStrategys(db);
        bool ok = false;
        const QList<KXLocalRecordPlan> plans = KXLocalRecordScheduleTable::getAllLocalRecordPlans(db, &ok);
        // The lists are taken and the answer given on the store's thread, where store and receiver go.
        QMetaObject::invokeMethod(
            app,
            [self, answerTo, strategies, plans, ok] {
                // The lists go in before the answer is posted, so the receiver finds them in
                // place. A receiver is answered even when this store is gone.
                if (self)
                    self->loaded(strategies, plans);
                if (answerTo)
                    QCoreApplication::postEvent(
                        answerTo.data(),
                        new QDataBaseEvent(KXEvDbLocalRecordSchedule, KXDbOpQuery, ok, answerTo.data()));
            },
            Qt::QueuedConnection);
    });
}

void localrecordscheduleModelMng::loaded(const QList<KXLocalRecordStrategy> &strategies,
                                         const QList<KXLocalRecordPlan> &plans)
{
    // One lock covers both assignments, so no reader sees new strategies beside old plans while
    // holding the mutex.
    QMutexLocker lock(&m_mutex);
    m_strategies = strategies;
    m_plans = plans;
}

int localrecordscheduleModelMng::count() const
{
    // The number may be outdated once the lock is released; a look-up by index therefore checks
    // its range again.
    QMutexLocker lock(&m_mutex);
    return m_strategies.size();
}

bool localrecordscheduleModelMng::getLocalRecordStrategy(int index, KXLocalRecordStrategy *out) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= m_strategies.size())
        return false;
    // A null out turns the call into a mere check that the index exists.
    if (out)
        *out = m_strategies.at(index);
    return true;
}

bool localrecordscheduleModelMng::SearchLocalRecordStrategyById(quint64 id, KXLocalRecordStrategy *out) const
{
    QMutexLocker lock(&m_mutex);
    for (const KXLocalRecordStrategy &strategy : m_strategies) {
        if (strategy.ID == id) {
            if (out)
                *out = strategy;
            return true;
        }
    }
    return false;
}

QList<KXLocalRecordStrategy> localrecordscheduleModelMng::strategies() const
{
    QMutexLocker lock(&m_mutex);
    // The copy shares its data until one side changes, so handing out the whole list is cheap and
    // later edits do not show in it.
    return m_strategies;
}

QList<KXLocalRecordPlan> localrecordscheduleModelMng::getLocalRecordPlans() const
{
    QMutexLocker lock(&m_mutex);
    return m_plans;
}

bool localrecordscheduleModelMng::addRecordStratrgy(const QString &name, KXLocalRecordStrategy *out)
{
    KXLocalRecordStrategy strategy(name);
    // Stored first, so that a strategy the database refused does not enter the list.
    if (!KXLocalRecordStrategyTable().addRecordStrategy(strategy)) {
        Msg() << LoadStringFromID(kTextNotSaved);
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_strategies.append(strategy);
    }
    if (out)
        *out = strategy;
    return true;
}

bool localrecordscheduleModelMng::delRecordStratrgy(int index)
{
    quint64 id = 0;
    {
        QMutexLocker lock(&m_mutex);
        // Range check, removal and reading the id share one lock, so the index cannot shift
        // between them. An index of -1 carries the failure out of the block.
        if (index >= 0 && index < m_strategies.size())
            id = m_strategies.takeAt(index).ID;
        else
            index = -1;
    }
    if (index < 0) {
        // Shown after the lock is released: the mutex is not recursive, and a call back into
        // count() while it was held would deadlock.
        Msg() << LoadStringFromID(kTextInvalidItem);
        return false;
    }
    // The list has already lost the entry here; the result does not depend on the row's deletion.
    KXLocalRecordStrategyTable().delRecordStrategy(id);
    return true;
}

int localrecordscheduleModelMng::changescheduleStrategysToListWidget(QListWidget *list)
{
    // count() and strategies() lock for themselves, so this method must not hold the mutex. If the
    // default cannot be stored, the list stays empty and 0 is returned.
    if (count() == 0)
        addRecordStratrgy(LoadStringFromID(kTextDefaultName).arg(1));
    const QList<KXLocalRecordStrategy> all = strategies();
    if (list) {
        for (const KXLocalRecordStrategy &strategy : all) {
            // Passing list as parent appends the item and gives it to the widget. Existing items
            // are kept, so a widget row matches a strategy index only if the widget was empty
            // before.
            auto *item = new QListWidgetItem(strategy.Name, list);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            item->setSizeHint(QSize(0, kListRowHeight));
        }
    }
    return all.size();
}

bool localrecordscheduleModelMng::SaveLocalRecordConfig(const KXLocalRecordStrategy &strategy)
{
    if (!KXLocalRecordStrategyTable().modifyRecordStrategy(strategy))
        return false;
    QMutexLocker lock(&m_mutex);
    // Matched by id rather than index, since entries may have moved. When the id is no longer in
    // the list, the row counts as written and the list stays as it is.
    for (KXLocalRecordStrategy &kept : m_strategies) {
        if (kept.ID == strategy.ID) {
            kept = strategy;
            break;
        }
    }
    return true;
}
