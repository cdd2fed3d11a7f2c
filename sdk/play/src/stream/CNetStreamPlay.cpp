/*
 * Turns frames fed by a caller into paced pictures on a window. InputNetFrame copies each accepted
 * frame into a queue, a pool task takes frames out and decodes them into a short list of waiting
 * pictures, and a render task, started directly or by a timer, moves the front picture to the
 * screen. Two flags, m_decoding and m_rendering, keep each kind of task to one at a time; they,
 * the queue and the list belong to m_queueLock. The picture on screen has m_pictureLock and the
 * statistics m_timeLock, both taken after the queue lock when held together. StopPlay waits for
 * the tasks before it resets the state they share.
 */
#include "stream/CNetStreamPlay.h"

#include "FrameHead.h"
#include "PlayLib.h"
#include "record/CStreamRecorder.h"
#include "render/PictureRecord.h"

#include "kxcommon/TimerManager.h"

#include "PlayLog.h"
#include <chrono>
#include <cstdio>
#include <new>

namespace kxplay {
namespace {

using kxcommon::CSysMMTimerMngr;
using kxcommon::Singleton;

constexpr int kKindNetFile = KXPLAY_KIND_NET_FILE;
constexpr int kKindNetStream = KXPLAY_KIND_NET_STREAM;
constexpr int kKindDecode = KXPLAY_KIND_DECODE;
// Upper bound of one wait for the tasks. It is needed because startRenderFromTimer clears
// m_rendering without notifying m_tasksChanged, so a plain wait could miss it.
constexpr auto kStopPollInterval = std::chrono::milliseconds(3);
constexpr auto kBlackRedrawInterval = std::chrono::milliseconds(30);
// Measured in frame time, in microseconds, and not by the clock: a paused stream does not move its
// statistics window.
constexpr uint64_t kStatisticsWindowUs = 1000000;

// Shared by all instances. A starter returns 0 when it has taken the task; startTask treats any
// other value as a refusal.
std::atomic<CNetStreamPlay::TaskStarter> g_taskStarter{&kxcommon::sl_task_add};
std::atomic<int64_t> g_startedInstances{0};

// The same two types that GetFrame lets through when only key frames are wanted; here they tell
// the pacer what kind of picture comes next.
bool isKeyOrV(uint8_t frameType)
{
    return frameType == KX_FRAME_I || frameType == KX_FRAME_V;
}

void logLine(const char *text)
{
    PlayLog("%s", text);
}

} // namespace

// A derived constructor runs after this one and may overwrite the kind, the limit and the
// real-time flag. resetLocked leaves the last two alone, so they also survive every stop.
CNetStreamPlay::CNetStreamPlay()
{
    kind = kKindNetStream;
    m_frameLimit = PlayLib::appType() == 1 ? kLiveFrameLimitAppType1 : kLiveFrameLimit;
    m_realTime = true;
    // Created before resetLocked, which tells the recorder about the reset only if there is one.
    m_recorder = std::make_unique<CStreamRecorder>(*this);
    std::lock_guard<std::mutex> lock(m_queueLock);
    resetLocked();
}

CNetStreamPlay::~CNetStreamPlay()
{
    // Tasks hold this instance: they must have ended before anything goes, whatever the caller forgot.
    StopPlay();
    {
        // StopPlay returns at once when play is not started, but StartSyncRender can start a task
        // on a stopped player too, so the wait is repeated here.
        std::unique_lock<std::mutex> lock(m_queueLock);
        while (m_decoding || m_rendering || m_tasksRunning.load() > 0)
            m_tasksChanged.wait_for(lock, kStopPollInterval);
        resetLocked();
        m_recorder.reset();
    }
    std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
    // A stop keeps the picture on screen, so this is where the last one is freed.
    FreePictureRecord(m_current);
    m_current = nullptr;
}

void CNetStreamPlay::SetTaskStarter(TaskStarter starter)
{
    // A null starter brings back the default pool function. The change reaches every instance,
    // from its next task on.
    g_taskStarter.store(starter ? starter : &kxcommon::sl_task_add);
}

int64_t CNetStreamPlay::StartedInstanceCount()
{
    return g_startedInstances.load();
}

// ---- configuration ----------------------------------------------------------------------------

int CNetStreamPlay::SetNetPlayBufNum(int n)
{
    // Only a value above kLiveFrameLimit takes effect. A smaller one leaves the limit as it is and
    // still returns 0.
    if (n > static_cast<int>(kLiveFrameLimit)) {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_frameLimit = static_cast<unsigned>(n);
    }
    return 0;
}

int CNetStreamPlay::SetPlayWnd(void *window)
{
    const int result = m_render.SetPlayWnd(window);
    // Read back from the wrapper instead of being derived from the argument, so it follows what
    // the wrapper really holds. InputNetFrame uses it to decide whether frames are decoded or only
    // recorded and queued.
    m_hasWindow = m_render.Window() != nullptr;
    return result;
}

int CNetStreamPlay::SetCushionRange(signed char on, int ms)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Switching the cushion on also ends real-time play, so pictures go through the pacer and
    // SetPlayMode accepts modes. Switching it off keeps m_cushionMs, but real-time play does not
    // use it.
    if (on) {
        m_realTime = false;
        m_cushionMs = ms < kMinCushionMs ? kMinCushionMs : ms > kMaxCushionMs ? kMaxCushionMs : ms;
    } else {
        m_realTime = true;
    }
    return 0;
}

int CNetStreamPlay::SetCallbackMessage(void *target, unsigned message, void *user)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    // While a target is set, sendMessage calls no status callback. The user pointer is shared with
    // SetCallbackMessageEx, so the later of the two calls decides it.
    m_messageTarget = target;
    m_messageNumber = message;
    m_callbackUser = user;
    return 0;
}

int CNetStreamPlay::SetCallbackMessageEx(MessageCallback callback, void *user)
{
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        m_statusCallback = callback;
        m_callbackUser = user;
    }
    m_render.SetStatusCallback(callback, user);
    return 0;
}

int CNetStreamPlay::SetCrossDayCallbackMessageEx(MessageCallback callback, void *user)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_crossDayCallback = callback;
    m_crossDayUser = user;
    return 0;
}

void CNetStreamPlay::SetRecorder(std::unique_ptr<IStreamRecorder> recorder)
{
    // Declared before the lock, so it is destroyed after the lock is released: the old recorder's
    // destructor does not run under m_queueLock.
    std::unique_ptr<IStreamRecorder> old;
    std::lock_guard<std::mutex> lock(m_queueLock);
    old = std::move(m_recorder);
    m_recorder = std::move(recorder);
}

void CNetStreamPlay::SetSyncGroup(CPlayInstance *group)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // A member of a group does not pace itself. It publishes the time of its next picture, and
    // StartSyncRender starts its renders. The group is not owned here.
    m_syncGroup = group;
}

