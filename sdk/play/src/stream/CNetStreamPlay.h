// CNetStreamPlay: plays a stream of frames fed one by one (live preview, remote playback, frames of
// the ONVIF client). Frames are copied into a bounded queue with a drop policy, decoded on pool tasks
// into at most two waiting pictures, shown at the pace of their frame times through the video render
// wrapper, and audio frames go to the audio wrapper.
#pragma once
#include "CPlayInstance.h"
#include "audio/AudioRenderWrapper.h"
#include "decoder/VideoDecodeWrapper.h"
#include "record/IStreamRecorderHost.h"
#include "render/VideoRenderWrapper.h"
#include "stream/CFrameQueue.h"
#include "stream/CRenderPacer.h"
#include "stream/IStreamRecorder.h"

#include "kxcommon/Event.h"
#include "kxcommon/TaskPool.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace kxplay {

/** Play modes of SetPlayMode. */
enum PlayMode : int
{
    kPlayModeNormal = 1,
    kPlayModeRestart = 2,
    kPlayModePause = 3,
    kPlayModeSlow2 = 4,
    kPlayModeSlow4 = 5,
    kPlayModeSlow8 = 6,
    kPlayModeSlow16 = 7,
    kPlayModeFast2 = 16,
    kPlayModeFast4 = 17,  // also key frames only
    kPlayModeFast8 = 18,  // also key frames only
    kPlayModeFast16 = 19, // also key frames only
    kPlayModeKeyFrames = 20,
    kPlayModeStep = 48,
    kPlayModeBlack = 49,
    kPlayModeRestartReverse = 50
};

/** Threads: every operation may be called from any thread, not from this instance's callbacks
 *  (the overlay calls excepted, from inside the draw callback).
 *  Callbacks: status messages on the thread that detects them: the feeder's thread for 21 raised in
 *  InputNetFrame, pool workers for 1, 11, 21 of decoding, 34 and 35; pictures (picture callback, view)
 *  on pool workers. None runs once StopPlay has returned. */
class CNetStreamPlay : public CPlayInstance, public IStreamRecorderHost
{
public:
    static constexpr unsigned kLiveFrameLimit = 250;
    static constexpr unsigned kLiveFrameLimitAppType1 = 150;
    static constexpr unsigned kFileFrameLimit = 1500;
    /** Remote playback of pictures of 1920 wide or 1080 high and up. */
    static constexpr unsigned kLargePictureFrameLimit = 800;
    static constexpr unsigned kMaxWaitingPictures = 2;
    static constexpr int kDefaultCushionMs = 100;
    static constexpr int kMinCushionMs = 100;
    static constexpr int kMaxCushionMs = 5000;
    static constexpr uint64_t kNoMoreSyncTime = UINT64_MAX;

    /** Starts a pool task; sl_task_add unless a test installs another. */
    using TaskStarter = int (*)(kxcommon::TaskFunction function, void *argument);

    CNetStreamPlay();
    /** Stops first when started (waiting for the tasks), then releases everything. */
    ~CNetStreamPlay() override;

