// The strategy store on a real database file, checked with sqlite3: the default strategy of an empty
// table, the 336-byte plan through its seven day texts, names stored as typed, the schedule rows, and
// look-ups from another thread while strategies are deleted.
#include <QListWidget>

#include <atomic>
#include <thread>

#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordScheduleTable.h"
#include "localrecord/KXLocalRecordStrategyTable.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "support/StoreFixture.h"
#include "widgets/CXmlLanguage.h"

using namespace kxlocalrecord_test;

namespace {

// Checks the store and its two tables by writing through one path and reading through another: the
// sql() helper sees the raw rows, and a freshly loaded store sees what a restart would. Loading is
// asynchronous, so DbAnswers receives the posted result and the tests wait for it before they look
// at the store. Some deletions are queued, and a following query on the same table class serves as
// a barrier before the rows are read. StrategyStore covers the strategies and their plans,
// ScheduleRows the rows that tie channels to them.
const char kRowColumns[] =
    "Name, LocalRecordStreamType, RecordType, TemplateType, SundayPlan, MondayPlan, "
    "TuesdayPlan, WednesdayPlan, ThursdayPlan, FridayPlan, SaturdayPlan, switchFileTime";

// The stored text of a day without recording: 48 zeros, each with its comma, the last one
// included.
QString zeroDay()
{
    return QStringLiteral("0,").repeated(48);
}

// Stands in for the object that is told when a database operation ends. The result arrives as a
// custom event, so it is recorded when the event loop runs; custom events of another type are
// passed over.
class DbAnswers : public QObject
{
public:
    QList<QPair<int, bool>> got;

protected:
    void customEvent(QEvent *event) override
    {
        if (auto *db = dynamic_cast<QDataBaseEvent *>(event))
            got << qMakePair(db->m_nOperation, db->m_bSuccess);
    }
};

class StrategyStore : public StoreFixture
{
protected:
    /** Loads the store as the start-up does and waits for its answer. */
    void load(localrecordscheduleModelMng &store)
    {
        DbAnswers answers;
        store.init(&answers);
        // The answer goes to a local object, so the helper must not return before it has arrived.
        // A failed ASSERT here leaves the helper, not the test that called it.
        ASSERT_TRUE(waitFor([&] { return !answers.got.isEmpty(); }));
        EXPECT_EQ(answers.got.first(), qMakePair(int(KXDbOpQuery), true));
    }
    QString row(quint64 id) const
    {
        // The columns come back in the order of kRowColumns, joined by "|".
        return sql(QStringLiteral("SELECT %1 FROM TLocalRecordStrategy WHERE ID = %2")
                       .arg(QLatin1String(kRowColumns))
                       .arg(id));
    }
};

TEST_F(StrategyStore, AnEmptyTableGetsOneDefaultStrategyWhenListed)
{
    localrecordscheduleModelMng store;
    load(store);
    // Loading an empty table creates no strategy; the default appears when the strategies are put
    // into a list, and the call returns how many there are.
    EXPECT_EQ(store.count(), 0);
    QListWidget list;
    EXPECT_EQ(store.changescheduleStrategysToListWidget(&list), 1);
    ASSERT_EQ(list.count(), 1);
    const QString name = LoadStringFromID(502).arg(1);
    EXPECT_EQ(list.item(0)->text(), name);
    EXPECT_EQ(list.item(0)->sizeHint().height(), 25);

    KXLocalRecordStrategy stored;
    ASSERT_TRUE(store.getLocalRecordStrategy(0, &stored));
    EXPECT_NE(stored.ID, 0u);
    QStringList days;
    for (int day = 0; day < 7; ++day)
        days << zeroDay();
    // Read column by column: stream type 1, record type 0, template type 0, seven empty days, and
    // 30 for switchFileTime.
    EXPECT_EQ(row(stored.ID), QStringLiteral("%1|1|0|0|%2|30").arg(name, days.join(QLatin1Char('|'))));

    // A second listing finds it and makes no other.
    QListWidget again;
    EXPECT_EQ(store.changescheduleStrategysToListWidget(&again), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TLocalRecordStrategy")), QStringLiteral("1"));
}

TEST_F(StrategyStore, APlanRoundTripsItsBytesThroughTheDayTexts)
{
    localrecordscheduleModelMng store;
    KXLocalRecordStrategy strategy;
    ASSERT_TRUE(store.addRecordStratrgy(QStringLiteral("week"), &strategy));
    // Cell 0 would be 0 and cell 1 is 7 % 4 = 3. Monday's first cell, 48, is (336 + 1) % 4 = 1, so
    // it differs from Sunday's and a swapped day would show.
    for (int i = 0; i < KXLocalRecordStrategy::kPlanBytes; ++i)
        strategy.plan[i] = char((i * 7 + i / 48) % 4); // every cell value 0..3, differing per day
    // The first and last byte get values that the formula does not give there (it yields 0 and 3),
    // so a loss at either end of the plan is noticed.
    strategy.plan[0] = 3;
    strategy.plan[KXLocalRecordStrategy::kPlanBytes - 1] = 2;
    strategy.switchFileTime = 45;
    strategy.LocalRecordStreamType = 0;
    ASSERT_TRUE(store.SaveLocalRecordConfig(strategy));

    // The Sunday text as another reader sees it.
    QString sunday;
    // Built here from the bytes, so the stored text is compared with the format itself and not
    // with the store's own conversion.
    for (int cell = 0; cell < 48; ++cell)
        sunday += QString::number(quint8(strategy.plan.at(cell))) + QLatin1Char(',');
    EXPECT_EQ(
        sql(QStringLiteral("SELECT SundayPlan FROM TLocalRecordStrategy WHERE ID = %1").arg(strategy.ID)),
        sunday);

    // A second store has to read the database, so the comparison cannot be satisfied by what the
    // first one still holds in memory.
    localrecordscheduleModelMng fresh;
    load(fresh);
    KXLocalRecordStrategy read;
    ASSERT_TRUE(fresh.SearchLocalRecordStrategyById(strategy.ID, &read));
    EXPECT_EQ(read.plan.size(), KXLocalRecordStrategy::kPlanBytes);
    EXPECT_EQ(read.plan, strategy.plan);
    EXPECT_EQ(read.switchFileTime, 45);
    EXPECT_EQ(read.LocalRecordStreamType, 0);
}

TEST_F(StrategyStore, DayTextsAreReadCellByCell)
{
    struct Case
    {
        const char *why;
        QString sunday;
        QList<int> firstCells;
    };
    // 300 is 256 + 44, so 44 remains. 70000 would leave 112 and -1 would leave 255 by the same
    // rule, but both give 0: a value outside the accepted number range counts as unreadable, like
    // letters do.
    const Case cases[] = {
        {"300 keeps its low byte", QStringLiteral("300,1,2,3,"), {44, 1, 2, 3, 0}},
        {"letters and an overflow give 0", QStringLiteral("1,abc,70000,-1,3,"), {1, 0, 0, 0, 3}},
        {"short text leaves the rest 0", QStringLiteral("2"), {2, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Written directly, since the store itself would not produce such texts. Monday gets 49
        // values, one more than a day has.
        sql(QStringLiteral(
                "DELETE FROM TLocalRecordStrategy; INSERT INTO TLocalRecordStrategy (Name, SundayPlan, "
                "MondayPlan) VALUES ('s', '%1', '%2')")
                .arg(c.sunday, QStringLiteral("9,").repeated(49)));
        const QList<KXLocalRecordStrategy> all = KXLocalRecordStrategyTable().getAllStrategys();
        ASSERT_EQ(all.size(), 1);
        const QByteArray &plan = all.first().plan;
        ASSERT_EQ(plan.size(), KXLocalRecordStrategy::kPlanBytes);
        for (int cell = 0; cell < c.firstCells.size(); ++cell)
            EXPECT_EQ(quint8(plan.at(cell)), c.firstCells.at(cell)) << "cell " << cell;
        EXPECT_EQ(plan.mid(48, 48), QByteArray(48, 9)) << "Monday: the 49th value is never read";
        // Tuesday begins at 2 * 48 = 96. The 240 bytes from there on are zero, so Monday's extra
        // value has not spilled into the next day.
        EXPECT_EQ(plan.mid(96), QByteArray(240, 0));
    }
}

TEST_F(StrategyStore, ANameWithAStatementInItIsStoredAsTyped)
{
    // The quote would end an SQL text literal if the name were pasted into the statement. As a
    // bound value it is plain data, and the row has to hold the same characters.
    const QString name = QStringLiteral("x'); DROP TABLE TUser;--");
    localrecordscheduleModelMng store;
    KXLocalRecordStrategy strategy;
    ASSERT_TRUE(store.addRecordStratrgy(name, &strategy));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TLocalRecordStrategy WHERE ID = %1").arg(strategy.ID)),
              name);
    // The first check covered the insert; this one sends another quote through the update.
    strategy.Name = name + QStringLiteral("'2");
    EXPECT_TRUE(store.SaveLocalRecordConfig(strategy));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TLocalRecordStrategy WHERE ID = %1").arg(strategy.ID)),
              strategy.Name);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'TUser'")),
              QStringLiteral("1"));
    localrecordscheduleModelMng fresh;
    load(fresh);
    ASSERT_EQ(fresh.count(), 1);
    EXPECT_EQ(fresh.strategies().first().Name, strategy.Name);
}

TEST_F(StrategyStore, DeletingByPositionKeepsTheOthersInOrder)
{
    localrecordscheduleModelMng store;
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(store.addRecordStratrgy(QString::fromLatin1(name)));
    // Positions outside the list are refused on both sides and nothing is removed, so the three
    // names are still there for the next lines.
    EXPECT_FALSE(store.delRecordStratrgy(5));
    EXPECT_FALSE(store.delRecordStratrgy(-1));
    // The last position goes first, so position 0 still means "a" afterwards and "b" is what
    // remains.
    EXPECT_TRUE(store.delRecordStratrgy(2));
    EXPECT_TRUE(store.delRecordStratrgy(0));
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(store.strategies().first().Name, QStringLiteral("b"));
    KXLocalRecordStrategyTable().getAllStrategys(); // runs behind the queued deletions
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name) FROM TLocalRecordStrategy")),
              QStringLiteral("b"));
    KXLocalRecordStrategy none;
    // One strategy is left at position 0, so 1 is the first position past the end.
    EXPECT_FALSE(store.getLocalRecordStrategy(1, &none));
    EXPECT_FALSE(store.SearchLocalRecordStrategyById(9999, &none));
}

