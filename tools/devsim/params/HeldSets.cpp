#include "params/HeldSets.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <unistd.h>

namespace devsim {
namespace {

constexpr uint32_t kPollMs = 10;

// Tickets keep held sets in the order they came, whichever thread sees the file first.
std::mutex g_lock;
std::condition_variable g_turnChanged;
uint64_t g_nextTicket = 0;
uint64_t g_turn = 0;

} // namespace

bool handleOnceReleased(Connection &conn, const Message &msg, const std::string &path, SetHandler handle)
{
    if (path.empty())
        return handle(conn, msg);
    uint64_t ticket = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        ticket = g_nextTicket++;
    }
    conn.runAlongside([&conn, msg, path, handle, ticket] {
        bool ended = false;
        while (!ended && ::access(path.c_str(), F_OK) != 0)
            ended = conn.waitEnded(kPollMs);
        std::unique_lock<std::mutex> lock(g_lock);
        g_turnChanged.wait(lock, [ticket] { return g_turn == ticket; });
        // A set whose connection is gone is neither stored nor answered, as a device would drop it.
        if (!ended)
            handle(conn, msg);
        ++g_turn;
        g_turnChanged.notify_all();
    });
    return true;
}

} // namespace devsim