    /** Only n above 250 is taken, as the new frame-queue limit. Returns 0. */
    int SetNetPlayBufNum(int n) override;
    /** Returns the render wrapper's result: 0, or -2 when no renderer can be made. */
    int SetPlayWnd(void *window) override;
    /** Starts decoding and showing what is queued and what arrives. Returns 0. */
    int StartPlay() override;
    /** Returns when no task of the instance runs; queues, pictures, pacing and mode are reset.
     *  Returns 0. Blocks: until the running decode and render tasks end. */
    int StopPlay() override;
    /** Copies the frame (head and size bytes) into the queue; NULL with size 0 appends the end-of-stream
     *  marker; a frame with FrameSize 0 (or size 0) is a seek marker.
     *  Returns 0; -1 when the frame is queued but the queue is above 4/5 of its limit (slow down), or
     *  when the frame was refused (size shorter than its head says, no memory); -2 for a synchronous-group
     *  member that is not started. */
    int InputNetFrame(__KX_FRAME_S__ *frame, int size) override;
    /** on: cushioned display, ms limited to 100..5000; off: real-time display. Returns 0. */
    int SetCushionRange(signed char on, int ms) override;
    int SetCallbackMessage(void *target, unsigned message, void *user) override;
    int SetCallbackMessageEx(MessageCallback callback, void *user) override;
    int SetCrossDayCallbackMessageEx(MessageCallback callback, void *user) override;
    /** Returns 0; -1 for any mode but 49 on a real-time instance (not taken). */
    int SetPlayMode(int mode, int value) override;
    int GetPlayMode() override;
    int GetPlayPicSize(int *width, int *height) override;
    /** Time of the picture shown last, microseconds; 0 when none. */
    uint64_t GetCurPlayedTime() override;
    int OpenSound() override;
    int CloseSound() override;
    int SetPlayVolume_s(int volume) override;
    int GetPlayVolume_s() override;
    int SetMute_s(bool mute) override;
    signed char GetMute_s() override;
    /** Fills both from the open record file when there is one; returns -1 in every case. */
    int GetPlayFileTimeRange(uint64_t &begin, uint64_t &end) override;
    int SetOsdString(int index, const __osd_info_t &info) override;
    int RemoveOsdstring(int index) override;
    int GetAllOsdstring(__osd_info_t *infos, bool *valid) override;
    int RegisterDrawFun(DrawFun callback, void *user, void *third) override;
    int AdjustViewArea(int left, int right, int top, int bottom) override;
    int RenderActualProportion(int mode) override;
    /** Pictures per second over the last whole second when recent is true, else 0. */
    int GetFrameRate(bool recent) override;
    /** Bits per second over the last whole second when recent is true, else 0. */
    int GetBitRate(bool recent) override;
    /** A snapshot of the picture counts since the instance was made, under the queue and picture locks.
     *  Returns 0. */
    int GetPictureCounts(KXPlayPictureCounts &counts) override;
    int FishSetMode(kxFISHEYE_COMB_TYPE_E mode) override;
    int FishControl(_FISH_CONTROL_REQ_S_ *request) override;
    /** Drops every queued frame and waiting picture. Returns 0. */
    int ClearFrameBuffer() override;
    /** Forgets the current time and the statistics. Returns 0. */
    int ClearTime() override;
    int RegisterBeforeRenderCallback(BeforeRenderCallback callback, void *user) override;
    int RegisterSdkwrapperDrawCallback(SdkwrapperDrawCallback callback, void *user) override;
    int UploadPictureFromMemory(const char *data, int length) override;
    int DeletePicture(int picture) override;
    int SetColor(const kx_color *color) override;
    int DrawLine(const kx_rect *rects, int count) override;
    int DrawRect(const kx_rect *rects, int count) override;
    int DrawSolidRect(const kx_rect *rects, int count, float alpha) override;
    int DrawHollowCircle(const kx_rect *rects, int count) override;
    int DrawText(const char *text, const kx_rect *rect) override;
    int DrawPicture(int picture, const kx_rect *rect, float alpha) override;
    int RegisterPictureCallback(const PictureCallbackParam *param) override;
    int SetZoomCallback(const KXPlayZoomCallbackParam *param) override;

    /** Recording and capture, through the recorder (-1 without one). */
    int StartlocalrecordFile(KXFILE_INFO *info) override;
    int StartlocalrecordFileEx(KXFILE_INFO_EX *info) override;
    int StopLocalRecord(uint64_t &begin, uint64_t &end) override;
    int SwitchRecordFile(const char *path, int value) override;
    int CapturePicture(const char *path) override;
    int CapturePictureBuf(CaptureBufCallback callback, void *user, int value) override;
    int SetCapturePictureCallback(CapturePictureCallback callback, void *user, int value) override;

    /** What the recorder asks of the player (IStreamRecorderHost). */
    std::mutex &RecorderLock() override;
    void VisitQueuedFrames(const std::function<void(const __KX_FRAME_S__ &)> &write) override;
    void DropQueuedFramesUnlessStarted() override;
    const __KX_FRAME_S__ *LastIFrame() override;
    bool ArrivesAheadOfShowing() override;
    void RecorderMessage(unsigned message) override;
    void RecorderCrossedDay() override;
    int VisitShownPicture(const std::function<void(const __KX_PICTURE_S__ &)> &visit) override;

