// One MP4 file: stdio underneath, writes gathered in a 512 KiB buffer (made at the first open for
// writing) so the file is written front to back, reads through a 256 KiB stdio buffer; the position is
// kept here. A failed write or flush is remembered until the file is closed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace kxplay {

class mp4file
{
public:
    static constexpr size_t kBufferSize = 0x80000;
    static constexpr size_t kReadBufferSize = 0x40000;

    mp4file();
    mp4file(const char *path, bool read);
    ~mp4file();
    mp4file(const mp4file &) = delete;
    mp4file &operator=(const mp4file &) = delete;

    /** Opens path with "rb" (read) or "wb". Returns 0; -1 for a null path or another failure,
     *  -2 when the file does not exist, -3 when access is denied. Does not close an open file. */
    int open(const char *path, bool read);
    /** Flushes buffered bytes and closes. Returns 0. */
    int close();
    /** Writes out buffered bytes and flushes the stream. Returns 0, -1 on a failure, -2 without a file. */
    int flush();
    /** Buffers or writes len bytes. Returns the count taken, -1 when nothing could be written,
     *  -2 without a file. A short write sets write_failed(). */
    int64_t write(const void *data, int64_t len);
    /** Returns 1 when all len bytes were read, 0 otherwise, -2 without a file. */
    int read(void *buffer, int64_t len);
    /** Position including buffered bytes; -2 without a file. */
    int64_t ftell();
    /** Writes out buffered bytes, then seeks. Returns 0, -1 or -2. */
    int fseek(int64_t offset, int whence);
    /** File size; leaves the position at 0. */
    int64_t size();
    /** File size without moving the position; -2 without a file. */
    int64_t length();

    bool is_open() const { return m_file != nullptr; }
    bool is_read() const { return m_read; }
    /** A write, flush or seek failed since open. */
    bool write_failed() const { return m_writeFailed; }

private:
    int drain();

    bool m_read = false;
    FILE *m_file = nullptr;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_fill = 0;
    int64_t m_position = 0;               // of the stream, without the buffered bytes
    std::unique_ptr<char[]> m_readBuffer; // the stream's while reading; outlives it
    bool m_writeFailed = false;
};

} // namespace kxplay
