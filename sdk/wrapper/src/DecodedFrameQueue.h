// The decoded-frame queue of a playing session: buffers allocated with malloc, handed to the caller oldest
// first (the caller frees them). Nothing produces frames into it yet, so a take answers null; the depth the
// request asked for ("cached decoded frame") is kept for a producer to honour.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace kxwrap {

class DecodedFrameQueue
{
public:
    DecodedFrameQueue() = default;
    ~DecodedFrameQueue() { clear(); }
    DecodedFrameQueue(const DecodedFrameQueue &) = delete;
    DecodedFrameQueue &operator=(const DecodedFrameQueue &) = delete;

    void setDepth(int32_t depth)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_depth = depth;
    }
    int32_t depth()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_depth;
    }
    /** The oldest buffer, now the caller's; null when the queue is empty. */
    void *take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_frames.empty())
            return nullptr;
        void *frame = m_frames.front();
        m_frames.pop_front();
        return frame;
    }
    /** Frees every queued buffer and forgets the depth. */
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (void *frame : m_frames)
            std::free(frame);
        m_frames.clear();
        m_depth = 0;
    }

private:
    std::mutex m_lock;
    std::deque<void *> m_frames;
    int32_t m_depth = 0;
};

} // namespace kxwrap
