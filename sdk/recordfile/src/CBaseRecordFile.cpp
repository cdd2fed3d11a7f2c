/*
 * Reads and writes recordings as bare frames, each a 40-byte head and its payload, padded to 8
 * bytes. The FrameSize in the head decides every length: WritePadded checks it against the
 * caller's buffer, ReadFrameBefore against the end of the data. When a head is damaged,
 * FindFrameHead scans on for the next believable one, so reading still advances. The methods share
 * one stdio stream and its position, so a failed or repeated read depends on where the previous
 * call left it. Seeking by time and key frames has only refusing defaults here.
 */
#include "CBaseRecordFile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <kxcommon/LogWriter.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kxplay {

// Heads are copied byte for byte between struct and file, so a change of size would change the
// format.
static_assert(sizeof(__KX_FRAME_S__) == KX_FRAME_HEAD_SIZE, "frame head is 40 bytes");
static_assert(sizeof(backupspecialinfo_t) == 512, "backup block is 512 bytes");

namespace {
const char kWhere[] = "Common/RecordFile/BaseRecordFile";
// Padding is at most 7 bytes, so one block of 8 zeros is enough.
const uint8_t kZeros[kFrameAlign] = {};
} // namespace

__KX_FRAME_S__ LoadFrameHead(const void *p)
{
    __KX_FRAME_S__ head;
    std::memcpy(&head, p, sizeof head);
    return head;
}

bool HasFrameTag(const void *p)
{
    return std::memcmp(p, KX_FRAME_TAG, 4) == 0;
}

// A debug build aborts here; with NDEBUG the caller gets false back and has to fail by itself.
bool RecordFileCheck(bool ok, const char *condition, const char *where)
{
    if (!ok) {
        kxcommon::diagnosticWriter().write("===tarvo assertion \"%s\" failed in %s\n", condition, where);
#ifndef NDEBUG
        // A debug build stops here; the condition goes with the abort, where the developer reads it.
        std::fprintf(stderr, "===tarvo assertion \"%s\" failed in %s\n", condition, where);
#endif
        assert(!"record file caller error");
    }
    return ok;
}

