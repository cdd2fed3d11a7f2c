/*
 * Configures the inherited stream player, changing its queue settings under the lock.
 */
#include "stream/CDecodePlay.h"

namespace kxplay {

CDecodePlay::CDecodePlay()
{
    kind = KXPLAY_KIND_DECODE;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_realTime = false;
    m_frameLimit = kFileFrameLimit;
}

} // namespace kxplay
