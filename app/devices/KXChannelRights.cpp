#include "KXChannelRights.h"

#include "KXAppSettings.h"
#include "KXUserRights.h"
#include "kxChannelData.h"

namespace {

std::function<const KXUserRights *()> &rightsSource()
{
    static std::function<const KXUserRights *()> source;
    return source;
}

} // namespace

bool KXChannelRights::allows(KXChannelRight right, const kxChannelData *channel)
{
    if (!channel)
        return false;
    // Account rights exist only under account login; device-login mode has no client account.
    if (KXAppSettings::loginType() != 0)
        return true;
    const KXUserRights *rights = rightsSource() ? rightsSource()() : nullptr;
    return !rights || rights->isPermissionChannel(right, channel->getID());
}

void KXChannelRights::setRightsSource(std::function<const KXUserRights *()> source)
{
    rightsSource() = std::move(source);
}
