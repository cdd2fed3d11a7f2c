// The caller's callback of a session and the user pointer it is called with. The owning session sets,
// clears and calls it under its session mutex, so once a stop has cleared it no report reaches the caller.
#pragma once
#include <utility>

namespace kxwrap {

template <typename Callback> class CCallerCallback
{
public:
    void set(Callback callback, void *user)
    {
        m_callback = callback;
        m_user = user;
    }
    void clear() { set(nullptr, nullptr); }
    explicit operator bool() const { return m_callback != nullptr; }
    void *user() const { return m_user; }

    /** Calls the callback with args and the user pointer; nothing when none is set. */
    template <typename... Args> void operator()(Args &&...args) const
    {
        if (m_callback)
            m_callback(std::forward<Args>(args)..., m_user);
    }

private:
    Callback m_callback = nullptr;
    void *m_user = nullptr;
};

} // namespace kxwrap
