// One process-wide instance, made on first use and destroyed at exit or on request.
#pragma once
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace kxcommon {

template <typename T> class Singleton
{
public:
    static T *instance()
    {
        T *object = s_instance.load(std::memory_order_acquire);
        if (object)
            return object;
        std::lock_guard<std::mutex> lock(s_mutex);
        object = s_instance.load(std::memory_order_relaxed);
        if (!object) {
            object = new T();
            s_instance.store(object, std::memory_order_release);
            static bool registered = (std::atexit(&Singleton::destroy), true);
            (void)registered;
        }
        return object;
    }

    /** Destroys the instance; a later instance() makes a new one. */
    static void destroy()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        delete s_instance.exchange(nullptr, std::memory_order_acq_rel);
    }

    /** The instance if it exists, without making one. */
    static T *peek() { return s_instance.load(std::memory_order_acquire); }

private:
    static inline std::atomic<T *> s_instance{nullptr};
    static inline std::mutex s_mutex;
};

} // namespace kxcommon
