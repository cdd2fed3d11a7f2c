// The plan service over a copy of the shipped database: the first and the second start, names stored as
// typed, refused writes, and deleting a plan with its views and their cells, read back with sqlite3.
#include <QSignalSpy>

#include "settings/KXView.h"
#include "settings/KXViewTable.h"
#include "support/CruiseFixture.h"
#include "views/KXCruisePlans.h"
#include "widgets/CXmlLanguage.h"

using namespace kxviews_test;

namespace {

// Fixture that can write views through the table class, past the plan service, so that a test
// decides what load() and delPlan() find in the database.
class CruisePlanStore : public CruiseTest
{
protected:
    /** A stored view of plan planId with one cell per channel id, cell i holding channels[i]. */
    QSharedPointer<KXView> storeView(qint64 planId, const QString &name, const QList<quint64> &channels)
    {
        QSharedPointer<KXView> view(new KXView);
        view->m_strName = name;
        view->m_nTime = 7;
        view->m_nScreenIndex = 1;
        view->m_nCruisePlanID = planId;
        // The map key is the cell index, and each cell gets stream type 1.
        for (int i = 0; i < channels.size(); ++i)
            view->m_mapChannels.insert(i, ViewChInfo{channels.at(i), 1});
        KXViewTable table;
        // The view row is stored before its cells, because each cell row refers to its view by ID.
        EXPECT_TRUE(table.addView(*view));
        EXPECT_TRUE(table.addViewChs(*view));
        // The view is in the database only. A test that also wants it in a plan's m_listViews has
        // to add it there itself.
        return view;
    }
};

TEST_F(CruisePlanStore, TheFirstStartMakesOneDefaultPlanAndTheSecondNone)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    ASSERT_EQ(plans->m_listPlan.size(), 1);
    const KXCruisePlan *first = plans->m_listPlan.first();
    EXPECT_TRUE(first->m_bDefault);
    EXPECT_EQ(first->m_strName, LoadStringFromID(274) + QLatin1Char('0'));
    EXPECT_GT(first->m_nID, 0);
    EXPECT_EQ(sql(QStringLiteral("SELECT ID || '|' || Name || '|' || bDefault FROM TCruisePlan")),
              QStringLiteral("%1|%2|1").arg(first->m_nID).arg(first->m_strName));

    // A second service over the same database stands for the next program start: load() must find
    // the stored default plan and not make another.
    KXCruisePlans second;
    second.load();
    ASSERT_EQ(second.m_listPlan.size(), 1);
    EXPECT_EQ(second.m_listPlan.first()->m_nID, first->m_nID);
    EXPECT_TRUE(second.m_listPlan.first()->m_listViews.isEmpty()) << "a plan without views";
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TCruisePlan")), QStringLiteral("1"));
}

TEST_F(CruisePlanStore, TheSecondStartReadsPlansAndViewsInIdOrderWithTheirCells)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    // Allocated without a delete here, because a plan that addPlan() accepts belongs to the
    // service; only a refused one stays with the caller.
    auto *night = new KXCruisePlan;
    night->m_strName = QStringLiteral("Night");
    ASSERT_TRUE(plans->addPlan(night));
    storeView(night->m_nID, QStringLiteral("gate"), {11, 12});
    // A view without cells placed between two that have some: reading must neither skip it nor
    // give it a neighbour's cells.
    storeView(night->m_nID, QStringLiteral("hall"), {});
    storeView(night->m_nID, QStringLiteral("yard"), {13});

    KXCruisePlans again;
    again.load();
    ASSERT_EQ(again.m_listPlan.size(), 2);
    EXPECT_TRUE(again.m_listPlan.at(0)->m_bDefault);
    const KXCruisePlan *read = again.m_listPlan.at(1);
    EXPECT_EQ(read->m_strName, QStringLiteral("Night"));
    ASSERT_EQ(read->m_listViews.size(), 3);
    QStringList names;
    for (const auto &view : read->m_listViews)
        names << view->m_strName;
    EXPECT_EQ(names, QStringList({QStringLiteral("gate"), QStringLiteral("hall"), QStringLiteral("yard")}));
    // Key 1 is the second cell of gate, which was stored with channel 12.
    EXPECT_EQ(read->m_listViews.at(0)->m_mapChannels.value(1).m_nChID, 12u);
    EXPECT_TRUE(read->m_listViews.at(1)->m_mapChannels.isEmpty());
    EXPECT_EQ(read->m_listViews.at(2)->m_nTime, 7);
}

TEST_F(CruisePlanStore, NamesAreStoredExactlyAsTyped)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    // Attached after startPlans(), so only the three plans added below are counted.
    QSignalSpy said(plans, &KXCruisePlans::planOPReq);
    // The apostrophes would end a string literal if a name were pasted into the statement, and the
    // spaces would vanish if it were trimmed.
    const QStringList typed = {QStringLiteral("O'Brien"),
                               QStringLiteral("x', 1); DELETE FROM TCruisePlan; --"), QStringLiteral("   ")};
    for (const QString &name : typed) {
        auto *plan = new KXCruisePlan;
        plan->m_strName = name;
        ASSERT_TRUE(plans->addPlan(plan)) << name.toStdString();
        // Hex compares the stored bytes, so no quoting or trimming can hide a difference; the
        // three spaces read 202020|0, where the 0 says that the plan is not the default.
        EXPECT_EQ(sql(QStringLiteral("SELECT hex(Name) || '|' || bDefault FROM TCruisePlan WHERE ID = %1")
                          .arg(plan->m_nID)),
                  QString::fromLatin1(name.toUtf8().toHex().toUpper()) + QStringLiteral("|0"));
    }
    // The default plan and the three typed ones; fewer would mean that a name ran as SQL.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TCruisePlan")), QStringLiteral("4"));
    ASSERT_EQ(said.size(), 3);
    // The signal carries the plan's ID, its name and the operation: 0 for added, 1 for renamed and
    // 2 for deleted.
    EXPECT_EQ(said.at(0).at(1).toString(), QStringLiteral("O'Brien"));
    EXPECT_EQ(said.at(0).at(2).toInt(), 0);

    // Index 0 is the default plan, so this is the first of the added ones.
    KXCruisePlan *renamed = plans->m_listPlan.at(1);
    renamed->m_strName = QStringLiteral("Robert'); DROP TABLE TView; --");
    EXPECT_TRUE(plans->modPlan(renamed));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TCruisePlan WHERE ID = %1").arg(renamed->m_nID)),
              renamed->m_strName);
    EXPECT_EQ(said.last().at(2).toInt(), 1);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TView")), QStringLiteral("0")) << "the table is there";
}

