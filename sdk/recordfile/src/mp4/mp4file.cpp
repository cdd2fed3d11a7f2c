/*
 * Carries an MP4 file's reads and writes over one stdio stream. Small writes collect in m_buffer
 * and reach the stream through drain(), which runs before a piece that would fill the buffer,
 * before a seek, and on flush or close. The logical position is therefore m_position plus m_fill,
 * and code that touches the stream directly must drain first.
 */
#include "mp4file.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "CBaseRecordFile.h"

namespace kxplay {

mp4file::mp4file() = default;

mp4file::mp4file(const char *path, bool read)
{
    if (path)
        open(path, read);
}

mp4file::~mp4file()
{
    close();
}

int mp4file::open(const char *path, bool read)
{
    if (!path)
        return -1;
    // Refused before the resets below, which would otherwise discard the open file's buffered
    // bytes.
    if (m_file)
        return -1;
    m_read = read;
    m_fill = 0;
    m_position = 0;
    m_writeFailed = false;
    // Only writing goes through the buffer; readers never pay for it.
    if (!read && !m_buffer)
        m_buffer.reset(new uint8_t[kBufferSize]); // not cleared: only what was put in is written
    m_file = read ? std::fopen(path, "rb") : CreateRecordFileStream(path);
    if (m_file) {
        // Frames are read one after the other: large reads, few calls. (Without a buffer of its own, the
        // stream would keep to a block of the file system.)
        if (read) {
            if (!m_readBuffer)
                m_readBuffer.reset(new char[kReadBufferSize]);
            // setvbuf is only valid before the first operation on the stream, so it stays right
            // behind the open.
            std::setvbuf(m_file, m_readBuffer.get(), _IOFBF, kReadBufferSize);
        }
        return 0;
    }
    if (errno == ENOENT)
        return -2;
    if (errno == EACCES || errno == EPERM)
        return -3;
    return -1;
}

int mp4file::close()
{
    if (!m_file)
        return 0;
    // Failures here do not change the result; write_failed() still reports them after the close,
    // since only open() clears the flag.
    flush();
    if (std::fclose(m_file) != 0 && !m_read)
        m_writeFailed = true;
    m_file = nullptr;
    m_fill = 0;
    return 0;
}

int mp4file::drain()
{
    if (m_fill == 0)
        return 0;
    const size_t fill = m_fill;
    // Emptied before the write, so a failed block is dropped rather than repeated, and write() has
    // the whole buffer free afterwards.
    m_fill = 0;
    m_position += int64_t(fill);
    if (std::fwrite(m_buffer.get(), 1, fill, m_file) != fill) {
        m_writeFailed = true;
        return -1;
    }
    return 0;
}

int mp4file::flush()
{
    if (!m_file)
        return -2;
    drain();
    if (!m_read && std::fflush(m_file) != 0)
        m_writeFailed = true;
    // The flag is sticky: an earlier failed write makes this return -1 too.
    return m_writeFailed ? -1 : 0;
}

int64_t mp4file::write(const void *data, int64_t len)
{
    if (!m_file)
        return -2;
    if (len <= 0)
        return 0;
    const size_t length = size_t(len);
    // With m_fill at 524000, 288 bytes drain first while 287 still fit, so m_fill stays below
    // kBufferSize.
    if (length >= kBufferSize - m_fill)
        drain();
    // A piece this large has passed the drain above, so earlier bytes precede it in the file.
    if (length >= kBufferSize) {
        const size_t written = std::fwrite(data, 1, length, m_file);
        m_position += int64_t(written);
        if (written != length)
            m_writeFailed = true;
        return written > 0 ? int64_t(written) : -1;
    }
    std::memcpy(m_buffer.get() + m_fill, data, length);
    m_fill += length;
    return len;
}

int mp4file::read(void *buffer, int64_t len)
{
    if (!m_file)
        return -2;
    if (len < 0)
        return 0;
    if (len == 0)
        return 1;
    const size_t got = std::fread(buffer, 1, size_t(len), m_file);
    m_position += int64_t(got);
    return got == size_t(len) ? 1 : 0;
}

int64_t mp4file::ftell()
{
    if (!m_file)
        return -2;
    // Kept here rather than asked of the stream: that would cost a system call per frame.
    return m_position + int64_t(m_fill);
}

int mp4file::fseek(int64_t offset, int whence)
{
    if (!m_file)
        return -2;
    // Must precede the SEEK_CUR sum: with m_position 1000, m_fill 24 and offset -8, the target is
    // 1016.
    drain();
    if (whence == SEEK_CUR) {
        offset += m_position;
        whence = SEEK_SET;
    }
    if (fseeko(m_file, off_t(offset), whence) != 0) {
        if (!m_read)
            m_writeFailed = true;
        return -1;
    }
    if (whence == SEEK_SET) {
        m_position = offset;
    } else {
        const off_t pos = ftello(m_file);
        m_position = pos < 0 ? 0 : int64_t(pos);
    }
    return 0;
}

int64_t mp4file::size()
{
    if (!m_file)
        return -2;
    // For a writer this seek drains m_buffer, so the end found includes the gathered bytes.
    if (fseek(0, SEEK_END) != 0)
        return -1;
    const int64_t end = ftell();
    fseek(0, SEEK_SET);
    return end;
}

} // namespace kxplay

namespace kxplay {

int64_t mp4file::length()
{
    if (!m_file)
        return -2;
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0)
        return -1;
    return int64_t(st.st_size) + (m_read ? 0 : int64_t(m_fill));
}

} // namespace kxplay
