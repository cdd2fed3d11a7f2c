// AVI record files from untrusted bytes: open, read, seek, read again.
#include "CKXAVIRecordFile.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static kxfuzz::MemoryFile file;
    const std::string &path = file.fill(data, size);

    kxplay::CKXAVIRecordFile reader;
    if (reader.Open(path.c_str(), true, nullptr, false, nullptr) != 0)
        return 0;
    kxfuzz::walkReader(reader, size);
    return 0;
}
