#pragma once

#include <QList>

class kxChannelData;

/** One row of TLocalRecordSchedule. */
struct KXLocalRecordPlan
{
    quint64 channelId = 0;
    int StrategyID = -1; ///< the plan's id
    bool IsChecked = false;
    bool IsStart = false;
};

/** What the device model uses of local recording: the recorder's rows, the stop for a deleted channel,
 *  the stored plan rows and the reload of its models. The local recording subsystem implements it and
 *  registers it with setInstance; until then instance() is null: nothing is recorded and no row is read.
 *  Thread: GUI thread. */
class KXLocalRecord
{
public:
    virtual ~KXLocalRecord() = default;

    /** The registered implementation, or null. */
    static KXLocalRecord *instance() { return slot(); }
    /** Registers recorder (not owned); null unregisters. */
    static void setInstance(KXLocalRecord *recorder) { slot() = recorder; }

    /** Adds the channel to the local recorder's rows (the tree passes 10). */
    virtual void InsertNewRow(kxChannelData *channel, int kind) = 0;
    /** Stops the channel's local recording and drops it from the recorder. */
    virtual void stopRecordForDelChannel(kxChannelData *channel) = 0;
    /** Every row of TLocalRecordSchedule. */
    virtual QList<KXLocalRecordPlan> getLocalRecordPlans() = 0;
    /** Reloads the local record models after the plan marks were set. */
    virtual void reloadModels() = 0;

private:
    static KXLocalRecord *&slot()
    {
        static KXLocalRecord *registered = nullptr;
        return registered;
    }
};
