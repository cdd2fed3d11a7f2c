#pragma once

#include <QtGlobal>

#include <functional>

class kxChannelData;

/** What the device model asks of a cell of the live grid: to open its stream again after the channel's
 *  device logged in, to pause for the channel's video loss and resume, and to show or clear an alarm
 *  overlay; what an account switch asks of it: to stop its video. The live grid's cells implement it; the grid's channel-to-cell map registers the one look-up
 *  with setLookup. Without one, or for a channel no cell shows, no cell is told.
 *  Thread: GUI thread. */
class KXLiveCell
{
public:
    /** Finds the cell that shows a channel, or null. */
    struct Lookup
    {
        /** By tree channel item. */
        std::function<KXLiveCell *(const kxChannelData *channel)> byItem;
        /** By device id and channel number as the device reports it. */
        std::function<KXLiveCell *(quint64 deviceId, quint64 channel)> byChannel;
    };

    virtual ~KXLiveCell() = default;
    /** Opens the stream of the bound channel with the cell's own stream settings. */
    virtual void startPreview() = 0;
    /** lost: the channel's video is gone (the cell pauses); false: it is back (the cell resumes). */
    virtual void videoLostForVideoScreen(bool lost) = 0;
    /** Draws (on non-zero) or clears the overlay of the device alarm code. */
    virtual void updatePreviewPic(int code, int on) = 0;
    /** Stops the stream. pause keeps the channel bound; otherwise the cell is unbound. */
    virtual void stopVideo(bool pause) = 0;

    /** The cell that shows the channel item now, or null. */
    static KXLiveCell *cellFor(const kxChannelData *channel)
    {
        const Lookup &find = lookup();
        return find.byItem && channel ? find.byItem(channel) : nullptr;
    }
    /** The cell that shows the device's channel now, or null. */
    static KXLiveCell *cellFor(quint64 deviceId, quint64 channel)
    {
        const Lookup &find = lookup();
        return find.byChannel ? find.byChannel(deviceId, channel) : nullptr;
    }
    /** Registers the look-up, replacing any earlier one; an empty one unregisters. */
    static void setLookup(Lookup find) { lookup() = std::move(find); }

private:
    static Lookup &lookup()
    {
        static Lookup registered;
        return registered;
    }
};
