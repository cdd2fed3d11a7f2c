// Call-trace lines for the log callback that kx_init_log_ex sets; without it nothing is formatted.
#pragma once
#include <kxwrapper.h>

namespace kxwrap {

void setTraceCallback(kx_log_callback callback);

/** Formats one line (cut at 255 characters) and hands it to the callback, one caller at a time. */
void traceLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

/** Logs why an export failed inside (an exception), for kxcommon::guarded. */
void logFailure(const char *where, const char *cause);

} // namespace kxwrap
