// The library's I/O services: each runs its handlers one at a time, in posting order, on one thread of
// its own, so the objects that post there need no locks among their handlers and every callback that
// reaches the caller from them arrives in order.
#pragma once
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <pthread.h>

#include <kxcommon/Event.h>

namespace kxonvif::hl {

using SdkEvent = kxcommon::CEvent;

class io_service
{
public:
    using Handler = std::function<void()>;

    /** The library's shared service (sessions, streams, search). Started on first use. */
    static io_service &library();
    /** The service of the HTTP snapshot client. Started on first use. */
    static io_service &httpClient();
    /** Stops and joins both services after their queued handlers have run; a later use starts them
     *  again. Not from a handler. */
    static void shutdownAll();

    io_service() = default;
    ~io_service();
    io_service(const io_service &) = delete;
    io_service &operator=(const io_service &) = delete;

    /** Queues h; it runs later on the I/O thread, never inside this call. */
    void post(Handler h);
    /** Runs h at once on the I/O thread itself, else queues it as post does. */
    void dispatch(Handler h);
    /** Dispatches h and returns once it has run (inline when called on the I/O thread). */
    void sync_dispatch(Handler h);
    bool running_in_this_thread();
    using Executor = boost::asio::strand<boost::asio::io_context::executor_type>;
    /** The executor of sockets and timers whose completions must run in order with the posted
     *  handlers. Starts the service. */
    Executor executor();
    /** Lets queued handlers finish, then ends and joins the thread. */
    void shutdown();

private:
    void ensureRunning();
    void thread_fun();
    static Handler guardedHandler(Handler h);

    std::mutex m_lock;
    boost::asio::io_context m_context{1};
    // Every handler goes through one strand: it keeps posting order across threads (a plain post from
    // the I/O thread would wait in a thread-private queue until the running handler returns).
    Executor m_strand{m_context.get_executor()};
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    bool m_running = false;
    pthread_t m_thread{};
};

} // namespace kxonvif::hl
