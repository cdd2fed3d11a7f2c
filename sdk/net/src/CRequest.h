#pragma once
#include "AsyncRequest.h"
#include "MsgBuf.h"
#include "MsgHeadWrap.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kxnet {

class DevConnection;

/** One request of a family on a connection's control socket: its header, payload and, for a synchronous
 *  request, the answer. */
class CRequest
{
public:
    static constexpr uint16_t kResultNoRight = 50;

    CRequest(DevConnection &connection, uint16_t mainType, uint16_t subType);

    /** The payload sent; empty sends a header-only message. */
    std::vector<uint8_t> payload;

    /** Sends and waits up to timeoutMs for the answer (main type, sub type and seq matched). */
    bool exchange(uint32_t timeoutMs);
    /** Sends without waiting. */
    bool send();
    /** Registers entry (given the request's header) in the connection's table and sends; a refused
     *  registration or a failed send leaves nothing registered. Returns the request id or 0. */
    uint32_t sendAsync(AsyncEntry entry);

    /** After exchange(): 1 for result 0, 2 for result 50 (when noRightIsTwo), else 0; 0 when not answered. */
    int outcome(bool noRightIsTwo = true) const;
    bool answered() const { return m_answered; }
    MsgBuf &answer() { return *m_answer; }
    uint8_t *answerPayload() { return m_answer->head.size ? m_answer->payload() : nullptr; }
    uint32_t answerSize() const { return m_answer->head.size; }
    const MsgHeadWrap &head() const { return m_head; }

    /** [u32 L][L bytes], L the structure's own first word; empty for a null structure. */
    static std::vector<uint8_t> wrapped(const void *structure);
    /** [u32 T][structure][u32 B] then count records {u32 E}{element of E bytes}, E the first element's
     *  length word; a list without a structure gets the 4-byte empty structure. Empty when there is
     *  neither. */
    static std::vector<uint8_t> withElementList(const void *structure, const void *list, uint32_t count);

private:
    DevConnection &m_connection;
    MsgHeadWrap m_head;
    std::unique_ptr<MsgBuf> m_answer;
    bool m_answered = false;
};

} // namespace kxnet
