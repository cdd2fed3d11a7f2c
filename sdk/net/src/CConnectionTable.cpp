#include "CConnectionTable.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace kxnet {
namespace {

struct Table
{
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<DevConnection>> connections;
    uintptr_t lastHandle = 0;
};

Table &table()
{
    static Table t;
    return t;
}

} // namespace

KXNetConnectionHandle CConnectionTable::add(std::shared_ptr<DevConnection> connection)
{
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    const uintptr_t handle = ++t.lastHandle;
    t.connections.emplace(handle, std::move(connection));
    return reinterpret_cast<KXNetConnectionHandle>(handle);
}

std::shared_ptr<DevConnection> CConnectionTable::find(KXNetConnectionHandle handle)
{
    if (!handle)
        return nullptr;
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.connections.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.connections.end() ? nullptr : it->second;
}

std::shared_ptr<DevConnection> CConnectionTable::remove(KXNetConnectionHandle handle)
{
    if (!handle)
        return nullptr;
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.connections.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.connections.end())
        return nullptr;
    std::shared_ptr<DevConnection> connection = std::move(it->second);
    t.connections.erase(it);
    return connection;
}

std::size_t CConnectionTable::liveCount()
{
    Table &t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.connections.size();
}

} // namespace kxnet
