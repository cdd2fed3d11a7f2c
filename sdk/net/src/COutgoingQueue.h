#pragma once
#include "CSemaphore.h"
#include "MsgHeadWrap.h"

#include <kxcommon/Event.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

namespace kxnet {

class KXSyncSocketWrapper;

/** Requests a stream worker sends to the device on its own socket, from any thread: complete messages
 *  queued while the stream is open, sent in order by one send worker that a counting semaphore wakes. */
class COutgoingQueue
{
public:
    /** Takes requests from now on (the stream has opened). */
    void open();
    /** Refuses requests from now on. */
    void close();
    bool isOpen();

    /** Appends a message (payload copied) and wakes the sender; false while the queue is closed. */
    bool push(const MsgHeadWrap &head, const void *payload);
    /** Appends a copy of a media frame (40-byte head and its data), sent as packs; false while closed. */
    bool pushFrame(const uint8_t *frame, uint32_t bytes);

    /** The send worker's loop: sends every queued message on socket until the queue is closed or stop is
     *  set. A failed send shuts the socket down and ends the loop. */
    void sendLoop(KXSyncSocketWrapper &socket, kxcommon::CEvent &stop);

    enum class Step
    {
        Sent,   // one message went out
        Idle,   // nothing came within the wait
        Closed, // the queue is closed
        Failed  // the send failed; the socket is shut down
    };
    /** One step of a sender that has timed work of its own besides: waits up to timeoutMs (< 0 without
     *  limit) for a message and sends it. */
    Step sendOne(KXSyncSocketWrapper &socket, int timeoutMs);

    /** Messages over kPortionAbove bytes (header included) leave in kPortionBytes pieces with
     *  kPortionPauseMs between them, for peers reached through a relay that cannot take them at once. */
    void sendInPortions(bool on) { m_portions = on; }
    static constexpr size_t kPortionAbove = 102400;
    static constexpr uint32_t kPortionBytes = 1024;
    static constexpr uint32_t kPortionPauseMs = 5;

    /** Ends a sendLoop: posts n times so it wakes, whatever it waits for. */
    void wake(int n) { m_ready.post(n); }
    /** Frees what is left and drains the semaphore, once the sender has ended. */
    void clear();

private:
    struct Message
    {
        MsgHeadWrap head;
        std::vector<uint8_t> payload;
        bool frame = false; // payload is a media frame, sent as packs
    };
    bool append(Message &&m);
    std::atomic<bool> m_portions{false};
    std::mutex m_lock;
    bool m_open = false;
    std::list<Message> m_messages;
    CSemaphore m_ready;
};

} // namespace kxnet
