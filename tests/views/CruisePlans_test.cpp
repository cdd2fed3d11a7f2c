/*
 * Checks how cruise plans are copied and how the service finds them by id. A copy shares the view
 * objects but has its own list and name, and it takes no parent. The lookup goes through the
 * service's list, where ids may repeat.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "settings/KXView.h"
#include "views/KXCruisePlan.h"
#include "views/KXCruisePlans.h"

namespace {

TEST(CruisePlanRecord, CopiesListTheSameViewsAndStayIndependent)
{
    const QSharedPointer<KXView> first(new KXView);
    const QSharedPointer<KXView> second(new KXView);
    KXCruisePlan plan;
    EXPECT_FALSE(plan.m_bDefault);
    EXPECT_EQ(plan.m_nID, 0);
    EXPECT_TRUE(plan.m_strName.isEmpty() && plan.m_listViews.isEmpty());
    plan.m_bDefault = true;
    plan.m_nID = 7;
    plan.m_strName = QStringLiteral("Night");
    plan.m_listViews = {first, second};

    KXCruisePlans service;
    plan.setParent(&service);
    KXCruisePlan copy(plan);
    EXPECT_EQ(copy.parent(), nullptr);
    EXPECT_TRUE(copy.m_bDefault);
    EXPECT_EQ(copy.m_nID, 7);
    // Compares the shared pointers, so equal means the very same view objects.
    EXPECT_EQ(copy.m_listViews, (QList<QSharedPointer<KXView>>{first, second})) << "no view is duplicated";
    copy.m_strName = QStringLiteral("Day");
    copy.m_listViews.removeFirst();
    EXPECT_EQ(plan.m_strName, QStringLiteral("Night"));
    EXPECT_EQ(plan.m_listViews.size(), 2);

    KXCruisePlan assigned;
    assigned = copy;
    EXPECT_EQ(assigned.m_strName, QStringLiteral("Day"));
    EXPECT_EQ(assigned.m_listViews, (QList<QSharedPointer<KXView>>{second}));
    // The service is declared after the plan and so is destroyed first. Still its child, the plan
    // on the stack would be deleted by it.
    plan.setParent(nullptr);
}

TEST(CruisePlanService, FindsTheLastPlanOfAnId)
{
    KXCruisePlans service;
    const auto add = [&service](qint64 id, const char *name) {
        auto *plan = new KXCruisePlan(&service);
        plan->m_nID = id;
        plan->m_strName = QString::fromLatin1(name);
        service.m_listPlan << plan;
        return plan;
    };
    // Ids go in as 1, 2, 1, so a search that stopped at the first match would return "a" instead
    // of "c".
    add(1, "a");
    KXCruisePlan *b = add(2, "b");
    KXCruisePlan *lastOfOne = add(1, "c");
    EXPECT_EQ(service.planForID(1), lastOfOne);
    EXPECT_EQ(service.planForID(2), b);
    EXPECT_EQ(service.planForID(3), nullptr);
    EXPECT_EQ(service.planForID(-1), nullptr) << "the selector's placeholder id names no plan";
}

} // namespace
