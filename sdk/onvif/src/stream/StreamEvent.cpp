/*
 * Runs one worker thread that takes queued callables and periodic ticks in turn, next to a
 * registry of callables by id that is shared by all instances. notify_event turns an id into a
 * queued task_func, which looks the id up again on the loop thread, so an id removed meanwhile
 * runs nothing. Starting and stopping are posted to the library's I/O thread, and startLoop and
 * stopLoop wait there until that is done. m_lock guards the queue and the flags, s_eventMutex the
 * registry and the ticks; where both are held, m_lock is taken first.
 */
#include "stream/StreamEvent.h"

#include "OnvifLog.h"
#include "hl/io_service.h"
#include "hl/thread.h"

#include <algorithm>

namespace kxonvif {

std::mutex StreamEvent::s_eventMutex;
uint32_t StreamEvent::s_index = 0;
std::map<uint32_t, StreamEvent::EventRecord> StreamEvent::s_opfuns;
std::map<uint32_t, StreamEvent::TickRecord> StreamEvent::s_ticks;

namespace {

std::mutex g_currentLock;
std::shared_ptr<StreamEvent> g_current;
// Set by start_work while it loops, so running_in_this_thread needs no lock and answers false on
// other threads.
thread_local const StreamEvent *t_loop = nullptr;

} // namespace

StreamEvent::~StreamEvent() = default;

std::shared_ptr<StreamEvent> StreamEvent::start_event()
{
    auto loop = std::make_shared<StreamEvent>();
    hl::io_service::library().post([loop] { loop->init_event(); });
    return loop;
}

void StreamEvent::init_event()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A stop that came first wins: the thread is then not started at all.
        if (m_running || m_stop)
            return;
        m_running = true;
    }
    // The thread's callable owns the loop, so the object outlives start_work even when its other
    // owners let go.
    auto self = shared_from_this();
    try {
        m_thread = hl::thread::start([self] { self->start_work(); }, false);
        m_joinable = true;
    } catch (const std::exception &e) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
        onvifLog(LogCategory::PreviewStatus, "stream loop not started: %s", e.what());
    }
}

void StreamEvent::stop_event(std::shared_ptr<StreamEvent> &loop)
{
    if (!loop)
        return;
    // The posted stop holds a reference of its own, since the caller's pointer is emptied at once.
    std::shared_ptr<StreamEvent> copy = loop;
    loop.reset();
    hl::io_service::library().post([copy] { copy->stop(); });
}

void StreamEvent::startLoop()
{
    std::lock_guard<std::mutex> lock(g_currentLock);
    if (!g_current)
        g_current = start_event();
    // Registrations made right after the hook returns must find the loop running.
    hl::io_service::library().sync_dispatch([] {});
}

void StreamEvent::stopLoop()
{
    std::shared_ptr<StreamEvent> loop;
    {
        std::lock_guard<std::mutex> lock(g_currentLock);
        loop = g_current;
        stop_event(g_current);
    }
    if (loop)
        hl::io_service::library().sync_dispatch([] {}); // stop() has joined the loop thread
}

std::shared_ptr<StreamEvent> StreamEvent::current()
{
    std::lock_guard<std::mutex> lock(g_currentLock);
    return g_current;
}

void StreamEvent::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // This joins from the I/O thread, so a job on the loop must not wait for that thread, or both
    // would hang.
    if (m_joinable) {
        hl::thread::join(m_thread);
        m_joinable = false;
    }
}

uint32_t StreamEvent::regist_event(Callable fn)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running || m_stop)
            return 0;
    }
    std::lock_guard<std::mutex> lock(s_eventMutex);
    // Counted up before use, so the first id is 1 and 0 stays free to mean no registration.
    const uint32_t id = ++s_index;
    s_opfuns[id] = EventRecord{id, weak_from_this(), std::move(fn), false};
    return id;
}

bool StreamEvent::post(Callable fn)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running || m_stop)
            return false;
        m_queue.push_back(std::move(fn));
    }
    m_wake.notify_all();
    return true;
}

void StreamEvent::notify_event(uint32_t id, bool removeAfterRun)
{
    {
        std::lock_guard<std::mutex> lock(s_eventMutex);
        auto it = s_opfuns.find(id);
        if (it == s_opfuns.end())
            return;
        it->second.removeAfterRun = removeAfterRun;
    }
    // Weak, so that a job left in the queue does not keep its own loop alive.
    std::weak_ptr<StreamEvent> weak = weak_from_this();
    post([weak, id, removeAfterRun] {
        if (auto self = weak.lock())
            self->task_func(id, removeAfterRun);
    });
}

