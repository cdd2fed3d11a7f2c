/*
 * Reads at most a given number of bytes from the start of a regular file and tells the caller
 * whether more follow. The path is opened first and then checked through the descriptor, so what
 * was checked is what is read. On failure the output is empty and the error text names the path.
 */
#include "kxtool/FileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kxtool {

bool readFileHead(const std::string &path, const char *what, size_t limit, std::string &out, bool &truncated,
                  std::string &error)
{
    out.clear();
    truncated = false;
    const std::string named = std::string(what) + " \"" + path + "\"";
    // Without O_NONBLOCK the open of a pipe nobody writes to would wait for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = "cannot read the " + named + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool directory = S_ISDIR(st.st_mode);
        ::close(fd);
        error = "the " + named + (directory ? " is a directory" : " is not a regular file");
        return false;
    }
    // One byte past the limit tells whether there is more.
    out.resize(limit + 1);
    size_t got = 0;
    // A read may return fewer bytes than asked, so this goes on until the buffer is full or the
    // file ends.
    while (got < out.size()) {
        const ssize_t n = ::read(fd, &out[got], out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read the " + named + ": " + std::strerror(errno);
            ::close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    // With limit 10, a longer file yields 11 bytes and is cut back to 10; one of exactly 10 is not
    // truncated.
    truncated = got > limit;
    out.resize(truncated ? limit : got);
    return true;
}

} // namespace kxtool
