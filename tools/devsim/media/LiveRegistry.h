#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

namespace devsim {

class LiveSender;

/** The live streams being sent right now, so that a key-frame request on a control connection reaches the
 *  stream connections of its channel and the device can count its streams. */
class LiveRegistry
{
public:
    static LiveRegistry &instance();

    /** Adds a sender unless max (when non-zero) streams are already running. */
    bool tryAdd(LiveSender *sender, int max);
    void remove(LiveSender *sender);
    void requestKeyFrame(int channel, int streamType);
    int count();
    /** Streams opened and key-frame requests received since start-up. */
    uint32_t opened();
    uint32_t keyFrameRequests();
    /** Datagram streams: the id handed out for a join, and the ids closed since start-up. */
    uint32_t joinDatagram();
    uint32_t datagramJoins();
    void closeDatagram(uint32_t id);
    uint32_t datagramCloses();
    uint32_t lastClosedDatagram();

private:
    std::mutex m_lock;
    std::vector<LiveSender *> m_senders;
    uint32_t m_opened = 0;
    uint32_t m_keyFrameRequests = 0;
    static constexpr uint32_t kFirstDatagramId = 0x44470001;
    uint32_t m_nextDatagramId = kFirstDatagramId;
    uint32_t m_datagramCloses = 0;
    uint32_t m_lastClosedDatagram = 0;
};

} // namespace devsim
