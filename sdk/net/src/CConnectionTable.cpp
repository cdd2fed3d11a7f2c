/*
 * Forwards each call to one handle table private to this code, so that add, find, remove and
 * liveCount work on the same set of connections.
 */
#include "CConnectionTable.h"

#include "kxcommon/HandleTable.h"

namespace kxnet {
namespace {

kxcommon::CHandleTable<DevConnection, KXNetConnectionHandle> &table()
{
    // Built on first use, which is thread-safe and independent of the order in which other static
    // objects are set up.
    static kxcommon::CHandleTable<DevConnection, KXNetConnectionHandle> t;
    return t;
}

} // namespace

KXNetConnectionHandle CConnectionTable::add(std::shared_ptr<DevConnection> connection)
{
    return table().add(std::move(connection));
}

std::shared_ptr<DevConnection> CConnectionTable::find(KXNetConnectionHandle handle)
{
    return table().find(handle);
}

std::shared_ptr<DevConnection> CConnectionTable::remove(KXNetConnectionHandle handle)
{
    return table().remove(handle);
}

std::size_t CConnectionTable::liveCount()
{
    return table().liveCount();
}

} // namespace kxnet
