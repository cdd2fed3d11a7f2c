// Live objects by opaque handle, so that a NULL, unknown or released handle is refused instead of being
// followed into freed memory. Handles are never reused within a process, so a stale handle cannot
// reach a newer object.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kxcommon {

template <typename Object, typename Handle> class CHandleTable
{
public:
    Handle add(std::shared_ptr<Object> object)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const uintptr_t handle = ++m_lastHandle;
        m_objects.emplace(handle, std::move(object));
        return reinterpret_cast<Handle>(handle);
    }

    /** The live object of handle, kept alive while the result is held; empty when not live. */
    std::shared_ptr<Object> find(Handle handle)
    {
        if (!handle)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
        return it == m_objects.end() ? nullptr : it->second;
    }

    /** Takes the handle out of the table and returns its object (empty when not live); the object is
     *  freed when the last holder lets go. */
    std::shared_ptr<Object> remove(Handle handle)
    {
        if (!handle)
            return nullptr;
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_objects.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_objects.end())
            return nullptr;
        std::shared_ptr<Object> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

    std::size_t liveCount()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_objects.size();
    }

private:
    std::mutex m_lock;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> m_objects;
    uintptr_t m_lastHandle = 0;
};

} // namespace kxcommon
