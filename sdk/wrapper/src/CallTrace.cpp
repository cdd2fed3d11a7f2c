/*
 * Formats trace lines into a fixed buffer and hands them to one process-wide callback.
 */
#include "CallTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kxwrap {
namespace {

std::atomic<kx_log_callback> g_callback{nullptr};

std::mutex &traceLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void setTraceCallback(kx_log_callback callback)
{
    g_callback = callback;
}

void traceLine(const char *format, ...)
{
    // Read once, so that a concurrent change cannot null the pointer between test and call.
    const kx_log_callback callback = g_callback;
    if (!callback)
        return;
    char line[256] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> guard(traceLock());
    // Runs with the lock held, so the callback must not lead back into traceLine.
    callback(line, 0);
}

void logFailure(const char *where, const char *cause)
{
    traceLine("[:] call <%s> error:%s\n", where, cause);
}

} // namespace kxwrap
