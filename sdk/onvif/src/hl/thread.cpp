#include "hl/thread.h"

#include <memory>
#include <system_error>

namespace kxonvif::hl {

namespace {

void check(int result, const char *step)
{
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
    owned.release();
    return id;
}

void thread::join(pthread_t id)
{
    pthread_join(id, nullptr);
}

} // namespace kxonvif::hl
