// IStreamRecorderHost: what the recorder of a stream player asks of that player. The player owns the
// recorder and outlives it; the recorder keeps a reference.
#pragma once
#include "kxplay.h"

#include <functional>
#include <mutex>

namespace kxplay {

class IStreamRecorderHost
{
public:
    /** The player's queue lock, which also guards the recording state. */
    virtual std::mutex &RecorderLock() = 0;
    /** Calls write for each frame queued now, front to back, up to the first end marker. Queue lock held. */
    virtual void VisitQueuedFrames(const std::function<void(const __KX_FRAME_S__ &)> &write) = 0;
    /** Frees every queued frame unless the player is started. Queue lock held. */
    virtual void DropQueuedFramesUnlessStarted() = 0;
    /** The I frame the decode task took last, or null. Queue lock held. */
    virtual const __KX_FRAME_S__ *LastIFrame() = 0;
    /** Whether frames arrive ahead of their showing (a remote playback is fed as fast as the device
     *  sends) while something shows them: a recording then takes frames as the decode task takes them,
     *  so that it holds what was shown and lasts as long as it ran. Queue lock held. */
    virtual bool ArrivesAheadOfShowing() = 0;
    /** Calls the status callback with message unless a message target is stored. Queue lock held. */
    virtual void RecorderMessage(unsigned message) = 0;
    /** Calls the cross-day callback with (0, user) when one is set. Queue lock held. */
    virtual void RecorderCrossedDay() = 0;
    /** Calls visit with the picture on screen, under the picture lock, unless there is none or it is the
     *  still picture. Returns -1 when the player is not started or decoded nothing since its last reset
     *  (visit not called), else 0. Takes the queue lock and then the picture lock: not with either held. */
    virtual int VisitShownPicture(const std::function<void(const __KX_PICTURE_S__ &)> &visit) = 0;

protected:
    ~IStreamRecorderHost() = default;
};

} // namespace kxplay