CNetStreamPlay::SyncState CNetStreamPlay::GetSyncState()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // The three values are read under one lock, so a time never comes with the key flag of another
    // picture.
    return SyncState{m_syncTime, m_syncKey, m_syncReady};
}

// ---- status messages ----------------------------------------------------------------------------

void CNetStreamPlay::sendMessage(unsigned message)
{
    // The callback is copied and then called without the lock, so it may set callbacks or feed
    // frames itself. One that is replaced at that moment can still be called once more with its
    // old user pointer.
    MessageCallback callback;
    void *user;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        if (m_messageTarget)
            return;
        callback = m_statusCallback;
        user = m_callbackUser;
    }
    if (callback)
        callback(message, user);
}

void CNetStreamPlay::SendMsgToPlayWnd(unsigned message)
{
    sendMessage(message);
}

void CNetStreamPlay::reportShortage()
{
    // Runs a callback, so it must be called without the queue lock, as its callers do.
    if (PlayLib::markShortageReported())
        sendMessage(KXPLAY_MSG_SHORTAGE);
}

// ---- frame input --------------------------------------------------------------------------------

uint64_t CNetStreamPlay::seekReferenceTimeLocked()
{
    {
        // A decoded picture on screen gives the reference, even one kept from before a restart. A
        // still picture has no stream time, so m_currentTime is used then; it is 0 after a reset.
        std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
        if (m_current && !m_currentIsStill)
            return m_current->Head.Time;
    }
    std::lock_guard<std::mutex> time(m_timeLock);
    return m_currentTime;
}

// The caller keeps its frame; the queue gets a copy. A null frame marks the end of the stream. The
// result is 0 for a frame taken or dropped on purpose and -2 for a group member not yet started. A
// result of -1 means refused, or else that the queue is more than four fifths full, in which case
// the frame was still queued.
int CNetStreamPlay::InputNetFrame(__KX_FRAME_S__ *frame, int size)
{
    // In black mode everything fed is dropped, end markers included, and the feeder sees success.
    if (m_playMode.load() == kPlayModeBlack)
        return 0;

    if (frame) {
        if (size < 0)
            return -1;
        // Every head field is read only after this check. Size 0 is let through because it is a
        // seek marker, and the next test looks at the size before it touches the head.
        if (size > 0 && size < KX_FRAME_HEAD_SIZE) {
            logLine("===tarvo input net frame refused: shorter than a frame head\n");
            return -1;
        }
        if (size == 0 || frame->FrameSize == 0) {
            // Seek marker: what follows and lies before the picture on screen is stale.
            std::lock_guard<std::mutex> lock(m_queueLock);
            // With a reference time of 0 there is nothing to compare with, so the marker has no
            // effect.
            if (seekReferenceTimeLocked() != 0)
                m_skipStale = true;
            return 0;
        }
        // Extra bytes at the end are accepted: with 100 bytes after the head, a FrameSize of 100
        // passes and 101 is refused. The size checks above keep the subtraction from going
        // negative.
        if (frame->FrameSize > static_cast<uint32_t>(size - KX_FRAME_HEAD_SIZE)) {
            // The decoder would read the payload the head promises, past the bytes handed in.
            PlayLog("===tarvo input net frame refused: FrameSize %u beyond size %d, ch:%d\n",
                    frame->FrameSize, size, frame->Channel);
            return -1;
        }
        std::lock_guard<std::mutex> lock(m_queueLock);
        // The first frame that reaches the reference ends the skipping. With a reference of
        // 5000000, forward play drops a frame at 4960000 and resumes with one at 5000000; reverse
        // play drops the later times instead. Skipped frames do not change m_lastFrameNo.
        if (m_skipStale) {
            const uint64_t reference = seekReferenceTimeLocked();
            if (m_reverse ? frame->Time > reference : frame->Time < reference)
                return 0;
            m_skipStale = false;
        }
        if (isVideoFrameType(frame->FrameType)) {
            if (frame->FrameType == KX_FRAME_P && frame->FrameNo != m_lastFrameNo + 1) {
                ++m_framesCut; // it refers to a frame that never came
                return 0;
            }
            m_lastFrameNo = frame->FrameNo;
            m_logChannel = frame->Channel;
        }
    }

    // Read once, so that a window set or removed during this call cannot send the frame down two
    // different paths.
    const bool hasWindow = m_hasWindow.load();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // With no window and a recorder that takes frames at input, the recorder is the only
        // consumer: nothing is queued or copied, and a null end marker is passed on as well.
        if (m_recorder && m_recorder->RecordsAtInput() && !hasWindow) {
            m_recorder->WriteFrame(frame);
            return 0;
        }
    }

    // The shortage count is shared by all players. While it is not zero, frames are still recorded
    // but not queued, and video frames count as cut. The feeder gets 0 and can go on sending.
    if (PlayLib::shortageCount() != 0) {
        reportShortage();
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (frame && isVideoFrameType(frame->FrameType))
            ++m_framesCut;
        if (m_recorder && m_recorder->RecordsAtInput())
            m_recorder->WriteFrame(frame);
        return 0;
    }

    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_syncGroup && !m_started) {
            // Other frames are turned away with -2, but the end marker is queued even now, so
            // GetFrame finds it once the member plays.
            if (!frame) {
                try {
                    m_frames.push(nullptr);
                } catch (const std::bad_alloc &) {
                }
            }
            return -2;
        }
    }

    // Copied before the queue lock is taken, so a large allocation does not hold up the decode and
    // render tasks. For an end marker the copy stays null, and that null is what gets queued.
    __KX_FRAME_S__ *copy = nullptr;
    if (frame) {
        copy = CopyFrame(frame, static_cast<size_t>(size));
        if (!copy) {
            PlayLib::addShortage();
            PlayLog("===tarvo [resources shortage] input net frame malloc fail, size:%d, ch:%d\n",
                    size + static_cast<int>(kFramePaddingBytes), frame->Channel);
            return -1;
        }
    }

    std::lock_guard<std::mutex> lock(m_queueLock);
    if (copy && m_recorder && m_recorder->RecordsAtInput())
        m_recorder->WriteFrame(copy);
    // Width or height alone is enough to count as large. The first such frame lowers the limit,
    // and the comparison makes later ones do nothing. A stop does not raise it again.
    if (kind == kKindNetFile && m_frameLimit > kLargePictureFrameLimit && copy &&
        isVideoFrameType(copy->FrameType) && (copy->Video.Width >= 1920 || copy->Video.Height >= 1080))
        m_frameLimit = kLargePictureFrameLimit;
    if (m_frames.size() >= m_frameLimit) {
        m_framesCut += m_frames.cutOnOverflow(m_frameLimit);
        PlayLog("===tarvo drop frame channel:%d, current:%d, max:%d\n", m_logChannel,
                static_cast<int>(m_frames.size()), static_cast<int>(m_frameLimit));
    }
    // Taken after the cut and before the push, so the level tested at the end leaves out the frame
    // just added.
    const size_t countBefore = m_frames.size();
    try {
        m_frames.push(copy);
    } catch (const std::bad_alloc &) {
        // The queue owns the copy only once the push has succeeded; until then it has to be freed
        // here.
        FreeFrame(copy);
        PlayLib::addShortage();
        return -1;
    }
    if (hasWindow || kind == kKindDecode) {
        if (m_started && canDecodeMoreLocked())
            startDecodeLocked();
        // Pictures wait with nothing to show them only after a render task could not be started.
        if (m_started && !m_rendering && !m_decoded.empty() && !m_syncGroup)
            renderTriggerLocked();
    } else if (copy) {
        // With no window nothing is shown, so the played time follows the frames as they arrive.
        std::lock_guard<std::mutex> time(m_timeLock);
        m_currentTime = copy->Time;
    }
    // With a limit of 1500 the mark is set above 1200 frames, and GetFrame clears it below 600.
    // The gap keeps the feeder from being stopped and called again around a single level.
    if (countBefore > static_cast<size_t>(m_frameLimit) * 4 / 5) {
        m_highWater = true;
        return -1;
    }
    return 0;
}

