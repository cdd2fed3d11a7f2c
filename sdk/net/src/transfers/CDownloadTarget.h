#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace kxplay {
class CBaseRecordFile;
}

namespace kxnet {

/** The local file a download writes: a record file of the format its name picks (or the raw frame stream),
 *  opened at the first frame, split into parts named after their first frame's time. A failed write or a
 *  failed close is reported, so that a target is called complete only when every byte reached the file. */
class CDownloadTarget
{
public:
    CDownloadTarget();
    ~CDownloadTarget();

    /** Opens name, or with partTimeUs != 0 the part "<name without extension>_YYYY-MM-DD_HH-MM-SS.<ext>"
     *  (UTC, to the nearest second). raw writes the frame stream itself (heads and payloads). password and
     * backupInfo go to Open. */
    bool open(const std::string &name, uint64_t partTimeUs, bool raw, const char *password,
              const void *backupInfo);
    /** Writes one frame; false when the file refused it. */
    bool write(uint8_t *frame, uint32_t size);
    /** Finishes and closes the file; false when that failed or a write had failed. Nothing to do: true. */
    bool close();
    /** Ends an open file that will not get the rest of its frames: finished, so that what arrived stays
     *  readable, but moved to "<path>.part" (removed when the move fails), never left under its own name.
     *  Returns the name it is kept under, empty when nothing is kept. */
    std::string abandon();
    bool isOpen() const { return m_file != nullptr; }
    /** Frame bytes written since the part opened. */
    uint64_t bytes() const { return m_bytes; }

    /** The name of a part of name starting at timeUs; empty when name has no extension. */
    static std::string partName(const std::string &name, uint64_t timeUs);
    /** True when every part name of name fits a 256-byte buffer with its NUL. */
    static bool partNameFits(const std::string &name);

private:
    std::unique_ptr<kxplay::CBaseRecordFile> m_file;
    std::string m_path;
    bool m_failed = false;
    uint64_t m_bytes = 0;
};

/** Percent reports of a transfer: at most one per minIntervalMs, and only when the value changed. */
class CPercentReporter
{
public:
    explicit CPercentReporter(uint64_t minIntervalMs) : m_intervalMs(minIntervalMs) {}
    void reset();
    /** True when percent is to be reported now. */
    bool due(uint32_t percent);
    uint32_t last() const { return m_last; }

private:
    uint64_t m_intervalMs;
    uint32_t m_last = 0;
    uint64_t m_lastMs = 0;
};

/** Milliseconds of a monotonic clock. */
uint64_t monotonicMs();

} // namespace kxnet
