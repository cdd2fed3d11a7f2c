/*
 * Sets up a stream player with the kind, pacing and queue limit for recordings.
 */
#include "stream/CNetFilePlay.h"

namespace kxplay {

CNetFilePlay::CNetFilePlay()
{
    kind = KXPLAY_KIND_NET_FILE;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_realTime = false;
    m_frameLimit = kFileFrameLimit;
}

} // namespace kxplay
