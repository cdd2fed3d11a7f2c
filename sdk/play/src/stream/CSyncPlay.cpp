/*
 * Plays several streams on one clock, so that pictures recorded at the same moment appear
 * together. StartPlay starts the members and then the time line task, which in each pass waits for
 * the members' events, picks the picture with the smallest sync time, sleeps until it is due and
 * has that member render it. Additions and removals asked for while playing are queued under
 * m_mutex and applied by the time line between two passes. StopPlay clears m_bPlaying, wakes every
 * wait, and touches the members only after the time line has signalled its end.
 */
#include "stream/CSyncPlay.h"

#include "stream/CNetStreamPlay.h"

#include "kxcommon/TaskPool.h"
#include "kxcommon/TimeScale.h"
#include "kxcommon/TimerManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kxplay {
namespace {

constexpr auto kTickMs = std::chrono::milliseconds(40);
constexpr auto kFlagPoll = std::chrono::milliseconds(3);
// In microseconds: a clock less than two seconds away from real time keeps its schedule, a larger
// error starts it afresh.
constexpr uint64_t kOnSchedule = 1999999;
constexpr uint64_t kKeyGap = 20000000;
constexpr uint64_t kGap = 1200000;
constexpr uint64_t kGapReplacement = 40000;
constexpr uint64_t kMinSleep = 3001;
constexpr uint64_t kFarAhead = 10000000;
constexpr uint64_t kRepeatAfter = 200000;
constexpr uint64_t kEnded = CNetStreamPlay::kNoMoreSyncTime;

// The source counts milliseconds, so results move in steps of 1000.
uint64_t nowUs()
{
    return kxcommon::CSysMMTimerMngr::nowMs() * 1000;
}

} // namespace

CSyncPlay::CSyncPlay()
{
    kind = KXPLAY_KIND_SYNC_PLAY;
}

CSyncPlay::~CSyncPlay() = default;

int CSyncPlay::SetCallbackMessage(void *target, unsigned message, void *user)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_hMsgWnd = target;
    m_nMsgId = message;
    m_pUser = user;
    return 0;
}

int CSyncPlay::SetCallbackMessageEx(MessageCallback callback, void *user)
{
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_pfnMsgCallback = callback;
    m_pUser = user;
    return 0;
}

// Repeats of the last message are dropped until another one is sent or StopPlay resets m_nLastMsg;
// without this the idle time line would report the end every 40 ms. The callback runs after the
// lock is released, so a setter on another thread never waits for it.
void CSyncPlay::SendMsgToPlayWnd(unsigned message)
{
    MessageCallback callback;
    void *user;
    {
        std::lock_guard<std::mutex> lock(m_callbackLock);
        if (int(message) == m_nLastMsg)
            return;
        m_nLastMsg = int(message);
        if (m_hMsgWnd)
            return;
        callback = m_pfnMsgCallback;
        user = m_pUser;
    }
    if (callback)
        callback(message, user);
}

int CSyncPlay::AddSyncPlayInstance(CPlayInstance *member)
{
    auto *stream = dynamic_cast<CNetStreamPlay *>(member);
    if (!stream)
        return -1;
    std::lock_guard<std::mutex> control(m_controlLock);
    // The running time line walks m_members without m_controlLock, so the change is only queued
    // here and takes effect at its next pass.
    if (m_started) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_toAdd.push_back(stream);
        return 0;
    }
    if (std::find(m_members.begin(), m_members.end(), stream) == m_members.end()) {
        m_members.push_back(stream);
        stream->SetSyncGroup(this);
    }
    return 0;
}

int CSyncPlay::DelSyncPlayInstance(CPlayInstance *member)
{
    auto *stream = dynamic_cast<CNetStreamPlay *>(member);
    if (!member)
        return -1;
    std::lock_guard<std::mutex> control(m_controlLock);
    if (m_started) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_toRemove.push_back(stream);
        return 0;
    }
    auto it = std::find(m_members.begin(), m_members.end(), stream);
    if (it != m_members.end()) {
        stream->RenderWithBlack();
        // Alone again, it must be able to play without a group.
        stream->SetSyncGroup(nullptr);
        m_members.erase(it);
    }
    return 0;
}

int CSyncPlay::StartPlay()
{
    std::lock_guard<std::mutex> control(m_controlLock);
    if (m_started)
        return 0;
    if (m_members.empty())
        return -1;
    // Stays true when the time line ends by itself, so StopPlay is needed before another StartPlay
    // has any effect.
    m_started = true;
    m_bPlaying = true;
    for (CNetStreamPlay *member : m_members)
        member->StartPlay();
    if (kxcommon::sl_task_add(&CSyncPlay::TimeLineWorkItem, this) != 0) {
        m_bPlaying = false;
        // No task will ever signal the end, so it is signalled here; otherwise StopPlay would wait
        // forever.
        m_evTimeLineDone.Set();
    }
    return 0;
}

