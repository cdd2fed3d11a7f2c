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
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    writer().write("KXNetLog.%s %s\n", category == LogCategory::PreviewStatus ? "PreviewStatus" : "MsgStatus",
                   line);
}

std::string logUrl(const std::string &url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t pathStart = url.find_first_of("/?#", hostStart);
    const std::size_t at = url.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
    if (at == std::string::npos || at < hostStart)
        return url;
    return url.substr(0, hostStart) + "***" + url.substr(at);
}

} // namespace kxonvif
