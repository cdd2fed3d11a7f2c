#pragma once

#include "KXChannelRights.h"

/** The rights of the logged-in account that the shell reads. The users subsystem's rights object
 *  implements it; each answer is true for the super user. */
class KXUserRights
{
public:
    virtual ~KXUserRights() = default;
    virtual bool isPermissionAlrmConfig() const = 0;
    virtual bool isPermissionLogOP() const = 0;
    virtual bool isPermissionEmapOP() const = 0;
    virtual bool isPermissionFaceOP() const = 0;
    /** Whether the account holds right on the group-tree channel with the given id (the client's own
     *  right, without the device's). */
    virtual bool isPermissionChannel(KXChannelRight right, quint64 channelId) const = 0;
};
