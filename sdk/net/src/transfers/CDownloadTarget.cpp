/*
 * Writes downloaded frames to one local record file at a time and decides when a percent report is
 * due. A successful open comes first, then writes, then either close for a complete file or
 * abandon for one that will not be finished. A failed write is remembered until the next open, so
 * a later close still returns false.
 */
#include "transfers/CDownloadTarget.h"

#include "CBaseRecordFile.h"
#include "CNetLog.h"
#include "RecordFileFactory.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace kxnet {
namespace {

constexpr size_t kNameBuffer = 256;
// "_YYYY-MM-DD_HH-MM-SS" inserted before the extension.
constexpr size_t kPartStampLength = 20;
// A partial file keeps its name with this behind it, so that nothing takes it for a whole recording.
constexpr char kPartialSuffix[] = ".part";

} // namespace

uint64_t monotonicMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void CPercentReporter::reset()
{
    m_last = 0;
    m_lastMs = 0;
}

bool CPercentReporter::due(uint32_t percent)
{
    const uint64_t now = monotonicMs();
    // A refused value changes nothing and can be offered again. With an interval of 1000 ms and a
    // report at 5000, a new value is refused at 5400 and due at 6000; a final 100 is held back in
    // the same way. After reset, 0 counts as already reported.
    if (percent == m_last || now - m_lastMs < m_intervalMs)
        return false;
    m_last = percent;
    m_lastMs = now;
    return true;
}

CDownloadTarget::CDownloadTarget() = default;

CDownloadTarget::~CDownloadTarget()
{
    close();
}

std::string CDownloadTarget::partName(const std::string &name, uint64_t timeUs)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    // A dot inside a directory name is no extension: "/rec.d/file" gives an empty name, which open
    // treats as a failure.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    // Half a second is added before the division to round: 1499999 us becomes second 1, 1500000 us
    // becomes second 2.
    const std::time_t t = std::time_t((timeUs + 500000) / 1000000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "_%04d-%02d-%02d_%02d-%02d-%02d", (tm.tm_year + 1900) % 10000,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return name.substr(0, dot) + stamp + name.substr(dot);
}

bool CDownloadTarget::partNameFits(const std::string &name)
{
    // The longest name that passes has 235 characters: 235 + 20 = 255, which leaves one byte for
    // the NUL.
    return name.size() + kPartStampLength < kNameBuffer;
}

bool CDownloadTarget::open(const std::string &name, uint64_t partTimeUs, bool raw, const char *password,
                           const void *backupInfo)
{
    // The outcome of closing an earlier file is dropped here, so a caller that needs it must call
    // close first.
    close();
    const std::string path = partTimeUs ? partName(name, partTimeUs) : name;
    if (path.empty())
        return false;
    std::unique_ptr<kxplay::CBaseRecordFile> file =
        raw ? std::make_unique<kxplay::CBaseRecordFile>() : kxplay::CreateRecordFile(path.c_str());
    if (!file || file->Open(path.c_str(), false, password, password != nullptr,
                            static_cast<const backupspecialinfo_t *>(backupInfo)) != kxplay::kRecordOk)
        return false;
    // Members change only after Open has succeeded; on failure the target simply stays closed.
    m_file = std::move(file);
    m_path = path;
    m_failed = false;
    m_bytes = 0;
    return true;
}

bool CDownloadTarget::write(uint8_t *frame, uint32_t size)
{
    if (!m_file)
        return false;
    int length = int(size);
    if (m_file->WriteFrame(frame, length) < 0) {
        m_failed = true;
        return false;
    }
    m_bytes += size;
    return true;
}

bool CDownloadTarget::close()
{
    if (!m_file)
        return true;
    const bool closed = m_file->Close() == kxplay::kRecordOk;
    m_file.reset();
    return closed && !m_failed;
}

std::string CDownloadTarget::abandon()
{
    if (!m_file)
        return {};
    // close leaves m_path as it is, which the rename below relies on.
    close();
    const std::string kept = m_path + kPartialSuffix;
    if (std::rename(m_path.c_str(), kept.c_str()) == 0)
        return kept;
    CNetLog::instance().write(LogSwitch::NetErr, "partial download %s not moved (errno %d): removed\n",
                              m_path.c_str(), errno);
    std::remove(m_path.c_str());
    return {};
}

} // namespace kxnet
