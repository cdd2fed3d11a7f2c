#include "KXChannelRights.h"

#include "DevRemoteRights.h"
#include "DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "KXDevParamWrap.h"
#include "KXUserRights.h"
#include "kxChannelData.h"

namespace {

std::function<const KXUserRights *()> &rightsSource()
{
    static std::function<const KXUserRights *()> source;
    return source;
}

// The rights the device itself keeps per channel, as the device's kind of right; -1 for the others.
int deviceRightKind(KXChannelRight right)
{
    switch (right) {
    case KXChannelRight::Liveview:
        return DevRemoteRights::liveView;
    case KXChannelRight::Playback:
        return DevRemoteRights::playback;
    case KXChannelRight::PTZCtrl:
        return DevRemoteRights::ptz;
    case KXChannelRight::DownRecord:
        return DevRemoteRights::backup;
    default:
        return -1;
    }
}

bool clientAllows(KXChannelRight right, const kxChannelData *channel)
{
    // Account rights exist only under account login; device-login mode has no client account.
    if (KXAppSettings::loginType() != 0)
        return true;
    const KXUserRights *rights = rightsSource() ? rightsSource()() : nullptr;
    return !rights || rights->isPermissionChannel(right, channel->getID());
}

} // namespace

bool KXChannelRights::allows(KXChannelRight right, const kxChannelData *channel)
{
    if (!channel || !clientAllows(right, channel))
        return false;
    const int kind = deviceRightKind(right);
    return kind < 0 || deviceAllows(kind, channel);
}

bool KXChannelRights::deviceAllows(int kind, const kxChannelData *channel)
{
    const DeviceIteminfo *device = channel ? channel->getDevice() : nullptr;
    if (!device)
        return false;
    if (device->m_nFactoryType != 0)
        return true; // other makers' devices and ONVIF cameras keep no rights of their own
    // A device that checks the rights itself leaves preview, playback and PTZ to itself; never the download.
    const bool confirmsItself = device->m_pParamWrap && device->m_pParamWrap->isSupportDevConfirmPermission();
    if (kind != DevRemoteRights::backup && confirmsItself)
        return true;
    return device->getDevRemoteRights().allows(kind, int(channel->m_nChannelNo));
}

void KXChannelRights::setRightsSource(std::function<const KXUserRights *()> source)
{
    rightsSource() = std::move(source);
}
