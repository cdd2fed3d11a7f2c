/*
 * Checks how views and their channel cells are stored, listed, replaced and deleted, on a fresh
 * database copy per test. A view must be added first, because addView fills in the id under which
 * addViewChs then stores the cells. Reads return new KXView objects that the caller deletes, and
 * raw SQL confirms what is really in the tables.
 */
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "DbFixture.h"
#include "settings/KXView.h"
#include "settings/KXViewTable.h"

namespace {

// A plan of -1, the record's own default, makes a plain view; another value ties the view to that
// cruise plan.
KXView makeView(const QString &name, qint64 plan = -1)
{
    KXView view;
    view.m_strName = name;
    view.m_nScreenIndex = 3;
    view.m_nTime = 15;
    view.m_nCruisePlanID = plan;
    return view;
}

ViewChInfo cell(quint64 channel, quint64 stream)
{
    ViewChInfo info;
    info.m_nChID = channel;
    info.m_nStream = stream;
    return info;
}

class ViewTableTest : public DbFixture
{
};

} // namespace

TEST(KXViewRecord, DefaultsAndIndependentCopies)
{
    KXView view;
    EXPECT_EQ(view.m_nCruisePlanID, -1);
    EXPECT_EQ(view.m_nID, 0);
    EXPECT_EQ(view.m_nScreenIndex, 0);
    EXPECT_EQ(view.m_nTime, 0);
    EXPECT_TRUE(view.m_strName.isEmpty() && view.m_mapChannels.isEmpty());
    view.m_mapChannels.insert(0, cell(1, 0));
    // The copy must have its own map: adding a second cell to it leaves the original with one.
    KXView copy(view);
    copy.m_strName = QStringLiteral("copy");
    copy.m_mapChannels.insert(1, cell(2, 1));
    EXPECT_TRUE(view.m_strName.isEmpty());
    EXPECT_EQ(view.m_mapChannels.size(), 1);
}

TEST_F(ViewTableTest, StoresAViewWithItsCellsAndReadsThemBack)
{
    KXView view = makeView(QStringLiteral("Lobby 'north' 100% %1"));
    ASSERT_TRUE(KXViewTable().addView(view));
    ASSERT_GT(view.m_nID, 0);
    // The cells go in as 3, 0, 1, but a QMap iterates by key, so they are expected in the table as
    // 0, 1, 3.
    view.m_mapChannels.insert(3, cell(30, 2));
    view.m_mapChannels.insert(0, cell(10, 0));
    view.m_mapChannels.insert(1, cell(20, 1));
    EXPECT_TRUE(KXViewTable().addViewChs(view));
    // Each cell prints as index:channel:stream, so cell 3 with channel 30 and stream 2 becomes
    // 3:30:2. The inner query sorts by row id to show the order of insertion.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(VideoIndex || ':' || ChID || ':' || ViewChStream) FROM "
                                 "(SELECT * FROM TViewChannel ORDER BY ID)")),
              QStringLiteral("0:10:0,1:20:1,3:30:2"))
        << "one statement, cells in ascending order";

    QMap<long long, ViewChInfo> cells;
    cells.insert(7, cell(70, 0)); // left from another view: cleared first
    KXViewTable().getViewChs(cells, view.m_nID);
    // The keys are asserted first because operator[] on a missing key would quietly insert a
    // default cell.
    ASSERT_EQ(cells.keys(), (QList<long long>{0, 1, 3}));
    EXPECT_EQ(cells[3].m_nChID, 30u);
    EXPECT_EQ(cells[3].m_nStream, 2u);

    const QList<KXView *> views = KXViewTable().getViews();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views[0]->m_strName, QStringLiteral("Lobby 'north' 100% %1"));
    EXPECT_EQ(views[0]->m_nScreenIndex, 3);
    EXPECT_EQ(views[0]->m_nTime, 15);
    // A KXView has a thread it belongs to, and the returned ones must belong to the calling
    // thread, not to the database thread.
    EXPECT_EQ(views[0]->thread(), QThread::currentThread());
    qDeleteAll(views);

    // A view without cells has nothing to write, and this counts as success.
    KXView empty = makeView(QStringLiteral("no cells"));
    EXPECT_TRUE(KXViewTable().addViewChs(empty));
}