// ---- taking frames --------------------------------------------------------------------------------

int CNetStreamPlay::GetFrame(__KX_FRAME_S__ *&frame)
{
    // Takes entries until it finds a video frame to decode or the queue is empty, handling sound
    // and end markers on the way. The caller then owns the frame. The result is 1 when the queue
    // has just fallen below the low mark, otherwise 0.
    if (frame)
        return 0;
    int result = 0;
    bool lowWater = false;
    bool endOfStream = false;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        while (!m_frames.empty() && !frame) {
            __KX_FRAME_S__ *entry = m_frames.pop();
            if (!entry) {
                // Reading goes on past an end marker, because frames of a new stretch may already
                // lie behind it.
                m_endOfStream = true;
                continue;
            }
            m_endOfStream = false; // frames fed after an end marker
            if (m_recorder && m_recorder->RecordsAtOutput())
                m_recorder->WriteFrame(entry);
            switch (entry->FrameType) {
            case KX_FRAME_A:
                // Sound is played in normal mode only, so a paused, stepped or fast stream is
                // silent. Its frames are taken from the queue and freed all the same.
                if (m_soundOn && m_playMode.load() == kPlayModeNormal)
                    m_audio.Update(entry, KX_FRAME_HEAD_SIZE + static_cast<size_t>(entry->FrameSize));
                FreeFrame(entry);
                break;
            case KX_FRAME_I:
            case KX_FRAME_V:
                frame = entry;
                break;
            case KX_FRAME_P:
                // In key-frame-only play P frames go unseen by the decoder; they are not counted
                // as cut.
                if (m_keyFramesOnly)
                    FreeFrame(entry);
                else
                    frame = entry;
                break;
            default:
                FreeFrame(entry);
                break;
            }
        }
        // Each high mark gives at most one message, as the flag is cleared here. A live stream
        // clears it without a message.
        if (m_highWater && m_frames.size() < static_cast<size_t>(m_frameLimit) * 2 / 5) {
            lowWater = kind == kKindNetFile;
            m_highWater = false;
            result = 1;
        }
        if (m_endOfStream) {
            // A member's end follows its last picture: the render of that picture publishes it.
            if (m_syncGroup) {
                if (m_decoded.empty() && !m_rendering)
                    publishEndLocked();
            } else {
                // This says that the queue is used up, not that the last picture has been shown:
                // decoded pictures may still be waiting.
                endOfStream = true;
            }
        }
    }
    // Sent outside the lock: a receiver may feed more frames at once.
    if (lowWater)
        sendMessage(KXPLAY_MSG_NEED_DATA);
    if (endOfStream)
        sendMessage(KXPLAY_MSG_STREAM_END);
    return result;
}

// ---- tasks ----------------------------------------------------------------------------------------

bool CNetStreamPlay::startTask(kxcommon::TaskFunction function)
{
    // Counted before the start, because the task may run and count itself out before the starter
    // returns.
    m_tasksRunning.fetch_add(1);
    if (g_taskStarter.load()(function, this) == 0)
        return true;
    m_tasksRunning.fetch_sub(1);
    logLine("===tarvo [resources shortage] pool task could not be started\n");
    return false;
}

bool CNetStreamPlay::canDecodeMoreLocked() const
{
    // The cap on waiting pictures stops decoding when rendering falls behind. renderTask starts it
    // again as soon as it has taken a picture from the list.
    return !m_frames.empty() && m_decoded.size() < m_maxPictures && !m_decoding;
}

void CNetStreamPlay::startDecodeLocked()
{
    m_decoding = true;
    // A refused task would leave decoding set for ever; the next frame fed tries again.
    if (!startTask(&CNetStreamPlay::DecodeWorkItem))
        m_decoding = false;
}

void CNetStreamPlay::startRenderLocked()
{
    // The rendering flag is already set; a refused task gives it back, and the next frame fed retries.
    if (!startTask(&CNetStreamPlay::RenderWorkItem)) {
        m_timerPending = false;
        m_rendering = false;
    }
}

void CNetStreamPlay::startRenderFromTimer()
{
    // Runs under the timer manager's entry lock, which must never wait for the queue lock. The flag
    // is given back without it; StopPlay polls, so no wake-up is needed, and nothing of this instance
    // is touched after the flag is cleared.
    if (!startTask(&CNetStreamPlay::RenderWorkItem))
        m_rendering = false;
}

void CNetStreamPlay::taskEnded()
{
    // This must be the last thing a task does. The count falls under the lock that StopPlay and
    // the destructor wait with, so they cannot go on before it is released; after that the
    // instance may be gone.
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_tasksRunning.fetch_sub(1);
    m_tasksChanged.notify_all();
}

long CNetStreamPlay::DecodeWorkItem(void *self)
{
    auto *play = static_cast<CNetStreamPlay *>(self);
    // Frame after frame on the same thread while there is room: the decoder's pictures stay in this
    // core's caches instead of following a new task to another core for every frame.
    while (play->decodeTask()) {
    }
    play->taskEnded();
    return 0;
}

long CNetStreamPlay::RenderWorkItem(void *self)
{
    auto *play = static_cast<CNetStreamPlay *>(self);
    play->renderTask();
    play->taskEnded();
    return 0;
}

int CNetStreamPlay::TimeLineRenderWorkItem(void *self)
{
    // The timer's thread does no drawing; it only passes the work to the pool.
    static_cast<CNetStreamPlay *>(self)->startRenderFromTimer();
    return 0;
}

