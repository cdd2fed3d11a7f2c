#include "CNetLog.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

namespace kxnet {

const char *const kLogSwitchKeys[int(LogSwitch::Count)] = {"gEnableNetErr",
                                                           "gEnableBroadcastStatus",
                                                           "gEnableConnStatus",
                                                           "gEnableLoginStatus",
                                                           "gEnableMsgStatus",
                                                           "gEnablePreviewStatus",
                                                           "gEnableFrameData",
                                                           "gEnableRecordPlayStatus",
                                                           "gEnableDualtalkStatus",
                                                           "gEnableDownloadRecordStatus",
                                                           "gEnableRemoteUpgradeStatus",
                                                           "gEnableRemoteParamImportStatus",
                                                           "gEnableP2PStatus"};

CNetLog &CNetLog::instance()
{
    static CNetLog log;
    return log;
}

bool CNetLog::open(const char *path)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file || !path || !*path)
        return false;
    m_file = std::fopen(path, "ae");
    m_open = m_file != nullptr;
    return m_open;
}

void CNetLog::close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_open = false;
}

bool CNetLog::isOpen() const
{
    return m_open;
}

void CNetLog::setSwitch(LogSwitch which, bool on)
{
    if (which >= LogSwitch::NetErr && which < LogSwitch::Count)
        m_switches[int(which)] = on;
}

bool CNetLog::enabled(LogSwitch which) const
{
    return which >= LogSwitch::NetErr && which < LogSwitch::Count && m_open && m_switches[int(which)];
}

void CNetLog::write(LogSwitch which, const char *format, ...)
{
    if (!enabled(which))
        return;
    char line[1024];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int head = std::snprintf(line, sizeof line, "[%04d-%02d-%02d %02d:%02d:%02d] ", local.tm_year + 1900,
                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + head, sizeof line - size_t(head), format, args);
    va_end(args);
    size_t len = std::strlen(line);

    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_file)
        return;
    std::fwrite(line, 1, len, m_file);
    if (len == 0 || line[len - 1] != '\n')
        std::fputc('\n', m_file);
    std::fflush(m_file);
}

} // namespace kxnet
