// Elastic pool of worker threads for one-shot tasks, shared by the player and the network client.
#pragma once
#include <cstddef>

namespace kxcommon {

using TaskFunction = long (*)(void *argument);

/** Runs function(argument) once on a pool thread: the most recently parked worker, else a new
 *  detached thread with a 2 MiB stack. A worker parked for 30 s without work ends.
 *  Returns 0 when the task was handed over, -1 when no memory or thread could be had (the task
 *  is then not run and nothing is left behind).
 *  Thread: any, tasks included. */
int sl_task_add(TaskFunction function, void *argument);

namespace pool_stats {
/** Workers parked right now, waiting for a task. */
std::size_t idleWorkers();
/** Worker threads started since the process began. */
std::size_t threadsStarted();
/** Worker threads alive (running a task or parked). */
std::size_t threadsAlive();
} // namespace pool_stats

} // namespace kxcommon
