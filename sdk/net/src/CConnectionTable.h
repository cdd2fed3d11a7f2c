#pragma once
#include "DevConnection.h"

#include <kxnet.h>

#include <cstddef>
#include <memory>

namespace kxnet {

/** The live connections by handle, so that a NULL, unknown or stopped handle is refused instead of being
 *  followed into freed memory. Handles are never reused within a process. Thread: any. */
class CConnectionTable
{
public:
    static KXNetConnectionHandle add(std::shared_ptr<DevConnection> connection);
    /** The connection of handle, kept alive while the result is held; empty when not live. */
    static std::shared_ptr<DevConnection> find(KXNetConnectionHandle handle);
    /** Takes the handle out of the table and returns its connection (empty when not live). */
    static std::shared_ptr<DevConnection> remove(KXNetConnectionHandle handle);
    static std::size_t liveCount();
};

} // namespace kxnet
