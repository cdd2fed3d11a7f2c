// AVI as a record-file format, over the AVI layer in avi/. A writer starts with the first key frame,
// writes audio frames block by block and reports a passed midnight with 2 at key frames; a reader
// returns each chunk with the frame head stored behind it. The backup block is not stored.
#pragma once
#include "CBaseRecordFile.h"

namespace kxplay {

struct AviHandle;

class CKXAVIRecordFile : public CBaseRecordFile
{
public:
    CKXAVIRecordFile() = default;
    ~CKXAVIRecordFile() override;

    /** Returns 0 or -1. password, checkPassword and backupInfo are not used. */
    int Open(const char *path, bool readMode, const char *password, bool checkPassword,
             const backupspecialinfo_t *backupInfo) override;
    /** A writer's index, time-stamp table and header are written here.
     *  Returns 0, or -1 when they could not be written. */
    int Close() override;
    /** Returns 0; -1 at the end or for a writer; kRecordFrameTooLarge with size set to the bytes the
     *  next frame needs (it stays next). */
    int ReadFrame(void *buffer, int &size) override;
    int SkipFrame() override;
    /** Returns 0, 2 (key frame written, new day), or -1 for a reader, a malformed frame, an audio
     *  block length of 4 or less, or a failed write. */
    int WriteFrame(void *frame, int &size) override;
    /** Moves to the last key frame before time; the first frame when there is none. Returns 0. */
    int SeekByTime(uint64_t time) override;
    int GetTimeRange(uint64_t &begin, uint64_t &end) override;
    /** The format offers no seeking by key-frame index: 0 and -1. */
    int GetKeyFrameCount() override;
    int SeekByKeyFrameIndex(int index) override;

private:
    int WriteAudio(const __KX_FRAME_S__ &head, const uint8_t *payload);

    AviHandle *m_avi = nullptr;
    bool m_videoSet = false;
    bool m_audioSet = false;
};

} // namespace kxplay