void StreamEvent::task_func(uint32_t id, bool removeAfterRun)
{
    Callable fn;
    {
        std::lock_guard<std::mutex> lock(s_eventMutex);
        auto it = s_opfuns.find(id);
        // The id was removed after the job was queued, or belongs to another loop: nothing runs.
        if (it == s_opfuns.end() || it->second.owner.lock().get() != this)
            return;
        fn = it->second.fn; // a copy: a removal while it runs cannot destroy it
    }
    // Runs unlocked, so fn may register, notify or remove, itself included, without a deadlock.
    if (fn)
        fn();
    if (removeAfterRun)
        remove_event(id);
}

bool StreamEvent::add_tick(uint32_t id, uint64_t periodMs, Tick tick)
{
    {
        std::lock_guard<std::mutex> lock(s_eventMutex);
        if (s_opfuns.count(id) == 0)
            return false;
        // The first run comes a full period after this call; a second call for the same id
        // replaces its tick.
        s_ticks[id] = TickRecord{periodMs, std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs),
                                 std::move(tick)};
    }
    m_wake.notify_all();
    return true;
}

void StreamEvent::remove_event(uint32_t id)
{
    // Declared before the lock so that they are destroyed after it is released: what they captured
    // may come back into the registry from a destructor.
    Callable fn;
    Tick tick;
    std::lock_guard<std::mutex> lock(s_eventMutex);
    auto it = s_opfuns.find(id);
    if (it != s_opfuns.end()) {
        fn = std::move(it->second.fn);
        s_opfuns.erase(it);
    }
    auto t = s_ticks.find(id);
    if (t != s_ticks.end()) {
        tick = std::move(t->second.tick);
        s_ticks.erase(t);
    }
}

size_t StreamEvent::registrations()
{
    std::lock_guard<std::mutex> lock(s_eventMutex);
    return s_opfuns.size();
}

bool StreamEvent::running_in_this_thread() const
{
    return t_loop == this;
}

void StreamEvent::start_work()
{
    t_loop = this;
    using Clock = std::chrono::steady_clock;
    for (;;) {
        Callable job;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // The wait lasts one second at most, less when a tick is due sooner. A tick added
            // during the wait is counted in on the next turn.
            Clock::time_point due = Clock::now() + std::chrono::seconds(1);
            {
                std::lock_guard<std::mutex> reg(s_eventMutex);
                for (const auto &t : s_ticks)
                    due = std::min(due, t.second.due);
            }
            m_wake.wait_until(lock, due, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                break;
            if (!m_queue.empty()) {
                job = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        // One job a turn, and jobs go before ticks: a tick runs only on a turn that found the
        // queue empty.
        if (job) {
            job();
            continue;
        }
        // Ticks that are due, each run without the registry lock so that it may remove itself.
        std::vector<std::pair<uint32_t, Tick>> due;
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard<std::mutex> reg(s_eventMutex);
            for (auto &t : s_ticks) {
                if (t.second.due <= now) {
                    // Counted from now and not from the missed time, so a late loop runs no burst
                    // of catch-up ticks: with a period of 1000 ms, a tick due at 5000 and reached
                    // at 7300 is next due at 8300.
                    t.second.due = now + std::chrono::milliseconds(t.second.periodMs);
                    due.emplace_back(t.first, t.second.tick);
                }
            }
        }
        for (auto &d : due) {
            if (!d.second()) {
                std::lock_guard<std::mutex> reg(s_eventMutex);
                s_ticks.erase(d.first);
            }
        }
    }
    stop_work();
    t_loop = nullptr;
}

void StreamEvent::stop_work()
{
    std::deque<Callable> queued;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // From here on post refuses, and the jobs still queued are dropped unrun.
        queued.swap(m_queue);
        m_running = false;
    }
    std::map<uint32_t, EventRecord> dropped;
    std::map<uint32_t, TickRecord> ticks;
    {
        std::lock_guard<std::mutex> lock(s_eventMutex);
        for (auto it = s_opfuns.begin(); it != s_opfuns.end();) {
            // Registrations whose loop is already gone are cleared along with this loop's own;
            // those of another live loop stay.
            if (it->second.owner.expired() || it->second.owner.lock().get() == this) {
                s_ticks.erase(it->first);
                dropped.insert(std::move(*it));
                it = s_opfuns.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed here, unrun, outside the locks: they may hold the last reference to a stream.
}

} // namespace kxonvif
