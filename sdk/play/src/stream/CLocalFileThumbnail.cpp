#include "stream/CLocalFileThumbnail.h"

#include "render/PictureSaver.h"

#include "kxcommon/TaskPool.h"

#include <algorithm>
#include <set>

namespace kxplay {
namespace {

constexpr uint64_t kSeekStepUs = 1000000;

} // namespace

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
            serve(time);
        }
        if (!m_playing)
            break;
    }
    m_evTaskDone.Set();
}

void CLocalFileThumbnail::serve(uint64_t time)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    CBaseRecordFile *file = m_source.File();
    uint64_t begin = 0;
    uint64_t end = 0;
    if (!file || file->GetTimeRange(begin, end) != kRecordOk)
        return;
    // Formats differ in where a seek lands (the key frame at or before the time, or the one after it,
    // or none past the last key frame); stepping back until the frames start at or before the time
    // serves them all, each step twice as long so a long gap costs few seeks. Past the end the search
    // starts from the end, so that a time far beyond it does not walk back through the whole file.
    const uint64_t from = std::min(time, end);
    __KX_DEC_FRAME_S__ picture{};
    Landing landing = Landing::StartsLater;
    for (uint64_t backUs = 0; landing == Landing::StartsLater; backUs = backUs ? backUs * 2 : kSeekStepUs) {
        const bool fromBegin = from < begin + backUs;
        if (file->SeekByTime(fromBegin ? begin : from - backUs) != kRecordOk) {
            if (fromBegin)
                return;
            continue;
        }
        landing = decodeUpTo(time, fromBegin, picture);
    }
    if (landing != Landing::Picture || !m_callback)
        return;
    _CAPTURE_CALLBACK_PARAM_ request{};
    request.Kind = kCaptureToPictureCallback;
    request.Target = reinterpret_cast<void *>(m_callback);
    request.User = m_callbackUser;
    request.Value = m_callbackValue;
    request.Value64 = time;
    SaveDecodedPicture(picture, request);
}

CLocalFileThumbnail::Landing CLocalFileThumbnail::decodeUpTo(uint64_t time, bool fromBegin,
                                                             __KX_DEC_FRAME_S__ &picture)
{
    // Nothing held from another point may come out as this one's picture.
    m_decoder.Reset();
    // A decoder that reorders hands its pictures out in display order, later than their frames went in:
    // the picture coming out is that of the earliest frame still inside it.
    std::multiset<uint64_t> inside;
    bool first = true;
    int size = 0;
    while (m_source.Read(size) == 0) {
        auto *frame = reinterpret_cast<__KX_FRAME_S__ *>(m_source.Frame());
        if (frame->FrameType != KX_FRAME_I && frame->FrameType != KX_FRAME_P &&
            frame->FrameType != KX_FRAME_V)
            continue;
        // The reference frame of a 'V' frame is decoded for it but neither shown nor timed.
        const bool shown = !frame->NoDisplay;
        if (shown && first) {
            first = false;
            if (frame->Time > time && !fromBegin)
                return Landing::StartsLater;
        }
        if (shown)
            inside.insert(frame->Time);
        const int rc = m_decoder.DecodeVideoFrame(frame, &picture, true);
        if (rc != kDecodeOk && rc != kDecodeNoPicture) {
            if (shown) // a frame the decoder refused never comes out
                inside.erase(inside.find(frame->Time));
            continue;
        }
        if (rc != kDecodeOk || !shown || inside.empty())
            continue;
        const uint64_t pictureTime = *inside.begin();
        inside.erase(inside.begin());
        if (pictureTime >= time)
            return Landing::Picture;
    }
    while (!inside.empty() && m_decoder.DrainVideoFrame(&picture) == kDecodeOk) {
        const uint64_t pictureTime = *inside.begin();
        inside.erase(inside.begin());
        if (pictureTime >= time)
            return Landing::Picture;
    }
    return first && !fromBegin ? Landing::StartsLater : Landing::None;
}

} // namespace kxplay
