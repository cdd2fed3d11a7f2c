/*
 * Filters printf-style log lines by kind and hands those that pass to one shared writer. A line
 * goes out when a file is open and the switch of its kind is on, so open and setSwitch may come in
 * either order. Both states are atomics that write reads without a lock of its own.
 */
#include "CNetLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kxnet {
namespace {

// "[YYYY-MM-DD hh:mm:ss] " written by the log writer in front of every line.
constexpr size_t kPrefixLength = 22;
constexpr size_t kLineLimit = 1023;

} // namespace

// Indexed by LogSwitch value, so a new kind needs its key at the same position; a key left out at
// the end would be a null pointer.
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
    // Device addresses, user names and statuses are nobody else's business.
    if (!path || !*path || !m_writer.open(path, true))
        return false;
    m_open = true;
    return true;
}

void CNetLog::close()
{
    // Cleared before the writer closes, so that enabled already turns new lines away.
    m_open = false;
    m_writer.close();
}

bool CNetLog::isOpen() const
{
    return m_open;
}

void CNetLog::clearSwitches()
{
    for (std::atomic<bool> &s : m_switches)
        s = false;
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
    // The whole line, time stamp included, is cut to 1,023 characters and ends in a newline.
    char text[kLineLimit - kPrefixLength + 2];
    // The text gets at most 1,001 characters (1,023 - 22); the 1,003-byte array leaves room for
    // the newline and the terminator after it.
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, kLineLimit - kPrefixLength + 1, format, args);
    va_end(args);
    size_t len = std::strlen(text);
    if (len == 0 || text[len - 1] != '\n') {
        text[len] = '\n';
        text[len + 1] = '\0';
    }
    // Passed as an argument because the finished text may itself contain percent signs.
    m_writer.write("%s", text);
}

} // namespace kxnet
