#pragma once
#include "core/Wire.h"

#include <cstdint>
#include <map>
#include <vector>

namespace devsim {

class Connection;

/** Handles one request; false ends the connection. */
using Handler = bool (*)(Connection &conn, const Message &msg);

struct Route
{
    uint16_t mainType;
    Handler handler;
};

/** Requests go to their family's handler by main type. Each family lists its routes in a file of its own
 *  folder; makeDispatcher() collects them. */
class Dispatcher
{
public:
    void add(const std::vector<Route> &routes);
    /** Handles the main types nobody routed. */
    void setFallback(Handler handler) { m_fallback = handler; }
    bool dispatch(Connection &conn, const Message &msg) const;

private:
    std::map<uint16_t, Handler> m_routes;
    Handler m_fallback = nullptr;
};

Dispatcher makeDispatcher();

} // namespace devsim
