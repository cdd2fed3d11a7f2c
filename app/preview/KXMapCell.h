#pragma once

#include <functional>

class QWidget;
class kxChannelData;

/** What the e-map asks of a live cell of its own: to show one channel on its sub stream without joining the
 *  live grid, and the snapshot, record, sound and digital-zoom tools on it. The live view's cells implement
 *  it and the live view registers the maker with setMaker when its library is loaded; without one (no live
 *  view) make gives null and the e-map shows no video.
 *  Thread: GUI thread. */
class KXMapCell
{
public:
    /** Makes a cell, a child of parent. */
    using Maker = std::function<KXMapCell *(QWidget *parent)>;

    virtual ~KXMapCell() = default;
    /** The cell as a widget, to lay it out and to watch its destruction. */
    virtual QWidget *widget() = 0;
    /** Binds channel; null does nothing. */
    virtual void setPreviewChannelForEMap(kxChannelData *channel) = 0;
    /** Opens the sub stream of the bound channel. */
    virtual void startPreviewForMap() = 0;
    /** Stops and unbinds; the channel's status is left as it is. */
    virtual void StopForMap() = 0;
    /** The bound channel item, or null. */
    virtual kxChannelData *getChannel() const = 0;
    virtual bool isRecording() const = 0;
    /** Writes a snapshot of the stream into a new picture. */
    virtual void capture() = 0;
    /** Starts local recording of the stream, or stops it. */
    virtual void record() = 0;
    virtual void openOrCloseSound() = 0;
    /** Enters digital zoom or leaves it. */
    virtual void Zoom() = 0;

    /** A new cell from the registered maker, or null without one. */
    static KXMapCell *make(QWidget *parent)
    {
        const Maker &maker = slot();
        return maker ? maker(parent) : nullptr;
    }
    /** Registers maker, replacing any earlier one; an empty one unregisters. */
    static void setMaker(Maker maker) { slot() = std::move(maker); }
    /** The registered maker, or an empty function. */
    static const Maker &maker() { return slot(); }

private:
    static Maker &slot()
    {
        static Maker registered;
        return registered;
    }
};
