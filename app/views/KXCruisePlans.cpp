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
