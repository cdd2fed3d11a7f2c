/*
 * Formats printf-style messages and passes them to one process-wide log writer, which opening,
 * closing and writing all reach through writer().
 */
#include "OnvifLog.h"

#include <kxcommon/LogWriter.h>

#include <cstdarg>
#include <cstdio>

namespace kxonvif {

namespace {

kxcommon::CLogWriter &writer()
{
    static kxcommon::CLogWriter log;
    return log;
}

} // namespace

bool openOnvifLog(const std::string &path)
{
    return writer().open(path);
}

void closeOnvifLog()
{
    writer().close();
}

void onvifLog(LogCategory category, const char *format, ...)
{
    if (!writer().isOpen())
        return;
    // vsnprintf bounds the message to this buffer: text beyond 4095 characters is cut, still
    // zero-terminated.
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    writer().write("KXNetLog.%s %s\n", category == LogCategory::PreviewStatus ? "PreviewStatus" : "MsgStatus",
                   line);
}

} // namespace kxonvif
