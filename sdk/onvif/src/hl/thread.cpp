/*
 * Starts pthreads with a chosen stack size and passes each its function on the heap. Tracked
 * threads are also listed in g_tracked with a shared flag they set as their last step; each
 * startTracked first joins those already finished. g_trackedLock guards both the list and the
 * flags.
 */
#include "hl/thread.h"

#include <memory>
#include <mutex>
#include <vector>
#include <system_error>

namespace kxonvif::hl {

namespace {

void check(int result, const char *step)
{
    // The pthread calls return their error number instead of setting errno, so result itself
    // becomes the code of the exception.
    if (result != 0)
        throw std::system_error(result, std::generic_category(), step);
}

void *runFun(void *arg)
{
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()> *>(arg));
    (*fn)();
    return nullptr;
}

struct Attr
{
    pthread_attr_t attr;
    Attr() { check(pthread_attr_init(&attr), "hl::thread::detail::pthread_attr_init"); }
    ~Attr() { pthread_attr_destroy(&attr); }
};

} // namespace

pthread_t thread::start(std::function<void()> fn, bool detached, std::size_t stackBytes)
{
    Attr a;
    check(pthread_attr_setstacksize(&a.attr, stackBytes), "hl::thread::detail::pthread_attr_setstacksize");
    check(pthread_attr_setdetachstate(&a.attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE),
          "hl::thread::detail::pthread_attr_setdetachstate");
    auto owned = std::make_unique<std::function<void()>>(std::move(fn));
    pthread_t id;
    check(pthread_create(&id, &a.attr, &runFun, owned.get()), "hl::thread::pthread_create");
    // From a successful pthread_create on, runFun owns the function and deletes it. Before that, a
    // failed step throws out of check and owned frees it here.
    owned.release();
    return id;
}

void thread::join(pthread_t id)
{
    pthread_join(id, nullptr);
}

namespace {

struct Tracked
{
    pthread_t id;
    std::shared_ptr<bool> done; // set under g_trackedLock when the function returned
};
std::mutex g_trackedLock;
std::vector<Tracked> g_tracked;

// Entries leave the list under the lock, so two callers at once cannot both get the same id and
// join it twice.
std::vector<pthread_t> takeFinished()
{
    std::vector<pthread_t> finished;
    std::lock_guard<std::mutex> lock(g_trackedLock);
    for (auto it = g_tracked.begin(); it != g_tracked.end();) {
        if (*it->done) {
            finished.push_back(it->id);
            it = g_tracked.erase(it);
        } else {
            ++it;
        }
    }
    return finished;
}

} // namespace

void thread::startTracked(std::function<void()> fn)
{
    joinFinished();
    auto done = std::make_shared<bool>(false);
    std::lock_guard<std::mutex> lock(g_trackedLock); // the thread marks itself only once it is listed
    const pthread_t id = start(
        [fn = std::move(fn), done]() mutable {
            fn();
            fn = nullptr; // what it captured goes before the thread counts as finished
            std::lock_guard<std::mutex> guard(g_trackedLock);
            *done = true;
        },
        false);
    g_tracked.push_back({id, done});
}

void thread::joinFinished()
{
    // These threads have set their flag and need the lock no more, so the join waits just for
    // their exit.
    for (pthread_t id : takeFinished())
        pthread_join(id, nullptr);
}

std::size_t thread::tracked()
{
    std::lock_guard<std::mutex> lock(g_trackedLock);
    return g_tracked.size();
}

} // namespace kxonvif::hl
