/*
 * Holds a plan's fields and loads its views from the view table. Copies share the view objects, so
 * a change to a view shows in each of them.
 */
#include "KXCruisePlan.h"

#include "settings/KXView.h"
#include "settings/KXViewTable.h"

KXCruisePlan::KXCruisePlan(QObject *parent) : QObject(parent) {}

KXCruisePlan::KXCruisePlan(const KXCruisePlan &other)
    : QObject(nullptr), m_bDefault(other.m_bDefault), m_nID(other.m_nID), m_strName(other.m_strName),
      m_listViews(other.m_listViews)
{}

KXCruisePlan &KXCruisePlan::operator=(const KXCruisePlan &other)
{
    m_bDefault = other.m_bDefault;
    m_nID = other.m_nID;
    m_strName = other.m_strName;
    m_listViews = other.m_listViews;
    return *this;
}

KXCruisePlan::~KXCruisePlan() = default;

// Appends without clearing, so a second call would list each view twice.
void KXCruisePlan::getViewsForID()
{
    KXViewTable table;
    QList<KXView *> stored;
    table.getViewsEx(stored, m_nID);
    // The table's raw rows are copied into shared views and deleted at the end.
    for (KXView *row : qAsConst(stored)) {
        QSharedPointer<KXView> view(new KXView(*row));
        table.getViewChs(view->m_mapChannels, view->m_nID);
        m_listViews.append(view);
    }
    qDeleteAll(stored);
}
