#include "PlayLib.h"

#include "kxcommon/TimerManager.h"

#include <atomic>
#include <mutex>

namespace kxplay {
namespace {

std::atomic<int> g_appType{0};
std::atomic<int> g_drawType{0};
std::atomic<int> g_hardwareDecodeLimit{PlayLib::kNoHardwareDecodeLimit};
std::atomic<uint64_t> g_shortageCount{0};

// The reported flag has a lock of its own: test-and-set and the clear must not interleave with
// a report in flight, so that exactly one message 21 follows each clear.
std::mutex g_reportedLock;
bool g_shortageReported = false;

} // namespace

void PlayLib::init(int appType, int drawType)
{
    g_appType.store(appType);
    g_drawType.store(drawType);
}

void PlayLib::deinit()
{
    // Render timers still pending are dropped with the manager; instances are gone by now.
    kxcommon::Singleton<kxcommon::CSysMMTimerMngr>::destroy();
}

int PlayLib::appType()
{
    return g_appType.load();
}

int PlayLib::drawType()
{
    return g_drawType.load();
}

int PlayLib::setMaxHardwareDecodeNumber(int n)
{
    const int stored = n < 0 ? 0 : n;
    g_hardwareDecodeLimit.store(stored);
    return stored;
}

int PlayLib::maxHardwareDecodeNumber()
{
    return g_hardwareDecodeLimit.load();
}

void PlayLib::addShortage()
{
    g_shortageCount.fetch_add(1);
}

uint64_t PlayLib::shortageCount()
{
    return g_shortageCount.load();
}

void PlayLib::resetShortageCount()
{
    g_shortageCount.store(0);
}

bool PlayLib::markShortageReported()
{
    std::lock_guard<std::mutex> lock(g_reportedLock);
    const bool first = !g_shortageReported;
    g_shortageReported = true;
    return first;
}

void PlayLib::clearFlag(int bits)
{
    if (bits & kClearShortageCount)
        resetShortageCount();
    std::lock_guard<std::mutex> lock(g_reportedLock);
    g_shortageReported = false;
}

} // namespace kxplay
