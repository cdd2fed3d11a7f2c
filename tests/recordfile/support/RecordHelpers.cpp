/*
 * Drives the record-file interface from frame lists and back. writeRecord() and openRecord() let
 * CreateRecordFile() choose the format object from the path, and readAllFrames() drains an opened
 * file into byte vectors comparable with frameBytes(). streamWithAudio() and syntheticStream()
 * supply input, encoded or made up. recordUntilKilled() leaves behind a file whose writer never
 * reached Close(), and killedRecordingFrame() computes what that writer was given at each index.
 */
#include "RecordHelpers.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "RecordFileFactory.h"

namespace kxtest {

std::vector<int> writeRecord(const std::string &path, const std::vector<Frame> &frames,
                             const backupspecialinfo_t *backup)
{
    std::vector<int> results;
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(path.c_str());
    // An empty result for a non-empty list means that the file could not be created or opened.
    if (!file || file->Open(path.c_str(), false, nullptr, false, backup) != 0)
        return results;
    for (const Frame &frame : frames) {
        // WriteFrame() gets a mutable buffer and size, so it works on copies and the const input
        // stays intact for later comparison.
        std::vector<uint8_t> copy = frame.bytes;
        int size = int(copy.size());
        results.push_back(file->WriteFrame(copy.data(), size));
    }
    file->Close();
    return results;
}

std::vector<std::vector<uint8_t>> readAllFrames(kxplay::CBaseRecordFile &file, int max)
{
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> buffer(kReadCapacity);
    while (int(frames.size()) < max) {
        // Set again for each call, because ReadFrame() takes the size by reference and may change
        // it.
        int size = kReadCapacity;
        if (file.ReadFrame(buffer.data(), size) != 0)
            break;
        // The length comes from the frame's own head, since the buffer is reused and may hold
        // older bytes behind the frame.
        const size_t length = KX_FRAME_HEAD_SIZE + headOf(buffer).FrameSize;
        frames.emplace_back(buffer.begin(), buffer.begin() + long(length));
    }
    return frames;
}

std::unique_ptr<kxplay::CBaseRecordFile> openRecord(const std::string &path, int *rc)
{
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(path.c_str());
    if (!file)
        return nullptr;
    // rc is written only after Open() has run; it keeps the caller's value when no format object
    // was created.
    const int result = file->Open(path.c_str(), true, nullptr, false, nullptr);
    if (rc)
        *rc = result;
    return result == 0 ? std::move(file) : nullptr;
}

std::vector<std::vector<uint8_t>> frameBytes(const std::vector<Frame> &frames)
{
    std::vector<std::vector<uint8_t>> out;
    for (const Frame &frame : frames)
        out.push_back(frame.bytes);
    return out;
}

__KX_FRAME_S__ headOf(const std::vector<uint8_t> &frame)
{
    __KX_FRAME_S__ head;
    std::memcpy(&head, frame.data(), sizeof head);
    return head;
}

std::vector<Frame> streamWithAudio(VideoCodec codec, uint8_t encodeType)
{
    StreamSpec spec;
    spec.codec = codec;
    const std::vector<Frame> video =
        cutVideo(elementaryStream(spec), codec, encodeType, spec.width, spec.height);
    // Both streams start at the same time with 40 ms steps, so 50 video and 50 audio frames
    // alternate, video first.
    return interleave(video, cutAlaw(alawStream(spec.seconds)));
}

std::vector<Frame> syntheticStream(const std::string &types, uint64_t start)
{
    std::vector<Frame> frames;
    uint32_t lastI = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        // Lengths vary from 20 to 69 bytes and the content is the index, so swapped or cut frames
        // show up in a comparison. Index 4 gives 22 bytes of value 4.
        std::vector<uint8_t> payload(20 + (i * 13) % 50, uint8_t(i));
        Frame frame = makeFrame(types[i], 2, uint32_t(i), start + i * kFrameIntervalUs, payload);
        __KX_FRAME_S__ head = frame.head();
        if (types[i] == 'I')
            lastI = uint32_t(i);
        if (types[i] == 'V')
            head.Video.RefDistance = uint16_t(i - lastI) & 0x7FF;
        head.Channel = 5;
        frame.setHead(head);
        frames.push_back(frame);
    }
    return frames;
}

std::vector<uint8_t> killedRecordingFrame(const std::vector<Frame> &frames, size_t i)
{
    // With 3 frames, index 7 is frame 1 of round 2, so Time grows by 20000000. Only Time moves;
    // the other head fields repeat. The list must not be empty, and must span less than one round
    // for times to keep rising.
    Frame frame = frames[i % frames.size()];
    __KX_FRAME_S__ head = frame.head();
    head.Time += (i / frames.size()) * kKilledRoundUs;
    frame.setHead(head);
    return frame.bytes;
}

std::string recordUntilKilled(const std::string &path, const std::vector<Frame> &frames, uint64_t targetBytes)
{
    const pid_t child = fork();
    if (child < 0)
        return "fork failed";
    if (child == 0) {
        std::unique_ptr<kxplay::CBaseRecordFile> writer = kxplay::CreateRecordFile(path.c_str());
        // The child leaves through _exit() so that it runs none of the exit handlers or buffer
        // flushes inherited from the test process. The write loop has no normal end; a failed
        // write or the signal stops it.
        if (!writer || writer->Open(path.c_str(), false, nullptr, false, nullptr) != 0)
            _exit(3);
        for (size_t i = 0;; ++i) {
            std::vector<uint8_t> frame = killedRecordingFrame(frames, i);
            int size = int(frame.size());
            if (writer->WriteFrame(frame.data(), size) < 0)
                _exit(4);
        }
    }
    std::string problem;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fileSize(path) < targetBytes && std::chrono::steady_clock::now() < deadline && problem.empty()) {
        int status = 0;
        // With WNOHANG, 0 means the child is still running; any other result means it is gone
        // before the target was reached.
        if (waitpid(child, &status, WNOHANG) != 0)
            problem = "the writer ended early";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    int status = 0;
    // Catches a child that exited by itself between the last poll and the signal.
    if (waitpid(child, &status, 0) == child && !WIFSIGNALED(status) && problem.empty())
        problem = "the writer was not killed";
    if (problem.empty() && fileSize(path) < targetBytes)
        problem = "the file did not grow in time";
    return problem;
}

uint64_t utcMicros(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // timegm() reads the fields as UTC whatever the local time zone is. 2023, 11, 14, 22, 13, 20
    // gives 1700000000000000, the value of kStreamStartUs.
    return uint64_t(timegm(&t)) * 1000000ull;
}

} // namespace kxtest
