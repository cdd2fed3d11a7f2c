// CSyncPlay: several stream play instances (local or remote file play) on one common time line, so that
// recordings of several channels show the same moment of recorded time. The group owns no decoder and
// no window: each member decodes into its own queue and draws into its own window when the time line
// starts its render task.
#pragma once
#include "CPlayInstance.h"

#include "kxcommon/Event.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kxplay {

class CNetStreamPlay;

/** Threads: callable from any thread, not from the group's callbacks. Callbacks: message 11 on the time
 *  line's pool thread. The caller stops the group before destroying it or its members. */
class CSyncPlay : public CPlayInstance
{
public:
    /** Longest wait for a member that publishes nothing before the time line goes on without it. */
    static constexpr uint64_t kSilentMemberMs = 2000;

    CSyncPlay();
    ~CSyncPlay() override;

    /** Starts every member and the time line. Returns 0; -1 with no member. */
    int StartPlay() override;
    /** Ends the time line, then stops the members; mode 1 again. Returns 0. */
    int StopPlay() override;
    int SetCallbackMessage(void *target, unsigned message, void *user) override;
    int SetCallbackMessageEx(MessageCallback callback, void *user) override;
    /** While playing, passes a new mode to every member. Returns 0. */
    int SetPlayMode(int mode, int value) override;
    int GetPlayMode() override;
    /** Time of the frame shown last by any member, microseconds. */
    uint64_t GetCurPlayedTime() override;
    /** Returns 0; -1 for null or a member that is no stream play instance. */
    int AddSyncPlayInstance(CPlayInstance *member) override;
    /** A member taken out while playing gets message 33; the group's reference in it is cleared.
     *  Returns 0; -1 for null. */
    int DelSyncPlayInstance(CPlayInstance *member) override;

private:
    struct Record
    {
        CNetStreamPlay *member;
        bool lastKey = false;
        uint64_t lastRenderUs = 0;
        uint64_t syncTime = 0;
        bool silent = false; // published nothing within kSilentMemberMs
    };

    static long TimeLineWorkItem(void *self);
    void timeLine();
    bool applyPendingLocked(std::vector<Record> &records);
    void SendMsgToPlayWnd(unsigned message);
    uint64_t scaleDelta(uint64_t delta) const;
    void startRender(CNetStreamPlay *member, bool repeat);

    std::mutex m_callbackLock;
    void *m_hMsgWnd = nullptr;
    unsigned m_nMsgId = 0;
    void *m_pUser = nullptr;
    MessageCallback m_pfnMsgCallback = nullptr;
    int m_nLastMsg = -1;

    std::mutex m_controlLock; // start and stop
    bool m_started = false;
    std::atomic<bool> m_bPlaying{false}; // the time line runs
    std::atomic<int> m_nPlayMode{1};
    std::atomic<uint64_t> m_u64LastPts{0};
    std::vector<CNetStreamPlay *> m_members; // by the caller while stopped, by the time line while playing
    kxcommon::CEvent m_evTimeLineDone{false, false};
    kxcommon::CEvent m_evSleep{false, false}; // the time line's timed waits; a stop cuts them short

    std::mutex m_mutex; // the pending lists and the member events
    std::vector<CNetStreamPlay *> m_toRemove;
    std::vector<CNetStreamPlay *> m_toAdd;
    std::vector<kxcommon::CEvent *> m_memberEvents;
};

} // namespace kxplay
