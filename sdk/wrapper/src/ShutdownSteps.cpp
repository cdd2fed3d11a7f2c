/*
 * Keeps a process-wide list of release functions: adding ignores null and duplicates, and the
 * steps run from a copy of the list.
 */
#include "ShutdownSteps.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kxwrap {
namespace {

std::mutex &stepsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<ShutdownStep> &steps()
{
    static std::vector<ShutdownStep> list;
    return list;
}

} // namespace

void addShutdownStep(ShutdownStep step)
{
    std::lock_guard<std::mutex> lock(stepsLock());
    if (step && std::find(steps().begin(), steps().end(), step) == steps().end())
        steps().push_back(step);
}

void runShutdownSteps()
{
    // Steps run with the lock let go, so one may add a step without deadlock.
    std::vector<ShutdownStep> copy;
    {
        std::lock_guard<std::mutex> lock(stepsLock());
        copy = steps();
    }
    for (ShutdownStep step : copy)
        step();
}

} // namespace kxwrap
