/*
 * Copies each pack to its place in the frame buffer and, when the highest-numbered pack arrives,
 * decides whether the frame is handed out. A new frame begins when the frame number changes or the
 * previous frame is done; the remaining packs of a broken one are ignored. With checking,
 * m_waitForKey carries a loss over to later frames and holds them back until a whole key frame
 * arrives.
 */
#include "preview/CFrameAssembler.h"

#include <cstring>
#include <new>

namespace kxnet {
namespace {

constexpr uint32_t kHeadBytes = 40;
constexpr uint32_t kFrameSizeAt = 12;
constexpr uint8_t kUnitBits = 0x03;

bool isKeyType(uint8_t type)
{
    return type == 'I' || type == 'V';
}

} // namespace

CFrameAssembler::~CFrameAssembler()
{
    delete[] m_buffer;
}

// The magic and the type lie in piece 0, so without it the buffer may still show an older frame's
// head. beginFrame must ask before it resets the fields read here.
bool CFrameAssembler::previousFrameWasVideo() const
{
    if (m_received.empty() || !m_received[0] || m_stored < kHeadBytes || !m_buffer)
        return false;
    const uint8_t type = m_buffer[4];
    return std::memcmp(m_buffer, "KXFm", 4) == 0 && (type == 'I' || type == 'V' || type == 'P');
}

// Clearing m_missing keeps the next beginFrame from judging this frame again; the wait for a key
// frame is already set here.
void CFrameAssembler::breakFrame()
{
    m_broken = true;
    m_missing = 0;
    m_waitForKey = true;
}

void CFrameAssembler::beginFrame(const PackHead &head, uint32_t unit)
{
    // A video frame that never got all its pieces leaves the pictures after it without their reference.
    if (m_missing > 0 && previousFrameWasVideo())
        m_waitForKey = true;
    m_done = false;
    m_broken = false;
    m_frameNo = head.FrameNo;
    m_unit = unit;
    m_packCount = head.PackNum;
    m_missing = head.PackNum;
    m_stored = 0;
    const uint64_t extent = uint64_t(head.PackNum) * unit;
    if (head.PackNum == 0 || extent > kMaxFrameBytes) {
        m_received.clear();
        breakFrame();
        return;
    }
    m_received.assign(head.PackNum, 0);
    // Rounds up to whole 64 KiB blocks: three packs of 1400 bytes make 4200, which becomes 65536.
    // Growing copies nothing over, because the frame is only beginning.
    const uint32_t needed = uint32_t((extent + 0xFFFF) & 0x7FFF0000u);
    if (int64_t(needed) > m_capacity) {
        delete[] m_buffer;
        m_buffer = new (std::nothrow) uint8_t[needed];
        m_capacity = m_buffer ? int32_t(needed) : 0;
        if (!m_buffer)
            breakFrame();
    }
}

bool CFrameAssembler::addPack(const PackBuf &pack, bool checking)
{
    const PackHead &head = pack.head;
    m_frameSize = 0;
    if (head.PackType != 0) {
        m_done = true;
        m_waitForKey = true;
        return false;
    }
    const uint32_t unit = (head.flags & kUnitBits) == 0 ? kSmallUnit : kLargeUnit;
    // m_done starts out true, so the very first pack begins a frame even when its number is 0, the
    // initial m_frameNo.
    if (head.FrameNo != m_frameNo || m_done)
        beginFrame(head, unit);
    if (m_broken)
        return false;
    // The frame's first pack fixed its extent; a piece that does not fit it would land outside the frame.
    if (head.PackNum != m_packCount || unit != m_unit || head.PackNo >= m_packCount || head.PackSize > unit) {
        breakFrame();
        return false;
    }
    if (m_received[head.PackNo])
        return false; // a repeated piece adds nothing
    std::memcpy(m_buffer + size_t(unit) * head.PackNo, pack.data(), head.PackSize);
    m_received[head.PackNo] = 1;
    m_stored += head.PackSize;
    --m_missing;
    // The highest-numbered pack closes the frame even if earlier ones have not come; with
    // checking, m_missing then reveals the gap.
    if (head.PackNo != m_packCount - 1)
        return false;

    if (!checking) {
        m_frameSize = m_stored;
        return true;
    }
    m_done = true;
    uint32_t payload = 0;
    if (m_stored > kHeadBytes)
        std::memcpy(&payload, m_buffer + kFrameSizeAt, sizeof payload);
    // A head that announces 1000 payload bytes needs at least 1040 stored. Bytes beyond that are
    // accepted but left out of m_frameSize.
    if (m_missing != 0 || m_stored <= kHeadBytes || std::memcmp(m_buffer, "KXFm", 4) != 0 ||
        uint64_t(m_stored) < uint64_t(payload) + kHeadBytes) {
        m_waitForKey = true;
        return false;
    }
    // An intact frame of another type is still withheld during the wait. m_lastKeyFrameNo records
    // the key frame that ended a wait, not every key frame.
    if (m_waitForKey) {
        if (!isKeyType(m_buffer[4]))
            return false;
        m_waitForKey = false;
        m_lastKeyFrameNo = m_frameNo;
    }
    m_frameSize = payload + kHeadBytes;
    return true;
}

} // namespace kxnet