TEST_F(StrategyStore, LookUpsFromAnotherThreadWhileStrategiesAreDeleted)
{
    localrecordscheduleModelMng store;
    QList<quint64> ids;
    // The ids are complete before the thread starts and are not changed after that, so the thread
    // may read the list without a lock.
    for (int i = 0; i < 40; ++i) {
        KXLocalRecordStrategy strategy;
        ASSERT_TRUE(store.addRecordStratrgy(QStringLiteral("s%1").arg(i), &strategy));
        ids << strategy.ID;
    }
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    std::thread recorder([&] {
        KXLocalRecordStrategy copy;
        while (!done.load()) {
            for (quint64 id : ids) {
                // An id may be gone by now, which is fine. If the look-up succeeds, the copy has
                // to be whole: the full 336 bytes and the id that was asked for.
                if (store.SearchLocalRecordStrategyById(id, &copy) && copy.plan.size() == 336 &&
                    copy.ID == id)
                    ++found;
            }
        }
    });
    while (store.count() > 0) {
        // Deletes from the middle: of 40 strategies position 20 goes first, and with one left 1 /
        // 2 = 0 still hits it, so the loop ends.
        store.delRecordStratrgy(store.count() / 2);
        KXLocalRecordStrategy changed;
        // Also renames and saves the first strategy in each round while one is left, so look-ups
        // meet changed entries as well as removed ones.
        if (store.getLocalRecordStrategy(0, &changed)) {
            changed.Name += QLatin1Char('+');
            store.SaveLocalRecordConfig(changed);
        }
    }
    done = true;
    // The thread uses the store and the counters by reference, so it has to end before they do.
    recorder.join();
    EXPECT_GT(found.load(), 0);
}

