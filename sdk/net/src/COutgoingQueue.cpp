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
        m.payload.assign(static_cast<const uint8_t *>(payload), static_cast<const uint8_t *>(payload) + head.size);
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
        m_ready.wait(-1);
        Message m;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_open)
                return;
            if (m_messages.empty())
                continue;
            m = std::move(m_messages.front());
            m_messages.pop_front();
        }
        if (!socket.SendMsg(m.head, m.payload.empty() ? nullptr : m.payload.data())) {
            socket.shutdown();
            return;
        }
    }
}

void COutgoingQueue::clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_messages.clear();
    }
    m_ready.drain();
}

} // namespace kxnet