int CreateRecordFileFd(const char *path, int flags)
{
    const int fd = ::open(path, flags | O_CREAT | O_CLOEXEC, kRecordFileMode);
    // The umask may have taken bits away, and an existing file keeps its old mode: set it outright.
    if (fd >= 0 && fchmod(fd, kRecordFileMode) != 0) {
        // close may overwrite errno, which must still tell the caller why the call failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

FILE *CreateRecordFileStream(const char *path)
{
    const int fd = CreateRecordFileFd(path, O_WRONLY | O_TRUNC);
    if (fd < 0)
        return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

const char *RecordResultText(int result)
{
    switch (result) {
    case kRecordOk:
    case kRecordNewDay:
        return "done";
    case kRecordNotFound:
        return "no such file";
    case kRecordNoAccess:
        return "access denied";
    case kRecordNeedPassword:
        return "the file needs a password";
    case kRecordForeignMaker:
        return "a record file of another maker";
    case kRecordNotOwnMp4:
        return "not written by this program";
    case kRecordSkipped:
        return "damaged data was skipped";
    case kRecordCutShort:
        return "file ends inside a frame";
    case kRecordFrameTooLarge:
        return "a frame larger than the reader's buffer";
    case kRecordUnknownFormat:
        return "not a record file: its head is none of the private format, MP4 or AVI";
    case kRecordNotAFile:
        return "not a file";
    default:
        return "not a record file, or damaged beyond reading";
    }
}

CBaseRecordFile::CBaseRecordFile()
{
    // The struct has no initial value, and BackupInfo can be called before any Open.
    std::memset(&m_backupInfo, 0, sizeof m_backupInfo);
}

CBaseRecordFile::~CBaseRecordFile()
{
    // A derived part is already gone at this point, so a derived writer has to finish its file in
    // its own destructor.
    CBaseRecordFile::Close();
}

int CBaseRecordFile::Open(const char *path, bool readMode, const char * /*password*/, bool /*checkPassword*/,
                          const backupspecialinfo_t *backupInfo)
{
    if (m_pFile)
        CBaseRecordFile::Close();
    m_bRead = readMode;
    if (!readMode) {
        if (backupInfo) {
            m_backupInfo = *backupInfo;
            m_bHasBackupInfo = true;
        } else {
            std::memset(&m_backupInfo, 0, sizeof m_backupInfo);
            m_bHasBackupInfo = false;
        }
        // Written after the copy, so the magic and size hold whatever the caller's block
        // contained. Since a block without caller data is stamped too, m_bHasBackupInfo tells the
        // two cases apart.
        std::memcpy(m_backupInfo.Magic, "BackInfo", 8);
        m_backupInfo.Size = sizeof(backupspecialinfo_t);
    }
    // Tested only now, so a null path still closes the file that was open before.
    if (!path)
        return kRecordFailed;
    m_pFile = readMode ? std::fopen(path, "rb") : CreateRecordFileStream(path);
    m_readSize = kSizeUnknown;
    return m_pFile ? kRecordOk : kRecordFailed;
}

int CBaseRecordFile::Close()
{
    int rc = kRecordOk;
    if (m_pFile) {
        // Buffered bytes meet a full disk only here.
        if (std::fclose(m_pFile) != 0 && !m_bRead)
            rc = kRecordFailed;
        // After fclose the stream is gone even if it reported an error, so the pointer must not be
        // kept.
        m_pFile = nullptr;
    }
    m_readSize = kSizeUnknown;
    ResetCrossDay();
    m_bHasBackupInfo = false;
    return rc;
}

void CBaseRecordFile::ResetCrossDay()
{
    m_nCrossDayCount = 0;
    m_nLastHour = -1;
    m_nLastYearDay = 0;
    m_bYearDayKnown = false;
}

uint64_t CBaseRecordFile::FileSize()
{
    // A file opened for reading is asked once: reading frame by frame must not cost a call per frame.
    if (m_pFile && m_bRead && m_readSize != kSizeUnknown)
        return m_readSize;
    // When writing, bytes still in the stdio buffer are not counted.
    struct stat st;
    if (!m_pFile || fstat(fileno(m_pFile), &st) != 0 || st.st_size < 0)
        return 0;
    if (m_bRead)
        m_readSize = static_cast<uint64_t>(st.st_size);
    return static_cast<uint64_t>(st.st_size);
}

uint64_t CBaseRecordFile::BytesLeft()
{
    const long pos = Tell();
    const uint64_t size = FileSize();
    if (pos < 0 || static_cast<uint64_t>(pos) >= size)
        return 0;
    return size - static_cast<uint64_t>(pos);
}

int CBaseRecordFile::ReadFrame(void *buffer, int &size)
{
    return ReadFrameBefore(buffer, size, FileSize());
}

// The record length is the head plus payload, rounded up: a payload of 101 gives 141 bytes and a
// record of 144. A limit before the end of the file keeps data stored behind the frames from being
// read as one.
int CBaseRecordFile::ReadFrameBefore(void *buffer, int &size, uint64_t limit)
{
    if (!RecordFileCheck(buffer && size > 0, "frame && size", kWhere))
        return kRecordFailed;
    if (!m_pFile)
        return kRecordFailed;
    const long tell = Tell();
    if (tell < 0 || uint64_t(tell) >= limit)
        return kRecordFailed;
    const uint64_t pos = uint64_t(tell);
    uint8_t head[KX_FRAME_HEAD_SIZE] = {};
    if (limit - pos < KX_FRAME_HEAD_SIZE) {
        // Moves to the limit so that the next call reports the end instead of this same remainder
        // again.
        Seek(long(limit), SEEK_SET);
        return kRecordCutShort;
    }
    if (std::fread(head, sizeof head, 1, m_pFile) != 1)
        return kRecordFailed;
    // Held in 64 bits, so adding the head and padding to a huge size cannot overflow.
    const uint64_t payload = LoadFrameHead(head).FrameSize;
    // A frame cut short (a writer that died) or a damaged head: reading goes on at the next frame head,
    // so one bad frame never hides the rest and never stops a reader that counts on progress.
    if (!HasFrameTag(head) || payload > limit - pos - KX_FRAME_HEAD_SIZE) {
        // Starts 8 bytes further on, or the scan could find the same damaged head again.
        const uint64_t next = FindFrameHead(pos + kFrameAlign, limit);
        Seek(long(next), SEEK_SET);
        return HasFrameTag(head) && next >= limit ? kRecordCutShort : kRecordSkipped;
    }
    const uint64_t record = PaddedFrameLength(KX_FRAME_HEAD_SIZE + payload);
    if (record > static_cast<uint64_t>(size)) {
        // Steps back to the head, so the caller can retry with a larger buffer or call SkipFrame.
        // For the 144-byte record and a capacity of 100, size becomes 144.
        Seek(long(pos), SEEK_SET);
        size = record > INT32_MAX ? INT32_MAX : static_cast<int>(record);
        return kRecordFrameTooLarge;
    }
    // The padding of the last frame may be missing.
    uint8_t *out = static_cast<uint8_t *>(buffer);
    std::memcpy(out, head, sizeof head);
    // If the file ends right after a 101-byte payload, 101 bytes are read instead of 104 and the
    // last 3 are filled with zeros; size still reports 144.
    const uint64_t rest = std::min<uint64_t>(record - KX_FRAME_HEAD_SIZE, limit - pos - KX_FRAME_HEAD_SIZE);
    if (rest > 0 && std::fread(out + KX_FRAME_HEAD_SIZE, rest, 1, m_pFile) != 1)
        return kRecordFailed;
    std::memset(out + KX_FRAME_HEAD_SIZE + rest, 0, record - KX_FRAME_HEAD_SIZE - rest);
    size = static_cast<int>(record);
    return kRecordOk;
}

uint64_t CBaseRecordFile::FindFrameHead(uint64_t from, uint64_t limit)
{
    constexpr size_t kBlock = 64 * 1024;
    // The extra 40 bytes let a head that starts at the last offset of a block be tested whole. The
    // next round begins 64 KiB on, so no offset is tested twice.
    std::vector<uint8_t> block(kBlock + KX_FRAME_HEAD_SIZE);
    for (uint64_t start = from; start < limit && limit - start >= KX_FRAME_HEAD_SIZE; start += kBlock) {
        const size_t want = size_t(std::min<uint64_t>(block.size(), limit - start));
        if (Seek(long(start), SEEK_SET) != kRecordOk)
            break;
        const size_t got = std::fread(block.data(), 1, want, m_pFile);
        for (size_t at = 0; at < kBlock && at + KX_FRAME_HEAD_SIZE <= got; at += kFrameAlign) {
            const uint64_t pos = start + at;
            // The tag alone could be chance bytes in a payload, so the size behind it must also
            // fit before the limit. The loop condition guarantees a whole head, which keeps the
            // subtraction from wrapping.
            if (HasFrameTag(block.data() + at) &&
                LoadFrameHead(block.data() + at).FrameSize <= limit - pos - KX_FRAME_HEAD_SIZE)
                return pos;
        }
        if (got < want)
            break;
    }
    return limit;
}

int CBaseRecordFile::SkipFrame()
{
    uint8_t head[KX_FRAME_HEAD_SIZE] = {};
    // Read also succeeds when the file ends early, so the tag has to be checked as well.
    if (Read(head, sizeof head) != 0 || !HasFrameTag(head))
        return kRecordFailed;
    const uint64_t rest =
        PaddedFrameLength(KX_FRAME_HEAD_SIZE + uint64_t(LoadFrameHead(head).FrameSize)) - KX_FRAME_HEAD_SIZE;
    // Seeking past the end of a file succeeds without an error, so the distance is compared first.
    return rest > BytesLeft() ? kRecordFailed : Seek(long(rest), SEEK_CUR);
}

// Bytes in the buffer beyond the length in the head are not written: with size 200 and a payload
// of 101, 141 bytes and 3 zeros go out. After a failure part of the frame may already be in the
// file, and paddedSize is unchanged.
int CBaseRecordFile::WritePadded(const uint8_t *frame, int size, uint64_t &paddedSize)
{
    if (!m_pFile || !frame || size < KX_FRAME_HEAD_SIZE || !HasFrameTag(frame))
        return kRecordFailed;
    const uint64_t length = KX_FRAME_HEAD_SIZE + uint64_t(LoadFrameHead(frame).FrameSize);
    // The head decides how many bytes belong to the frame; a buffer shorter than that is refused.
    if (length > static_cast<uint64_t>(size))
        return kRecordFailed;
    const uint64_t padded = PaddedFrameLength(length);
    if (std::fwrite(frame, 1, length, m_pFile) != length)
        return kRecordFailed;
    if (padded > length && std::fwrite(kZeros, 1, padded - length, m_pFile) != padded - length)
        return kRecordFailed;
    paddedSize = padded;
    return kRecordOk;
}

int CBaseRecordFile::WriteFrame(void *frame, int &size)
{
    uint64_t padded = 0;
    if (WritePadded(static_cast<const uint8_t *>(frame), size, padded) != kRecordOk)
        return kRecordFailed;
    size = static_cast<int>(padded);
    return kRecordOk;
}

int CBaseRecordFile::SeekByTime(uint64_t)
{
    return kRecordFailed;
}

// Nothing in this class updates the two times; they stay 0 unless a derived format sets them.
int CBaseRecordFile::GetTimeRange(uint64_t &begin, uint64_t &end)
{
    begin = m_u64BeginTime;
    end = m_u64EndTime;
    return kRecordOk;
}

int CBaseRecordFile::GetKeyFrameCount()
{
    return 0;
}

int CBaseRecordFile::SeekByKeyFrameIndex(int)
{
    return kRecordFailed;
}

int CBaseRecordFile::Read(void *buffer, int length)
{
    if (!m_pFile || length < 0)
        return kRecordFailed;
    // A length of 0 needs its own test, because fread then returns 0 as it does on failure.
    if (length == 0 || std::fread(buffer, static_cast<size_t>(length), 1, m_pFile) == 1)
        return kRecordOk;
    return std::feof(m_pFile) ? kRecordOk : kRecordFailed;
}

int CBaseRecordFile::Write(const void *data, int length)
{
    if (!m_pFile || length < 0)
        return kRecordFailed;
    if (length == 0 || std::fwrite(data, static_cast<size_t>(length), 1, m_pFile) == 1)
        return kRecordOk;
    return kRecordFailed;
}

int CBaseRecordFile::Seek(long offset, int whence)
{
    if (!m_pFile)
        return kRecordFailed;
    return fseeko(m_pFile, offset, whence) == 0 ? kRecordOk : kRecordFailed;
}

long CBaseRecordFile::Tell()
{
    return m_pFile ? static_cast<long>(ftello(m_pFile)) : -1;
}

// Looks at the time only on every fifth call, so a new day can be noticed up to four calls late.
// The day is stored each time, so one change is reported once.
bool CBaseRecordFile::CrossDay(uint64_t time)
{
    if (++m_nCrossDayCount < 5)
        return false;
    m_nCrossDayCount = 0;
    const time_t seconds = static_cast<time_t>(time / 1000000);
    struct tm utc;
    if (!gmtime_r(&seconds, &utc))
        return false;
    // The first time examined only sets the day to compare with; otherwise a recording would begin
    // with a false crossing.
    if (!m_bYearDayKnown) {
        m_nLastYearDay = utc.tm_yday;
        m_bYearDayKnown = true;
    }
    // With samples at 23:59:58 and 00:00:01 both tests hold. The second also catches samples many
    // hours apart, and a time that jumps back to another day.
    const bool crossed = (utc.tm_hour == 0 && m_nLastHour == 23) || utc.tm_yday != m_nLastYearDay;
    m_nLastHour = utc.tm_hour;
    m_nLastYearDay = utc.tm_yday;
    return crossed;
}

} // namespace kxplay
