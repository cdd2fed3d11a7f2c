/*
 * Opens record files and reads them frame by frame for the tool's commands, putting failures into
 * words. A reader keeps one buffer, enlarges it when a frame asks for more, and counts what it has
 * to pass over, so that damage does not end the reading.
 */
#include "RecordInput.h"

#include "RecordFileFactory.h"

#include <cstdio>
#include <sys/stat.h>

namespace kxplaytool {

void sayRecordError(const char *what, const char *path, int code)
{
    std::fprintf(stderr, "kxplay-tool: %s \"%s\": %s (%d)\n", what, path, kxplay::RecordResultText(code), code);
}

std::unique_ptr<kxplay::CBaseRecordFile> openRecordReader(const char *path)
{
    // The opening says why a path is refused (missing, unreadable, no regular file) without waiting on it.
    int rc = kxplay::kRecordFailed;
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::OpenRecordFile(path, nullptr, false, rc);
    if (!file)
        sayRecordError("cannot open", path, rc);
    return file;
}

namespace {
// What the players read with: enough for nearly every frame, so the buffer rarely grows.
constexpr int kFirstCapacity = 2 * 1024 * 1024 + KX_FRAME_HEAD_SIZE;
} // namespace

RecordFrameReader::RecordFrameReader(kxplay::CBaseRecordFile &file)
    : m_file(file), m_buffer(new uint8_t[kFirstCapacity]), m_capacity(kFirstCapacity)
{}

RecordFrameReader::Step RecordFrameReader::next()
{
    for (;;) {
        // Capacity goes in and the size of the frame comes out. A 3 MiB frame is first refused
        // with its size, then read again into a buffer that fits; one of 40 MiB is over the limit
        // and skipped as lost. Requiring size > m_capacity keeps the retry from repeating without
        // growth.
        int size = m_capacity;
        m_result = m_file.ReadFrame(m_buffer.get(), size);
        if (m_result == kxplay::kRecordFrameTooLarge && size > m_capacity && size <= kRecordFrameCapacity) {
            m_buffer.reset(new uint8_t[size_t(size)]);
            m_capacity = size;
            continue; // the frame stayed next
        }
        if (m_result == kxplay::kRecordFrameTooLarge && m_file.SkipFrame() != kxplay::kRecordOk)
            return Step::End;
        if (m_result == kxplay::kRecordFrameTooLarge || m_result == kxplay::kRecordSkipped ||
            m_result == kxplay::kRecordCutShort) {
            ++m_lost;
            return Step::Lost;
        }
        if (m_result != kxplay::kRecordOk)
            return Step::End;
        // Set only for a whole frame: after Lost or End, size() still tells that of an earlier
        // one.
        m_size = size;
        return Step::Frame;
    }
}

std::string lossText(uint64_t skipped)
{
    return std::to_string(skipped) + (skipped == 1 ? " damaged part skipped" : " damaged parts skipped");
}

bool sameFile(const char *a, const char *b)
{
    struct stat first, second;
    // If either name cannot be looked up the answer is false, so an output that does not exist yet
    // is never the same file.
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace kxplaytool
