// The one loop thread of all live streams: it keeps the registry of the streams' callables, runs every
// notification in the order it came (a queue, so none is lost), ticks registered streams every second
// and runs their close steps. It never makes a blocking network call: each stream's RTSP reader does
// those on a thread of its own.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace kxonvif {

class StreamEvent : public std::enable_shared_from_this<StreamEvent>
{
public:
    using Callable = std::function<void()>;
    /** A tick; returns false to end its ticking. */
    using Tick = std::function<bool()>;

    /** Creates the loop; its thread starts on the library's I/O thread, so whatever is posted there
     *  afterwards finds the loop running. */
    static std::shared_ptr<StreamEvent> start_event();
    /** Stops the loop on the I/O thread (registrations are dropped unrun) and empties loop. */
    static void stop_event(std::shared_ptr<StreamEvent> &loop);

    /** The start and stop hooks of library init and release: start the process-wide loop when there is
     *  none; stop it and wait until its thread has ended. Not from the I/O thread. */
    static void startLoop();
    static void stopLoop();
    /** The process-wide loop, or null. */
    static std::shared_ptr<StreamEvent> current();

    /** Registers fn; returns its id (1, 2, 3 ... never reused), or 0 when the loop does not run. */
    uint32_t regist_event(Callable fn);
    /** Queues one run of the callable registered as id on the loop thread; with removeAfterRun the
     *  registration goes after that run. An unknown id does nothing. */
    void notify_event(uint32_t id, bool removeAfterRun);
    /** Queues fn to run once on the loop thread; false when the loop does not run. */
    bool post(Callable fn);
    /** Runs tick on the loop thread every periodMs while it returns true and the registration id lives. */
    bool add_tick(uint32_t id, uint64_t periodMs, Tick tick);
    /** Removes a registration and its tick; an unknown id is ignored. */
    static void remove_event(uint32_t id);

    bool running_in_this_thread() const;
    /** Registrations alive, of every loop. */
    static size_t registrations();

    StreamEvent() = default;
    ~StreamEvent();

private:
    struct EventRecord
    {
        uint32_t id;
        std::weak_ptr<StreamEvent> owner;
        Callable fn;
        bool removeAfterRun = false;
    };
    struct TickRecord
    {
        uint64_t periodMs;
        std::chrono::steady_clock::time_point due;
        Tick tick;
    };

    void init_event();
    void start_work();
    void stop();
    void stop_work();
    void task_func(uint32_t id, bool removeAfterRun);

    std::mutex m_lock; // the queue, the ticks and the flags below
    std::condition_variable m_wake;
    std::deque<Callable> m_queue;
    bool m_running = false;
    bool m_stop = false;
    pthread_t m_thread{};
    bool m_joinable = false;

    static std::mutex s_eventMutex; // the registry, the id counter and the ticks
    static uint32_t s_index;
    static std::map<uint32_t, EventRecord> s_opfuns;
    static std::map<uint32_t, TickRecord> s_ticks;
};

} // namespace kxonvif
