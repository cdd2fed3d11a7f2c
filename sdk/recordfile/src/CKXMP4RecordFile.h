// MP4 as a record-file format: reading goes through mp4_demuxer, writing through mp4_muxer. A writer
// starts with the first key frame and reports a passed midnight with 2. MP4 files carry no backup block.
#pragma once
#include "CBaseRecordFile.h"
#include "mp4/mp4_demuxer.h"
#include "mp4/mp4_muxer.h"

namespace kxplay {

class CKXMP4RecordFile : public CBaseRecordFile
{
public:
    CKXMP4RecordFile();
    ~CKXMP4RecordFile() override;

    /** Returns 0; -1, -2 (no such file), -3 (access denied), -5 (another maker's record file) or
     *  -6 (not one of our MP4 files). password, checkPassword and backupInfo are not used. */
    int Open(const char *path, bool readMode, const char *password, bool checkPassword,
             const backupspecialinfo_t *backupInfo) override;
    int Close() override;
    /** Next frame in file order; size holds the capacity on entry. Returns 0, or -1 at the end of
     *  the data, for a writer, or for a frame larger than the capacity. */
    int ReadFrame(void *buffer, int &size) override;
    int SkipFrame() override;
    /** Returns 0, 2 (written, new day), or -1 for a reader, a malformed frame or a failed write. */
    int WriteFrame(void *frame, int &size) override;
    /** Moves to the first key frame at or after time. */
    int SeekByTime(uint64_t time) override;
    int GetTimeRange(uint64_t &begin, uint64_t &end) override;
    int GetKeyFrameCount() override;
    int SeekByKeyFrameIndex(int index) override;

private:
    void Tidy();

    mp4_demuxer m_demuxer;
    mp4_muxer m_muxer;
};

} // namespace kxplay
