// Threads of the library: every one gets a stack of its own size (1 MiB in this library).
#pragma once
#include <cstddef>
#include <functional>
#include <pthread.h>

namespace kxonvif::hl {

class thread
{
public:
    static constexpr std::size_t kStackBytes = 1024 * 1024;

    /** Starts fn on a new thread with the given stack size. Detached threads free themselves; a
     *  joinable one is joined with join(). Throws std::system_error naming the step that failed. */
    static pthread_t start(std::function<void()> fn, bool detached, std::size_t stackBytes = kStackBytes);
    static void join(pthread_t id);

    /** Starts fn on a thread nobody waits for, yet one the library can still join: a thread's exit runs
     *  the per-thread clean-ups of the libraries it used (OpenSSL's among them), which must not overlap
     *  the process's own exit. Threads that finished earlier are joined here, so none pile up. */
    static void startTracked(std::function<void()> fn);
    /** Joins every tracked thread whose function has returned; those still running are left. */
    static void joinFinished();
    /** Tracked threads not joined yet (running or finished). */
    static std::size_t tracked();
};

} // namespace kxonvif::hl
