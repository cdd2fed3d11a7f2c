#pragma once
#include "PackBuf.h"

#include <cstdint>
#include <vector>

namespace kxnet {

/** Rebuilds frames (40-byte head + payload) from the packs of a stream. Every stream and transfer worker
 *  owns one. A fragment goes to unit x PackNo of one buffer that grows in 64 KiB steps and is kept between
 *  frames; the completed frame stays in that buffer until the next pack that begins a new frame, so it can
 *  be handed on without a copy.
 *
 *  Every fragment is checked against the frame's first pack before it is stored: a pack whose PackNum or
 *  unit differs, whose PackNo lies outside the frame or whose PackSize exceeds the unit breaks the frame,
 *  and so does a frame of more than kMaxFrameBytes. A broken frame (with checking) is not completed, and
 *  the frames after it are dropped until the next 'I' or 'V' frame. */
class CFrameAssembler
{
public:
    static constexpr uint32_t kSmallUnit = 1400;
    static constexpr uint32_t kLargeUnit = 8192;
    static constexpr uint32_t kMaxFrameBytes = 16u << 20;

    CFrameAssembler() = default;
    ~CFrameAssembler();
    CFrameAssembler(const CFrameAssembler &) = delete;
    CFrameAssembler &operator=(const CFrameAssembler &) = delete;

    /** Takes one pack. Returns true when the pack completed a frame: frame() and frameSize() describe it
     *  until the next call. With checking, a short, incomplete or headless frame is broken, and while the
     *  assembler waits for a key frame only 'I' and 'V' frames complete. */
    bool addPack(const PackBuf &pack, bool checking);

    /** The completed frame (head first); valid until the next addPack. */
    uint8_t *frame() { return m_buffer; }
    /** Bytes of the completed frame: head + FrameSize with checking, the bytes stored without. */
    uint32_t frameSize() const { return m_frameSize; }

    bool waitingForKey() const { return m_waitForKey; }
    uint32_t lastKeyFrameNo() const { return m_lastKeyFrameNo; }
    int32_t capacity() const { return m_capacity; }

private:
    void beginFrame(const PackHead &head, uint32_t unit);
    void breakFrame();
    bool previousFrameWasVideo() const;

    uint8_t *m_buffer = nullptr;
    int32_t m_capacity = 0;
    bool m_done = true;
    bool m_broken = false; // the current frame is refused; its remaining packs are ignored
    uint32_t m_frameNo = 0;
    uint32_t m_lastKeyFrameNo = 0;
    uint16_t m_packCount = 0;
    uint16_t m_missing = 0;
    uint32_t m_unit = kSmallUnit;
    uint32_t m_stored = 0;
    uint32_t m_frameSize = 0;
    bool m_waitForKey = false;
    std::vector<uint8_t> m_received; // one flag per fragment of the current frame
};

} // namespace kxnet
