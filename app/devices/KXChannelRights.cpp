#include "KXChannelRights.h"

#include "Model_ServiceLocator.h"
#include "kxChannelData.h"

bool KXChannelRights::allows(KXChannelRight right, const kxChannelData *channel)
{
    return channel && clientAllows(right, channel);
}

bool KXChannelRights::clientAllows(KXChannelRight right, const kxChannelData *channel)
{
    // Account rights exist only under account login; device-login mode has no client account.
    if (Model_ServiceLocator::kx_nLoginType != 0)
        return true;
    const KXUserRights *rights = Model_ServiceLocator::getCurUserRight();
    return !rights || rights->isPermissionChannel(right, channel->getID());
}
