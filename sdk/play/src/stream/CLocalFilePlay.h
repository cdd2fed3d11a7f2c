// CLocalFilePlay: plays local record files, one file or a list as one time line. A stream player whose
// frames come from a reader task that pulls them from the record file and feeds the inherited queue; it
// adds seeking, the move from one file of a list to the next, a picture from a file and the conversion
// of a file into another record format.
#pragma once
#include "decoder/VideoDecodeWrapper.h"
#include "stream/CLocalFileSource.h"
#include "stream/CNetStreamPlay.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace kxplay {

class CLocalFilePlay : public CNetStreamPlay
{
public:
    CLocalFilePlay();
    /** Stops playing and a running conversion, then closes the file. */
    ~CLocalFilePlay() override;

    /** Starts the inherited play and the reader. Returns 0. */
    int StartPlay() override;
    /** Returns when the reader and the inherited tasks have ended. Returns 0. */
    int StopPlay() override;
    /** Seeks the open file and plays from there (a stopped instance starts). Returns 0; -1 with no file
     *  open. */
    int SetCurPlayedTime(uint64_t time) override;
    /** Seeks within the open list: the first entry ending after time, from its begin at the earliest.
     *  Returns 0 (playback stays stopped when no entry qualifies or opens); -1 with no file open. */
    int SetCurPlayedTimeEx(uint64_t time) override;
    /** Returns 0, -1 (no '.', does not open) or the record file's negative code (-4: needs a password). */
    int OpenPlayFile(const char *path, const char *password) override;
    /** Returns 0 at the first entry that opens; -1 for an empty list, else the last entry's code. */
    int OpenPlayFileList(const KXPlayNewOpenPlayFileListExParam *param) override;
    int ClosePlayFile() override;
    /** Returns 0, or -1 without an open file. */
    int GetPlayFileTimeRange(uint64_t &begin, uint64_t &end) override;
    /** Writes the picture at the file's begin time to info->PictureName. Returns 0 or -1. */
    int CreatePicbylocalFile(const KXFILE_INFOEx *info) override;
    /** Copies source into target (format by extension) on a pool task; callback gets 10, 20, ... 90,
     *  then 100 for a finished target or -1 when a write, the target's close or the source failed.
     *  Returns 0 when started, -1 otherwise. */
    int PlayConvertFileStart(const char *source, const char *target, void *user,
                             ConvertCallback callback) override;
    /** Stops a running conversion and closes the target. Returns 0. */
    int PlayConvertFileStop() override;
    int GetKeyFrameCount() override;
    /** Returns 0; -1 with no file open. */
    int SeekByKeyFrameIndex(int index) override;
    /** The inherited fetch; restarts the reader when the queue has drained. */
    int GetFrame(__KX_FRAME_S__ *&frame) override;

    /** Saves the picture of the first frame at time t as a file (format by extension). Returns 0 or -1. */
    int SavePictureAt(uint64_t t, const char *picturePath);

private:
    struct PlayState
    {
        int mode;
        bool sound;
        int volume;
        signed char mute;
    };

    static long ReaderWorkItem(void *self);
    static long ConvertWorkItem(void *self);
    void readerPass();
    void convertTask();
    bool startReader();
    void waitReaderIdle();
    PlayState noteState();
    /** Starts again in the noted mode and sound. */
    void restartIn(const PlayState &state);
    template <typename Seek> int restartAround(Seek seek);

    // The open file or list; held by the reader and conversion passes.
    std::mutex m_fileLock;
    CLocalFileSource m_source;

    std::mutex m_readerLock; // with m_readerIdle: the reader pass ended
    std::condition_variable m_readerIdle;
    std::atomic<bool> m_bReading{false};
    std::atomic<bool> m_readerStop{false};

    std::unique_ptr<CBaseRecordFile> m_pConvertFile;
    void *m_pConvertUser = nullptr;
    ConvertCallback m_pfnConvertCallback = nullptr;
    std::atomic<bool> m_bConvertStop{false};
    kxcommon::CEvent m_evConvertDone{true, true};

    VideoDecodeWrapper m_stillDecoder; // pictures from a file, under m_fileLock
};

} // namespace kxplay
