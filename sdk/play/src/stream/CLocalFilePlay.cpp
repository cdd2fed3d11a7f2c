/*
 * Feeds a player from record files with reader passes on pool tasks: a pass hands frames to
 * InputNetFrame until that returns nonzero, the source ends or a stop is asked for, and GetFrame
 * starts another when the inherited fetch returns 1. m_bReading admits one pass at a time. Seeks
 * stop playback, reposition the source and start again in the noted state. Conversion is a
 * separate task on the same source. m_fileLock guards that source and is not recursive, so code
 * that waits for either task must not hold it.
 */
#include "stream/CLocalFilePlay.h"

#include "RecordFileFactory.h"
#include "render/PictureSaver.h"

#include "kxcommon/TaskPool.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <kxcommon/LogWriter.h>

namespace kxplay {
namespace {

constexpr unsigned kLocalFrameLimit = 800;
// convertTask multiplies the step number by a fixed 10 to get a percentage, so this count and that
// factor have to change together.
constexpr int kProgressSteps = 10;

void logLine(const char *format, const char *text)
{
    kxcommon::diagnosticWriter().write(format, text);
}

} // namespace

CLocalFilePlay::CLocalFilePlay()
{
    kind = KXPLAY_KIND_LOCAL_FILE;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_realTime = false;
    m_frameLimit = kLocalFrameLimit;
}

// Both tasks work through a plain pointer to this instance, so they must end before its members
// go. The file lock is taken only after the two stops, because a task still waiting for it could
// not finish otherwise.
CLocalFilePlay::~CLocalFilePlay()
{
    StopPlay();
    PlayConvertFileStop();
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_source.Close();
}

// ---- reader -----------------------------------------------------------------------------------------

long CLocalFilePlay::ReaderWorkItem(void *self)
{
    static_cast<CLocalFilePlay *>(self)->readerPass();
    return 0;
}

// The caller has already set m_bReading. When the pool refuses the task, no pass will ever clear
// the flag, so it is cleared here and waiters are woken; otherwise waitReaderIdle would block
// forever.
bool CLocalFilePlay::startReader()
{
    if (kxcommon::sl_task_add(&CLocalFilePlay::ReaderWorkItem, this) == 0)
        return true;
    std::lock_guard<std::mutex> lock(m_readerLock);
    m_bReading = false;
    m_readerIdle.notify_all();
    return false;
}

// Holds m_fileLock for the whole pass, so opening, closing and range queries wait until it ends.
// m_bReading is cleared only after that lock is released, so whoever waitReaderIdle lets go finds
// the file free of this pass.
void CLocalFilePlay::readerPass()
{
    {
        std::lock_guard<std::mutex> file(m_fileLock);
        while (m_source.File() && IsStarted() && !m_readerStop) {
            int size = 0;
            if (m_source.Read(size) == 0) {
                // Refused or above 4/5 of the queue: GetFrame starts the next pass once it has drained.
                if (InputNetFrame(reinterpret_cast<__KX_FRAME_S__ *>(m_source.Frame()), size) != 0)
                    break;
                continue;
            }
            // The end of a file, or damage, moves on to the next entry of the list.
            if (m_source.OpenNext())
                continue;
            InputNetFrame(nullptr, 0);
            break;
        }
    }
    // Notified under the lock: once a waiter sees the pass ended, it touches nothing of this instance.
    std::lock_guard<std::mutex> lock(m_readerLock);
    m_bReading = false;
    m_readerIdle.notify_all();
}

// The predicate is tested before sleeping, so this returns at once when no pass runs and cannot
// miss a pass that ended earlier.
void CLocalFilePlay::waitReaderIdle()
{
    std::unique_lock<std::mutex> lock(m_readerLock);
    m_readerIdle.wait(lock, [this] { return !m_bReading.load(); });
}

int CLocalFilePlay::GetFrame(__KX_FRAME_S__ *&frame)
{
    // The exchange comes last so that m_bReading is set only when a pass is about to be started;
    // set without one, it would leave StopPlay waiting. The 1 from the inherited fetch is used up
    // here and callers get 0.
    if (CNetStreamPlay::GetFrame(frame) == 1 && !m_readerStop && !m_bReading.exchange(true))
        startReader();
    return 0;
}

int CLocalFilePlay::StartPlay()
{
    if (IsStarted())
        return 0;
    // Cleared before anything starts, since GetFrame begins no pass and readerPass reads no frame
    // while it is set.
    m_readerStop = false;
    CNetStreamPlay::StartPlay();
    // GetFrame may have started a pass since the inherited start; the exchange then keeps a second
    // one from being added.
    if (!m_bReading.exchange(true))
        startReader();
    return 0;
}

// m_readerStop stays set until the next StartPlay, so a late GetFrame cannot bring the reader
// back.
int CLocalFilePlay::StopPlay()
{
    if (!IsStarted())
        return 0;
    // The reader stops first, so that no frame of the old position reaches the queue after it is emptied.
    m_readerStop = true;
    waitReaderIdle();
    CNetStreamPlay::StopPlay();
    // A pass started by the last decode task before it ended.
    waitReaderIdle();
    return 0;
}

// ---- files ----------------------------------------------------------------------------------------------

int CLocalFilePlay::OpenPlayFile(const char *path, const char *password)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    return m_source.Open(path, password);
}

