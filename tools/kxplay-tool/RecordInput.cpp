#include "RecordInput.h"

#include "RecordFileFactory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace kxplaytool {

void sayRecordError(const char *what, const char *path, int code)
{
    std::fprintf(stderr, "kxplay-tool: %s \"%s\": %s (%d)\n", what, path, kxplay::RecordResultText(code), code);
}

std::unique_ptr<kxplay::CBaseRecordFile> openRecordReader(const char *path)
{
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::CreateRecordFile(path);
    if (!file) {
        std::fprintf(stderr, "kxplay-tool: \"%s\": no record format for a name without an extension\n", path);
        return nullptr;
    }
    // The formats answer -1 for a file that is not there as for one that is not theirs; say which.
    std::FILE *probe = std::fopen(path, "rb");
    if (!probe) {
        std::fprintf(stderr, "kxplay-tool: cannot read \"%s\": %s\n", path, std::strerror(errno));
        return nullptr;
    }
    std::fclose(probe);
    const int rc = file->Open(path, true, nullptr, false, nullptr);
    if (rc != kxplay::kRecordOk) {
        sayRecordError("cannot open", path, rc);
        return nullptr;
    }
    return file;
}

std::string lossText(uint64_t skipped)
{
    return std::to_string(skipped) + (skipped == 1 ? " damaged part skipped" : " damaged parts skipped");
}

bool sameFile(const char *a, const char *b)
{
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace kxplaytool
