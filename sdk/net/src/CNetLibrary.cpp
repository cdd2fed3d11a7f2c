/*
 * Holds process-wide settings of the library and applies the log configuration. The stored paths
 * and the P2P server block share one Storage object under its mutex, while the protection flag is
 * a separate atomic. readLogIni collects an ini file into a local IniSettings through onIniEntry
 * and then passes the result to CNetLog.
 */
#include "CNetLibrary.h"

#include "CNetLog.h"

#include <ini.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace kxnet {
namespace {

struct Storage
{
    std::mutex lock;
    uint8_t p2pServerInfo[CNetLibrary::kP2PServerInfoSize] = {};
    std::string p2pDaemonDirectory;
    std::string logDirectory;
};

Storage &storage()
{
    static Storage s;
    return s;
}

std::atomic<bool> g_protection{false};

std::string boundedText(const char *text)
{
    // Looks at no more than kPathSize - 1 characters, so a longer path is cut; NULL gives an empty
    // text.
    return text ? std::string(text, strnlen(text, CNetLibrary::kPathSize - 1)) : std::string();
}

struct IniSettings
{
    std::string logPath;
    bool switches[int(LogSwitch::Count)] = {};
};

bool isTrue(const char *value)
{
    return !strcasecmp(value, "1") || !strcasecmp(value, "true") || !strcasecmp(value, "yes") ||
           !strcasecmp(value, "on");
}

// A non-zero return tells the parser to go on, so other sections and unknown keys are skipped
// without failing the file.
int onIniEntry(void *user, const char *section, const char *name, const char *value)
{
    auto *settings = static_cast<IniSettings *>(user);
    if (std::strcmp(section, "KXNetLogConig") != 0)
        return 1;
    if (!std::strcmp(name, "log_path")) {
        settings->logPath = value;
        return 1;
    }
    for (int i = 0; i < int(LogSwitch::Count); ++i)
        if (!std::strcmp(name, kLogSwitchKeys[i]))
            settings->switches[i] = isTrue(value);
    return 1;
}

} // namespace

// The protection flag lies outside Storage and keeps its value.
void CNetLibrary::clearStorage()
{
    Storage &s = storage();
    std::lock_guard<std::mutex> guard(s.lock);
    std::memset(s.p2pServerInfo, 0, sizeof s.p2pServerInfo);
    s.p2pDaemonDirectory.clear();
    s.logDirectory.clear();
}

void CNetLibrary::setProtection(bool on)
{
    g_protection = on;
}

bool CNetLibrary::protectionOn()
{
    return g_protection;
}

void CNetLibrary::setP2PServerInfo(const void *info)
{
    if (!info)
        return;
    Storage &s = storage();
    std::lock_guard<std::mutex> guard(s.lock);
    // Copies the full kP2PServerInfoSize bytes, so info must point to at least that many.
    std::memcpy(s.p2pServerInfo, info, sizeof s.p2pServerInfo);
}

void CNetLibrary::setP2PDaemonDirectory(const char *path)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> guard(s.lock);
    s.p2pDaemonDirectory = boundedText(path);
}

std::string CNetLibrary::p2pDaemonDirectory()
{
    Storage &s = storage();
    std::lock_guard<std::mutex> guard(s.lock);
    // Returned by value, so the copy is made while the lock is still held.
    return s.p2pDaemonDirectory;
}

void CNetLibrary::setLogDirectory(const char *path)
{
    Storage &s = storage();
    std::lock_guard<std::mutex> guard(s.lock);
    s.logDirectory = boundedText(path);
}

std::string CNetLibrary::logDirectory()
{
    Storage &s = storage();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.logDirectory;
}

bool CNetLibrary::readLogIni(const std::string &path)
{
    IniSettings settings;
    // A file that cannot be opened or parsed leaves the log untouched, since nothing has been
    // applied yet.
    if (path.empty() || ini_parse(path.c_str(), &onIniEntry, &settings) != 0)
        return false;
    CNetLog &log = CNetLog::instance();
    bool any = false;
    for (int i = 0; i < int(LogSwitch::Count); ++i) {
        // A switch the file does not name is false here and is therefore turned off.
        log.setSwitch(LogSwitch(i), settings.switches[i]);
        any |= settings.switches[i];
    }
    if (any && !settings.logPath.empty())
        log.open(settings.logPath.c_str());
    return true;
}

std::string CNetLibrary::defaultLogIniPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return std::string();
    // readlink adds no NUL, so the text must be built from the returned length.
    std::string text(path, size_t(n));
    const size_t slash = text.rfind('/');
    // An executable at /opt/app/bin/tool gives the ini file in /opt/app/bin.
    return (slash == std::string::npos ? std::string(".") : text.substr(0, slash)) + "/" + kLogIniName;
}

} // namespace kxnet
