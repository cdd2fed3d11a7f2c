// CRenderPacer: when the next decoded picture of a stream is to be shown, from the frame times of the
// pictures (Timestamp), the play mode's speed and, for live streams, the material buffered ahead.
#pragma once
#include <cstdint>

namespace kxplay {

class CRenderPacer
{
public:
    static constexpr int64_t kDefaultIntervalUs = 40000;
    static constexpr int64_t kMaxIntervalUs = 1200000;
    /** Between two key pictures outside normal speed (key-frame-only play of sparse I frames). */
    static constexpr int64_t kMaxKeyIntervalUs = 20000000;
    static constexpr int64_t kTooEarlyUs = 66667;
    static constexpr int64_t kTimerThresholdUs = 3001;
    static constexpr int64_t kLateUs = -3000;
    static constexpr uint64_t kRetryMs = 40;

    /** What surrounds the picture being paced. */
    struct Context
    {
        bool live = false;    // a live stream: catches up when more than the cushion is buffered
        bool reverse = false; // frame times run backwards
        int playMode = 1;     // speeds of the play modes (4-7 slower, 16-19 faster) for non-live streams
        int cushionMs = 100;
        bool haveQueued = false;            // frames wait in the queue (live catch-up)
        uint64_t newestQueuedTimestamp = 0; // Timestamp of the newest of them
    };

    enum class Action
    {
        RenderNow,  // start the render task at once
        RenderAt,   // start it at dueMs
        RetryLater, // far too early: look again at dueMs (40 ms from now); nothing was taken
    };

    struct Decision
    {
        Action action;
        uint64_t dueMs; // wall-clock milliseconds
    };

    /** Decides for the first waiting picture (its Timestamp, and whether it is an I or V picture).
     *  Every decision but RetryLater makes this picture the last one paced. */
    Decision Next(uint64_t timestamp, bool key, const Context &context, uint64_t nowMs);

    /** Display interval from the last paced picture to this one, speed applied. */
    int64_t IntervalUs(uint64_t timestamp, bool key, const Context &context) const;

    /** Forgets the last picture: the next one is shown at once. */
    void Reset();

    int64_t lastDueUs() const { return m_lastDueUs; }
    uint64_t lastTimestamp() const { return m_lastTimestamp; }

private:
    int64_t m_lastDueUs = 0; // microseconds since 1970, system clock
    uint64_t m_lastTimestamp = 0;
    bool m_lastKey = false;
};

} // namespace kxplay