// The channel items are children of m_owner, which deletes them with the fixture, so tests pass
// the raw pointers around freely.
class ScheduleRows : public StoreFixture
{
protected:
    kxChannelData *channel(quint64 id, int strategy, bool checked, bool started)
    {
        auto *item = new kxChannelData(&m_owner);
        item->setID(id);
        item->setLocalRecordPlanID(strategy);
        item->setLocalRecordCheck(checked ? Qt::Checked : Qt::Unchecked);
        item->setRecordStarted(started);
        return item;
    }
    QString rows() const
    {
        return sql(
            QStringLiteral("SELECT ChannelID, StrategyID, IsChecked, IsStart FROM TLocalRecordSchedule "
                           "ORDER BY ChannelID"));
    }
    QObject m_owner;
};

TEST_F(ScheduleRows, SavedModifiedReadAndDeleted)
{
    KXLocalRecordScheduleTable table;
    QList<bool> notified;
    QObject::connect(&table, &KXLocalRecordScheduleTable::dbSaveNotify, [&](int kind, bool ok) {
        EXPECT_EQ(kind, 0);
        notified << ok;
    });
    // Saving an empty map writes no row but is still answered, which is why two notifications are
    // expected below.
    table.saveLocalRecordSchedule({});
    QMap<quint64, kxChannelData *> channels{
        {9, channel(9, 4, true, true)}, {3, channel(3, 4, false, false)}, {5, channel(5, -1, true, false)}};
    table.saveLocalRecordSchedule(channels);
    ASSERT_TRUE(waitFor([&] { return notified.size() == 2; }));
    EXPECT_EQ(notified, (QList<bool>{true, true}));
    // Channel 5 has no strategy and is stored with -1; the row is kept, not skipped.
    EXPECT_EQ(rows(), QStringLiteral("3|4|0|0\n5|-1|1|0\n9|4|1|1"));

    channels.value(3)->setLocalRecordCheck(Qt::Checked);
    channels.value(3)->setRecordStarted(true);
    // The map names channel 3 alone, and the rows of 5 and 9 must stay as they were.
    table.modifyLocalRecordSchedule({{3, channels.value(3)}});
    EXPECT_EQ(rows(), QStringLiteral("3|4|1|1\n5|-1|1|0\n9|4|1|1"));

    const QList<KXLocalRecordPlan> ofFour = table.getLocalRecordSchedules(4);
    ASSERT_EQ(ofFour.size(), 2);
    // The parameter is unsigned while the column holds -1. The converted value must still find the
    // row of channel 5.
    EXPECT_EQ(table.getLocalRecordSchedules(quint64(-1)).size(), 1);

    // The store reads the same rows at start.
    localrecordscheduleModelMng store;
    DbAnswers answers;
    store.init(&answers);
    ASSERT_TRUE(waitFor([&] { return !answers.got.isEmpty(); }));
    const QList<KXLocalRecordPlan> plans = store.getLocalRecordPlans();
    ASSERT_EQ(plans.size(), 3);
    // The plans come in channel order 3, 5, 9, so position 1 is channel 5, with its strategy id
    // read back as a signed -1.
    EXPECT_EQ(plans.at(1).channelId, 5u);
    EXPECT_EQ(plans.at(1).StrategyID, -1);
    EXPECT_TRUE(plans.at(1).IsChecked);

    table.delPartLocalRecodSchedules({3, 9});
    table.getLocalRecordSchedules(4); // runs behind the queued deletion
    EXPECT_EQ(rows(), QStringLiteral("5|-1|1|0"));
    EXPECT_TRUE(table.delAllLocalRecordSchedules());
    EXPECT_EQ(rows(), QString());
}

TEST_F(ScheduleRows, AnAnswerForAStoreOrReceiverThatWentIsDropped)
{
    auto store = std::make_unique<localrecordscheduleModelMng>();
    auto answers = std::make_unique<DbAnswers>();
    store->init(answers.get());
    // Both ends of the pending load go before the event loop has run, first the store and then the
    // receiver.
    store.reset();
    answers.reset();
    DbAnswers later;
    localrecordscheduleModelMng kept;
    kept.init(&later);
    // Waiting for the second store runs the event loop, so an answer still on its way to the
    // destroyed pair would be handled here too. The test passes if that does no harm and the later
    // load is answered.
    ASSERT_TRUE(waitFor([&] { return !later.got.isEmpty(); }));
}

} // namespace
