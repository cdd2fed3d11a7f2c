/*
 * Holds frames in arrival order and owns them: clear and the destructor free what is left, while
 * pop hands ownership to its caller and needs a non-empty queue. Entries may be null, which the
 * timestamp search skips. When the queue is full, cutOnOverflow shortens it to a point where
 * decoding can resume.
 */
#include "stream/CFrameQueue.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kxplay {
namespace {

bool isKeyOrV(const __KX_FRAME_S__ *frame)
{
    return frame && (frame->FrameType == KX_FRAME_I || frame->FrameType == KX_FRAME_V);
}

} // namespace

__KX_FRAME_S__ *CopyFrame(const __KX_FRAME_S__ *frame, size_t bytes)
{
    if (!frame || bytes > SIZE_MAX - kFramePaddingBytes)
        return nullptr;
    auto *block = static_cast<uint8_t *>(std::malloc(bytes + kFramePaddingBytes));
    if (!block)
        return nullptr;
    std::memcpy(block, frame, bytes);
    std::memset(block + bytes, 0, kFramePaddingBytes);
    return reinterpret_cast<__KX_FRAME_S__ *>(block);
}

void FreeFrame(__KX_FRAME_S__ *frame)
{
    std::free(frame);
}

CFrameQueue::~CFrameQueue()
{
    clear();
}

void CFrameQueue::push(__KX_FRAME_S__ *frame)
{
    m_entries.push_back(frame);
}

__KX_FRAME_S__ *CFrameQueue::pop()
{
    __KX_FRAME_S__ *frame = m_entries.front();
    m_entries.pop_front();
    return frame;
}

void CFrameQueue::clear()
{
    for (__KX_FRAME_S__ *frame : m_entries)
        FreeFrame(frame);
    m_entries.clear();
}

size_t CFrameQueue::cutOnOverflow(size_t limit)
{
    if (m_entries.size() < limit)
        return 0;
    size_t dropped = 0;
    __KX_FRAME_S__ *keptI = nullptr;
    const size_t keep = limit / 2;
    while (m_entries.size() > keep) {
        __KX_FRAME_S__ *frame = pop();
        ++dropped;
        if (frame && frame->FrameType == KX_FRAME_I) {
            FreeFrame(keptI);
            keptI = frame;
        } else {
            FreeFrame(frame);
        }
    }
    while (!m_entries.empty() && !isKeyOrV(m_entries.front())) {
        FreeFrame(pop());
        ++dropped;
    }
    if (keptI && !m_entries.empty() && m_entries.front()->FrameType == KX_FRAME_V) {
        keptI->NoDisplay = 1;
        try {
            m_entries.push_front(keptI);
            --dropped;
            keptI = nullptr;
        } catch (const std::bad_alloc &) {
            // The V frame then waits for the decoder's next key frame; nothing else is lost.
        }
    }
    FreeFrame(keptI);
    return dropped;
}

bool CFrameQueue::newestTimestamp(uint64_t &timestamp) const
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (*it) {
            timestamp = (*it)->Timestamp;
            return true;
        }
    }
    return false;
}

} // namespace kxplay
