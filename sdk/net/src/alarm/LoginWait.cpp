/*
 * Polls the login event, sleeping on the stop event between polls; stop wins when both are set.
 */
#include "alarm/LoginWait.h"

#include "DevConnection.h"

namespace kxnet {

bool waitForLogin(DevConnection &connection, kxcommon::CEvent &stop)
{
    constexpr unsigned kPollMs = 100;
    while (!connection.loggedInEvent().Wait(0)) {
        if (stop.Wait(kPollMs))
            return false;
    }
    return !stop.Wait(0);
}

} // namespace kxnet
