/*
 * Hands out request numbers from one atomic counter shared process-wide.
 */
#include "MsgHeadWrap.h"

#include <atomic>

namespace kxnet {

uint32_t MsgHeadWrap::nextSeq()
{
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

} // namespace kxnet
