/*
 * Turns the frame times of pictures into wall-clock display times. Next adds the interval from
 * IntervalUs to the last picture's due time and compares the sum with the clock. Both work from
 * the last accepted picture, which Reset forgets. Nothing here locks, so the caller must serialise
 * the calls.
 */
#include "stream/CRenderPacer.h"

namespace kxplay {
namespace {

// Speed of a play mode for streams that are not live: > 0 multiplies the interval, < 0 divides it.
int speedOf(int playMode)
{
    switch (playMode) {
    case 4:
        return 2;
    case 5:
        return 4;
    case 6:
        return 8;
    case 7:
        return 16;
    case 16:
        return -2;
    case 17:
        return -4;
    case 18:
        return -8;
    case 19:
        return -16;
    default:
        return 1;
    }
}

} // namespace

int64_t CRenderPacer::IntervalUs(uint64_t timestamp, bool key, const Context &context) const
{
    int64_t interval;
    if (context.reverse && timestamp < m_lastTimestamp)
        interval = static_cast<int64_t>(m_lastTimestamp - timestamp);
    else
        interval = static_cast<int64_t>(timestamp - m_lastTimestamp);
    // Outside reverse play, an older timestamp wraps in the unsigned subtraction and turns
    // negative in the cast, which the range check below relies on.
    if (interval == 0)
        interval = kDefaultIntervalUs;
    const int64_t maximum = (key && m_lastKey && context.playMode != 1) ? kMaxKeyIntervalUs : kMaxIntervalUs;
    // A picture older than the last one (outside reverse play) counts as a gap, like one too far ahead.
    if (interval < 0 || interval > maximum)
        interval = kDefaultIntervalUs;

    if (context.live) {
        if (context.haveQueued && context.newestQueuedTimestamp > m_lastTimestamp) {
            const int64_t aheadMs =
                static_cast<int64_t>(context.newestQueuedTimestamp - m_lastTimestamp) / 1000;
            const int64_t cushion = context.cushionMs;
            // With a 100 ms cushion, a 40000 us interval becomes 38000 from 100 ms ahead, 34000
            // from 150 and 30000 from 200.
            if (aheadMs >= cushion) {
                if (2 * aheadMs < 3 * cushion)
                    interval = interval * 19 / 20;
                else if (aheadMs < 2 * cushion)
                    interval = interval * 17 / 20;
                else
                    interval = interval * 15 / 20;
            }
        }
        return interval;
    }
    const int speed = speedOf(context.playMode);
    // For 40000 us, mode 5 gives 160000 and mode 17 gives 10000.
    return speed > 0 ? interval * speed : interval / -speed;
}

CRenderPacer::Decision CRenderPacer::Next(uint64_t timestamp, bool key, const Context &context,
                                          uint64_t nowMs)
{
    const int64_t nowUs = static_cast<int64_t>(nowMs) * 1000;
    // Zero means unset, so after a picture with timestamp 0 the next one is also shown at once.
    if (m_lastDueUs == 0 || m_lastTimestamp == 0) {
        m_lastDueUs = nowUs;
        m_lastTimestamp = timestamp;
        m_lastKey = key;
        return {Action::RenderNow, nowMs};
    }
    const int64_t nextDueUs = m_lastDueUs + IntervalUs(timestamp, key, context);
    const int64_t earlyUs = nextDueUs - nowUs;
    // Returns before any state changes, so the same picture offered again gets the same due time.
    if (earlyUs >= kTooEarlyUs)
        return {Action::RetryLater, nowMs + kRetryMs};
    // Keeps the computed due time rather than the clock, so small timing errors don't add up.
    m_lastDueUs = nextDueUs;
    m_lastTimestamp = timestamp;
    m_lastKey = key;
    if (earlyUs >= kTimerThresholdUs)
        return {Action::RenderAt, static_cast<uint64_t>(m_lastDueUs / 1000)};
    if (earlyUs <= kLateUs)
        m_lastDueUs = nowUs; // behind: pace the following pictures from now, not from the missed time
    return {Action::RenderNow, nowMs};
}

void CRenderPacer::Reset()
{
    m_lastDueUs = 0;
    m_lastTimestamp = 0;
    m_lastKey = false;
}

} // namespace kxplay
