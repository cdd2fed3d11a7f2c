#include "KXCruisePlans.h"

KXCruisePlans::KXCruisePlans(QObject *parent) : QObject(parent) {}

KXCruisePlans::~KXCruisePlans() = default;

KXCruisePlan *KXCruisePlans::planForID(qint64 id) const
{
    for (auto it = m_listPlan.crbegin(); it != m_listPlan.crend(); ++it) {
        if ((*it)->m_nID == id)
            return *it;
    }
    return nullptr;
}

QList<KXCruisePlanList::Entry> KXCruisePlans::planEntries() const
{
    QList<Entry> entries;
    entries.reserve(m_listPlan.size());
    for (const KXCruisePlan *plan : m_listPlan)
        entries.append({plan->m_nID, plan->m_strName});
    return entries;
}

bool KXCruisePlans::planViews(qint64 id, QList<KXView *> &views) const
{
    const KXCruisePlan *plan = planForID(id);
    if (!plan)
        return false;
    views = plan->m_listViews;
    return true;
}

QMetaObject::Connection KXCruisePlans::followChanges(QObject *context, Change changed)
{
    return connect(this, &KXCruisePlans::planOPReq, context,
                   [changed = std::move(changed)](qint64 id, const QString &name, int op) { changed(id, name, op); });
}
