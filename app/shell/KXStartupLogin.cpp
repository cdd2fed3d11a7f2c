/*
 * Keeps one process-wide login function, empty until registered; a second registration replaces
 * the first.
 */
#include "KXStartupLogin.h"

namespace {
KXStartupLogin &slot()
{
    static KXStartupLogin login;
    return login;
}
} // namespace

void registerStartupLogin(KXStartupLogin login)
{
    slot() = std::move(login);
}

const KXStartupLogin &startupLogin()
{
    return slot();
}
