/*
 * Formats diagnostic lines: FishLog sends its text to PlayLog, while FishTrace first tests the
 * switch that SetFishTrace sets, then hands its arguments to one shared writer.
 */
#include "fisheye/FishLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include "PlayLog.h"

namespace kxplay {

namespace {
std::atomic<bool> g_trace{false};
} // namespace

void FishLog(const char *format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 511 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    PlayLog("===tarvo %s\n", line);
}

void FishTrace(const char *format, ...)
{
    if (!g_trace.load(std::memory_order_relaxed))
        return;
    va_list args;
    va_start(args, format);
    FishTraceWriter().writeV(format, args);
    va_end(args);
}

void SetFishTrace(bool on)
{
    g_trace.store(on);
}

kxcommon::CLogWriter &FishTraceWriter()
{
    static kxcommon::CLogWriter writer;
    return writer;
}

} // namespace kxplay