// Decodes one frame. A true result means that m_decoding is set again and the same task must call
// once more; after false the task must end.
bool CNetStreamPlay::decodeTask()
{
    __KX_FRAME_S__ *frame = nullptr;
    GetFrame(frame);
    if (!frame) {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_decoding = false;
        // Frames fed while the queue was being read found decoding set and started nothing.
        return continueDecodingLocked();
    }
    {
        // Time 0 means that nothing has been timed yet, and countShownPicture ignores pictures
        // until this is set. After ClearTime the next decoded frame sets it again.
        std::lock_guard<std::mutex> time(m_timeLock);
        if (m_currentTime == 0)
            m_currentTime = frame->Time;
    }
    // The frame is freed or handed to m_lastIFrame before its fields are used further down, so its
    // head is copied.
    const __KX_FRAME_S__ head = *frame;
    __KX_DEC_FRAME_S__ decoded{};
    // Decoding runs without the queue lock, so frames can be fed, and the queue cleared, while it
    // works.
    const int result = m_decoder.DecodeVideoFrame(frame, &decoded, true);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (head.FrameType == KX_FRAME_I) {
            FreeFrame(m_lastIFrame);
            m_lastIFrame = frame;
        } else {
            FreeFrame(frame);
        }
    }

    bool decodedPicture = false;
    bool undecoded = false; // meant for display, and no picture came of it
    __KX_PICTURE_S__ *picture = nullptr;
    // A frame marked NoDisplay passes through the decoder but gives no picture and does not count
    // as undecoded.
    if (!head.NoDisplay) {
        // While a shortage is counted, even a well decoded picture is given up instead of taking
        // more memory.
        if (result != kDecodeOk || PlayLib::shortageCount() != 0) {
            undecoded = true;
            if (result == kDecodeNoResources) {
                PlayLib::addShortage();
                PlayLog("===tarvo [resources shortage] decode return -2, w:%d, h:%d, ch:%d\n",
                        head.Video.Width, head.Video.Height, head.Channel);
                reportShortage();
            }
        } else {
            decodedPicture = true;
            IStreamRecorder *recorder;
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                recorder = m_recorder.get();
            }
            // When the recorder takes the picture, none is left to show and m_received does not
            // count it.
            if (!recorder || !recorder->TakeDecodedPicture(head, decoded)) {
                // The renderer draws from the decoder's own frame; only a decoder that cannot share
                // its pictures costs a copy.
                void *frameRef = m_decoder.RefPicture();
                picture = frameRef ? ReferencePictureRecord(head, decoded, frameRef)
                                   : CopyPictureRecord(head, decoded);
                if (picture) {
                    picture->Dec.Channel = head.Channel;
                } else {
                    undecoded = true;
                    PlayLib::addShortage();
                    PlayLog("===tarvo [resources shortage] picture malloc fail, w:%u, h:%u, ch:%d\n",
                            decoded.Width, decoded.Height, head.Channel);
                    reportShortage();
                }
            }
        }
    }

    std::lock_guard<std::mutex> lock(m_queueLock);
    m_decoding = false;
    if (decodedPicture)
        m_decodedOnce = true;
    if (undecoded)
        ++m_framesUndecoded;
    // A group member without a decoder would hold its group's time line: it reports its end instead.
    if (result == kDecodeNoResources && m_syncGroup && !picture)
        publishEndLocked();
    if (picture) {
        ++m_received;
        if (m_cleared) {
            ++m_droppedCleared; // its frame went with the clear while it was being decoded
            FreePictureRecord(picture);
        } else {
            try {
                m_decoded.push_back(picture);
                if (!m_syncGroup)
                    renderNewPictureLocked();
                else if (!m_syncReady || m_syncTime == kNoMoreSyncTime)
                    publishSyncLocked();
            } catch (const std::bad_alloc &) {
                ++m_droppedCleared;
                FreePictureRecord(picture);
            }
        }
    }
    // Cleared even when no picture came, or the mark would cost the next frame its picture.
    m_cleared = false;
    return continueDecodingLocked();
}

bool CNetStreamPlay::continueDecodingLocked()
{
    // Called under the same lock that cleared m_decoding, so a feeder cannot start a second decode
    // task in between.
    if (!m_started || !canDecodeMoreLocked())
        return false;
    m_decoding = true;
    return true;
}

bool CNetStreamPlay::hasPlayedPictureLocked()
{
    std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
    // Neither a still picture nor one left from an earlier start counts; renderTask relies on this
    // to show one new picture while paused.
    return m_current != nullptr && !m_currentIsStill && !m_currentFromBefore;
}

void CNetStreamPlay::renderNewPictureLocked()
{
    if (m_rendering && m_redrawTimer) {
        // The pending timer would only look again at the picture on screen: fire it now, so the new
        // picture is paced at once instead of after the redraw interval.
        m_redrawTimer = false;
        // Only the wait is cut short. m_timerPending stays set, so the render task takes no
        // picture and its closing renderTriggerLocked puts the new one to the pacer.
        Singleton<CSysMMTimerMngr>::instance()->NotifyStopPlay(this);
        return;
    }
    renderTriggerLocked();
}

// Picks the next render step and sets m_rendering, which stays set through timer and task until
// renderTask ends. As renderTask closes by calling this again, the two form a loop that runs until
// there is nothing to show or play stops. A result of -1 means not started or already rendering.
int CNetStreamPlay::renderTriggerLocked()
{
    if (m_playMode.load() == kPlayModeBlack) {
        // One render task draws the black picture for as long as the mode lasts.
        if (!m_rendering) {
            m_rendering = true;
            startRenderLocked();
        }
        return 0;
    }
    if (!m_started || m_rendering)
        return -1;
    m_rendering = true;
    // True means that the timer is only a wait, after which the situation is judged again; false
    // lets the next render task take the front picture.
    m_timerPending = false;
    m_redrawTimer = false;
    const uint64_t nowMs = CSysMMTimerMngr::nowMs();
    CSysMMTimerMngr *timers = Singleton<CSysMMTimerMngr>::instance();

    if (m_decoded.empty()) {
        bool current;
        bool drawn;
        {
            std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
            current = m_current != nullptr;
            drawn = m_currentDrawn;
        }
        if (current && !drawn) {
            startRenderLocked();
        } else if (current) {
            // Look at the picture on screen again later: it is drawn again only when the view needs it
            // (resize, overlay or zoom change); a picture decoded meanwhile fires the timer at once.
            m_timerPending = true;
            m_redrawTimer = true;
            timers->AddTimer(nowMs + CRenderPacer::kRetryMs, &CNetStreamPlay::TimeLineRenderWorkItem, this);
        } else {
            // Nothing is there to show, so the loop ends here. The next decoded picture starts it
            // again.
            m_rendering = false;
        }
        return 0;
    }
    // Real-time play skips the pacer: pictures are drawn as soon as they are decoded.
    if (m_realTime) {
        startRenderLocked();
        return 0;
    }

    // Only looked at here. The picture stays in the list until the render task takes it, so a
    // clear in the meantime can still drop it.
    const __KX_PICTURE_S__ *next = m_decoded.front();
    CRenderPacer::Context context;
    context.live = kind == kKindNetStream;
    context.reverse = m_reverse;
    context.playMode = m_playMode.load();
    context.cushionMs = m_cushionMs;
    context.haveQueued = m_frames.newestTimestamp(context.newestQueuedTimestamp);
    const CRenderPacer::Decision decision =
        m_pacer.Next(next->Head.Timestamp, isKeyOrV(next->Head.FrameType), context, nowMs);
    switch (decision.action) {
    case CRenderPacer::Action::RetryLater:
        m_timerPending = true;
        timers->AddTimer(decision.dueMs, &CNetStreamPlay::TimeLineRenderWorkItem, this);
        break;
    case CRenderPacer::Action::RenderAt:
        // m_timerPending stays false, so when this timer fires the render task takes the picture
        // without asking the pacer again.
        timers->AddTimer(decision.dueMs, &CNetStreamPlay::TimeLineRenderWorkItem, this);
        break;
    case CRenderPacer::Action::RenderNow:
        startRenderLocked();
        break;
    }
    return 0;
}