    /** Takes the next usable frame from the queue into frame, which must be null on entry (else nothing
     *  is taken): audio frames go to the sound on the way, P frames are skipped while only key frames
     *  play, frames of unknown type are dropped. Ownership: the caller frees the frame with FreeFrame.
     *  Returns 1 when the queue just fell below 2/5 of its limit after having been above 4/5, else 0. */
    virtual int GetFrame(__KX_FRAME_S__ *&frame);

    /** Calls the status callback with message unless a message target is stored. */
    void SendMsgToPlayWnd(unsigned message);

    /** Attaches the recorder that records and captures (null: none); a new instance has one.
     *  Thread: while the instance is stopped; the decode task offers it pictures without a lock. */
    void SetRecorder(std::unique_ptr<IStreamRecorder> recorder);

    /** Makes the instance a member of a synchronous group's time line (null: none). A member publishes
     *  its first waiting picture through the sync state and event instead of pacing it; the group starts
     *  its render tasks. Thread: while the instance is stopped. */
    void SetSyncGroup(CPlayInstance *group);
    struct SyncState
    {
        uint64_t time; // Time of the published picture; kNoMoreSyncTime when no more pictures follow
        bool key;      // the published picture is an I picture
        bool ready;    // a picture is published and not yet shown
    };
    SyncState GetSyncState();
    /** Set when a picture (or the end) is published. Manual reset. */
    kxcommon::CEvent &SyncEvent() { return m_syncEvent; }
    /** The group's render step: false while a render of this member runs; else starts a render task that
     *  shows the published picture (repeat: the picture on screen again) and clears the flag. */
    bool StartSyncRender(bool repeat);
    /** Draws a black picture (a member leaving its group). */
    void RenderWithBlack();

    // State for the command-line tool and tests.
    size_t QueuedFrameCount();
    unsigned FrameLimit();
    bool IsRealTime();
    int CushionMs();
    bool IsStarted() const { return m_started.load(); }
    /** Audio output is on (OpenSound). */
    bool IsSoundOn();
    /** No decode or render task is scheduled or running, and no render timer is pending. */
    bool TasksIdle();

    /** Tests only: the starter of pool tasks (null: sl_task_add). Thread: while no instance runs. */
    static void SetTaskStarter(TaskStarter starter);
    /** Started stream instances in the process. */
    static int64_t StartedInstanceCount();

protected:
    /** While stopped: the play mode the next StartPlay plays in, as a restart keeps it (a seek of a paused
     *  play then shows the picture it lands on and stays paused). Nothing while started. */
    void KeepPlayModeForStart(int mode);

    /** The frame queue and everything listed with it; lock before the time or picture lock. */
    std::mutex m_queueLock;
    /** Serialises OpenSound and CloseSound so that starting and stopping the audio never overlap;
     *  lock before the queue lock. */
    std::mutex m_soundLock;

    unsigned m_frameLimit = kLiveFrameLimit;
    bool m_realTime = true;

private:
    static long DecodeWorkItem(void *self);
    static long RenderWorkItem(void *self);
    static int TimeLineRenderWorkItem(void *self);
    static long RepeatWorkItem(void *self);

    /** Decodes one frame; true when it marked decoding again for the next one (the caller goes on). */
    bool decodeTask();
    bool continueDecodingLocked();
    void renderTask();
    void taskEnded();
    bool startTask(kxcommon::TaskFunction function);
    void startDecodeLocked();
    void startRenderLocked();
    void startRenderFromTimer();
    bool canDecodeMoreLocked() const;
    int renderTriggerLocked();
    void renderNewPictureLocked();
    void drawCurrent(bool newPicture);
    void publishSyncLocked();
    void publishEndLocked();
    void resetLocked();
    void stopLocked();
    void restart(bool reverse);
    void applyKeyFrameFlags(int mode);
    void sendMessage(unsigned message);
    void reportShortage();
    uint64_t seekReferenceTimeLocked();
    /** A picture of this start is on screen (not a still, nor one kept from before the start). */
    bool hasPlayedPictureLocked();
    void countShownPicture(const __KX_FRAME_S__ &head);
    void dropWaitingLocked();
    void replaceCurrent(__KX_PICTURE_S__ *picture, bool still, __KX_PICTURE_S__ *&replaced);

