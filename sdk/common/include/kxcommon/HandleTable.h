// Live objects by opaque handle, so that a NULL, unknown or released handle is refused instead of being
// followed into freed memory. Handles are never reused within a process, so a stale handle cannot
// reach a newer object.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kxcommon {

/** Tables that share one counter hand out handles unique across all of them, so a handle of one kind is
 *  never a live handle of another. */
using CHandleCounter = std::atomic<uintptr_t>;

template <typename Object, typename Handle> class CHandleTable
{
public:
    explicit CHandleTable(CHandleCounter *shared = nullptr) : m_counter(shared ? shared : &m_ownCounter) {}

    Handle add(std::shared_ptr<Object> object)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const uintptr_t handle = ++*m_counter;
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
    CHandleCounter m_ownCounter{0};
    CHandleCounter *m_counter;
};

} // namespace kxcommon
