#include "RecordFileFactory.h"

#include <cstring>

#include "CKXAVIRecordFile.h"
#include "CKXMP4RecordFile.h"
#include "CKXPrivateRecordFile.h"

namespace kxplay {

int RecordFormatOfPath(const char *path, RecordFormat &format)
{
    if (!path)
        return kRecordFailed;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return kRecordFailed;
    const char *extension = dot + 1;
    if (std::strncmp(extension, "avi", 3) == 0)
        format = RecordFormat::Avi;
    else if (std::strncmp(extension, "mp4", 3) == 0)
        format = RecordFormat::Mp4;
    else
        format = RecordFormat::Private;
    return kRecordOk;
}

std::unique_ptr<CBaseRecordFile> CreateRecordFile(const char *path)
{
    RecordFormat format;
    if (RecordFormatOfPath(path, format) != kRecordOk)
        return nullptr;
    switch (format) {
    case RecordFormat::Private:
        return std::make_unique<CKXPrivateRecordFile>();
    case RecordFormat::Mp4:
        return std::make_unique<CKXMP4RecordFile>();
    case RecordFormat::Avi:
        return std::make_unique<CKXAVIRecordFile>();
    }
    return nullptr;
}

} // namespace kxplay
