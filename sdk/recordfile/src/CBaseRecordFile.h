// The one interface through which recordings are written and read. Used alone it is the raw frame
// stream: frames (40-byte head and payload, padded to 8 bytes) back to back, no file head, no index.
#pragma once
#include <cstdint>
#include <cstdio>

#include "kxplay.h"

namespace kxplay {

/** Results of the record-file operations. */
enum RecordFileResult : int
{
    kRecordOk = 0,
    kRecordFailed = -1,         // did not open, a read or write failed, not of the format
    kRecordNewDay = 2,          // WriteFrame: written, and a day boundary was crossed
    kRecordNotFound = -2,       // MP4 Open, or opening by head: no such file
    kRecordNoAccess = -3,       // MP4 Open, or opening by head: access denied
    kRecordNeedPassword = -4,   // private Open with checkPassword: customer variant
    kRecordForeignMaker = -5,   // MP4 Open: a record file of another maker
    kRecordNotOwnMp4 = -6,      // MP4 Open: not one of our MP4 files
    kRecordSkipped = -7,        // ReadFrame: damaged data was passed over; reading goes on after it
    kRecordCutShort = -8,       // ReadFrame: the file ends inside a frame; the next read is the end
    kRecordFrameTooLarge = -9,  // ReadFrame: the next frame needs `size` bytes; it stays next (SkipFrame)
    kRecordUnknownFormat = -10, // opening to read: the file's head is none of the formats we read
    kRecordNotAFile = -11       // opening to read: the path is a folder or another non-regular file
};

/** The reason a result stands for, in words for a user ("not a record file", "file ends inside a frame"). */
const char *RecordResultText(int result);

/** A record file, opened either for writing or for reading, never both.
 *  Not locked: one thread at a time. Destroying an open writer finishes the file. */
class CBaseRecordFile
{
public:
    CBaseRecordFile();
    virtual ~CBaseRecordFile();
    CBaseRecordFile(const CBaseRecordFile &) = delete;
    CBaseRecordFile &operator=(const CBaseRecordFile &) = delete;

    /** Opens path for reading (readMode) or writing (an existing file is replaced).
     *  password is carried for the formats; checkPassword makes the private reader refuse the
     *  customer variant; backupInfo (may be null) is stored by the private writer.
     *  Returns 0 or a negative RecordFileResult. */
    virtual int Open(const char *path, bool readMode, const char *password, bool checkPassword,
                     const backupspecialinfo_t *backupInfo);
    /** Finishes a writer's file and closes it. Returns 0, or -1 when what was written did not all reach
     *  the file (a full disk, a size limit). */
    virtual int Close();
    /** Reads the next frame into buffer; size holds the capacity on entry and the record length
     *  (head, payload and padding) on success. Returns 0; -1 at the end; -7 after passing over a damaged
     *  frame, or -8 when the file ends inside a frame; kRecordFrameTooLarge (size set to the bytes needed)
     *  for a frame larger than the capacity, which a format that can step back leaves as the next frame.
     *  Every call that does not fail with -1 or kRecordFrameTooLarge moves forward. */
    virtual int ReadFrame(void *buffer, int &size);
    /** Steps over the next frame (after kRecordFrameTooLarge). Returns 0, or -1 when it cannot. */
    virtual int SkipFrame();
    /** Writes one frame (head and FrameSize payload bytes; size must cover them) and pads it to a
     *  multiple of 8; size becomes the padded length. Returns 0, 2 (written, new day) or -1. */
    virtual int WriteFrame(void *frame, int &size);
    virtual int SeekByTime(uint64_t time);
    virtual int GetTimeRange(uint64_t &begin, uint64_t &end);
    virtual int GetKeyFrameCount();
    virtual int SeekByKeyFrameIndex(int index);

    /** Reads length bytes. Returns 0 when all were read or the file ended, -1 on other errors. */
    int Read(void *buffer, int length);
    /** Writes all bytes or returns -1. */
    int Write(const void *data, int length);
    int Seek(long offset, int whence);
    long Tell();
    /** True on every fifth call whose time (microseconds, UTC calendar) lies on a new day. */
    bool CrossDay(uint64_t time);

    bool IsOpen() const { return m_pFile != nullptr; }
    bool HasBackupInfo() const { return m_bHasBackupInfo; }
    const backupspecialinfo_t &BackupInfo() const { return m_backupInfo; }

protected:
    /** Bytes from the current position to the end of the file; 0 when unknown. */
    uint64_t BytesLeft();
    /** Size of the open file in bytes; 0 when unknown. */
    uint64_t FileSize();
    /** ReadFrame for frames that must end at or before limit (the end of the frame data). */
    int ReadFrameBefore(void *buffer, int &size, uint64_t limit);
    /** Offset of the first frame head at from or a multiple of 8 bytes after it whose frame ends at or
     *  before limit; limit when there is none. Moves the position. */
    uint64_t FindFrameHead(uint64_t from, uint64_t limit);
    /** Writes the frame's head and payload and the padding; padded length in paddedSize. */
    int WritePadded(const uint8_t *frame, int size, uint64_t &paddedSize);
    void ResetCrossDay();

    FILE *m_pFile = nullptr;
    static constexpr uint64_t kSizeUnknown = UINT64_MAX;
    uint64_t m_readSize = kSizeUnknown; // size of a file opened for reading, once known
    bool m_bRead = false;
    bool m_bWaitKeyFrame = true;
    uint64_t m_u64BeginTime = 0;
    uint64_t m_u64EndTime = 0;
    int m_nCrossDayCount = 0;
    int m_nLastHour = -1;
    int m_nLastYearDay = 0;
    bool m_bYearDayKnown = false;
    bool m_bHasBackupInfo = false;
    backupspecialinfo_t m_backupInfo;
};

/** Frames are padded to this many bytes in raw streams and private files. */
constexpr uint64_t kFrameAlign = 8;
inline uint64_t PaddedFrameLength(uint64_t length)
{
    return (length + kFrameAlign - 1) & ~(kFrameAlign - 1);
}

/** Reads the frame head at p (any alignment). */
__KX_FRAME_S__ LoadFrameHead(const void *p);
/** True when the four bytes at p are the frame tag. */
bool HasFrameTag(const void *p);

/** Mode of every recording we create, whatever the umask: recordings are the user's only. */
constexpr unsigned kRecordFileMode = 0600;
/** Opens path for writing, creating it (flags are added to O_CREAT | O_CLOEXEC), with kRecordFileMode
 *  also when the file existed. Returns the descriptor, or -1 with errno set. */
int CreateRecordFileFd(const char *path, int flags);
/** CreateRecordFileFd as a "wb" stdio stream; null with errno set. */
FILE *CreateRecordFileStream(const char *path);

/** Reports a caller error: prints the condition and where, then asserts. Returns ok. */
bool RecordFileCheck(bool ok, const char *condition, const char *where);

} // namespace kxplay
