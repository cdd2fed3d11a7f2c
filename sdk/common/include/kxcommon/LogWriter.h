// One optional log file with a local-time prefix per line and one global lock.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace kxcommon {

class CLogWriter
{
public:
    ~CLogWriter();
    /** Opens path in append mode; false when it cannot be opened or one is open already. With
     *  ownerOnly the file is created readable by its owner only, and an existing one is made so. */
    bool open(const std::string &path, bool ownerOnly = false);
    void close();
    bool isOpen();
    /** Writes "[YYYY-MM-DD hh:mm:ss] " and the formatted text; nothing when no file is open. */
    void write(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void writeV(const char *format, va_list args);

private:
    std::mutex m_lock;
    FILE *m_file = nullptr;
};

/** The writer of a layer's diagnostic lines (the player's "===tarvo " lines): they go here, never to the
 *  terminal, and nowhere until the layer opens a file. Each shared library has its own. */
CLogWriter &diagnosticWriter();

} // namespace kxcommon