    // Serialises start, stop and mode changes against each other.
    std::recursive_mutex m_controlLock;
    std::condition_variable m_tasksChanged; // with m_queueLock: a task ended, or started was cleared

    // Guarded by m_queueLock.
    CFrameQueue m_frames;
    std::deque<__KX_PICTURE_S__ *> m_decoded;
    unsigned m_maxPictures = kMaxWaitingPictures;
    __KX_FRAME_S__ *m_lastIFrame = nullptr;
    int m_cushionMs = kDefaultCushionMs;
    bool m_soundOn = false;
    bool m_reverse = false;
    bool m_keyFramesOnly = false;
    bool m_wasKeyFramesOnly = false;
    bool m_timerPending = false;
    bool m_redrawTimer = false; // the pending timer only looks again at an unchanged picture
    bool m_decodedOnce = false;
    bool m_highWater = false;
    bool m_endOfStream = false;
    bool m_cleared = false;
    bool m_skipStale = false;
    CRenderPacer m_pacer;
    uint32_t m_lastFrameNo = 0;
    int m_logChannel = -1;
    std::unique_ptr<IStreamRecorder> m_recorder;
    CPlayInstance *m_syncGroup = nullptr;
    uint64_t m_syncTime = kNoMoreSyncTime;
    bool m_syncReady = false;
    bool m_syncKey = false;
    kxcommon::CEvent m_syncEvent{true, false};
    // Written under m_queueLock; read without it where a stale value is harmless.
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_decoding{false};
    std::atomic<bool> m_rendering{false};
    std::atomic<int> m_tasksRunning{0}; // handed to the pool and not yet ended
    std::atomic<int> m_playMode{kPlayModeNormal};
    std::atomic<bool> m_hasWindow{false}; // a window or a picture callback takes the pictures

    // Statistics and current time, guarded by m_timeLock.
    std::mutex m_timeLock;
    uint64_t m_currentTime = 0;
    uint64_t m_windowStart = 0;
    uint32_t m_frameRate = 25;
    uint32_t m_frameCount = 0;
    uint32_t m_bitRate = 0;
    uint32_t m_byteCount = 0;

    // The picture shown last, guarded by m_pictureLock; drawn under it, so a reader copying it never
    // meets a half-drawn or released picture. Recursive: draw callbacks may capture.
    std::recursive_mutex m_pictureLock;
    __KX_PICTURE_S__ *m_current = nullptr; // owned; a copy when it shows the still picture
    bool m_currentIsStill = false;
    bool m_currentFromBefore = false; // m_current was shown before the last start (a restart or a seek)
    bool m_currentDrawn = false;  // m_current has been drawn since it became current
    bool m_currentCounted = true; // m_current is counted as drawn or dropped (stills never count)

    // Picture counts (KXPlayPictureCounts). The drawn and undrawable counts change under m_pictureLock,
    // the others under m_queueLock; a snapshot holds both.
    uint64_t m_received = 0;
    uint64_t m_drawn = 0;
    uint64_t m_droppedUndrawable = 0;
    uint64_t m_droppedCleared = 0;
    uint64_t m_framesCut = 0;
    uint64_t m_framesUndecoded = 0;

    // Callbacks, guarded by m_callbackLock.
    std::mutex m_callbackLock;
    void *m_messageTarget = nullptr;
    unsigned m_messageNumber = 0;
    void *m_callbackUser = nullptr;
    MessageCallback m_statusCallback = nullptr;
    MessageCallback m_crossDayCallback = nullptr;
    void *m_crossDayUser = nullptr;

    // The still picture of the render wrapper is read and replaced under this lock only.
    std::mutex m_stillLock;

    VideoDecodeWrapper m_decoder; // decode task only
    AudioRenderWrapper m_audio;
    VideoRenderWrapper m_render;
};

} // namespace kxplay
