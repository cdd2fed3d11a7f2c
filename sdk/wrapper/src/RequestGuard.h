// The frame of the request exports: a live device (shared, so the request may hand it on) or the
// export's answer for a dead handle, and no exception out of the library.
#pragma once
#include "CKXDevice.h"
#include "CallTrace.h"

#include <kxcommon/Guarded.h>

namespace kxwrap {

template <typename R, typename F> R onDeviceRequest(const char *where, kx_device_handle handle, R failure, F &&body)
{
    return kxcommon::guarded(&logFailure, where, failure, [&]() -> R {
        std::shared_ptr<CKXDevice> device = findDevice(handle);
        return device ? body(device) : failure;
    });
}

} // namespace kxwrap