// Holds m_controlLock while it waits for the time line. A group callback runs on the time line, so
// calling a control method from one could block both for good.
int CSyncPlay::StopPlay()
{
    std::lock_guard<std::mutex> control(m_controlLock);
    if (!m_started)
        return 0;
    // Must come before the events are set: a woken time line tests this flag to tell a stop from a
    // new picture.
    m_bPlaying = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (kxcommon::CEvent *event : m_memberEvents)
            event->Set();
    }
    m_evSleep.Set();
    m_evTimeLineDone.Wait(kxcommon::CEvent::kInfinite);
    for (CNetStreamPlay *member : m_members)
        member->StopPlay();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changes asked for while the time line ended on its own.
        for (CNetStreamPlay *member : m_toAdd) {
            if (std::find(m_members.begin(), m_members.end(), member) == m_members.end()) {
                member->SetSyncGroup(this);
                m_members.push_back(member);
            }
        }
        m_toAdd.clear();
        m_toRemove.clear();
        m_memberEvents.clear();
    }
    m_started = false;
    m_nPlayMode = 1;
    m_u64LastPts = 0;
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_nLastMsg = -1;
    return 0;
}

int CSyncPlay::SetPlayMode(int mode, int)
{
    std::lock_guard<std::mutex> control(m_controlLock);
    if (!m_started || mode == m_nPlayMode)
        return 0;
    // Stored before m_mutex is taken. A member joining before the loop gets the mode from the
    // loop, one joining later reads the new value in applyPendingLocked.
    m_nPlayMode = mode;
    std::lock_guard<std::mutex> lock(m_mutex);
    // While playing only the time line changes the member list; the lock keeps it from doing so now.
    for (CNetStreamPlay *member : m_members)
        member->SetPlayMode(mode, 0);
    return 0;
}

int CSyncPlay::GetPlayMode()
{
    return m_nPlayMode;
}

uint64_t CSyncPlay::GetCurPlayedTime()
{
    return m_u64LastPts;
}

// Turns recorded time into waiting time: modes 4 to 7 stretch it 2 to 16 times, modes 16 to 19
// shorten it likewise. A 40000 us step becomes 80000 in mode 4 and 20000 in mode 16.
uint64_t CSyncPlay::scaleDelta(uint64_t delta) const
{
    switch (m_nPlayMode.load()) {
    case 4:
        return delta << 1;
    case 5:
        return delta << 2;
    case 6:
        return delta << 3;
    case 7:
        return delta << 4;
    case 16:
        return delta >> 1;
    case 17:
        return delta >> 2;
    case 18:
        return delta >> 3;
    case 19:
        return delta >> 4;
    default:
        return delta;
    }
}

long CSyncPlay::TimeLineWorkItem(void *self)
{
    static_cast<CSyncPlay *>(self)->timeLine();
    return 0;
}

// Asks again every 3 ms until the member accepts. The m_bPlaying test lets a stop end the loop
// even if the member never does.
void CSyncPlay::startRender(CNetStreamPlay *member, bool repeat)
{
    while (m_bPlaying && !member->StartSyncRender(repeat))
        std::this_thread::sleep_for(kFlagPoll);
}

// Called with m_mutex held. m_members, records and m_memberEvents run in parallel, one index for
// one member, so each change must be made in all three. Returns false when no member remains.
bool CSyncPlay::applyPendingLocked(std::vector<Record> &records)
{
    for (CNetStreamPlay *gone : m_toRemove) {
        auto it = std::find(m_members.begin(), m_members.end(), gone);
        if (it == m_members.end())
            continue;
        const size_t index = size_t(it - m_members.begin());
        m_members.erase(it);
        records.erase(records.begin() + long(index));
        m_memberEvents.erase(m_memberEvents.begin() + long(index));
        // Drops a queued addition of the same member, or the loop below would bring it straight
        // back.
        m_toAdd.erase(std::remove(m_toAdd.begin(), m_toAdd.end(), gone), m_toAdd.end());
        gone->StopPlay();
        gone->SetSyncGroup(nullptr);
        gone->SendMsgToPlayWnd(KXPLAY_MSG_SYNC_REMOVED);
    }
    m_toRemove.clear();
    for (CNetStreamPlay *member : m_toAdd) {
        if (std::find(m_members.begin(), m_members.end(), member) != m_members.end())
            continue;
        member->SetSyncGroup(this);
        member->SetPlayMode(m_nPlayMode, 0);
        member->StartPlay();
        m_memberEvents.push_back(&member->SyncEvent());
        records.push_back(Record{member});
        m_members.push_back(member);
    }
    m_toAdd.clear();
    return !m_members.empty();
}

