/*
 * Keeps the list of running senders and the stream counters in one instance for the whole process.
 * Stream threads add and remove their sender while control connections request key frames or read
 * counters, so each method that touches this state takes m_lock. The list holds plain pointers: a
 * sender must be removed before it is destroyed.
 */
#include "media/LiveRegistry.h"

#include "media/LiveSender.h"

#include <algorithm>

namespace devsim {

LiveRegistry &LiveRegistry::instance()
{
    static LiveRegistry registry;
    return registry;
}

bool LiveRegistry::tryAdd(LiveSender *sender, int max)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Check and insertion share one lock, so two streams cannot both take the last place.
    if (max > 0 && int(m_senders.size()) >= max)
        return false;
    m_senders.push_back(sender);
    ++m_opened;
    return true;
}

void LiveRegistry::remove(LiveSender *sender)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_senders.erase(std::remove(m_senders.begin(), m_senders.end(), sender), m_senders.end());
}

void LiveRegistry::requestKeyFrame(int channel, int streamType)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_keyFrameRequests;
    // The lock is held throughout, so remove has to wait and no sender vanishes during the loop.
    for (LiveSender *sender : m_senders)
        if (sender->channel() == channel && sender->streamType() == streamType)
            sender->requestKeyFrame();
}

uint32_t LiveRegistry::opened()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_opened;
}

uint32_t LiveRegistry::keyFrameRequests()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_keyFrameRequests;
}

uint32_t LiveRegistry::joinDatagram()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nextDatagramId++;
}

uint32_t LiveRegistry::datagramJoins()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Ids are consecutive, so the difference is the number of joins.
    return m_nextDatagramId - kFirstDatagramId;
}

void LiveRegistry::closeDatagram(uint32_t id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    ++m_datagramCloses;
    m_lastClosedDatagram = id;
}

uint32_t LiveRegistry::datagramCloses()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_datagramCloses;
}

uint32_t LiveRegistry::lastClosedDatagram()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_lastClosedDatagram;
}

int LiveRegistry::count()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return int(m_senders.size());
}

} // namespace devsim