int CLocalFilePlay::OpenPlayFileList(const KXPlayNewOpenPlayFileListExParam *param)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    return m_source.OpenList(param);
}

int CLocalFilePlay::ClosePlayFile()
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    m_source.Close();
    return 0;
}

int CLocalFilePlay::GetPlayFileTimeRange(uint64_t &begin, uint64_t &end)
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    if (!m_source.File())
        return -1;
    m_source.File()->GetTimeRange(begin, end);
    return 0;
}

int CLocalFilePlay::GetKeyFrameCount()
{
    std::lock_guard<std::mutex> lock(m_fileLock);
    return m_source.File() ? m_source.File()->GetKeyFrameCount() : 0;
}

// ---- seeking --------------------------------------------------------------------------------------------

CLocalFilePlay::PlayState CLocalFilePlay::noteState()
{
    return PlayState{GetPlayMode(), IsSoundOn(), GetPlayVolume_s(), GetMute_s()};
}

// Volume and mute are set after OpenSound, and only when sound was on before the stop.
void CLocalFilePlay::restartIn(const PlayState &state)
{
    // The mode is in place before the first picture, so a paused play shows only the one it lands on.
    KeepPlayModeForStart(state.mode);
    StartPlay();
    if (state.sound) {
        OpenSound();
        SetPlayVolume_s(state.volume);
        SetMute_s(state.mute == 1);
    }
}

// The first check returns -1 without disturbing playback when no file is open. The lock is then
// dropped, because StopPlay waits for a reader that needs it, and the file is checked again since
// it may have been closed meanwhile. The seek's own result is not looked at: playback restarts
// either way.
template <typename Seek> int CLocalFilePlay::restartAround(Seek seek)
{
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        if (!m_source.File())
            return -1;
    }
    const PlayState state = noteState();
    StopPlay();
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        if (m_source.File())
            seek(*m_source.File());
    }
    restartIn(state);
    return 0;
}

int CLocalFilePlay::SetCurPlayedTime(uint64_t time)
{
    return restartAround([time](CBaseRecordFile &file) { file.SeekByTime(time); });
}

int CLocalFilePlay::SeekByKeyFrameIndex(int index)
{
    return restartAround([index](CBaseRecordFile &file) { file.SeekByKeyFrameIndex(index); });
}

int CLocalFilePlay::SetCurPlayedTimeEx(uint64_t time)
{
    size_t entries;
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        entries = m_source.ListSize();
    }
    // With at most one list entry a seek within the open file is enough; a longer list may need a
    // different file, which OpenAt chooses.
    if (entries <= 1)
        return SetCurPlayedTime(time);

    const PlayState state = noteState();
    StopPlay();
    bool opened;
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        opened = m_source.OpenAt(time);
    }
    if (opened)
        restartIn(state);
    return 0;
}

// ---- pictures -------------------------------------------------------------------------------------------

int CLocalFilePlay::SavePictureAt(uint64_t t, const char *picturePath)
{
    // Held to the end, because the source, its frame buffer and m_stillDecoder are all shared
    // under this lock. The file is left positioned behind the frame read here.
    std::lock_guard<std::mutex> lock(m_fileLock);
    if (!m_source.File() || !picturePath)
        return -1;
    int size = 0;
    if (m_source.File()->SeekByTime(t) != kRecordOk || m_source.Read(size) != 0)
        return -1;
    __KX_DEC_FRAME_S__ picture{};
    m_stillDecoder.Reset();
    if (m_stillDecoder.DecodeVideoFrame(reinterpret_cast<__KX_FRAME_S__ *>(m_source.Frame()), &picture,
                                        false) != kDecodeOk)
        return -1;
    _CAPTURE_CALLBACK_PARAM_ request{};
    request.Kind = kCaptureToFile;
    request.Target = const_cast<char *>(picturePath);
    request.Value = CaptureFormatFromPath(picturePath);
    return SaveDecodedPicture(picture, request) ? 0 : -1;
}

// Each step takes m_fileLock for itself, so this method must not hold it. The file opened here
// replaces the one open before.
int CLocalFilePlay::CreatePicbylocalFile(const KXFILE_INFOEx *info)
{
    if (!info || !info->Path || !info->PictureName)
        return -1;
    if (OpenPlayFile(info->Path, nullptr) != 0)
        return -1;
    uint64_t begin = 0, end = 0;
    if (GetPlayFileTimeRange(begin, end) != 0)
        return -1;
    const int result = SavePictureAt(begin, info->PictureName);
    ClosePlayFile();
    return result;
}

