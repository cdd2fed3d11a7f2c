// The live play instances by handle, so that a NULL, unknown or destroyed handle is refused
// instead of being followed into freed memory.
#pragma once
#include "CPlayInstance.h"

#include <cstddef>
#include <memory>

namespace kxplay {

class CPlayHandleTable
{
public:
    /** Takes the instance and returns its handle. Handles are never reused within a process, so
     *  a stale handle cannot reach a newer instance. Throws std::bad_alloc. */
    static KXPlayHandle add(std::unique_ptr<CPlayInstance> instance);

    /** The live instance of handle, kept alive while the result is held; empty for NULL or a
     *  handle that is not live. Thread: any. */
    static std::shared_ptr<CPlayInstance> find(KXPlayHandle handle);

    /** Takes handle out of the table and returns its instance (empty when not live). The instance
     *  is freed when the last holder lets go. Thread: any. */
    static std::shared_ptr<CPlayInstance> remove(KXPlayHandle handle);

    static std::size_t liveCount();
};

} // namespace kxplay
