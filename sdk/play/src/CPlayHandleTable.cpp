#include "CPlayHandleTable.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace kxplay {
namespace {

struct Table
{
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<CPlayInstance>> instances;
    uintptr_t lastHandle = 0;
};

Table &table()
{
    static Table instance;
    return instance;
}

} // namespace

KXPlayHandle CPlayHandleTable::add(std::unique_ptr<CPlayInstance> instance)
{
    std::shared_ptr<CPlayInstance> shared(std::move(instance));
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    const uintptr_t handle = ++t.lastHandle;
    t.instances.emplace(handle, std::move(shared));
    return reinterpret_cast<KXPlayHandle>(handle);
}

std::shared_ptr<CPlayInstance> CPlayHandleTable::find(KXPlayHandle handle)
{
    if (!handle)
        return nullptr;
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.instances.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.instances.end() ? nullptr : it->second;
}

std::shared_ptr<CPlayInstance> CPlayHandleTable::remove(KXPlayHandle handle)
{
    if (!handle)
        return nullptr;
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.instances.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.instances.end())
        return nullptr;
    std::shared_ptr<CPlayInstance> instance = std::move(it->second);
    t.instances.erase(it);
    return instance;
}

std::size_t CPlayHandleTable::liveCount()
{
    Table &t = table();
    std::lock_guard<std::mutex> lock(t.lock);
    return t.instances.size();
}

} // namespace kxplay
