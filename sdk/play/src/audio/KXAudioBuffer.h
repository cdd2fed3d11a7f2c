// A growable byte buffer with separate read and write positions, for PCM on its way to or from a
// device. Room is made by moving the unread bytes to the front before the array grows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kxplay {

class KXAudioBuffer
{
public:
    static constexpr size_t kCheapPrepend = 0;
    static constexpr size_t kInitialSize = 2048;

    explicit KXAudioBuffer(size_t initialSize = kInitialSize);

    size_t readableBytes() const { return writerIndex_ - readerIndex_; }
    size_t writableBytes() const { return buffer_.size() - writerIndex_; }
    size_t prependableBytes() const { return readerIndex_; }

    /** The first readable byte; valid until the next call that writes or makes room. */
    const uint8_t *peek() const { return buffer_.data() + readerIndex_; }
    /** Where the next written byte goes; valid until the next call that makes room. */
    uint8_t *beginWrite() { return buffer_.data() + writerIndex_; }

    /** Copies length bytes in behind the readable ones; nothing for null data or length 0. */
    void append(const void *data, size_t length);
    /** Makes at least len bytes writable, compacting or growing. */
    void ensureWritableBytes(size_t len);
    /** Marks len bytes written at beginWrite(); len must not exceed writableBytes(). */
    void hasWritten(size_t len);
    /** Marks len bytes read; len must not exceed readableBytes(). */
    void hasRead(size_t len);
    /** Forgets every byte: both positions back to 0, the array keeps its size. */
    void resetIndexes();

private:
    void makeSpace(size_t len);

    std::vector<uint8_t> buffer_;
    size_t readerIndex_ = 0;
    size_t writerIndex_ = 0;
};

} // namespace kxplay