void CSyncPlay::timeLine()
{
    std::vector<Record> records;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_memberEvents.clear();
        for (CNetStreamPlay *member : m_members) {
            m_memberEvents.push_back(&member->SyncEvent());
            records.push_back(Record{member});
        }
    }
    // Clears a wake-up left from an earlier run. A stop arriving just before this is not lost,
    // because m_bPlaying is already false when the loop tests it.
    m_evSleep.Reset();
    const unsigned silentMs = unsigned(kxcommon::scaledMs(kSilentMemberMs));
    uint64_t clock = 0;
    while (m_bPlaying) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bPlaying)
                break;
            if (!applyPendingLocked(records)) {
                // The last member was taken out: nothing is left to play.
                m_bPlaying = false;
                break;
            }
        }
        // Every member publishes its next picture or its end; one that stays silent is not waited for
        // again until it publishes.
        for (Record &r : records) {
            kxcommon::CEvent &event = r.member->SyncEvent();
            r.silent = !event.Wait(r.silent ? 0 : silentMs);
            if (!m_bPlaying)
                break;
        }
        if (!m_bPlaying)
            break;

        if (m_nPlayMode == 3) {
            while (m_nPlayMode == 3 && m_bPlaying) {
                for (Record &r : records)
                    r.member->StartSyncRender(false);
                m_evSleep.Wait(uint32_t(kTickMs.count()));
            }
            if (!m_bPlaying)
                break;
            // Restarts the clock after the hold. After 1.5 s in mode 3 the old clock would still
            // count as on schedule, and pictures would rush out to catch up.
            clock = nowUs();
        }

        Record *chosen = nullptr;
        bool allEnded = true;
        for (Record &r : records) {
            const CNetStreamPlay::SyncState state = r.member->GetSyncState();
            // A silent member is passed over like an ended one, but it keeps allEnded false, so a
            // stall is not reported as the end of the streams.
            r.syncTime = r.silent ? kEnded : state.time;
            allEnded = allEnded && !r.silent && state.time == kEnded;
            if (r.syncTime != kEnded && (!chosen || r.syncTime < chosen->syncTime))
                chosen = &r;
        }
        if (!chosen) {
            if (allEnded)
                SendMsgToPlayWnd(KXPLAY_MSG_STREAM_END);
            m_evSleep.Wait(uint32_t(kTickMs.count()));
            continue;
        }
        const bool key = chosen->member->GetSyncState().key;
        // Only the chosen member's picture is used up. The reset precedes the render, so a signal
        // set once rendering has begun is not wiped out.
        chosen->member->SyncEvent().Reset();

        const uint64_t now = nowUs();
        const uint64_t off = clock > now ? clock - now : now - clock;
        if (clock != 0 && off <= kOnSchedule) {
            const uint64_t last = m_u64LastPts;
            // A time that went backwards gives 0 instead of wrapping around, and the picture is
            // shown without added delay.
            uint64_t delta = chosen->syncTime > last ? chosen->syncTime - last : 0;
            // Two key frames in a row from this member may lie up to 20 s apart; otherwise 1.2 s
            // is the limit. A longer hole counts as 40 ms, so a 5 s gap between ordinary frames is
            // not waited out.
            const uint64_t allowed = key && chosen->lastKey ? kKeyGap : kGap;
            if (delta > allowed)
                delta = kGapReplacement;
            chosen->lastKey = key;
            delta = scaleDelta(delta);
            m_u64LastPts = chosen->syncTime;
            clock += delta;
            // Short waits are skipped but not lost: the clock keeps its lead, so 2 ms left over
            // here lengthen the next wait.
            if (clock > now && clock - now >= kMinSleep)
                m_evSleep.Wait(uint32_t((clock - now) / 1000));
        } else {
            m_u64LastPts = chosen->syncTime;
            clock = now;
        }
        if (!m_bPlaying)
            break;
        startRender(chosen->member, false);
        chosen->lastRenderUs = clock;

        const uint64_t chosenTime = chosen->syncTime;
        for (Record &r : records) {
            // Redraws a member whose next picture lies more than 10 s ahead, at most once per 200
            // ms of clock. Testing for a smaller or equal time first keeps the subtraction from
            // wrapping.
            if (&r == chosen || r.syncTime <= chosenTime || r.syncTime - chosenTime <= kFarAhead ||
                r.lastRenderUs + kRepeatAfter >= clock)
                continue;
            startRender(r.member, true);
            r.lastRenderUs = clock;
        }
    }
    m_evTimeLineDone.Set();
}

} // namespace kxplay
