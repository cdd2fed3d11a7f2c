// An account for the local record tests' channel rights.
#pragma once

#include "devices/KXUserRights.h"

namespace kxlocalrecord_test {

/** An account that may schedule every channel but the one denied. */
class AllButOne : public KXUserRights
{
public:
    quint64 denied = 0;
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    bool isPermissionChannel(KXChannelRight, quint64 id) const override { return id != denied; }
};

} // namespace kxlocalrecord_test
