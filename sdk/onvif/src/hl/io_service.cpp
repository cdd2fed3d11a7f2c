/*
 * Runs handlers one after another on a thread that each service starts on demand. post, dispatch
 * and executor first call ensureRunning, then go through m_strand, which keeps the posting order.
 * The work guard m_work holds the idle thread inside run; shutdown drops it, run finishes what is
 * queued and the thread ends. m_lock covers this start and stop state, not the handlers.
 */
#include "hl/io_service.h"

#include "OnvifLog.h"
#include "hl/thread.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <exception>

namespace kxonvif::hl {

io_service &io_service::library()
{
    static io_service service;
    return service;
}

io_service &io_service::httpClient()
{
    static io_service service;
    return service;
}

void io_service::shutdownAll()
{
    library().shutdown();
    httpClient().shutdown();
}

io_service::~io_service()
{
    shutdown();
}

io_service::Handler io_service::guardedHandler(Handler h)
{
    return [h = std::move(h)] {
        try {
            h();
        } catch (const std::exception &e) {
            onvifLog(LogCategory::MsgStatus, "io_service handler failed: %s", e.what());
        } catch (...) {
            onvifLog(LogCategory::MsgStatus, "io_service handler failed: unknown exception");
        }
    };
}

void io_service::ensureRunning()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_running)
        return;
    // A context whose run has returned stays stopped, and a new run would return at once, so a
    // second start needs this.
    m_context.restart();
    m_work.emplace(m_context.get_executor());
    m_thread = thread::start([this] { thread_fun(); }, false);
    m_running = true;
}

void io_service::thread_fun()
{
    // Posted handlers are wrapped so none throws, but completion handlers of sockets and timers are not:
    // one that throws must not end the thread every later handler needs. run returns normally only once
    // the work guard is gone and nothing is pending.
    for (;;) {
        try {
            m_context.run();
            return;
        } catch (const std::exception &e) {
            onvifLog(LogCategory::MsgStatus, "io_service completion handler failed: %s", e.what());
        } catch (...) {
            onvifLog(LogCategory::MsgStatus, "io_service completion handler failed: unknown exception");
        }
    }
}

void io_service::post(Handler h)
{
    ensureRunning();
    boost::asio::post(m_strand, guardedHandler(std::move(h)));
}

void io_service::dispatch(Handler h)
{
    ensureRunning();
    boost::asio::dispatch(m_strand, guardedHandler(std::move(h)));
}

void io_service::sync_dispatch(Handler h)
{
    // Waiting here for a handler queued on this same thread would block forever, hence the inline
    // run.
    if (running_in_this_thread()) {
        guardedHandler(std::move(h))();
        return;
    }
    auto done = std::make_shared<SdkEvent>(true);
    post([h = std::move(h), done] {
        // Setting the event in a destructor frees the waiting caller even if h throws; the
        // exception then reaches guardedHandler, which logs it.
        struct SetOnExit
        {
            SdkEvent &e;
            ~SetOnExit() { e.Set(); }
        } setOnExit{*done};
        h();
    });
    done->Wait(SdkEvent::kInfinite);
}

io_service::Executor io_service::executor()
{
    ensureRunning();
    return m_strand;
}

bool io_service::running_in_this_thread()
{
    return m_strand.running_in_this_thread();
}

void io_service::shutdown()
{
    pthread_t thread;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_running)
            return;
        m_work.reset();
        m_running = false;
        // Copied so the join runs without m_lock, which a last handler calling post also has to
        // take.
        thread = m_thread;
    }
    thread::join(thread);
}

} // namespace kxonvif::hl
