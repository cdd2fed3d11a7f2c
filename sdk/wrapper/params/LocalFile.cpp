/*
 * Loads a whole file into memory through one descriptor, checking its type and size before
 * reading. Whatever goes wrong, the descriptor is closed and the caller gets an empty buffer with
 * the reason.
 */
#include "LocalFile.h"

#include "CallTrace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kxwrap {

LocalFile readLocalFile(const std::string &path, size_t limit, std::vector<uint8_t> &bytes)
{
    bytes.clear();
    // c_str() would end at an embedded zero byte and open a different, shorter path.
    if (path.empty() || path.find('\0') != std::string::npos)
        return LocalFile::Unreadable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        traceLine("cannot open %s: %s", path.c_str(), std::strerror(errno));
        return LocalFile::Unreadable;
    }
    struct stat info = {};
    LocalFile result = LocalFile::Read;
    // Asking the open descriptor rather than the path ties these checks to the very file that is
    // read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        result = LocalFile::Unreadable;
    else if (uint64_t(info.st_size) > limit)
        result = LocalFile::TooLong;
    if (result == LocalFile::Read) {
        // One byte past the size seen, so a file that changed while it was read is refused, never sent cut.
        bytes.resize(size_t(info.st_size) + 1);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                result = LocalFile::Unreadable;
            if (n <= 0)
                break;
            done += size_t(n);
        }
        // For a size of 100 the buffer is 101 bytes: ending at 99 or at 101 means the size
        // changed.
        if (done != size_t(info.st_size))
            result = LocalFile::Unreadable;
        bytes.resize(done);
    }
    ::close(fd);
    if (result != LocalFile::Read) {
        traceLine("cannot send %s: %s", path.c_str(),
                  result == LocalFile::TooLong ? "longer than the device takes" : "not a readable file");
        bytes.clear();
    }
    return result;
}

} // namespace kxwrap
