#pragma once

#include "KXUserRights.h"

class kxChannelData;

/** The current user's rights on one channel of the group tree.
 *  The client right comes from the shell's rights object of the logged-in account: it is withheld only
 *  from an account under account login; with no account, or in device-login mode, the client withholds
 *  nothing. A null channel has no rights. The device's own rights on live view, PTZ, playback and
 *  download join these with the device entry's rights record.
 *  Thread: GUI thread. */
class KXChannelRights
{
public:
    /** Whether the logged-in user holds right on the channel. */
    static bool allows(KXChannelRight right, const kxChannelData *channel);

private:
    static bool clientAllows(KXChannelRight right, const kxChannelData *channel);
};
