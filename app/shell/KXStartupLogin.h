#pragma once

#include <functional>

/** How the registration or login that the users subsystem runs at start-up ended. */
enum class KXLoginOutcome
{
    LoggedIn,        ///< an account (or a device) is logged in: the services start
    Cancelled,       ///< the operator closed the dialog: the program ends with 0
    StoreUnreadable, ///< the account store could not be read: the program ends with -1 after a message
};

/** The users subsystem's registration and login, run by start-up before the services. It sets the login
 *  type and the current account itself. Without one the client runs in account-login mode with no
 *  account. Thread: GUI thread. */
using KXStartupLogin = std::function<KXLoginOutcome()>;

void registerStartupLogin(KXStartupLogin login);
/** The registered login, or an empty function. */
const KXStartupLogin &startupLogin();
