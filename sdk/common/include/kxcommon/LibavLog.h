// libav's own messages (a damaged slice, a missing parameter set) go to the terminal unless told otherwise;
// they belong with the layer's other diagnostics. Header only: the libraries that use libav link it, the
// common library does not.
#pragma once
extern "C" {
#include <libavutil/log.h>
}
#include <cstdarg>

#include "kxcommon/LogWriter.h"

namespace kxcommon {

/** Where a library's libav lines go; by default its diagnostic writer. */
using LibavSink = void (*)(const char *line);

namespace detail {
inline void writeToDiagnostics(const char *line)
{
    diagnosticWriter().write("libav: %s", line);
}

inline LibavSink &libavSink()
{
    static LibavSink sink = &writeToDiagnostics;
    return sink;
}

inline void writeLibavLine(void *object, int level, const char *format, va_list args)
{
    if (level > av_log_get_level())
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
    libavSink()(line);
}
} // namespace detail

/** Sends libav's messages to sink (this library's diagnostic writer by default) from now on; cheap to call
 *  again. libav has one callback per process: the library that calls this last receives every message. */
inline void routeLibavLog(LibavSink sink = &detail::writeToDiagnostics)
{
    // A local static rather than std::call_once, whose template helpers a shared library would export.
    static const bool installed = [sink] {
        detail::libavSink() = sink;
        av_log_set_callback(&detail::writeLibavLine);
        return true;
    }();
    (void)installed;
}

} // namespace kxcommon
