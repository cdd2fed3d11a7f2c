// Waiting on a condition with a deadline, for tests that observe work done on other threads.
#pragma once
#include <chrono>
#include <thread>

namespace kxtest {

/** Polls pred every step until it holds or timeout has passed.
 *  Returns whether it held; pred is tried once more at the deadline. */
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(5),
                std::chrono::milliseconds step = std::chrono::milliseconds(1))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        std::this_thread::sleep_for(step);
    }
    return true;
}

} // namespace kxtest
