#include "CKXAVIRecordFile.h"

#include <cstring>

#include "avi/KXAviFile.h"

namespace kxplay {

namespace {
const char kWhere[] = "Common/RecordFile/KXAVIRecordFile";

bool isH265(uint8_t encodeType)
{
    return encodeType == KX_ENC_H265_KIT || encodeType == KX_ENC_H265 || encodeType == KX_ENC_H265_ALT;
}

int waveFormatTag(uint8_t encodeType)
{
    switch (encodeType) {
    case 0:
        return 1;
    case KX_AENC_G711A:
        return 6;
    case KX_AENC_G711U:
        return 7;
    case KX_AENC_DVI4:
    case KX_AENC_IMA_ADPCM:
        return 17;
    case 4:
    case 5:
    case 6:
    case 7:
        return 100;
    case 8:
    case 9:
    case 10:
        return 0;
    default:
        return 6;
    }
}
} // namespace

CKXAVIRecordFile::~CKXAVIRecordFile()
{
    Close();
}

int CKXAVIRecordFile::Open(const char *path, bool readMode, const char *, bool, const backupspecialinfo_t *)
{
    Close();
    m_avi = readMode ? AVI_open_input_file(path, 1) : AVI_open_output_file(path);
    if (!m_avi)
        return kRecordFailed;
    m_bWaitKeyFrame = true;
    m_u64BeginTime = 0;
    m_u64EndTime = 0;
    m_bRead = readMode;
    m_videoSet = false;
    m_audioSet = false;
    return kRecordOk;
}

int CKXAVIRecordFile::Close()
{
    int result = kRecordOk;
    if (m_avi) {
        if (AVI_close(m_avi) != 0)
            result = kRecordFailed;
        m_avi = nullptr;
    }
    CBaseRecordFile::Close();
    return result;
}

int CKXAVIRecordFile::ReadFrame(void *buffer, int &size)
{
    if (!RecordFileCheck(buffer && size > 0, "frame && size", kWhere))
        return kRecordFailed;
    if (!m_avi || !m_bRead)
        return kRecordFailed;
    const long need = AVI_next_data_size(m_avi);
    if (need > size) {
        size = need > INT32_MAX ? INT32_MAX : int(need);
        return kRecordFrameTooLarge;
    }
    const int read = AVI_read_data(m_avi, buffer, size);
    if (read == kAviReadSkipped)
        return kRecordSkipped;
    if (read == kAviReadCutShort)
        return kRecordCutShort;
    if (read <= 0)
        return kRecordFailed;
    size = int(KX_FRAME_HEAD_SIZE + LoadFrameHead(buffer).FrameSize);
    return kRecordOk;
}

int CKXAVIRecordFile::SkipFrame()
{
    return m_avi && m_bRead ? AVI_skip_data(m_avi) : kRecordFailed;
}

int CKXAVIRecordFile::WriteAudio(const __KX_FRAME_S__ &head, const uint8_t *payload)
{
    const uint32_t block = head.Audio.PackLen;
    // A block is a 4-byte block header and its audio data; without data there is nothing to store.
    if (block <= 4)
        return kRecordFailed;
    const int dataSize = int(block - 4);
    if (!m_audioSet) {
        const long rate = long(head.Audio.SampleRate);
        const bool g711 = head.EncodeType == KX_AENC_G711A || head.EncodeType == KX_AENC_G711U;
        const int bits = g711 ? head.Audio.BitsPerSample / 2 : head.Audio.BitsPerSample / 4;
        const long bitRate = g711 ? rate * bits : long(dataSize) * 8000 / (block == 248 ? 60 : 40);
        AVI_set_audio(m_avi, head.Audio.Channels, rate, bits, dataSize, bitRate,
                      waveFormatTag(head.EncodeType));
        m_audioSet = true;
    }
    uint8_t trailer[kAviAudioTrailerBytes] = {};
    std::memcpy(trailer, &head, KX_FRAME_HEAD_SIZE);
    std::memcpy(trailer + 12, &block, 4); // FrameSize of one block
    for (uint32_t offset = 0; offset + block <= head.FrameSize; offset += block) {
        std::memcpy(trailer + KX_FRAME_HEAD_SIZE, payload + offset, 4);
        if (AVI_write_audio(m_avi, payload + offset + 4, dataSize, trailer, sizeof trailer) != 0)
            return kRecordFailed;
    }
    return kRecordOk;
}

int CKXAVIRecordFile::WriteFrame(void *frame, int &size)
{
    if (!m_avi || m_bRead || !frame || size < KX_FRAME_HEAD_SIZE || !HasFrameTag(frame))
        return kRecordFailed;
    const __KX_FRAME_S__ head = LoadFrameHead(frame);
    // The head decides how many bytes belong to the frame; a buffer shorter than that is refused.
    if (uint64_t(head.FrameSize) > uint64_t(size - KX_FRAME_HEAD_SIZE))
        return kRecordFailed;
    if (m_bWaitKeyFrame) {
        if (head.FrameType != KX_FRAME_I)
            return kRecordOk;
        m_bWaitKeyFrame = false;
        m_u64BeginTime = head.Time;
    }
    m_u64EndTime = head.Time;
    const uint8_t *payload = static_cast<const uint8_t *>(frame) + KX_FRAME_HEAD_SIZE;
    if (head.FrameType == KX_FRAME_A)
        return WriteAudio(head, payload);

    if (!m_videoSet) {
        AVI_set_video(m_avi, head.Video.Width, head.Video.Height, head.Video.FrameRate,
                      isH265(head.EncodeType) ? "H265" : "H264", 12);
        m_videoSet = true;
    }
    const bool key = head.FrameType == KX_FRAME_I;
    if (AVI_write_frame(m_avi, payload, long(head.FrameSize), key, frame, KX_FRAME_HEAD_SIZE) != 0)
        return kRecordFailed;
    return key && CrossDay(head.Time) ? kRecordNewDay : kRecordOk;
}

int CKXAVIRecordFile::SeekByTime(uint64_t time)
{
    if (m_avi && m_bRead)
        AVI_seek_by_time(m_avi, time);
    return kRecordOk;
}

int CKXAVIRecordFile::GetTimeRange(uint64_t &begin, uint64_t &end)
{
    if (m_avi && m_bRead) {
        AVI_get_time_range(m_avi, &begin, &end);
    } else {
        begin = m_u64BeginTime;
        end = m_u64EndTime;
    }
    return kRecordOk;
}

int CKXAVIRecordFile::GetKeyFrameCount()
{
    return 0;
}

int CKXAVIRecordFile::SeekByKeyFrameIndex(int)
{
    return kRecordFailed;
}

} // namespace kxplay
