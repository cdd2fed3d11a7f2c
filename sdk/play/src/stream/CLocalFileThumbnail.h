// CLocalFileThumbnail: still pictures of local record files at requested times, for a thumbnail strip.
// Each time asked for (SetCurPlayedTime) is answered in order by one call of the capture-picture
// callback with the picture shown at that time (the first frame whose time reaches it, decoded from the
// key frame at or before it) and the time asked for. A time past the file's last frame, or whose frames
// do not decode, gets no call.
#pragma once
#include "decoder/VideoDecodeWrapper.h"
#include "stream/CLocalFileSource.h"
#include "stream/CNetStreamPlay.h"

#include "kxcommon/Event.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace kxplay {

class CLocalFileThumbnail : public CNetStreamPlay
{
public:
    CLocalFileThumbnail();
    /** Stops the thumbnail task, then closes the file. */
    ~CLocalFileThumbnail() override;

    /** Starts the thumbnail task. Returns 0; -1 with no file open. */
    int StartPlay() override;
    /** Returns once the task has served every queued request and ended. Returns 0. */
    int StopPlay() override;
    /** Queues a picture request for time. Returns 0. */
    int SetCurPlayedTime(uint64_t time) override;
    int SetCurPlayedTimeEx(uint64_t time) override;
    int OpenPlayFile(const char *path, const char *password) override;
    int OpenPlayFileList(const KXPlayNewOpenPlayFileListExParam *param) override;
    int ClosePlayFile() override;
    /** Where the pictures go: callback(png, length, the picture's own time, user). Returns 0. */
    int SetCapturePictureCallback(CapturePictureCallback callback, void *user, int value) override;

private:
    enum class Landing
    {
        Picture,     // the picture at the time is in the output record
        StartsLater, // the frames read start after the time: a key frame further back is needed
        None         // no frame at or after the time decodes
    };

    static long ThumbnailWorkItem(void *self);
    void thumbnailTask();
    void serve(uint64_t time);
    /** Decodes from the file's position until the picture whose time reaches `time`. */
    Landing decodeUpTo(uint64_t time, bool fromBegin, __KX_DEC_FRAME_S__ &picture);

    std::mutex m_fileLock; // the file, the decoder and the callback
    CLocalFileSource m_source;
    VideoDecodeWrapper m_decoder;
    CapturePictureCallback m_callback = nullptr;
    void *m_callbackUser = nullptr;
    int m_callbackValue = 0;

    std::mutex m_requestLock;
    std::deque<uint64_t> m_requests;
    kxcommon::CEvent m_evWork{false, false};
    kxcommon::CEvent m_evTaskDone{false, false};
    std::atomic<bool> m_playing{false};
};

} // namespace kxplay
