/*
 * Hands messages from many threads to one sender through a locked list and a semaphore. append
 * stores a message and then posts; sendOne takes one post and at most one message, and sendLoop
 * repeats it. Messages still queued when close is called are held back, since sendOne looks at
 * m_open first.
 */
#include "COutgoingQueue.h"

#include "KXSyncSocketWrapper.h"

namespace kxnet {

void COutgoingQueue::open()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
}

void COutgoingQueue::close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_open = false;
}

bool COutgoingQueue::isOpen()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_open;
}

bool COutgoingQueue::push(const MsgHeadWrap &head, const void *payload)
{
    Message m;
    m.head = head;
    if (payload && head.size)
        m.payload.assign(static_cast<const uint8_t *>(payload),
                         static_cast<const uint8_t *>(payload) + head.size);
    return append(std::move(m));
}

bool COutgoingQueue::pushFrame(const uint8_t *frame, uint32_t bytes)
{
    Message m;
    m.frame = true;
    m.payload.assign(frame, frame + bytes);
    return append(std::move(m));
}

bool COutgoingQueue::append(Message &&m)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_open)
            return false;
        m_messages.push_back(std::move(m));
    }
    m_ready.post();
    return true;
}

void COutgoingQueue::sendLoop(KXSyncSocketWrapper &socket, kxcommon::CEvent &stop)
{
    while (!stop.Wait(0)) {
        const Step step = sendOne(socket, -1);
        if (step == Step::Closed || step == Step::Failed)
            return;
    }
}

COutgoingQueue::Step COutgoingQueue::sendOne(KXSyncSocketWrapper &socket, int timeoutMs)
{
    const bool woken = m_ready.wait(timeoutMs);
    Message m;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_open)
            return Step::Closed;
        // A post from wake brings no message, so this returns Idle and sendLoop gets to check stop
        // again.
        if (!woken || m_messages.empty())
            return Step::Idle;
        m = std::move(m_messages.front());
        m_messages.pop_front();
    }
    // The lock is free by now, so a slow socket does not hold up push. Portions apply to plain
    // messages only, not to frames.
    const bool portions = m_portions && MsgHeadWrap::kSize + m.payload.size() > kPortionAbove;
    const bool sent = m.frame ? socket.SendFrame(m.payload.data())
                              : socket.SendMsg(m.head, m.payload.empty() ? nullptr : m.payload.data(), false,
                                               portions ? kPortionBytes : 0, portions ? kPortionPauseMs : 0);
    if (!sent) {
        socket.shutdown();
        return Step::Failed;
    }
    return Step::Sent;
}

// Needs the queue closed: a push between the two steps could lose its post to drain and leave its
// message without a wake-up.
void COutgoingQueue::clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_messages.clear();
    }
    m_ready.drain();
}

} // namespace kxnet
