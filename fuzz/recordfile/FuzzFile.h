// Hands fuzz input to readers that open files by name: an in-memory file reached through /proc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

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

} // namespace kxfuzz
