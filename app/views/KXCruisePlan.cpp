#include "KXCruisePlan.h"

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
