#include "KXChannelRightTable.h"

#include <algorithm>

#include "kxChannelData.h"

namespace {
KXChannelRightTable::AddChannelsJob &job()
{
    static KXChannelRightTable::AddChannelsJob registered;
    return registered;
}
} // namespace

void KXChannelRightTable::registerAddChannelsJob(AddChannelsJob added)
{
    job() = std::move(added);
}

bool KXChannelRightTable::hasAddChannelsJob()
{
    return bool(job());
}

void KXChannelRightTable::InsertForAddChannels(QList<kxChannelData *> channels, kxDataBase *db)
{
    // A channel whose insert failed has no row: rights for id 0 would land on nothing, or on a later row.
    channels.erase(
        std::remove_if(channels.begin(), channels.end(),
                       [](const kxChannelData *channel) { return !channel || channel->getID() == 0; }),
        channels.end());
    if (channels.isEmpty() || !job())
        return;
    job()(channels, db);
}
