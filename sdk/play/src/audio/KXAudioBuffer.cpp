/*
 * Keeps unread bytes between a read and a write position in one array. Writers call
 * ensureWritableBytes, fill from beginWrite and confirm with hasWritten; readers use peek and then
 * hasRead. Reading only moves a position, and the space is regained in makeSpace.
 */
#include "audio/KXAudioBuffer.h"

#include <cassert>
#include <cstring>

namespace kxplay {

KXAudioBuffer::KXAudioBuffer(size_t initialSize) : buffer_(kCheapPrepend + initialSize)
{
    assert(writableBytes() == initialSize);
}

void KXAudioBuffer::append(const void *data, size_t length)
{
    if (!data || length == 0)
        return;
    ensureWritableBytes(length);
    std::memcpy(beginWrite(), data, length);
    hasWritten(length);
}

void KXAudioBuffer::ensureWritableBytes(size_t len)
{
    if (writableBytes() < len)
        makeSpace(len);
    assert(writableBytes() >= len);
}

void KXAudioBuffer::hasWritten(size_t len)
{
    assert(len <= writableBytes());
    writerIndex_ += len;
}

void KXAudioBuffer::hasRead(size_t len)
{
    assert(len <= readableBytes());
    readerIndex_ += len;
}

void KXAudioBuffer::resetIndexes()
{
    readerIndex_ = kCheapPrepend;
    writerIndex_ = kCheapPrepend;
}

void KXAudioBuffer::makeSpace(size_t len)
{
    // With 2048 bytes, reader 960 and writer 1920, a request for 1000 fits after moving (128 + 960
    // free), while 2000 grows the array to 3920.
    if (writableBytes() + prependableBytes() < len + kCheapPrepend) {
        buffer_.resize(writerIndex_ + len);
        return;
    }
    assert(kCheapPrepend < readerIndex_);
    const size_t readable = readableBytes();
    // The two ranges can overlap, hence memmove.
    std::memmove(buffer_.data() + kCheapPrepend, buffer_.data() + readerIndex_, readable);
    readerIndex_ = kCheapPrepend;
    writerIndex_ = kCheapPrepend + readable;
}

} // namespace kxplay