void CNetStreamPlay::publishSyncLocked()
{
    if (m_decoded.empty())
        return;
    // The front picture is announced but not removed; the render started by the group takes it
    // later.
    const __KX_PICTURE_S__ *first = m_decoded.front();
    m_syncTime = first->Head.Time;
    m_syncKey = first->Head.FrameType == KX_FRAME_I;
    m_syncReady = true;
    m_syncEvent.Set();
}

void CNetStreamPlay::publishEndLocked()
{
    // Does not touch m_syncReady. A picture decoded later sees kNoMoreSyncTime and publishes its
    // own time over it.
    m_syncTime = kNoMoreSyncTime;
    m_syncKey = false;
    m_syncEvent.Set();
}

// With repeat the picture on screen is drawn again and none is taken. False means only that the
// last render is still running; a refused task gives the flag back and still returns true.
bool CNetStreamPlay::StartSyncRender(bool repeat)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_rendering)
        return false;
    m_rendering = true;
    if (!startTask(repeat ? &CNetStreamPlay::RepeatWorkItem : &CNetStreamPlay::RenderWorkItem))
        m_rendering = false;
    return true;
}

long CNetStreamPlay::RepeatWorkItem(void *self)
{
    auto *play = static_cast<CNetStreamPlay *>(self);
    if (play->m_started) {
        // A repeat changes no counters and leaves the published time as it is, because the waiting
        // picture has not been used.
        std::lock_guard<std::recursive_mutex> picture(play->m_pictureLock);
        if (play->m_current)
            play->m_render.Render(play->m_current);
    }
    {
        std::lock_guard<std::mutex> lock(play->m_queueLock);
        play->m_rendering = false;
    }
    play->taskEnded();
    return 0;
}

void CNetStreamPlay::RenderWithBlack()
{
    m_render.Render(m_render.BlackPicture());
}

void CNetStreamPlay::countShownPicture(const __KX_FRAME_S__ &head)
{
    std::lock_guard<std::mutex> time(m_timeLock);
    if (m_currentTime == 0)
        return;
    m_currentTime = head.Time;
    ++m_frameCount;
    m_byteCount += head.FrameSize;
    // Say the window starts at 10000000 and pictures come every 40000. The 26th, at 11040000, is
    // the first past one second, so the frame rate becomes 26, a plain count. If they hold 130000
    // bytes, the bit rate is 130000 * 8 * 1000000 / 1040000 = 1000000. The product needs 64 bits,
    // and frame heads are not included.
    if (head.Time > m_windowStart + kStatisticsWindowUs) {
        const uint64_t elapsedUs = head.Time - m_windowStart;
        m_frameRate = m_frameCount;
        m_bitRate = static_cast<uint32_t>(uint64_t(m_byteCount) * 8 * 1000000 / elapsedUs);
        m_frameCount = 0;
        m_byteCount = 0;
        m_windowStart = head.Time;
    }
}

void CNetStreamPlay::renderTask()
{
    while (m_playMode.load() == kPlayModeBlack && m_started) {
        m_render.Render(m_render.BlackPicture());
        std::unique_lock<std::mutex> lock(m_queueLock);
        // Serves as the redraw interval and also wakes at once when StopPlay clears m_started. A
        // change to another mode is noticed at the next turn.
        m_tasksChanged.wait_for(lock, kBlackRedrawInterval, [this] { return !m_started; });
    }

    bool took = false;
    __KX_PICTURE_S__ *replaced = nullptr;
    if (m_started) {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // Paused, a picture is taken while none of this start is on screen: the first one after a restart
        // or a seek replaces the one kept from before.
        if (m_playMode.load() != kPlayModePause || !hasPlayedPictureLocked()) {
            // After a timer that was only a wait, nothing is taken; the call at the end paces the
            // front picture first.
            if (!m_timerPending && !m_decoded.empty()) {
                __KX_PICTURE_S__ *taken = m_decoded.front();
                m_decoded.pop_front();
                took = true;
                // Taking a picture has just made room, so decoding that had stopped on a full list
                // can go on.
                if (m_started && canDecodeMoreLocked())
                    startDecodeLocked();
                replaceCurrent(taken, false, replaced);
            }
        }
    }
    // Freed after the queue lock is released, so feeding and decoding do not wait for it.
    FreePictureRecord(replaced);
    if (took) {
        int step = kPlayModeStep;
        // A step shows one picture and then becomes a pause. The exchange works only if the mode
        // is still step, so a mode set in the meantime is not overwritten.
        m_playMode.compare_exchange_strong(step, kPlayModePause);
    }

    if (m_started)
        drawCurrent(took);

    std::lock_guard<std::mutex> lock(m_queueLock);
    if (took && !m_started) {
        std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
        if (!m_currentCounted) {
            m_currentCounted = true;
            ++m_droppedCleared; // the stop came between taking it and drawing it
        }
    }
    m_rendering = false;
    // The published picture has been taken, so the group must wait until a new time or the end is
    // published below.
    m_syncReady = false;
    if (m_started) {
        if (!m_syncGroup)
            renderTriggerLocked();
        else if (!m_decoded.empty())
            publishSyncLocked();
        else if (m_endOfStream) {
            publishEndLocked();
            m_syncReady = true;
        }
    }
}

