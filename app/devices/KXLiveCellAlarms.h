#pragma once

#include <QtGlobal>

#include <functional>

class kxChannelData;

/** What the alarm distribution asks of a live cell: its video-loss state and its alarm overlays. The live
 *  cell implements it. Thread: GUI thread. */
class KXLiveCellAlarms
{
public:
    virtual ~KXLiveCellAlarms() = default;
    /** lost: the channel's video is gone; false: it is back. */
    virtual void videoLostForVideoScreen(bool lost) = 0;
    /** Draws (on non-zero) or clears the overlay of the device alarm code. */
    virtual void updatePreviewPic(int code, int on) = 0;
};

/** Finds the live cell that shows a channel; the live view's channel-to-cell map registers it with set.
 *  Unset, or a channel no cell shows: null, and no cell is told. Thread: GUI thread. */
struct KXLiveCellAlarmLookup
{
    /** By device id and channel number as the device reports it. */
    std::function<KXLiveCellAlarms *(quint64 deviceId, quint64 channel)> byChannel;
    /** By tree channel item. */
    std::function<KXLiveCellAlarms *(kxChannelData *channel)> byItem;

    static const KXLiveCellAlarmLookup &get() { return slot(); }
    /** Registers lookup; an empty one unregisters. */
    static void set(KXLiveCellAlarmLookup lookup) { slot() = std::move(lookup); }

private:
    static KXLiveCellAlarmLookup &slot()
    {
        static KXLiveCellAlarmLookup registered;
        return registered;
    }
};
