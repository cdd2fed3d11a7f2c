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
 *  nothing. A null channel has no rights. The device's own rights on live view, PTZ, playback and
 *  download join these with the device entry's rights record.
 *  Thread: GUI thread. */
class KXChannelRights
{
public:
    /** Whether the logged-in user holds right on the channel. */
    static bool allows(KXChannelRight right, const kxChannelData *channel);

    /** Where the rights object of the logged-in account comes from; an empty function unregisters. */
    static void setRightsSource(std::function<const KXUserRights *()> source);
};
