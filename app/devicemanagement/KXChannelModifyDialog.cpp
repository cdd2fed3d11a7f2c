/*
 * Keeps one maker in a function-local static, created on first use; a later registration replaces
 * the earlier one.
 */
#include "KXChannelModifyDialog.h"

namespace {
KXChannelModifyMaker &slot()
{
    static KXChannelModifyMaker maker;
    return maker;
}
} // namespace

void registerChannelModifyMaker(KXChannelModifyMaker maker)
{
    slot() = std::move(maker);
}

const KXChannelModifyMaker &channelModifyMaker()
{
    return slot();
}
