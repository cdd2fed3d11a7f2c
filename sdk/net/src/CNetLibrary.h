#pragma once
#include <cstdint>
#include <string>

namespace kxnet {

/** Library-wide settings and storage of the API: the protection switch, the P2P storage areas kept for
 *  callers, and the log INI. */
class CNetLibrary
{
public:
    static constexpr uint32_t kP2PServerInfoSize = 520;
    static constexpr uint32_t kPathSize = 260;
    /** Name of the log INI, looked for next to the executable. */
    static constexpr const char *kLogIniName = "kxnet_log.ini";

    /** Clears the P2P daemon directory, the P2P server information and the log directory. */
    static void clearStorage();

    static void setProtection(bool on);
    static bool protectionOn();

    static void setP2PServerInfo(const void *info);
    static void setP2PDaemonDirectory(const char *path);
    static std::string p2pDaemonDirectory();
    static void setLogDirectory(const char *path);
    static std::string logDirectory();

    /** Reads the log settings (section "KXNetLogConig": "log_path" and the switch keys) from path. On a
     *  successful parse sets every switch from its key and opens the log when a switch is on and a path is
     *  given. Returns false when the file cannot be read or parsed; nothing changes then. */
    static bool readLogIni(const std::string &path);
    /** The log INI looked for by KXNetInit: kLogIniName in the executable's directory. */
    static std::string defaultLogIniPath();
};

} // namespace kxnet
