// The system's own recording format: a 40-byte file head, a 16-byte info block, the frames as they
// travel (padded to 8 bytes), and a tail index of the I and V frames written at close. A file whose
// writer died stays readable: the reader rebuilds the index by scanning the frames.
#pragma once
#include <vector>

#include "CBaseRecordFile.h"

namespace kxplay {

/** One key frame ('I' or 'V') of a private file, in file order. */
struct KXFileFrameIndexItem
{
    uint64_t Time;      // frame head Time
    uint64_t FramePos;  // offset of the frame head
    uint64_t DecodePos; // offset decoding starts at: the frame itself ('I') or its reference ('V')
    bool ReferenceOnly; // the leading 'I' frame that only serves the 'V' frame after it
};

class CKXPrivateRecordFile : public CBaseRecordFile
{
public:
    static constexpr uint32_t kInfoLength = 16;
    static constexpr uint64_t kFirstFramePos = KX_FRAME_HEAD_SIZE + kInfoLength;

    CKXPrivateRecordFile();
    ~CKXPrivateRecordFile() override;

    int Open(const char *path, bool readMode, const char *password, bool checkPassword,
             const backupspecialinfo_t *backupInfo) override;
    int Close() override;
    int ReadFrame(void *buffer, int &size) override;
    int WriteFrame(void *frame, int &size) override;
    /** Moves to the last key frame not after time (the first when time precedes them all). */
    int SeekByTime(uint64_t time) override;
    int GetTimeRange(uint64_t &begin, uint64_t &end) override;
    int GetKeyFrameCount() override;
    /** Seeks to key frame index; the last key frame cannot be chosen. */
    int SeekByKeyFrameIndex(int index) override;

    const std::vector<KXFileFrameIndexItem> &KeyFrameIndex() const { return m_keyFrameIndex; }

private:
    void Tidy();
    int OpenForReading(bool checkPassword);
    int ReadFileHeadInfo(bool checkPassword);
    int ReadFileTailInfo();
    int DirectlyReadTailInfo();
    int ReadRefFrameInfo();
    int GenerateTailInfo();
    int WriteFileInfo();
    uint64_t FirstFramePos() const;
    size_t GetFrameIndex(uint64_t time) const;
    bool ReadHeadAt(uint64_t pos, uint8_t (&head)[KX_FRAME_HEAD_SIZE]);

    uint8_t m_fileHead[KX_FRAME_HEAD_SIZE];
    std::vector<KXFileFrameIndexItem> m_keyFrameIndex;
    uint64_t m_u64DataEnd; // writer: where the next frame goes; reader: where the frames end
    uint64_t m_u64PendingPos;
    uint64_t m_u64LastIFramePos;
    uint32_t m_nLastIFrameNo;
    bool m_bLastIFrameKnown;
    bool m_bFirstFrameMarked;
    bool m_bPlainStart;
};

} // namespace kxplay
