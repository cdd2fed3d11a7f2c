#pragma once
#include <kxcommon/LogWriter.h>

#include <atomic>

namespace kxnet {

/** The kinds of log lines, each with its own switch; the order is that of the log settings block. */
enum class LogSwitch : int
{
    NetErr,
    BroadcastStatus,
    ConnStatus,
    LoginStatus,
    MsgStatus,
    PreviewStatus,
    FrameData,
    RecordPlayStatus,
    DualtalkStatus,
    DownloadRecordStatus,
    RemoteUpgradeStatus,
    RemoteParamImportStatus,
    P2PStatus,
    Count
};

/** Settings key of each switch, in LogSwitch order. */
extern const char *const kLogSwitchKeys[int(LogSwitch::Count)];

/** The library's one optional log file: a switch per kind of line in front of the shared log writer (local
 *  time stamp per line, one lock). Nothing is written while no file is open or while the line's switch is
 *  off. */
class CNetLog
{
public:
    static CNetLog &instance();

    /** Opens path in append mode; false when a file is already open or the open fails. */
    bool open(const char *path);
    void close();
    bool isOpen() const;
    /** Switches every kind off. */
    void clearSwitches();

    void setSwitch(LogSwitch which, bool on);
    bool enabled(LogSwitch which) const;

    /** Writes "[YYYY-MM-DD hh:mm:ss] " and the text, cut to 1,023 characters, newline added when missing. */
    void write(LogSwitch which, const char *format, ...) __attribute__((format(printf, 3, 4)));

private:
    CNetLog() = default;
    kxcommon::CLogWriter m_writer;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_switches[int(LogSwitch::Count)] = {};
};

} // namespace kxnet
