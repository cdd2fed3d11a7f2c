#include "stream/CLocalFileThumbnail.h"

#include "render/PictureSaver.h"

#include "kxcommon/TaskPool.h"

namespace kxplay {

CLocalFileThumbnail::CLocalFileThumbnail()
{
    kind = KXPLAY_KIND_FILE_THUMBNAIL;
}

CLocalFileThumbnail::~CLocalFileThumbnail()
{
    StopPlay();
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_source.Close();
}

int CLocalFileThumbnail::StartPlay()
{
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        // The task reads the open file; there is nothing to serve requests from without one.
        if (!m_source.File())
            return -1;
    }
    if (m_playing.exchange(true))
        return 0;
    if (kxcommon::sl_task_add(&CLocalFileThumbnail::ThumbnailWorkItem, this) != 0) {
        m_playing = false;
        return -1;
    }
    return 0;
}

int CLocalFileThumbnail::StopPlay()
{
    if (!m_playing.exchange(false))
        return 0;
    m_evWork.Set();
    m_evTaskDone.Wait(kxcommon::CEvent::kInfinite);
    return 0;
}

int CLocalFileThumbnail::SetCurPlayedTime(uint64_t time)
{
    return SetCurPlayedTimeEx(time);
}

int CLocalFileThumbnail::SetCurPlayedTimeEx(uint64_t time)
{
    {
        std::lock_guard<std::mutex> lock(m_requestLock);
        m_requests.push_back(time);
    }
    m_evWork.Set();
    return 0;
}

int CLocalFileThumbnail::OpenPlayFile(const char *path, const char *password)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    return m_source.Open(path, password);
}

int CLocalFileThumbnail::OpenPlayFileList(const KXPlayNewOpenPlayFileListExParam *param)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    return m_source.OpenList(param);
}

int CLocalFileThumbnail::ClosePlayFile()
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_source.Close();
    return 0;
}

int CLocalFileThumbnail::SetCapturePictureCallback(CapturePictureCallback callback, void *user, int value)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_callback = callback;
    m_callbackUser = user;
    m_callbackValue = value;
    return 0;
}

long CLocalFileThumbnail::ThumbnailWorkItem(void *self)
{
    static_cast<CLocalFileThumbnail *>(self)->thumbnailTask();
    return 0;
}

void CLocalFileThumbnail::thumbnailTask()
{
    uint64_t lastTime = 0;
    // Requests queued before the stop are served: the flag counts only with an empty queue.
    for (;;) {
        m_evWork.Wait(kxcommon::CEvent::kInfinite);
        for (;;) {
            uint64_t time;
            {
                std::lock_guard<std::mutex> lock(m_requestLock);
                if (m_requests.empty())
                    break;
                time = m_requests.front();
                m_requests.pop_front();
            }
            serve(time, lastTime);
        }
        if (!m_playing)
            break;
    }
    m_evTaskDone.Set();
}

void CLocalFileThumbnail::serve(uint64_t time, uint64_t &lastTime)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    CBaseRecordFile *file = m_source.File();
    int size = 0;
    if (!file || file->SeekByTime(time) != kRecordOk || m_source.Read(size) != 0)
        return;
    auto *frame = reinterpret_cast<__KX_FRAME_S__ *>(m_source.Frame());
    if (frame->Time == lastTime)
        return; // the same picture is not delivered twice in a row
    __KX_DEC_FRAME_S__ picture{};
    // A decoder that reorders pictures holds them back: the pictures come out in the order the frames
    // went in, the last of them (the one to show) by the end-of-stream drain if need be. The next point
    // starts the decoder afresh at its key frame, so nothing held is ever handed to another point.
    int wanted = 1;
    int got = 0;
    if (frame->NoDisplay) {
        // The reference frame of a 'V' frame: decoded first, then the 'V' frame itself.
        const int rc = m_decoder.DecodeVideoFrame(frame, &picture, false);
        if ((rc != kDecodeOk && rc != kDecodeNoPicture) || m_source.Read(size) != 0) {
            lastTime = frame->Time;
            return;
        }
        got = rc == kDecodeOk ? 1 : 0;
        wanted = 2;
        frame = reinterpret_cast<__KX_FRAME_S__ *>(m_source.Frame());
    }
    const int rc = m_decoder.DecodeVideoFrame(frame, &picture, false);
    if (rc == kDecodeOk)
        ++got;
    if (rc == kDecodeOk || rc == kDecodeNoPicture) {
        while (got < wanted && m_decoder.DrainVideoFrame(&picture) == kDecodeOk)
            ++got;
    }
    if (got == wanted && m_callback) {
        _CAPTURE_CALLBACK_PARAM_ request{};
        request.Kind = kCaptureToPictureCallback;
        request.Target = reinterpret_cast<void *>(m_callback);
        request.User = m_callbackUser;
        request.Value = m_callbackValue;
        // The picture is that of the key frame the seek landed on, so it carries that frame's own time.
        request.Value64 = frame->Time;
        SaveDecodedPicture(picture, request);
    }
    lastTime = frame->Time;
}

} // namespace kxplay
