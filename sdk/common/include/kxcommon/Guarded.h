// No exception crosses a C boundary: an export runs its body through guarded(), which logs the cause
// with the layer's own log function and returns the call's failure value.
#pragma once
#include <exception>

namespace kxcommon {

using FailureLog = void (*)(const char *where, const char *cause);

template <typename R, typename F> R guarded(FailureLog log, const char *where, R failure, F &&body) noexcept
{
    try {
        return body();
    } catch (const std::exception &e) {
        log(where, e.what());
    } catch (...) {
        log(where, "unknown exception");
    }
    return failure;
}

template <typename F> void guardedVoid(FailureLog log, const char *where, F &&body) noexcept
{
    try {
        body();
    } catch (const std::exception &e) {
        log(where, e.what());
    } catch (...) {
        log(where, "unknown exception");
    }
}

} // namespace kxcommon
