#include "kxcommon/LogWriter.h"

#include <ctime>

namespace kxcommon {

CLogWriter::~CLogWriter()
{
    close();
}

bool CLogWriter::open(const std::string &path)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_file || path.empty())
        return false;
    m_file = std::fopen(path.c_str(), "a");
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
    std::vfprintf(m_file, format, args);
    std::fflush(m_file);
}

} // namespace kxcommon
