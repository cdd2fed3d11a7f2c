/*
 * Appends time-stamped text to one file, with a mutex held through each file operation so that
 * calls from several threads take turns. open creates the descriptor and wraps it in a stdio
 * stream, write forwards to writeV, and close or the destructor ends the stream.
 */
#include "kxcommon/LogWriter.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kxcommon {

CLogWriter::~CLogWriter()
{
    close();
}

bool CLogWriter::open(const std::string &path, bool ownerOnly)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_file || path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return false;
    if (ownerOnly)
        fchmod(fd, 0600); // a file left by an older run may be readable by others
    m_file = fdopen(fd, "a");
    // Without a stream nothing owns the descriptor, so it has to be closed by hand.
    if (!m_file)
        ::close(fd);
    return m_file != nullptr;
}

void CLogWriter::close()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool CLogWriter::isOpen()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_file != nullptr;
}

void CLogWriter::write(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    writeV(format, args);
    va_end(args);
}

void CLogWriter::writeV(const char *format, va_list args)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_file)
        return;
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    std::fprintf(m_file, "[%04d-%02d-%02d %02d:%02d:%02d] ", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // No line break is added, so the format must bring its own; the lock spans prefix, text and
    // flush, which keeps the output of different threads from mixing.
    std::vfprintf(m_file, format, args);
    std::fflush(m_file);
}

CLogWriter &diagnosticWriter()
{
    static CLogWriter writer;
    return writer;
}

} // namespace kxcommon
