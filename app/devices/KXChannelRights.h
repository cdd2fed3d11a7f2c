#pragma once

#include <QtGlobal>

#include <functional>

class KXUserRights;
class kxChannelData;

/** The rights an account may hold on one channel of the group tree. */
enum class KXChannelRight : int
{
    Liveview,
    PTZCtrl,
    Playback,
    DownRecord,
    Capture,
    Record,
    LocalRecordSchedule,
    LocalplayBack,
};

/** The current user's rights on one channel of the group tree.
 *  The client right comes from the rights object of the logged-in account, which the service registry
 *  hands over as the rights source: it is withheld only from an account under account login; with no
 *  account (no source, or a source without rights object), or in device-login mode, the client withholds
 *  nothing. A null channel has no rights. An own device (factory type 0) adds its rights on live view,
 *  PTZ, playback and download, as its login answer gives them (refused until it logged in), unless it
 *  checks preview, playback and PTZ itself; other devices add nothing.
 *  Thread: GUI thread. */
class KXChannelRights
{
public:
    /** Whether the logged-in user holds right on the channel. */
    static bool allows(KXChannelRight right, const kxChannelData *channel);

    /** The device's own right of a kind (DevRemoteRights::Kind) on the channel; false without a device or
     *  for an unknown kind. */
    static bool deviceAllows(int kind, const kxChannelData *channel);

    /** Where the rights object of the logged-in account comes from; an empty function unregisters. */
    static void setRightsSource(std::function<const KXUserRights *()> source);
};
