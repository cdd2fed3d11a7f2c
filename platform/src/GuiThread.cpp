/*
 * Hands work to the GUI thread through one process-wide dispatcher that the application registers.
 * The dispatcher and its user pointer are shared under a mutex and copied out together before use.
 * Without a dispatcher, runOnGuiThread returns false and the work does not run.
 */
#include "kxplatform/GuiThread.h"

#include <memory>
#include <mutex>

namespace kxplatform {
namespace {

struct Registration
{
    GuiDispatcher dispatcher = nullptr;
    void *user = nullptr;
};

std::mutex &registrationLock()
{
    static std::mutex lock;
    return lock;
}

Registration &registration()
{
    static Registration current;
    return current;
}

Registration snapshot()
{
    std::lock_guard<std::mutex> lock(registrationLock());
    return registration();
}

void runFunctionTask(void *argument)
{
    // Takes ownership back from the raw pointer, so the function object is freed even if it is
    // empty or throws.
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()> *>(argument));
    if (*work)
        (*work)();
}

} // namespace

void setGuiDispatcher(GuiDispatcher dispatcher, void *user)
{
    std::lock_guard<std::mutex> lock(registrationLock());
    registration().dispatcher = dispatcher;
    registration().user = dispatcher ? user : nullptr;
}

bool hasGuiDispatcher()
{
    return snapshot().dispatcher != nullptr;
}

bool runOnGuiThread(GuiTask task, void *argument)
{
    if (!task)
        return false;
    // Called outside the lock: a direct dispatcher (tests) may run a task that dispatches again.
    const Registration current = snapshot();
    if (!current.dispatcher)
        return false;
    current.dispatcher(task, argument, current.user);
    return true;
}

bool runOnGuiThread(std::function<void()> work)
{
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    if (!runOnGuiThread(&runFunctionTask, owned.get()))
        return false;
    // Once dispatched, runFunctionTask deletes the object, perhaps already before this line;
    // release only forgets the pointer. On failure the unique_ptr still frees it.
    owned.release();
    return true;
}

} // namespace kxplatform
