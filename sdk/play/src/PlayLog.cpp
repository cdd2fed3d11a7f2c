/*
 * Passes printf-style arguments on to the shared diagnostic writer as a va_list.
 */
#include "PlayLog.h"

#include <kxcommon/LogWriter.h>

#include <cstdarg>

namespace kxplay {

void PlayLog(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    kxcommon::diagnosticWriter().writeV(format, args);
    va_end(args);
}

} // namespace kxplay
