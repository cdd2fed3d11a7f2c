// CFrameQueue: the frame queue of a stream player. Owned frame copies in arrival order, null entries
// as end-of-stream markers, and the drop policy that keeps it within its limit.
#pragma once
#include "kxplay.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace kxplay {

/** Zero bytes behind every frame copy: room that decoders may read past the payload. */
constexpr size_t kFramePaddingBytes = 64;

/** Copies bytes of a frame (head and payload) into one heap block with kFramePaddingBytes zero bytes
 *  behind. Returns null when there is no memory. Release with FreeFrame. */
__KX_FRAME_S__ *CopyFrame(const __KX_FRAME_S__ *frame, size_t bytes);

/** Releases a frame copy; null is ignored. */
void FreeFrame(__KX_FRAME_S__ *frame);

class CFrameQueue
{
public:
    CFrameQueue() = default;
    ~CFrameQueue();
    CFrameQueue(const CFrameQueue &) = delete;
    CFrameQueue &operator=(const CFrameQueue &) = delete;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

    /** Appends a frame copy (taken over) or, for null, an end-of-stream marker.
     *  Throws std::bad_alloc; the frame is then still the caller's. */
    void push(__KX_FRAME_S__ *frame);
    /** Takes the front entry out (null: an end marker); the caller owns it. Must not be empty. */
    __KX_FRAME_S__ *pop();
    /** Releases every entry. */
    void clear();

    /** Keeps the queue below `limit` before one more entry is appended. When it holds `limit` or more,
     *  entries are dropped from the front down to limit / 2, then further until an I or V frame is at
     *  the front (or nothing is left). When the front is then a V frame, the last I frame dropped goes
     *  back in front of it with NoDisplay set, so the V frame stays decodable without showing an old
     *  picture. End markers are dropped like frames.
     *  Returns the number of entries dropped (the I frame put back not counted as dropped). */
    size_t cutOnOverflow(size_t limit);

    /** Timestamp of the newest frame, end markers skipped; false when the queue holds no frame. */
    bool newestTimestamp(uint64_t &timestamp) const;

    /** The front entry without taking it; null for an end marker or an empty queue. */
    const __KX_FRAME_S__ *front() const { return m_entries.empty() ? nullptr : m_entries.front(); }

    /** Calls visit(const __KX_FRAME_S__ &) for each frame, front to back, up to the first end marker. */
    template <typename Visit> void visitUntilEnd(Visit visit) const
    {
        for (const __KX_FRAME_S__ *entry : m_entries) {
            if (!entry)
                return;
            visit(*entry);
        }
    }

private:
    std::deque<__KX_FRAME_S__ *> m_entries;
};

} // namespace kxplay
