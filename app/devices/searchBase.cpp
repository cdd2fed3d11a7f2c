/*
 * Hands each LAN search a process-wide serial when it is built and forwards its result texts to
 * the receiver as posted events, so a search thread never runs receiver code itself.
 */
#include "searchBase.h"

#include <QCoreApplication>

#include <atomic>

#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"

namespace {
// Raised before it is read, so the first search gets serial 1. Atomic, so two searches cannot draw
// the same number.
std::atomic<quint64> s_searchSerial{0};
}

searchBase::searchBase(const _Search_Params_ &params)
    : m_vendor(int(params.vendor & 0xFFFFFFFF)), m_receiver(params.receiver), m_user(params.user),
      m_request(params.request), m_serial(++s_searchSerial)
{}

searchBase::~searchBase() = default;

void searchBase::searchDevs(const char *text)
{
    // postEvent takes ownership of the event and the event loop deletes it after delivery. Without
    // a receiver the result is dropped.
    if (m_receiver)
        QCoreApplication::postEvent(m_receiver, new QDevDataEvent(KXEvLanSearchResult, text, m_user));
}
