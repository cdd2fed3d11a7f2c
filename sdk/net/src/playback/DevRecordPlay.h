#pragma once
#include "COutgoingQueue.h"
#include "KXSyncSocketWrapper.h"
#include "MsgBuf.h"
#include "PackBuf.h"
#include "preview/CFrameAssembler.h"

#include <kxcommon/Event.h>
#include <kxnet.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kxnet {

class DevConnection;

/** One remote playback (or key-frame capture) of a channel's span on a stream socket of its own. The
 *  receive worker cycles through wait for the login, open, receive, closed, and again while running, until
 *  three opens in a row bring nothing from the device; the send worker, started after each open, sends the
 *  requests queued for the device. */
class DevRecordPlay
{
public:
    enum class Mode
    {
        Capture = 0,
        Playback = 1
    };

    DevRecordPlay(std::shared_ptr<DevConnection> connection, const KXNetRecordPlayParamEx &param, Mode mode);
    ~DevRecordPlay();
    DevRecordPlay(const DevRecordPlay &) = delete;
    DevRecordPlay &operator=(const DevRecordPlay &) = delete;

    /** Queues the receive worker; false when the pool refuses it. */
    bool start();
    /** Ends both workers; blocks until they have. */
    void stop();

    void requestData();
    /** mainType 123 / 405 (reposition) or 124 with a reverse code; blocks until acknowledged or closed. */
    void reposition(const KXNetRecordTimeBlock &block, uint16_t mainType, uint16_t code);
    void replay() { m_replayEvent.Set(); }
    void playControl(int code);

private:
    static long receiveThunk(void *self);
    static long sendThunk(void *self);
    void RecordPlayFun();
    void SendFun();
    bool open();
    void receiveLoop(bool controlQueued);
    bool queueControl(uint8_t code);
    bool queue(uint16_t mainType, uint16_t subType, const void *payload, uint32_t size);
    void dataRequest();
    void askForDataLocked();
    /** While the player refuses frames, leaves the socket unread so that TCP holds the device back;
     *  false when the receive loop is to end. */
    bool holdWhileRefused();
    void frameArrived(uint8_t *frame, uint32_t size);
    void endOfData(uint32_t status);
    /** Ends the stream after its fruitless attempts with the end mark to the data callback. */
    void giveUp();
    void report(uint32_t status);
    void closeSocket();
    bool stopping() { return m_stopEvent.Wait(0); }

    std::shared_ptr<DevConnection> m_connection;
    KXNetRecordPlayParamEx m_param;
    const Mode m_mode;
    std::atomic<bool> m_running{false};
    kxcommon::CEvent m_stopEvent{true, false};

    std::mutex m_dataLock; // the data callback, the flow flags, the time block and the last key frame
    bool m_needData = true;
    bool m_held = false; // the player refused a frame: nothing is read until it asks for data again
    bool m_endOfData = false;
    uint64_t m_lastKeyUs = 0;
    uint8_t m_lastHead[40] = {};
    bool m_headNotice = false;
    bool m_firstFrame = false;
    bool m_diagnosticPending = false;
    bool m_reposDiagnostic = false;
    bool m_heard = false; // a pack came since the last open (receive worker only)

    std::mutex m_socketLock;
    KXSyncSocketWrapper m_socket;
    COutgoingQueue m_queue;
    kxcommon::CEvent m_sendDone{true, true};
    kxcommon::CEvent m_workerDone{true, true};

    std::mutex m_reposLock;
    bool m_reposPending = false;
    kxcommon::CEvent m_reposDone{true, false};
    kxcommon::CEvent m_replayEvent{true, false};
    // A request for data that came while the data lock was taken (often from inside the data callback).
    std::atomic<bool> m_requestPending{false};
    kxcommon::CEvent m_flowEvent{false, false};

    std::unique_ptr<MsgBuf> m_answer;
    std::unique_ptr<PackBuf> m_pack;
    std::unique_ptr<CFrameAssembler> m_assembler;
};

} // namespace kxnet
