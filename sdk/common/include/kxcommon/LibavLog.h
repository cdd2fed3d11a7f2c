// libav's own messages (a damaged slice, a missing parameter set) go to the terminal unless told otherwise;
// they belong with the layer's other diagnostics. Header only: the libraries that use libav link it, the
// common library does not.
#pragma once
extern "C" {
#include <libavutil/log.h>
}
#include <cstdarg>
#include <mutex>

#include "kxcommon/LogWriter.h"

namespace kxcommon {

namespace detail {
inline void writeLibavLine(void *object, int level, const char *format, va_list args)
{
    if (level > av_log_get_level())
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
    diagnosticWriter().write("libav: %s", line);
}
} // namespace detail

/** Sends libav's messages to this library's diagnostic writer from now on; cheap to call again. */
inline void routeLibavLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&detail::writeLibavLine); });
}

} // namespace kxcommon
