#include "RecordHelpers.h"

#include <cstring>
#include <ctime>

#include "RecordFileFactory.h"

namespace kxtest {

std::vector<int> writeRecord(const std::string &path, const std::vector<Frame> &frames,
                             const backupspecialinfo_t *backup)
{
    std::vector<int> results;
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(path.c_str());
    if (!file || file->Open(path.c_str(), false, nullptr, false, backup) != 0)
        return results;
    for (const Frame &frame : frames) {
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
        int size = kReadCapacity;
        if (file.ReadFrame(buffer.data(), size) != 0)
            break;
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

uint64_t utcMicros(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return uint64_t(timegm(&t)) * 1000000ull;
}

} // namespace kxtest
