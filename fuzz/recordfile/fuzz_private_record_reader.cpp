// Private record files (and raw frame streams) from untrusted bytes: open, read, seek, read again.
#include "CKXPrivateRecordFile.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static kxfuzz::MemoryFile file;
    const std::string &path = file.fill(data, size);

    kxplay::CKXPrivateRecordFile reader;
    if (reader.Open(path.c_str(), true, nullptr, size % 2 == 0, nullptr) != 0)
        return 0;
    kxfuzz::walkReader(reader, size);
    return 0;
}