void CNetStreamPlay::drawCurrent(bool newPicture)
{
    // Held while drawing, so the picture cannot be replaced or freed under the renderer.
    std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
    if (!m_current)
        return;
    // Redraws of the same picture (a paused or starved stream) are not counted as frames.
    if (newPicture && !m_currentIsStill)
        countShownPicture(m_current->Head);
    // A picture already on screen is drawn again only when the view asks for it.
    if (m_currentDrawn && !m_render.TakeRedrawRequest())
        return;
    // The first draw of a picture already uses the current view, so an older request would only
    // draw it twice.
    if (!m_currentDrawn)
        m_render.ClearRedrawRequest();
    const bool drawn = m_render.Render(m_current);
    // Set even when drawing failed: such a picture is not tried again until the view asks for it.
    m_currentDrawn = true;
    if (!m_currentCounted) {
        m_currentCounted = true;
        ++(drawn ? m_drawn : m_droppedUndrawable);
    }
}

// The old picture is handed back instead of freed, so that the caller can free it after letting go
// of its locks.
void CNetStreamPlay::replaceCurrent(__KX_PICTURE_S__ *picture, bool still, __KX_PICTURE_S__ *&replaced)
{
    std::lock_guard<std::recursive_mutex> lock(m_pictureLock);
    // The old picture was taken but never drawn, and this is the last chance to count it.
    if (!m_currentCounted)
        ++m_droppedCleared;
    replaced = m_current;
    m_current = picture;
    m_currentIsStill = still;
    m_currentFromBefore = false;
    m_currentDrawn = false;
    // A still was never received as a picture, so it starts as counted and stays out of the
    // totals.
    m_currentCounted = still;
}

void CNetStreamPlay::dropWaitingLocked()
{
    m_droppedCleared += m_decoded.size();
    for (__KX_PICTURE_S__ *picture : m_decoded)
        FreePictureRecord(picture);
    m_decoded.clear();
}

// Each received picture ends up in one place: Received equals Drawn, DroppedUndrawable,
// DroppedCleared and Waiting added together. Waiting includes a picture taken from the list but
// not drawn yet. Both locks are needed for a matching set, and the totals run on over stops and
// restarts.
int CNetStreamPlay::GetPictureCounts(KXPlayPictureCounts &counts)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
    counts = KXPlayPictureCounts{};
    counts.Received = m_received;
    counts.Drawn = m_drawn;
    counts.DroppedUndrawable = m_droppedUndrawable;
    counts.DroppedCleared = m_droppedCleared;
    counts.FramesCut = m_framesCut;
    counts.FramesUndecoded = m_framesUndecoded;
    counts.Waiting = static_cast<uint32_t>(m_decoded.size()) + (m_current && !m_currentCounted ? 1u : 0u);
    return 0;
}

// ---- start, stop, modes -----------------------------------------------------------------------------

int CNetStreamPlay::StartPlay()
{
    // Recursive, because SetPlayMode and restart hold it while they call StopPlay and StartPlay.
    std::lock_guard<std::recursive_mutex> control(m_controlLock);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_started)
            return 0;
        m_started = true;
    }
    g_startedInstances.fetch_add(1);

    if (m_playMode.load() == kPlayModeBlack) {
        std::lock_guard<std::mutex> lock(m_queueLock);
        renderTriggerLocked();
        return 0;
    }

    // The still picture is copied outside the queue lock: the wrapper's lock is never taken under it.
    __KX_PICTURE_S__ *still = nullptr;
    {
        std::lock_guard<std::mutex> stillLock(m_stillLock);
        if (const __KX_PICTURE_S__ *source = m_render.StillPicture())
            still = CopyPictureRecord(source->Head, source->Dec);
    }
    __KX_PICTURE_S__ *replaced = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        {
            std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
            // Marks a picture left from the last run, so that a player started in pause still
            // takes its first new one.
            m_currentFromBefore = m_current != nullptr;
        }
        // A group member shows no still; its copy is freed at the end.
        if (still && !m_syncGroup) {
            replaceCurrent(still, true, replaced);
            still = nullptr;
            renderTriggerLocked();
        }
        // Frames fed before the start were queued without starting a task, so decoding is started
        // here.
        if (canDecodeMoreLocked())
            startDecodeLocked();
    }
    FreePictureRecord(replaced);
    FreePictureRecord(still);
    return 0;
}

// The order matters: new work is barred first, the pending timer is fired, the running tasks are
// waited for, and only then are the decoder and the queues reset. It must not be called from a
// callback that runs on one of this player's tasks, such as the stream-end message, as it would
// wait for itself.
int CNetStreamPlay::StopPlay()
{
    std::lock_guard<std::recursive_mutex> control(m_controlLock);
    bool member;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_started)
            return 0;
        m_started = false;
        m_tasksChanged.notify_all();
        member = m_syncGroup != nullptr;
    }
    // A pending render timer fires now: its render task sees the stop and gives the flag back.
    if (!member)
        Singleton<CSysMMTimerMngr>::instance()->NotifyStopPlay(this);
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        while (m_decoding || m_rendering || m_tasksRunning.load() > 0)
            m_tasksChanged.wait_for(lock, kStopPollInterval);
    }
    // Takes the sound lock and then the queue lock, so it has to be called with the queue lock
    // released.
    CloseSound();
    m_decoder.Reset();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        resetLocked();
    }
    // fetch_sub returns the value before the subtraction, so 1 means that the last started player
    // has just stopped.
    if (g_startedInstances.fetch_sub(1) == 1)
        PlayLib::clearFlag(PlayLib::kClearShortageCount);
    return 0;
}

// Needs the queue lock and no running tasks, as it clears their flags. The frame limit, cushion,
// real-time flag, picture counters and the picture on screen are kept.
void CNetStreamPlay::resetLocked()
{
    m_frames.clear();
    FreeFrame(m_lastIFrame);
    m_lastIFrame = nullptr;
    dropWaitingLocked();
    {
        std::lock_guard<std::mutex> time(m_timeLock);
        m_windowStart = 0;
        // Reported until the first statistics window closes.
        m_frameRate = 25;
        m_frameCount = 0;
        m_byteCount = 0;
        m_currentTime = 0;
    }
    m_maxPictures = kMaxWaitingPictures;
    m_soundOn = false;
    m_timerPending = false;
    m_redrawTimer = false;
    m_decodedOnce = false;
    m_highWater = false;
    m_endOfStream = false;
    m_cleared = false;
    m_decoding = false;
    m_rendering = false;
    m_pacer.Reset();
    m_playMode = kPlayModeNormal;
    m_keyFramesOnly = false;
    m_wasKeyFramesOnly = false;
    m_lastFrameNo = 0;
    m_syncReady = false;
    m_syncTime = kNoMoreSyncTime;
    m_syncKey = false;
    m_syncEvent.Reset();
    m_logChannel = -1;
    m_reverse = false;
    m_skipStale = false;
    if (m_recorder)
        m_recorder->OnPlayerReset();
}

void CNetStreamPlay::applyKeyFrameFlags(int mode)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (mode >= kPlayModeFast4 && mode <= kPlayModeKeyFrames) {
        m_keyFramesOnly = true;
        // Stays set after a return to normal play; only a reset clears it.
        m_wasKeyFramesOnly = true;
    } else {
        m_keyFramesOnly = false;
    }
}

