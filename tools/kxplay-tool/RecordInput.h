// What the commands that read record files share: opening one with the reason for a failure in words, and
// telling whether two names are the same file.
#pragma once
#include "CBaseRecordFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kxplaytool {

/** Large enough for any frame our writers produce; the players use 2 MiB. */
constexpr int kRecordFrameCapacity = 32 * 1024 * 1024 + KX_FRAME_HEAD_SIZE;

/** Reads the frames of a record file in turn into a buffer that grows to the largest frame met, up to
 *  kRecordFrameCapacity (a frame larger still is stepped over as a loss). */
class RecordFrameReader
{
public:
    enum class Step
    {
        Frame, // data() and size() hold the frame
        Lost,  // something was passed over; result() says what
        End
    };
    explicit RecordFrameReader(kxplay::CBaseRecordFile &file);
    Step next();
    const uint8_t *data() const { return m_buffer.get(); }
    uint8_t *data() { return m_buffer.get(); }
    int size() const { return m_size; }
    /** The ReadFrame result of the last step. */
    int result() const { return m_result; }
    /** Losses met so far. */
    uint64_t lost() const { return m_lost; }

private:
    kxplay::CBaseRecordFile &m_file;
    std::unique_ptr<uint8_t[]> m_buffer; // not cleared: every frame is read into it whole before use
    int m_capacity = 0;
    int m_size = 0;
    int m_result = 0;
    uint64_t m_lost = 0;
};

/** Opens path for reading in the format its name selects; null, said on standard error, when it cannot. */
std::unique_ptr<kxplay::CBaseRecordFile> openRecordReader(const char *path);

/** True when both names lead to one file (same device and inode, through links or other paths). */
bool sameFile(const char *a, const char *b);

/** "N damaged part(s) skipped": what a reader passed over (damaged frames, stretches, a frame cut short). */
std::string lossText(uint64_t skipped);

/** Prints "<program>: <what> "<path>": <reason> (<code>)" on standard error. */
void sayRecordError(const char *what, const char *path, int code);

} // namespace kxplaytool