TEST_F(ViewTableTest, ListsPlainViewsAndPlanViewsApart)
{
    KXView first = makeView(QStringLiteral("first"));
    KXView planA = makeView(QStringLiteral("plan step 1"), 5);
    KXView second = makeView(QStringLiteral("second"));
    KXView planB = makeView(QStringLiteral("plan step 2"), 5);
    KXView otherPlan = makeView(QStringLiteral("other plan"), 6);
    for (KXView *view : {&first, &planA, &second, &planB, &otherPlan})
        ASSERT_TRUE(KXViewTable().addView(*view));

    const QList<KXView *> plain = KXViewTable().getViews();
    ASSERT_EQ(plain.size(), 2);
    EXPECT_EQ(plain[0]->m_strName, QStringLiteral("first"));
    EXPECT_EQ(plain[1]->m_strName, QStringLiteral("second"));
    qDeleteAll(plain);

    QList<KXView *> plan;
    // A placeholder already in the list shows that getViewsEx appends: the plan's views start at
    // index 1, and the size is 1 + 2 = 3.
    plan << new KXView();
    KXViewTable().getViewsEx(plan, 5);
    ASSERT_EQ(plan.size(), 3) << "appended behind what the list held";
    EXPECT_EQ(plan[1]->m_strName, QStringLiteral("plan step 1"));
    EXPECT_EQ(plan[2]->m_strName, QStringLiteral("plan step 2"));
    EXPECT_EQ(plan[2]->m_nCruisePlanID, 5);
    qDeleteAll(plan);

    first.m_strName = QStringLiteral("renamed");
    // Moving this view into plan 6 makes delViewEx(6) remove it along with the other plan's view.
    // Only "second" is left among the plain views, and the two of plan 5 stay.
    first.m_nCruisePlanID = 6;
    EXPECT_TRUE(KXViewTable().modView(first));
    KXViewTable().delViewEx(6);
    const QList<KXView *> left = KXViewTable().getViews();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0]->m_strName, QStringLiteral("second"));
    qDeleteAll(left);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TView WHERE CruisePlanID = 5")), QStringLiteral("2"));
}

TEST_F(ViewTableTest, DeletingAViewDeletesItsCells)
{
    KXView view = makeView(QStringLiteral("v"));
    ASSERT_TRUE(KXViewTable().addView(view));
    view.m_mapChannels.insert(0, cell(1, 0));
    ASSERT_TRUE(KXViewTable().addViewChs(view));
    KXViewTable().delView(view.m_nID);
    // The new view is added after the deletion, when the old id is free. With a reused id,
    // leftover cells would turn up in the wrong view.
    KXView next = makeView(QStringLiteral("next"));
    ASSERT_TRUE(KXViewTable().addView(next));
    EXPECT_NE(next.m_nID, view.m_nID) << "ids are not reused";
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TViewChannel")), QStringLiteral("0"));
}

TEST_F(ViewTableTest, ReplacingCellsKeepsTheOldOnesWhenTheNewOnesFail)
{
    KXView view = makeView(QStringLiteral("v"));
    ASSERT_TRUE(KXViewTable().addView(view));
    view.m_mapChannels.insert(0, cell(1, 0));
    view.m_mapChannels.insert(1, cell(2, 0));
    ASSERT_TRUE(KXViewTable().addViewChs(view));

    view.m_mapChannels.clear();
    view.m_mapChannels.insert(2, cell(3, 1));
    EXPECT_TRUE(KXViewTable().modViewChs(view));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(VideoIndex || ':' || ChID) FROM TViewChannel")),
              QStringLiteral("2:3"));

    // The trigger makes SQLite refuse channel 666, which gives a failure in the middle of a
    // replacement.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TViewChannel WHEN NEW.ChID = 666 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    view.m_mapChannels.insert(4, cell(666, 0));
    // The map holds cells 2 and 4, and the insert fails at 4. The old 2:3 can only remain if
    // removing it is undone together with the failed insert.
    EXPECT_FALSE(KXViewTable().modViewChs(view));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(VideoIndex || ':' || ChID) FROM TViewChannel")),
              QStringLiteral("2:3"));

    // Replacing with an empty map is valid and removes the remaining cells.
    view.m_mapChannels.clear();
    EXPECT_TRUE(KXViewTable().modViewChs(view));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TViewChannel")), QStringLiteral("0"));
}
