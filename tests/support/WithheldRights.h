#pragma once

#include <set>
#include <utility>

#include "devices/KXChannelRights.h"
#include "devices/KXUserRights.h"

namespace kxtest {

/** An account holding every right except the ones listed, per channel id. */
class Withheld final : public KXUserRights
{
public:
    bool isPermissionChannel(KXChannelRight right, quint64 id) const override
    {
        return denied.count({int(right), id}) == 0;
    }
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    std::set<std::pair<int, quint64>> denied;
};

} // namespace kxtest
