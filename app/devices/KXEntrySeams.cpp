/*
 * Holds the registered trees, devices model and alarm sink in one function-local static that is
 * built on first use.
 */
#include "KXEntrySeams.h"

namespace {

struct Seams
{
    // Borrowed, not owned: replacing or clearing either pointer deletes nothing.
    KXEntryTrees *trees = nullptr;
    KXEntryDevices *devices = nullptr;
    KXEagerAlarmSink alarms;
};

Seams &seams()
{
    static Seams s;
    return s;
}

} // namespace

KXEntryTrees *entryTrees()
{
    return seams().trees;
}

void setEntryTrees(KXEntryTrees *trees)
{
    seams().trees = trees;
}

KXEntryDevices *entryDevices()
{
    return seams().devices;
}

void setEntryDevices(KXEntryDevices *devices)
{
    seams().devices = devices;
}

const KXEagerAlarmSink &eagerAlarmSink()
{
    return seams().alarms;
}

void setEagerAlarmSink(KXEagerAlarmSink sink)
{
    seams().alarms = std::move(sink);
}