// ---- conversion -----------------------------------------------------------------------------------------

int CLocalFilePlay::PlayConvertFileStart(const char *source, const char *target, void *user,
                                         ConvertCallback callback)
{
    if (!source || !*source || !target || !*target || !callback)
        return -1;
    // A zero wait only asks whether the event is set, which it is not while a conversion runs.
    if (!m_evConvertDone.Wait(0)) {
        logLine("===tarvo conversion refused: %s\n", "one is running");
        return -1;
    }
    m_pConvertFile.reset(); // the target of a finished conversion
    if (OpenPlayFile(source, nullptr) != 0)
        return -1;
    std::unique_ptr<CBaseRecordFile> file = CreateRecordFile(target);
    if (!file || file->Open(target, false, nullptr, true, nullptr) != kRecordOk) {
        ClosePlayFile();
        return -1;
    }
    m_pConvertFile = std::move(file);
    m_pfnConvertCallback = callback;
    m_pConvertUser = user;
    // The task reads the target, callback, user pointer and stop flag, so all are in place before
    // it is queued.
    m_bConvertStop = false;
    m_evConvertDone.Reset();
    if (kxcommon::sl_task_add(&CLocalFilePlay::ConvertWorkItem, this) != 0) {
        // Undoes the Reset, as no task will set the event and later starts would be refused.
        m_evConvertDone.Set();
        ClosePlayFile();
        m_pConvertFile.reset();
        return -1;
    }
    return 0;
}

long CLocalFilePlay::ConvertWorkItem(void *self)
{
    static_cast<CLocalFilePlay *>(self)->convertTask();
    return 0;
}

// The callback runs on this task and must not call PlayConvertFileStop, which waits for the event
// set at the very end. Progress calls are also made with m_fileLock held, so they must not enter
// methods that take it.
void CLocalFilePlay::convertTask()
{
    bool complete = false;
    bool stopped = false;
    {
        std::lock_guard<std::mutex> lock(m_fileLock);
        uint64_t begin = 0, end = 0;
        CBaseRecordFile *source = m_source.File();
        if (source)
            source->GetTimeRange(begin, end);
        // A range below ten units would give step 0 and a division by zero further down, so the
        // step is at least 1.
        const uint64_t step = end - begin < kProgressSteps ? 1 : (end - begin) / kProgressSteps;
        int count = 1;
        bool writeFailed = false;
        uint64_t lastTime = 0;
        std::vector<uint8_t> buffer(kLocalFrameBufferBytes);
        while (source) {
            if (m_bConvertStop) {
                stopped = true;
                break;
            }
            int size = 0;
            // The end of the file and damage both give -1 here; comparing lastTime with end tells
            // them apart afterwards.
            if (ReadGrowingFrame(*source, buffer, size) != 0)
                break;
            const uint64_t time = LoadFrameHead(buffer.data()).Time;
            // A day boundary (2) does not split the target.
            if (m_pConvertFile->WriteFrame(buffer.data(), size) < 0) {
                writeFailed = true;
                break;
            }
            if (time > lastTime)
                lastTime = time;
            // With begin 0 and end 1000 the step is 100: a frame at 100 gives q 1 and reports 10,
            // then one at 200 gives q 2 and reports 20. Times at or before begin count as 0, which
            // avoids unsigned wraparound.
            const uint64_t q = time > begin ? (time - begin) / step : 0;
            // 100 is kept for a target that is finished.
            if (q >= uint64_t(count) && q < uint64_t(kProgressSteps)) {
                m_pfnConvertCallback(int(q) * 10, m_pConvertUser);
                ++count;
            }
        }
        m_source.Close();
        const int closed = m_pConvertFile->Close();
        complete = !stopped && !writeFailed && closed == kRecordOk && lastTime >= end;
        if (!stopped && !complete)
            logLine("===tarvo conversion failed: %s\n", writeFailed           ? "a write failed"
                                                        : closed != kRecordOk ? "the target did not finish"
                                                                              : "the source ended early");
    }
    // A stopped conversion gets no final call, neither 100 nor -1.
    if (!stopped)
        m_pfnConvertCallback(complete ? 100 : -1, m_pConvertUser);
    m_evConvertDone.Set();
}

// m_pConvertFile stays set after a conversion finishes, so it marks one that was started and not
// yet cleaned up. The target is released only after the wait, because the task writes to it.
int CLocalFilePlay::PlayConvertFileStop()
{
    if (m_pConvertFile) {
        m_bConvertStop = true;
        m_evConvertDone.Wait(kxcommon::CEvent::kInfinite);
        // Leaves the event set whether or not the wait consumed it, so the next start is not
        // refused.
        m_evConvertDone.Set();
        m_pConvertFile.reset();
    }
    return 0;
}

} // namespace kxplay
