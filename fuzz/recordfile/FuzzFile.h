// Hands fuzz input to readers that open files by name (an in-memory file reached through /proc), and walks
// an opened reader through everything a player asks of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "CBaseRecordFile.h"

namespace kxfuzz {

class MemoryFile
{
public:
    MemoryFile() : m_fd(memfd_create("kxfuzz", 0)), m_path("/proc/self/fd/" + std::to_string(m_fd)) {}
    ~MemoryFile() { close(m_fd); }

    /** Replaces the content; returns the path to open. */
    const std::string &fill(const uint8_t *data, size_t size)
    {
        if (ftruncate(m_fd, 0) != 0 || (size > 0 && pwrite(m_fd, data, size, 0) != ssize_t(size)))
            std::abort();
        return m_path;
    }

private:
    int m_fd;
    std::string m_path;
};

/** Reads every frame to the end, then seeks by every key frame and by times in and out of the file's
 *  range and reads again. Each read moves forward, so a whole-file walk that returns more frames than
 *  the file has bytes is a reader going round in circles: it aborts, which the fuzzer reports. */
inline void walkReader(kxplay::CBaseRecordFile &reader, size_t fileBytes)
{
    static std::vector<uint8_t> buffer(1 << 20);
    auto readOne = [&reader]() {
        int capacity = int(buffer.size());
        const int rc = reader.ReadFrame(buffer.data(), capacity);
        return rc == kxplay::kRecordOk || rc == kxplay::kRecordSkipped || rc == kxplay::kRecordCutShort;
    };
    auto readSome = [&readOne](int limit) {
        for (int i = 0; i < limit && readOne(); ++i) {
        }
    };
    uint64_t begin = 0, end = 0;
    reader.GetTimeRange(begin, end);
    const uint64_t bound = 2 * uint64_t(fileBytes) + 16;
    for (uint64_t frames = 0; readOne();) {
        if (++frames > bound)
            std::abort();
    }
    const int keys = reader.GetKeyFrameCount();
    for (int i = -1; i <= keys && i < 64; ++i) {
        reader.SeekByKeyFrameIndex(i);
        readSome(2);
    }
    for (uint64_t t : {uint64_t(0), begin, (begin + end) / 2, end, ~uint64_t(0)}) {
        reader.SeekByTime(t);
        readSome(3);
    }
}

} // namespace kxfuzz
