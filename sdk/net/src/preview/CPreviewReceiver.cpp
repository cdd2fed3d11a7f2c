#include "preview/CPreviewReceiver.h"

#include <cstring>

namespace kxnet {
namespace {

constexpr uint32_t kHeadBytes = 40;
constexpr size_t kFrameNoAt = 8;
constexpr size_t kNoDisplayByte = 7; // bit 8 of the 16-bit field at offset 6
constexpr uint8_t kNoDisplayBit = 0x01;

uint32_t frameNoOf(const uint8_t *head)
{
    uint32_t n;
    std::memcpy(&n, head + kFrameNoAt, sizeof n);
    return n;
}

} // namespace

void CPreviewReceiver::startOpen()
{
    m_pending = false;
    m_delivered = false;
}

void CPreviewReceiver::onPack(const PackBuf &pack, Events &events)
{
    if (m_pending && pack.head.PackSize >= kHeadBytes && std::memcmp(pack.data(), "KXFm", 4) == 0)
        deliver(pack.data(), events);
    // This must follow the delivery: the pack may begin a new frame and overwrite the buffer that
    // the pending frame still occupies.
    m_pending = m_assembler.addPack(pack, true);
}

void CPreviewReceiver::deliver(const uint8_t *nextHead, Events &events)
{
    m_pending = false;
    uint8_t *frame = m_assembler.frame();
    const uint32_t size = m_assembler.frameSize();
    const bool first = !m_delivered;
    m_delivered = true;

    const uint32_t frameNo = frameNoOf(frame);
    if (frame[4] == 'I') {
        m_lastVideoNo = frameNo;
        m_lost = false;
        const uint32_t ahead = frameNoOf(nextHead) - frameNo;
        if (nextHead[4] == 'V' && ahead >= 2 && ahead < 0x80000000u)
            frame[kNoDisplayByte] |= kNoDisplayBit;
    } else if (frame[4] == 'P') {
        if (m_lost || frameNo != m_lastVideoNo + 1) {
            events.frameLost(frameNo);
            m_lost = true;
        }
        m_lastVideoNo = frameNo;
    }
    events.deliverFrame(frame, size, first);
}

} // namespace kxnet