TEST_F(CruisePlanStore, RefusedWritesListAndSignalNothing)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    KXCruisePlan *plan = plans->m_listPlan.first();
    const QString stored = plan->m_strName;
    // The triggers abort inserts and updates on the plan table, so both calls below reach the
    // database and fail there.
    sql(QStringLiteral(
        "CREATE TRIGGER refuseAdd BEFORE INSERT ON TCruisePlan BEGIN SELECT RAISE(ABORT, 'no'); END;"
        "CREATE TRIGGER refuseRename BEFORE UPDATE ON TCruisePlan BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    QSignalSpy said(plans, &KXCruisePlans::planOPReq);

    auto *refused = new KXCruisePlan;
    refused->m_strName = QStringLiteral("Day");
    EXPECT_FALSE(plans->addPlan(refused));
    EXPECT_EQ(refused->parent(), nullptr) << "the caller keeps the unsaved plan";
    // A refused plan has no parent to delete it, so the test does.
    delete refused;
    EXPECT_EQ(plans->m_listPlan.size(), 1);

    // modPlan() takes the new name from the plan object, so the object is changed before the call
    // and still holds the refused name after it.
    plan->m_strName = QStringLiteral("Renamed");
    EXPECT_FALSE(plans->modPlan(plan));
    EXPECT_TRUE(said.isEmpty()) << "the live view's selector keeps the stored name";
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TCruisePlan")), stored);

    // With the trigger gone, only the missing row can be the cause of the next refusal.
    sql(QStringLiteral("DROP TRIGGER refuseRename"));
    // No row has this ID, so the UPDATE succeeds as a statement but changes nothing. modPlan() has
    // to report that as a failure too.
    plan->m_nID += 1000;
    EXPECT_FALSE(plans->modPlan(plan)) << "a row that is gone takes no name";
    EXPECT_TRUE(said.isEmpty());
}

TEST_F(CruisePlanStore, DeletingAPlanDeletesItsRowViewsAndCellsAndSignalsFirst)
{
    KXCruisePlans *plans = startPlans();
    ASSERT_NE(plans, nullptr);
    auto *doomed = new KXCruisePlan;
    doomed->m_strName = QStringLiteral("Doomed");
    ASSERT_TRUE(plans->addPlan(doomed));
    auto *kept = new KXCruisePlan;
    kept->m_strName = QStringLiteral("Kept");
    ASSERT_TRUE(plans->addPlan(kept));
    const QSharedPointer<KXView> gone = storeView(doomed->m_nID, QStringLiteral("a"), {21, 22, 23});
    // View a is both listed and stored, while b is stored only. Deleting the plan must therefore
    // find its views in the database and not just in the list.
    doomed->m_listViews << gone;
    storeView(doomed->m_nID, QStringLiteral("b"), {24});
    // Belongs to the other plan, so its cell with channel 25 is the one that must survive.
    storeView(kept->m_nID, QStringLiteral("c"), {25});

    // Copied first, because the plan object must not be read after delPlan().
    const qint64 id = doomed->m_nID;
    bool listedWhenSaid = false;
    // A lambda instead of a spy, since the list has to be examined while the signal is being
    // delivered. It runs inside delPlan(), so the locals it refers to are still alive.
    QObject::connect(plans, &KXCruisePlans::planOPReq, [&](qint64 who, const QString &name, int op) {
        EXPECT_EQ(who, id);
        EXPECT_TRUE(name.isEmpty());
        EXPECT_EQ(op, 2);
        listedWhenSaid = plans->planForID(id) != nullptr;
    });
    plans->delPlan(id);
    EXPECT_TRUE(listedWhenSaid) << "signalled before it leaves the list";
    EXPECT_EQ(plans->planForID(id), nullptr);
    // The shared pointer held by the test keeps the view alive after its plan is gone.
    EXPECT_EQ(gone->m_strName, QStringLiteral("a")) << "a view someone holds stays valid";
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TCruisePlan WHERE ID = %1").arg(id)),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TView WHERE CruisePlanID = %1").arg(id)),
              QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(ChID) FROM TViewChannel")), QStringLiteral("25"));

    // A view stored afterwards starts with no cells of its own, whatever id it gets.
    const QSharedPointer<KXView> fresh = storeView(kept->m_nID, QStringLiteral("d"), {});
    QMap<long long, ViewChInfo> cells;
    // Asks for the cells by the new view's ID; rows left over from a deleted view with the same ID
    // would appear here.
    KXViewTable().getViewChs(cells, fresh->m_nID);
    EXPECT_TRUE(cells.isEmpty());
}

} // namespace