void CNetStreamPlay::restart(bool reverse)
{
    bool keyFramesOnly;
    bool wasKeyFramesOnly;
    bool soundOn;
    {
        // Everything read here is put back to its default by the reset inside StopPlay. It has to
        // be restored before StartPlay, whose tasks use it at once; the sound follows when play
        // runs again.
        std::lock_guard<std::mutex> lock(m_queueLock);
        keyFramesOnly = m_keyFramesOnly;
        wasKeyFramesOnly = m_wasKeyFramesOnly;
        soundOn = m_soundOn;
    }
    const int mode = m_playMode.load();
    const int volume = m_audio.GetVolume();
    const int mute = m_audio.GetMute();
    StopPlay();
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_playMode = mode;
        m_keyFramesOnly = keyFramesOnly;
        m_wasKeyFramesOnly = wasKeyFramesOnly;
        m_reverse = reverse;
    }
    StartPlay();
    if (soundOn) {
        OpenSound();
        m_audio.SetVolume(volume);
        m_audio.SetMute(mute != 0);
    }
}

int CNetStreamPlay::SetPlayMode(int mode, int)
{
    std::lock_guard<std::recursive_mutex> control(m_controlLock);
    // Black mode goes through a full stop, which drops the queued frames, and it is allowed in
    // real time too. The mode is set after StopPlay because the reset puts it back to normal.
    if (mode == kPlayModeBlack) {
        const bool wasStarted = m_started.load();
        if (wasStarted)
            StopPlay();
        m_playMode = kPlayModeBlack;
        applyKeyFrameFlags(mode);
        if (wasStarted)
            StartPlay();
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_realTime) {
            PlayLog("===tarvo play mode %d refused: the stream plays in real time\n", mode);
            return -1;
        }
    }
    if (mode == kPlayModeRestart || mode == kPlayModeRestartReverse) {
        // The restart keeps the mode it found; the key-frame rule below follows the mode asked for, so
        // normal play after a fast mode decodes P frames again.
        if (m_started && mode != m_playMode.load())
            restart(mode == kPlayModeRestartReverse);
    } else if (m_started && mode != m_playMode.load()) {
        // No restart is needed, as the tasks read the mode on each pass. On a stopped player the
        // mode is not stored here; KeepPlayModeForStart does that.
        m_playMode = mode;
    }
    applyKeyFrameFlags(mode);
    return 0;
}

void CNetStreamPlay::KeepPlayModeForStart(int mode)
{
    std::lock_guard<std::recursive_mutex> control(m_controlLock);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // Has an effect only before a start, and unlike SetPlayMode it does not refuse a mode in
        // real time.
        if (m_started)
            return;
        m_playMode = mode;
    }
    applyKeyFrameFlags(mode);
}

int CNetStreamPlay::GetPlayMode()
{
    return m_playMode.load();
}

// ---- queue, time and statistics -----------------------------------------------------------------

int CNetStreamPlay::ClearFrameBuffer()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_frames.clear();
    dropWaitingLocked();
    // The picture being decoded right now belongs to the frames just dropped.
    if (m_decoding)
        m_cleared = true;
    return 0;
}

int CNetStreamPlay::ClearTime()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_syncTime = 0;
    std::lock_guard<std::mutex> time(m_timeLock);
    // Statistics rest until the next decoded frame sets a time again. The frame rate reads 0 until
    // then, not the 25 of a reset.
    m_currentTime = 0;
    m_windowStart = 0;
    m_frameRate = 0;
    m_frameCount = 0;
    m_bitRate = 0;
    m_byteCount = 0;
    return 0;
}

uint64_t CNetStreamPlay::GetCurPlayedTime()
{
    std::lock_guard<std::mutex> time(m_timeLock);
    return m_currentTime;
}

int CNetStreamPlay::GetFrameRate(bool recent)
{
    std::lock_guard<std::mutex> time(m_timeLock);
    return recent ? static_cast<int>(m_frameRate) : 0;
}

int CNetStreamPlay::GetBitRate(bool recent)
{
    std::lock_guard<std::mutex> time(m_timeLock);
    return recent ? static_cast<int>(m_bitRate) : 0;
}

int CNetStreamPlay::GetPlayFileTimeRange(uint64_t &begin, uint64_t &end)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_recorder)
        m_recorder->FileTimeRange(begin, end);
    return -1;
}

// ---- recording and capture, through the recorder ----------------------------------------------------

int CNetStreamPlay::StartlocalrecordFile(KXFILE_INFO *info)
{
    // Called without the queue lock: the recorder can get that same mutex through RecorderLock,
    // and locking it twice on one thread would hang.
    return m_recorder ? m_recorder->StartlocalrecordFile(info) : -1;
}

int CNetStreamPlay::StartlocalrecordFileEx(KXFILE_INFO_EX *info)
{
    return m_recorder ? m_recorder->StartlocalrecordFileEx(info) : -1;
}

int CNetStreamPlay::StopLocalRecord(uint64_t &begin, uint64_t &end)
{
    return m_recorder ? m_recorder->StopLocalRecord(begin, end) : -1;
}

int CNetStreamPlay::SwitchRecordFile(const char *path, int value)
{
    return m_recorder ? m_recorder->SwitchRecordFile(path, value) : -1;
}

int CNetStreamPlay::CapturePicture(const char *path)
{
    return m_recorder ? m_recorder->CapturePicture(path) : -1;
}

int CNetStreamPlay::CapturePictureBuf(CaptureBufCallback callback, void *user, int value)
{
    return m_recorder ? m_recorder->CapturePictureBuf(callback, user, value) : -1;
}

int CNetStreamPlay::SetCapturePictureCallback(CapturePictureCallback callback, void *user, int value)
{
    return m_recorder ? m_recorder->SetCapturePictureCallback(callback, user, value) : -1;
}

std::mutex &CNetStreamPlay::RecorderLock()
{
    // WriteFrame is called with this mutex already held, so the recorder must not lock it there.
    return m_queueLock;
}

void CNetStreamPlay::VisitQueuedFrames(const std::function<void(const __KX_FRAME_S__ &)> &write)
{
    // Takes no lock itself; the caller must hold RecorderLock. The same goes for the next two
    // methods.
    m_frames.visitUntilEnd(write);
    // Nothing but the recorder takes the queue of a window-less live stream: frames it was given once would
    // open its next file again, seconds before that file's own pictures.
    if (!m_hasWindow.load() && kind != kKindDecode)
        m_frames.clear();
}

void CNetStreamPlay::DropQueuedFramesUnlessStarted()
{
    if (!m_started)
        m_frames.clear();
}

const __KX_FRAME_S__ *CNetStreamPlay::LastIFrame()
{
    return m_lastIFrame;
}

