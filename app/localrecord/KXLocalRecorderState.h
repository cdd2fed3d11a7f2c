#pragma once

#include <functional>

/** What the save paths and the disk manager ask of the local recorder, which registers the answers when
 *  it is built. Without a recorder nothing records: isRecord gives false and recordingChannels 0.
 *  Thread: the functions are called from the GUI thread and the disk manager's thread; they take the
 *  recording model's own lock. */
struct KXLocalRecorderState
{
    std::function<bool()> isRecord;
    std::function<int()> recordingChannels;

    static KXLocalRecorderState &instance()
    {
        static KXLocalRecorderState state;
        return state;
    }
    static bool recording() { return instance().isRecord && instance().isRecord(); }
    static int channels() { return instance().recordingChannels ? instance().recordingChannels() : 0; }
};
