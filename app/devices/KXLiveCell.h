#pragma once

#include <functional>

class kxChannelData;

/** What the device model asks of a cell of the live grid: to open its stream again after the channel's
 *  device logged in, with the cell's own stream settings. The live grid's cells implement it and the
 *  grid's channel-to-cell map registers the look-up with setLookup; without one no cell is reopened.
 *  Thread: GUI thread. */
class KXLiveCell
{
public:
    /** The cell bound to a channel, or null. */
    using Lookup = std::function<KXLiveCell *(const kxChannelData *channel)>;

    virtual ~KXLiveCell() = default;
    virtual void startPreview() = 0;

    /** The cell that shows channel now, or null (no look-up registered, or no cell bound). */
    static KXLiveCell *cellFor(const kxChannelData *channel)
    {
        const Lookup &find = lookup();
        return find && channel ? find(channel) : nullptr;
    }
    /** Registers the look-up; an empty function unregisters. */
    static void setLookup(Lookup find) { lookup() = std::move(find); }

private:
    static Lookup &lookup()
    {
        static Lookup registered;
        return registered;
    }
};
