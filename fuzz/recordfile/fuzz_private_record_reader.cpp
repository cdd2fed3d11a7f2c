// Private record files (and raw frame streams) from untrusted bytes: open, read, seek, read again.
#include <cstdlib>
#include <vector>

#include "CKXPrivateRecordFile.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static kxfuzz::MemoryFile file;
    static std::vector<uint8_t> buffer(1 << 20);
    const std::string &path = file.fill(data, size);

    kxplay::CKXPrivateRecordFile reader;
    if (reader.Open(path.c_str(), true, nullptr, size % 2 == 0, nullptr) != 0)
        return 0;
    uint64_t begin = 0, end = 0;
    reader.GetTimeRange(begin, end);
    auto readSome = [&reader](int limit) {
        for (int i = 0; i < limit; ++i) {
            int capacity = int(buffer.size());
            if (reader.ReadFrame(buffer.data(), capacity) != 0)
                break;
        }
    };
    readSome(10000);
    const int keys = reader.GetKeyFrameCount();
    for (int i = -1; i <= keys && i < 64; ++i) {
        reader.SeekByKeyFrameIndex(i);
        readSome(2);
    }
    for (uint64_t t : {uint64_t(0), begin, (begin + end) / 2, end, ~uint64_t(0)}) {
        reader.SeekByTime(t);
        readSome(3);
    }
    return 0;
}
