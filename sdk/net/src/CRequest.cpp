/*
 * Sends one message over a device connection and turns its answer into an SDK return code. The
 * constructor fixes the message types, sequence number and protection bits; the caller fills the
 * payload afterwards, so each sending method writes its size into the header just before use.
 * exchange() has to run before answer() is used, because it creates the answer buffer. The static
 * helpers turn caller structures, whose first word is their own length, into length-prefixed
 * payload bytes.
 */
#include "CRequest.h"

#include "DevConnection.h"
#include "WireWords.h"

#include <cstring>

namespace kxnet {
namespace {

// A caller's structure claiming more than a message can carry is not read.
constexpr uint32_t kMaxStructure = MsgBuf::kMaxPayload / 2;

uint32_t lengthWord(const void *structure)
{
    return rd32(static_cast<const uint8_t *>(structure));
}

} // namespace

CRequest::CRequest(DevConnection &connection, uint16_t mainType, uint16_t subType) : m_connection(connection)
{
    m_head.mainType = mainType;
    m_head.subType = subType;
    m_head.seq = MsgHeadWrap::nextSeq();
    m_head.setProtBits(connection.protBits());
}

bool CRequest::exchange(uint32_t timeoutMs)
{
    m_head.size = uint32_t(payload.size());
    if (!m_answer)
        m_answer = std::make_unique<MsgBuf>();
    m_answered = m_connection.request(m_head, payload.empty() ? nullptr : payload.data(), *m_answer, timeoutMs);
    return m_answered;
}

bool CRequest::send()
{
    m_head.size = uint32_t(payload.size());
    return m_connection.send(m_head, payload.empty() ? nullptr : payload.data());
}

uint32_t CRequest::sendAsync(AsyncEntry entry)
{
    m_head.size = uint32_t(payload.size());
    entry.head = m_head;
    // Registration comes before the send because the answer can reach the receiving thread before
    // send() returns.
    if (!m_connection.registerAsync(entry))
        return 0;
    if (!send()) {
        m_connection.unregisterAsync(m_head.seq);
        return 0;
    }
    return m_head.seq;
}

int CRequest::outcome(bool noRightIsTwo) const
{
    if (!m_answered)
        return KXNET_FAILED;
    if (m_answer->head.result == 0)
        return KXNET_OK;
    return noRightIsTwo && m_answer->head.result == kResultNoRight ? KXNET_NO_AUTHORITY : KXNET_FAILED;
}

std::vector<uint8_t> CRequest::wrapped(const void *structure)
{
    if (!structure)
        return {};
    // An oversized length word is cut to the limit, not refused, and the prefix carries the cut
    // length.
    const uint32_t len = std::min(lengthWord(structure), kMaxStructure);
    std::vector<uint8_t> out(4 + size_t(len));
    wr32(out.data(), len);
    std::memcpy(out.data() + 4, structure, len);
    return out;
}

std::vector<uint8_t> CRequest::withElementList(const void *structure, const void *list, uint32_t count)
{
    if (!list || count == 0)
        return wrapped(structure);
    static const uint8_t kEmptyStruct[4] = {4, 0, 0, 0};
    const void *s = structure ? structure : kEmptyStruct;
    const uint32_t len = std::min(lengthWord(s), kMaxStructure);
    const uint32_t elementLen = lengthWord(list);
    // Computed in 64 bits: three elements of 20 bytes give 3 * 24 = 72.
    const uint64_t listBytes = uint64_t(count) * (uint64_t(elementLen) + 4);
    if (elementLen > kMaxStructure || listBytes + len > kMaxStructure)
        return {};
    std::vector<uint8_t> out(4 + size_t(len) + 4 + size_t(listBytes));
    // The total counts the structure, the list's size word and the list, but not itself: 12 + 72 +
    // 4 = 88 in a 92-byte buffer.
    wr32(out.data(), uint32_t(len + listBytes + 4));
    std::memcpy(out.data() + 4, s, len);
    wr32(out.data() + 4 + len, uint32_t(listBytes));
    uint8_t *at = out.data() + 8 + len;
    const auto *element = static_cast<const uint8_t *>(list);
    // Elements are read back to back at the first one's length.
    for (uint32_t i = 0; i < count; ++i, at += 4 + elementLen, element += elementLen) {
        wr32(at, elementLen);
        std::memcpy(at + 4, element, elementLen);
    }
    return out;
}

} // namespace kxnet
