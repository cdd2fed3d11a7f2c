/*
 * Creates, copies and assigns saved views as plain field copies.
 */
#include "KXView.h"

KXView::KXView(QObject *parent) : QObject(parent) {}

KXView::KXView(const KXView &other)
    : QObject(nullptr), m_nScreenIndex(other.m_nScreenIndex), m_nID(other.m_nID), m_strName(other.m_strName),
      m_mapChannels(other.m_mapChannels), m_nTime(other.m_nTime), m_nCruisePlanID(other.m_nCruisePlanID)
{}

// Leaves the QObject part alone, so the target keeps its parent; a new field must be added here
// and in the copy constructor.
KXView &KXView::operator=(const KXView &other)
{
    m_nScreenIndex = other.m_nScreenIndex;
    m_nID = other.m_nID;
    m_strName = other.m_strName;
    m_mapChannels = other.m_mapChannels;
    m_nTime = other.m_nTime;
    m_nCruisePlanID = other.m_nCruisePlanID;
    return *this;
}

KXView::~KXView() = default;
