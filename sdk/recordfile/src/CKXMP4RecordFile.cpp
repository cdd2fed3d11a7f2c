#include "CKXMP4RecordFile.h"

namespace kxplay {

namespace {
const char kWhere[] = "Common/RecordFile/KXMP4RecordFile";
} // namespace

CKXMP4RecordFile::CKXMP4RecordFile() = default;

CKXMP4RecordFile::~CKXMP4RecordFile()
{
    Close();
}

void CKXMP4RecordFile::Tidy()
{
    m_bWaitKeyFrame = true;
    m_u64BeginTime = 0;
    m_u64EndTime = 0;
}

int CKXMP4RecordFile::Open(const char *path, bool readMode, const char *, bool, const backupspecialinfo_t *)
{
    Close();
    Tidy();
    const int rc = readMode ? m_demuxer.open(path) : m_muxer.open(path);
    if (rc != kRecordOk)
        return rc;
    m_bRead = readMode;
    return kRecordOk;
}

int CKXMP4RecordFile::Close()
{
    int rc = kRecordOk;
    if (m_bRead)
        m_demuxer.close();
    else if (m_muxer.close() != 0)
        rc = kRecordFailed; // the index did not reach the file
    return CBaseRecordFile::Close() == kRecordOk ? rc : kRecordFailed;
}

int CKXMP4RecordFile::ReadFrame(void *buffer, int &size)
{
    if (!RecordFileCheck(buffer && size > 0, "frame && size", kWhere))
        return kRecordFailed;
    if (!m_bRead)
        return kRecordFailed;
    const int capacity = size;
    size = 0;
    const int rc = m_demuxer.ReadFrame(buffer, size, capacity);
    return rc == 0 || rc == kRecordSkipped || rc == kRecordCutShort || rc == kRecordFrameTooLarge
               ? rc
               : kRecordFailed;
}

int CKXMP4RecordFile::SkipFrame()
{
    return m_bRead && m_demuxer.SkipFrame() == 0 ? kRecordOk : kRecordFailed;
}

int CKXMP4RecordFile::WriteFrame(void *frame, int &size)
{
    if (!frame || size < KX_FRAME_HEAD_SIZE || !HasFrameTag(frame))
        return kRecordFailed;
    const __KX_FRAME_S__ head = LoadFrameHead(frame);
    if (m_bWaitKeyFrame) {
        if (head.FrameType != KX_FRAME_I)
            return kRecordOk;
        m_bWaitKeyFrame = false;
        m_u64BeginTime = head.Time;
    }
    m_u64EndTime = head.Time;
    if (m_bRead)
        return kRecordFailed;
    if (m_muxer.WriteFrame(frame, size) != 0)
        return kRecordFailed;
    return CrossDay(m_u64EndTime) ? kRecordNewDay : kRecordOk;
}

int CKXMP4RecordFile::SeekByTime(uint64_t time)
{
    return m_bRead ? m_demuxer.SeekByTime(time) : kRecordFailed;
}

int CKXMP4RecordFile::GetTimeRange(uint64_t &begin, uint64_t &end)
{
    if (m_bRead)
        return m_demuxer.GetTimeRange(begin, end);
    begin = m_u64BeginTime;
    end = m_u64EndTime;
    return kRecordOk;
}

int CKXMP4RecordFile::GetKeyFrameCount()
{
    return m_bRead ? m_demuxer.GetKeyFrameCount() : 0;
}

int CKXMP4RecordFile::SeekByKeyFrameIndex(int index)
{
    return m_bRead ? m_demuxer.SeekByKeyFrameIndex(index) : kRecordOk;
}

} // namespace kxplay
