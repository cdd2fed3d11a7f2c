/*
 * Picks the handler for a request by its main type. makeDispatcher() fills the table from the
 * families' route lists and sets the fallback; dispatch() then only reads it and passes on the
 * handler's verdict.
 */
#include "core/Dispatcher.h"

#include "core/Families.h"

#include <cstdio>

namespace devsim {

void Dispatcher::add(const std::vector<Route> &routes)
{
    // A main type listed twice keeps the handler added last.
    for (const Route &r : routes)
        m_routes[r.mainType] = r.handler;
}

bool Dispatcher::dispatch(Connection &conn, const Message &msg) const
{
    auto it = m_routes.find(msg.head.mainType);
    if (it == m_routes.end() && m_fallback)
        return m_fallback(conn, msg);
    if (it == m_routes.end()) {
        std::fprintf(stderr, "devsim: no handler for main type %u sub %u\n", msg.head.mainType,
                     msg.head.subType);
        // Logged but left unanswered; true keeps the connection open.
        return true;
    }
    return it->second(conn, msg);
}

Dispatcher makeDispatcher()
{
    Dispatcher d;
    d.add(loginRoutes());
    d.add(diagRoutes());
    d.add(controlRoutes());
    d.add(liveRoutes());
    d.add(paramRoutes());
    d.add(recordRoutes());
    d.add(playbackRoutes());
    d.add(transferRoutes());
    d.add(alarmRoutes());
    d.add(talkRoutes());
    d.add(deviceRoutes());
    d.setFallback(paramFallback());
    return d;
}

} // namespace devsim