bool CNetStreamPlay::ArrivesAheadOfShowing()
{
    // A live stream arrives at the pace it is shown; a remote playback as fast as the device sends and a
    // local file as fast as its reader reads. Without a window nothing is taken from the queue.
    return (kind == kKindNetFile || kind == KXPLAY_KIND_LOCAL_FILE) && m_hasWindow.load();
}

void CNetStreamPlay::RecorderMessage(unsigned message)
{
    sendMessage(message);
}

void CNetStreamPlay::RecorderCrossedDay()
{
    // Has its own callback and user pointer, and unlike sendMessage it is not silenced by a
    // message target.
    MessageCallback callback;
    void *user;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        callback = m_crossDayCallback;
        user = m_crossDayUser;
    }
    if (callback)
        callback(0, user);
}

int CNetStreamPlay::VisitShownPicture(const std::function<void(const __KX_PICTURE_S__ &)> &visit)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_started || !m_decodedOnce)
            return -1;
    }
    // The visitor runs under the picture lock, so the picture cannot change, but drawing waits for
    // it to return. The result is 0 even when only a still is on screen and nothing was visited.
    std::lock_guard<std::recursive_mutex> picture(m_pictureLock);
    if (m_current && !m_currentIsStill)
        visit(*m_current);
    return 0;
}

size_t CNetStreamPlay::QueuedFrameCount()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_frames.size();
}

unsigned CNetStreamPlay::FrameLimit()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_frameLimit;
}

bool CNetStreamPlay::IsRealTime()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_realTime;
}

int CNetStreamPlay::CushionMs()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_cushionMs;
}

bool CNetStreamPlay::IsSoundOn()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_soundOn;
}

bool CNetStreamPlay::TasksIdle()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // All three are needed: a pending timer shows only in m_rendering, and a task that has cleared
    // its flag but not yet ended shows only in the count.
    return !m_decoding && !m_rendering && m_tasksRunning.load() == 0;
}

// ---- sound ----------------------------------------------------------------------------------------

int CNetStreamPlay::OpenSound()
{
    std::lock_guard<std::mutex> sound(m_soundLock);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_soundOn)
            return 0;
    }
    // The output is started before the flag is set, so GetFrame never feeds it too early. The
    // sound lock keeps a close from slipping in between.
    m_audio.Start();
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_soundOn = true;
    return 0;
}

int CNetStreamPlay::CloseSound()
{
    std::lock_guard<std::mutex> sound(m_soundLock);
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (!m_soundOn)
            return 0;
        // The reverse of opening. GetFrame feeds sound under the queue lock, so once the flag is
        // cleared no update is running when the output stops.
        m_soundOn = false;
    }
    m_audio.Stop();
    return 0;
}

int CNetStreamPlay::SetPlayVolume_s(int volume)
{
    return m_audio.SetVolume(volume);
}

int CNetStreamPlay::GetPlayVolume_s()
{
    return m_audio.GetVolume();
}

int CNetStreamPlay::SetMute_s(bool mute)
{
    return m_audio.SetMute(mute);
}

signed char CNetStreamPlay::GetMute_s()
{
    return static_cast<signed char>(m_audio.GetMute() ? 1 : 0);
}

// ---- display, through the render wrapper ------------------------------------------------------------

int CNetStreamPlay::GetPlayPicSize(int *width, int *height)
{
    // This and the display calls below go straight to the wrapper without taking the queue lock.
    return m_render.GetPlayPicSize(width, height);
}

int CNetStreamPlay::SetOsdString(int index, const __osd_info_t &info)
{
    return m_render.SetOsdString(index, info);
}

int CNetStreamPlay::RemoveOsdstring(int index)
{
    return m_render.RemoveOsdstring(index);
}

int CNetStreamPlay::GetAllOsdstring(__osd_info_t *infos, bool *valid)
{
    return m_render.GetAllOsdstring(infos, valid);
}

int CNetStreamPlay::RegisterDrawFun(DrawFun callback, void *user, void *third)
{
    return m_render.RegisterDrawFun(callback, user, third);
}

int CNetStreamPlay::AdjustViewArea(int left, int right, int top, int bottom)
{
    return m_render.AdjustViewArea(left, right, top, bottom);
}

int CNetStreamPlay::RenderActualProportion(int mode)
{
    return m_render.RenderActualProportion(mode);
}

int CNetStreamPlay::FishSetMode(kxFISHEYE_COMB_TYPE_E mode)
{
    return m_render.FishSetMode(mode);
}

int CNetStreamPlay::FishControl(_FISH_CONTROL_REQ_S_ *request)
{
    return m_render.FishControl(request);
}

int CNetStreamPlay::RegisterBeforeRenderCallback(BeforeRenderCallback callback, void *user)
{
    return m_render.RegisterBeforeRenderCallback(callback, user);
}

int CNetStreamPlay::RegisterSdkwrapperDrawCallback(SdkwrapperDrawCallback callback, void *user)
{
    return m_render.RegisterSdkwrapperDrawCallback(callback, user);
}

int CNetStreamPlay::UploadPictureFromMemory(const char *data, int length)
{
    return m_render.UploadPictureFromMemory(data, length);
}

int CNetStreamPlay::DeletePicture(int picture)
{
    return m_render.DeletePicture(picture);
}

int CNetStreamPlay::SetColor(const kx_color *color)
{
    return m_render.SetColor(color);
}

int CNetStreamPlay::DrawLine(const kx_rect *rects, int count)
{
    return m_render.DrawLine(rects, count);
}

int CNetStreamPlay::DrawRect(const kx_rect *rects, int count)
{
    return m_render.DrawRect(rects, count);
}

int CNetStreamPlay::DrawSolidRect(const kx_rect *rects, int count, float alpha)
{
    return m_render.DrawSolidRect(rects, count, alpha);
}

int CNetStreamPlay::DrawHollowCircle(const kx_rect *rects, int count)
{
    return m_render.DrawHollowCircle(rects, count);
}

int CNetStreamPlay::DrawText(const char *text, const kx_rect *rect)
{
    return m_render.DrawText(text, rect);
}

int CNetStreamPlay::DrawPicture(int picture, const kx_rect *rect, float alpha)
{
    return m_render.DrawPicture(picture, rect, alpha);
}

int CNetStreamPlay::RegisterPictureCallback(const PictureCallbackParam *param)
{
    int result;
    {
        // StartPlay copies the still picture under this lock, so a registration cannot change it
        // halfway through the copy.
        std::lock_guard<std::mutex> stillLock(m_stillLock);
        result = m_render.RegisterPictureCallback(param);
    }
    // A registration can change which window the wrapper reports, so the flag is read again as in
    // SetPlayWnd.
    m_hasWindow = m_render.Window() != nullptr;
    return result;
}

int CNetStreamPlay::SetZoomCallback(const KXPlayZoomCallbackParam *param)
{
    return m_render.SetZoomCallback(param);
}

} // namespace kxplay
