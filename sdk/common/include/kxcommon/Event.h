// Event object with manual-reset or auto-reset behaviour and waits with a time-out.
#pragma once
#include <condition_variable>
#include <mutex>

namespace kxcommon {

class CEvent
{
public:
    static constexpr unsigned kInfinite = 0xFFFFFFFFu;

    explicit CEvent(bool manualReset = false, bool initiallySet = false);
    /** Sets the event first when it is not set, so no waiter sleeps on a destroyed event. */
    ~CEvent();
    CEvent(const CEvent &) = delete;
    CEvent &operator=(const CEvent &) = delete;

    /** Sets the flag and wakes all waiters (manual reset) or one (auto reset). */
    void Set();
    void Reset();
    /** Waits up to ms milliseconds (kInfinite: for ever, 0: not at all) for the flag.
     *  Returns true when set; an auto-reset event is then cleared (one Set, one waiter). */
    bool Wait(unsigned ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled;
    const bool m_manualReset;
};

} // namespace kxcommon
