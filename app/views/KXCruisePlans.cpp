/*
 * Keeps the plans in memory in step with their table and announces each change through planOPReq.
 * Adding and renaming are announced only once they are stored, while a deletion is queued and
 * announced without waiting for a result. load appends to the list without clearing it, so it is
 * meant to run once, before the list is used.
 */
#include "KXCruisePlans.h"

#include "KXCruisePlanTable.h"
#include "settings/KXView.h"
#include "settings/KXViewTable.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kDefaultPlanText = 274;

} // namespace

KXCruisePlans::KXCruisePlans(QObject *parent) : QObject(parent) {}

KXCruisePlans::~KXCruisePlans() = default;

void KXCruisePlans::load()
{
    QList<KXCruisePlan *> rows;
    KXCruisePlanTable().getCruisePlans(rows);
    if (rows.isEmpty()) {
        auto *plan = new KXCruisePlan;
        plan->m_bDefault = true;
        plan->m_strName = LoadStringFromID(kDefaultPlanText) + QLatin1Char('0');
        // addPlan takes ownership only on success, so a plan it refuses has to be deleted here.
        // This path emits planOPReq, whereas plans read from the table are listed silently.
        if (!addPlan(plan))
            delete plan;
        return;
    }
    for (KXCruisePlan *row : qAsConst(rows)) {
        // The service lists its own copies as children. The rows read belong to this method and
        // are deleted at the end.
        auto *plan = new KXCruisePlan(*row);
        plan->setParent(this);
        plan->getViewsForID();
        m_listPlan.append(plan);
    }
    qDeleteAll(rows);
}

KXCruisePlan *KXCruisePlans::planForID(qint64 id) const
{
    for (auto it = m_listPlan.crbegin(); it != m_listPlan.crend(); ++it) {
        if ((*it)->m_nID == id)
            return *it;
    }
    return nullptr;
}

bool KXCruisePlans::addPlan(KXCruisePlan *plan)
{
    if (!plan || !KXCruisePlanTable().addCruisePlan(*plan))
        return false;
    plan->setParent(this);
    m_listPlan.append(plan);
    // Emitted after the plan is listed, so a directly connected slot already finds it with
    // planForID.
    emit planOPReq(plan->m_nID, plan->m_strName, 0);
    return true;
}

bool KXCruisePlans::modPlan(KXCruisePlan *plan)
{
    if (!plan || !KXCruisePlanTable().modCruisePlan(*plan))
        return false;
    emit planOPReq(plan->m_nID, plan->m_strName, 1);
    return true;
}

void KXCruisePlans::delPlan(qint64 id)
{
    KXCruisePlanTable table;
    table.delCruisePlan(id);
    table.delPlanViewCells(id);
    // The views go after the cells, because delPlanViewCells looks the cells up through the view
    // rows.
    KXViewTable().delViewEx(id);
    // Emitted while the plan is still listed, so a directly connected slot can still look it up by
    // its id.
    emit planOPReq(id, QString(), 2);
    for (int i = m_listPlan.size() - 1; i >= 0; --i) {
        if (m_listPlan.at(i)->m_nID == id)
            m_listPlan.removeAt(i);
    }
}

QList<KXCruisePlanSource::Entry> KXCruisePlans::planEntries() const
{
    QList<Entry> entries;
    entries.reserve(m_listPlan.size());
    for (const KXCruisePlan *plan : m_listPlan)
        entries.append({plan->m_nID, plan->m_strName});
    return entries;
}

bool KXCruisePlans::planViews(qint64 id, QList<QSharedPointer<KXView>> &views) const
{
    const KXCruisePlan *plan = planForID(id);
    if (!plan)
        return false;
    // Copies the list but shares the view objects: the caller sees later edits of a view, yet not
    // views added or removed afterwards. For an unknown id the caller's list is left as it was.
    views = plan->m_listViews;
    return true;
}

QMetaObject::Connection KXCruisePlans::followChanges(QObject *context, Change changed)
{
    // With context as the receiver, Qt drops the connection when context is destroyed; the
    // returned handle lets the follower end it sooner.
    return connect(
        this, &KXCruisePlans::planOPReq, context,
        [changed = std::move(changed)](qint64 id, const QString &name, int op) { changed(id, name, op); });
}
