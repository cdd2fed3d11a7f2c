/*
 * Turns a recording into one of three record-file classes by two separate routes. For writing, the
 * text after the last dot of the name picks the class and the object comes back unopened. For
 * reading, the file is opened once to fetch its first bytes, those bytes pick the class, and the
 * new object then opens the same path itself. Both routes end in one switch from format to object,
 * and a failure on either gives a null pointer.
 */
#include "RecordFileFactory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CKXAVIRecordFile.h"
#include "CKXMP4RecordFile.h"
#include "CKXPrivateRecordFile.h"

namespace kxplay {

namespace {

std::unique_ptr<CBaseRecordFile> MakeRecordFile(RecordFormat format)
{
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

uint32_t BigEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Reads 8 bytes, so the caller checks the length first. A box size is big-endian and includes its
// own 8-byte header, which is why less than 8 is refused: 00 00 00 18 before "ftyp" is 24 and
// passes.
bool IsMp4Head(const uint8_t *head)
{
    if (std::memcmp(head + 4, "ftyp", 4) == 0)
        return BigEndian32(head) >= 8;
    // Other writers, and files cut before their type box, may open with the data or the movie box.
    const uint32_t size = BigEndian32(head);
    for (const char *type : {"mdat", "moov", "free", "skip", "wide"}) {
        if (std::memcmp(head + 4, type, 4) == 0)
            return size >= 8 || (size <= 1 && std::strcmp(type, "mdat") == 0); // 0: to the end, 1: 64-bit
    }
    return false;
}

} // namespace

int RecordFormatOfPath(const char *path, RecordFormat &format)
{
    if (!path)
        return kRecordFailed;
    // Dots in folder names must not count: "/rec.d/clip" has no dot after the last slash and
    // fails.
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return kRecordFailed;
    const char *extension = dot + 1;
    // Three characters are compared, so "a.avi_tmp" gives Avi, while "a.AVI" and "a." fall through
    // to Private.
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
    return MakeRecordFile(format);
}

int RecordFormatOfHead(const uint8_t *head, size_t length, RecordFormat &format)
{
    if (!head)
        return kRecordUnknownFormat;
    if (length >= 8 && (std::memcmp(head, "ALKXFile", 8) == 0 || std::memcmp(head, "DURNFile", 8) == 0)) {
        format = RecordFormat::Private;
        return kRecordOk;
    }
    if (length >= 8 && IsMp4Head(head)) {
        format = RecordFormat::Mp4;
        return kRecordOk;
    }
    // The form type sits at offset 8, so this test needs 12 bytes where the ones above need 8.
    if (length >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0) {
        format = RecordFormat::Avi;
        return kRecordOk;
    }
    // A raw frame stream has no file head; the private reader reads it from its first frame.
    if (length >= 4 && HasFrameTag(head)) {
        format = RecordFormat::Private;
        return kRecordOk;
    }
    return kRecordUnknownFormat;
}

int RecordFormatOfFile(const char *path, RecordFormat &format)
{
    if (!path || !*path)
        return kRecordNotFound;
    // Non-blocking: a FIFO named like a recording must not hold the caller.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return kRecordNotFound;
        if (errno == EACCES || errno == EPERM)
            return kRecordNoAccess;
        return kRecordFailed;
    }
    struct stat st;
    int rc = kRecordOk;
    if (::fstat(fd, &st) != 0)
        rc = kRecordFailed;
    else if (!S_ISREG(st.st_mode))
        rc = kRecordNotAFile;
    uint8_t head[kRecordHeadProbeLength] = {};
    size_t length = 0;
    // A read may deliver fewer bytes than asked, and an interrupted one is repeated. A 5-byte file
    // ends with length 5, which leaves just the frame tag test able to match.
    while (rc == kRecordOk && length < sizeof head) {
        const ssize_t n = ::read(fd, head + length, sizeof head - length);
        if (n == 0)
            break;
        if (n < 0 && errno != EINTR)
            rc = kRecordFailed;
        else if (n > 0)
            length += size_t(n);
    }
    ::close(fd);
    return rc == kRecordOk ? RecordFormatOfHead(head, length, format) : rc;
}

std::unique_ptr<CBaseRecordFile> OpenRecordFile(const char *path, const char *password, bool checkPassword,
                                                int &result)
{
    RecordFormat format;
    result = RecordFormatOfFile(path, format);
    if (result != kRecordOk)
        return nullptr;
    std::unique_ptr<CBaseRecordFile> file = MakeRecordFile(format);
    // The probing descriptor is closed by now, so Open starts again from the path. If it refuses,
    // the object is destroyed on return and its code stays in result.
    result = file ? file->Open(path, true, password, checkPassword, nullptr) : kRecordFailed;
    if (result != kRecordOk)
        return nullptr;
    return file;
}

} // namespace kxplay
