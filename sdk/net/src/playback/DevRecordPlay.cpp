/*
 * Streams recorded data from a device to the caller's data callback and reopens the stream when it
 * breaks. A receive worker logs its progress, opens the socket, reads packs and assembles frames,
 * while a send worker per connection writes the queued messages to the same socket. Other threads
 * only change shared state, queue messages and set events that wake the receive worker. The data
 * callback runs under m_dataLock, and where both locks are held m_reposLock is taken first. The
 * receive worker waits for its send worker before it reconnects or gives up, and stop() waits for
 * the receive worker.
 */
#include "playback/DevRecordPlay.h"

#include "CNetLog.h"
#include "CStatusNames.h"
#include "CStreamConnection.h"
#include "DevConnection.h"
#include "WireDateTime.h"
#include "WireWords.h"

#include <kxcommon/TaskPool.h>
#include <kxcommon/TimeScale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace kxnet {
namespace {

constexpr uint16_t kMainPlayOpen = 121;
constexpr uint16_t kMainCaptureOpen = 404;
constexpr uint16_t kMainData = 122;
constexpr uint16_t kSubDataRequest = 121;
constexpr uint16_t kSubDataPause = 122;
constexpr uint16_t kMainControl = 124;
constexpr uint16_t kMainKeepAlive = 32;
constexpr uint32_t kOpenSize = 68;
constexpr uint32_t kTimeBlockSize = 16;
constexpr uint32_t kHeadBytes = 40;
constexpr unsigned kLoginPollMs = 100;
constexpr uint64_t kRetryPauseMs = 1000;
// Opens in a row that bring nothing from the device (refused, unanswered, or opened and then silent) before
// the stream gives up.
constexpr int kFruitlessAttempts = 3;
constexpr StreamSettings kPlaybackSocket{5000, 15000, 65536, 5000};

// Kinds 1 and 7 are handled alike. A kind not listed is ignored, yet still shows that the device
// is alive.
enum PackKind : uint8_t
{
    kPackData = 0,
    kPackReposAck = 1,
    kPackNoData = 2,
    kPackKeyFramesEnd = 4,
    kPackReposAck2 = 7,
    kPackNoBandwidth = 68
};

// Reverse codes differ from speed codes in three ways: their control message carries the time
// span, they open the stream from the start of the day, and a reposition with one is remembered
// for reconnects.
bool isReverse(int code)
{
    return code >= 20 && code <= 26;
}

bool isSpeed(int code)
{
    return code >= 1 && code <= 9;
}

// 0 means that the result has no status of its own, and open() then reports nothing beyond the
// general failure.
uint32_t refusalStatus(uint16_t result)
{
    switch (result) {
    case 50:
    case 407:
        return KXNetMsgNoPlaybackAuth;
    case 322:
        return KXNetMsgRecordPlayDevicePlayback;
    case 325:
        return KXNetMsgRecordPlayHDDFormat;
    case 360:
        return KXNetMsgIsModifyHdd;
    case 409:
        return KXMetMsgPreviewActivateFaile;
    case 68:
        return KXNetMsgNoBandWidth;
    default:
        return 0;
    }
}

} // namespace

// The socket gets a raw pointer from m_connection, so that member has to be declared before
// m_socket, and holding it shared keeps the pointer valid as long as this object lives.
DevRecordPlay::DevRecordPlay(std::shared_ptr<DevConnection> connection, const KXNetRecordPlayParamEx &param,
                             Mode mode)
    : m_connection(std::move(connection)), m_param(param), m_mode(mode), m_headNotice(param.head_notice != 0),
      m_socket(m_connection.get()), m_answer(std::make_unique<MsgBuf>()), m_pack(std::make_unique<PackBuf>())
{}

DevRecordPlay::~DevRecordPlay()
{
    stop();
}

// The flag and the event are set up before the task is added, because the worker may run, and even
// finish, before sl_task_add returns. If no worker starts, the event is set again so that a later
// stop() does not wait for ever.
bool DevRecordPlay::start()
{
    m_running = true;
    m_workerDone.Reset();
    if (kxcommon::sl_task_add(&DevRecordPlay::receiveThunk, this) != 0) {
        m_running = false;
        m_workerDone.Set();
        return false;
    }
    return true;
}

// Sets the flag and stop event first, so that a worker woken by the later steps finds them. Must
// not be called from the data or status callback: both run on the receive worker, which would then
// wait for itself.
void DevRecordPlay::stop()
{
    m_running = false;
    m_stopEvent.Set();
    {
        // Only a shutdown, which ends a blocked read; the worker itself closes the socket, under
        // the same lock.
        std::lock_guard<std::mutex> guard(m_socketLock);
        m_socket.shutdown();
    }
    // The worker may be waiting on either of these events, after a reposition or while the player
    // holds the stream.
    m_replayEvent.Set();
    m_flowEvent.Set();
    m_queue.wake(5);
    m_workerDone.Wait(kxcommon::CEvent::kInfinite);
    // Cleared only once the workers are gone, so nobody is still using the entries.
    m_queue.clear();
}

long DevRecordPlay::receiveThunk(void *self)
{
    auto *play = static_cast<DevRecordPlay *>(self);
    // A standard exception ends the stream but still reaches the event below, without which stop()
    // would hang.
    try {
        play->RecordPlayFun();
    } catch (const std::exception &e) {
        CNetLog::instance().write(LogSwitch::NetErr, "record play worker ended: %s\n", e.what());
    }
    // The stop waiting for this may free the object at once.
    play->m_workerDone.Set();
    return 0;
}

long DevRecordPlay::sendThunk(void *self)
{
    auto *play = static_cast<DevRecordPlay *>(self);
    play->SendFun();
    // Must stay the last use of the object, since the receive worker waiting for it may finish and
    // let the object be freed.
    play->m_sendDone.Set();
    return 0;
}

void DevRecordPlay::SendFun()
{
    m_queue.sendLoop(m_socket, m_stopEvent);
}

// A silent stream reports nothing until it is stopping; from then on the caller's callback is
// told, but the connection's general reporting is not.
void DevRecordPlay::report(uint32_t status)
{
    CNetLog::instance().write(LogSwitch::RecordPlayStatus, "record play channel=%u %s\n", m_param.channel,
                              statusName(status));
    const bool stopped = stopping();
    if (m_param.silent && !stopped)
        return;
    if (m_param.status_callback)
        m_param.status_callback(status, m_param.user_param);
    else if (!stopped)
        m_connection->reportFor(status, m_param.user_param);
}

// Each turn of the loop is one connection: wait for the login, open, start the sender, repeat the
// play control, receive, then take everything down in a fixed order before the next turn.
void DevRecordPlay::RecordPlayFun()
{
    // Counts failures in a row: two failed opens, then a connection that brings a pack, then
    // another failure leave it at 1, not 3.
    int fruitless = 0;
    // A failure while the connection is logged in is the device's; one while it is not waits for the login.
    auto countFailure = [&] { return m_connection->isLoggedIn() && ++fruitless >= kFruitlessAttempts; };
    while (m_running) {
        if (!m_connection->isLoggedIn()) {
            report(KXNetMsgRecordPlayWaitLogin);
            bool stop = false;
            // Polls the login without waiting and sleeps on the stop event for 100 ms at a time,
            // so one thread watches both.
            while (!stop && !m_connection->loggedInEvent().Wait(0))
                stop = m_stopEvent.Wait(kLoginPollMs);
            if (stop)
                break;
        }
        report(KXNetMsgRecordPlayOpenStream);
        if (!open()) {
            report(KXNetMsgRecordPlayOpenStreamFail);
            // The count comes last in the condition because it has a side effect: a failure caused
            // by stopping must not add to it.
            if (m_running && !stopping() && countFailure()) {
                report(KXNetMsgRecordPlayClosed);
                giveUp();
                break;
            }
            // Pausing on the stop event lets stop() cut the wait short.
            if (m_running)
                m_stopEvent.Wait(unsigned(kxcommon::scaledMs(kRetryPauseMs)));
            continue;
        }
        report(KXNetMsgRecordPlayOpenStreamSuccess);
        // Reset before the sender starts, or a sender that ends at once would have its signal
        // wiped out.
        m_sendDone.Reset();
        if (kxcommon::sl_task_add(&DevRecordPlay::sendThunk, this) != 0) {
            m_sendDone.Set();
            closeSocket();
            continue;
        }
        // From here reposition() sends its request to the device; while the queue is closed it
        // only stores the new span.
        m_queue.open();

        uint8_t control;
        {
            std::lock_guard<std::mutex> guard(m_dataLock);
            control = m_param.control;
        }
        // Queued anew for each connection, so a reconnect goes on with the chosen speed or
        // direction. Whether something was queued decides how the first acknowledgement is read.
        const bool controlQueued = queueControl(control);
        m_heard = false;
        receiveLoop(controlQueued);
        report(KXNetMsgRecordPlayClosed);
        if (m_heard)
            fruitless = 0;
        const bool givingUp = !m_heard && m_running && !stopping() && countFailure();

        // Closed before the pending reposition is settled, so that later ones take the path that
        // only stores the span.
        m_queue.close();
        {
            std::lock_guard<std::mutex> reposGuard(m_reposLock);
            // The connection ended before the device acknowledged the reposition. Clearing the
            // last key time makes open() start at the new begin time instead of resuming at the
            // old place.
            if (m_reposPending) {
                std::lock_guard<std::mutex> guard(m_dataLock);
                m_lastKeyUs = 0;
                std::memset(m_lastHead, 0, sizeof m_lastHead);
                m_needData = true;
                m_held = false;
                m_reposPending = false;
            }
        }
        // Releases a caller blocked in reposition(), whose new span takes effect with the next
        // open.
        m_reposDone.Set();
        // The sender has to be gone before the queue is cleared and the socket used again.
        m_queue.wake(100);
        m_sendDone.Wait(kxcommon::CEvent::kInfinite);
        m_queue.clear();
        if (givingUp) {
            giveUp();
            break;
        }
    }
}

void DevRecordPlay::giveUp()
{
    CNetLog::instance().write(LogSwitch::RecordPlayStatus, "record play channel=%u gave up after %d attempts\n",
                              m_param.channel, kFruitlessAttempts);
    // The end mark tells the caller that no more data will come.
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_endOfData = true;
    m_needData = false;
    if (m_param.data_callback)
        m_param.data_callback(nullptr, 0, m_param.user_param);
}

// True means that a control message is on its way. Code 0, codes 10 to 19 and those above 26 send
// nothing and give false.
bool DevRecordPlay::queueControl(uint8_t code)
{
    if (isSpeed(code))
        return queue(kMainControl, code, nullptr, 0);
    if (!isReverse(code))
        return false;
    // Begin and end take 8 bytes each, copied under the lock so that a reposition cannot mix an
    // old begin with a new end.
    uint8_t block[kTimeBlockSize];
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        std::memcpy(block, &m_param.begin_time, 8);
        std::memcpy(block + 8, &m_param.end_time, 8);
    }
    return queue(kMainControl, code, block, kTimeBlockSize);
}

// The message is only handed to the send worker, so this never waits for the network and may be
// called with m_dataLock held. False means that the queue did not take it.
bool DevRecordPlay::queue(uint16_t mainType, uint16_t subType, const void *payload, uint32_t size)
{
    MsgHeadWrap head;
    head.mainType = mainType;
    head.subType = subType;
    head.size = size;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(m_connection->protBits());
    return m_queue.push(head, payload);
}

// Builds the 68 byte open request, connects and waits for the verdict. On any failure the socket
// is closed again.
bool DevRecordPlay::open()
{
    m_firstFrame = true;
    // A fresh assembler, so that half a frame from the last connection is not joined to data from
    // this one.
    m_assembler = std::make_unique<CFrameAssembler>();
    uint8_t payload[kOpenSize] = {};
    KXNetDateTime begin;
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        // The division drops the fraction of a second, so a key frame at 123.9 s resumes at 123 s
        // and never behind the frame.
        if (m_lastKeyUs) {
            // A reconnect: the span goes on from the last key frame that reached the caller.
            m_param.begin_time = wireDateTime(m_lastKeyUs / 1000000);
            m_lastKeyUs = 0;
        }
        begin = m_param.begin_time;
        // Reverse play asks for the day from midnight. Only the local copy changes, and m_param
        // keeps the caller's begin time.
        if (isReverse(m_param.control))
            begin.hour = begin.minute = begin.second = 0;
        // Session id at 0, channel at 4, record type at 8, begin at 12, end at 20, stream type at
        // 28 and the open word at 64; all other bytes stay zero.
        wr32(payload + 4, m_param.channel);
        wr32(payload + 8, m_param.record_type);
        std::memcpy(payload + 12, &begin, 8);
        std::memcpy(payload + 20, &m_param.end_time, 8);
        payload[28] = m_param.stream_type;
        wr32(payload + 64, m_param.open_word);
    }
    wr32(payload, m_connection->sessionId());

    StreamSettings settings = kPlaybackSocket;
    settings.recvTimeoutMs = int(kxcommon::scaledMs(uint64_t(settings.recvTimeoutMs)));
    MsgHeadWrap head;
    head.mainType = m_mode == Mode::Playback ? kMainPlayOpen : kMainCaptureOpen;
    head.size = kOpenSize;
    head.seq = MsgHeadWrap::nextSeq();
    head.setProtBits(m_connection->protBits());
    CStreamConnection::Open outcome = CStreamConnection::Open::Failed;
    // The callable lets a stop break off the connecting. If the connection fails, outcome keeps
    // its initial value Failed.
    if (CStreamConnection::connect(*m_connection, m_socket, m_socketLock, settings,
                                   [this] { return !m_running || stopping(); }, true, true))
        outcome = CStreamConnection::request(*m_connection, m_socket, head, payload, *m_answer);
    if (outcome == CStreamConnection::Open::Accepted) {
        CNetLog::instance().write(LogSwitch::RecordPlayStatus, "===tarvo start remote playback channel:%d, %s\n", int(m_param.channel), dateTimeText(begin).c_str());
        return true;
    }
    // The answer's result is read only after a refusal, when the device has really sent one.
    if (outcome == CStreamConnection::Open::Refused)
        if (const uint32_t status = refusalStatus(m_answer->head.result))
            report(status);
    closeSocket();
    return false;
}

void DevRecordPlay::closeSocket()
{
    // Shares the lock with stop(), so that a shutdown and a close cannot run at the same time.
    std::lock_guard<std::mutex> guard(m_socketLock);
    m_socket.close();
}

void DevRecordPlay::dataRequest()
{
    if (m_mode != Mode::Playback)
        return;
    std::unique_lock<std::mutex> lock(m_dataLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The data callback may hold the lock and be the very caller: the receive worker asks after it.
        m_requestPending = true;
        m_flowEvent.Set();
        return;
    }
    askForDataLocked();
}

// The caller must hold m_dataLock. After the end mark nothing is asked until a frame or an
// acknowledged reposition clears m_endOfData.
void DevRecordPlay::askForDataLocked()
{
    if (m_endOfData)
        return;
    m_needData = true;
    m_held = false;
    queue(kMainData, kSubDataRequest, nullptr, 0);
}

// Keeps the worker from reading while the player wants no data. True means go on reading, false
// that the connection is to end.
bool DevRecordPlay::holdWhileRefused()
{
    const unsigned keepAliveMs = unsigned(kxcommon::scaledMs(uint64_t(kPlaybackSocket.recvTimeoutMs)));
    for (;;) {
        if (stopping() || !m_connection->isLoggedIn())
            return false;
        // The exchange takes the request and clears it in one step, so one set by another thread
        // in between is not lost.
        if (m_requestPending.exchange(false)) {
            std::lock_guard<std::mutex> guard(m_dataLock);
            askForDataLocked();
        }
        {
            // The acknowledgement of a reposition comes behind the frames already sent.
            std::lock_guard<std::mutex> reposGuard(m_reposLock);
            if (m_reposPending)
                return true;
        }
        {
            std::lock_guard<std::mutex> guard(m_dataLock);
            if (!m_held)
                return true;
        }
        // Data requests, repositions, play controls and stop() set this event. If none comes in
        // time a keep-alive goes out, since the worker is not reading and no read timeout would
        // trigger one.
        if (!m_flowEvent.Wait(keepAliveMs))
            queue(kMainKeepAlive, 0, nullptr, 0);
    }
}

void DevRecordPlay::requestData()
{
    dataRequest();
}

// Reads packs until the socket fails, the device stays silent too long, the login is lost or the
// stream stops. It closes the socket on the way out and leaves reconnecting to RecordPlayFun().
void DevRecordPlay::receiveLoop(bool controlQueued)
{
    // When a control was queued, the first acknowledgement belongs to it and must not be taken for
    // that of a reposition.
    bool ackAnswersControl = controlQueued;
    // Data requests since the last pack. With data wanted, the opening request makes it 1, the
    // first timeout asks again and makes it 2, and the second timeout ends the connection.
    int unanswered = 0;
    bool need;
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        need = m_needData;
    }
    if (need) {
        dataRequest();
        unanswered = 1;
    }
    for (;;) {
        if (m_mode == Mode::Playback && !holdWhileRefused())
            break;
        // Cleared so that a read that fails without setting errno is not mistaken for a timeout
        // because of an old value.
        errno = 0;
        if (!m_socket.RecvPack(*m_pack)) {
            // Saved at once, before another call can change it. Only the timeout codes keep the
            // connection; any other failure ends it.
            const int error = errno;
            if (error != EAGAIN && error != EWOULDBLOCK && error != ETIMEDOUT)
                break;
            if (stopping() || !m_connection->isLoggedIn())
                break;
            {
                std::lock_guard<std::mutex> reposGuard(m_reposLock);
                if (m_reposPending) {
                    // No acknowledgement: reconnect at the new position.
                    std::lock_guard<std::mutex> guard(m_dataLock);
                    m_needData = true;
                    m_held = false;
                    break;
                }
            }
            if (unanswered >= 2)
                break;
            {
                std::lock_guard<std::mutex> guard(m_dataLock);
                need = m_needData;
            }
            if (need && m_mode == Mode::Playback) {
                dataRequest();
                ++unanswered;
            } else {
                // A capture, or a playback that wants nothing, may stay silent for long: the
                // keep-alive does not raise the count, so such silence alone does not end the
                // connection.
                queue(kMainKeepAlive, 0, nullptr, 0);
            }
            continue;
        }
        // Any pack counts, even an unknown kind, and resets the count of fruitless attempts.
        m_heard = true;
        switch (m_pack->head.PackType) {
        case kPackReposAck:
        case kPackReposAck2: {
            const bool forControl = ackAnswersControl;
            ackAnswersControl = false;
            // Reset before the waiting caller is released below, or a signal it gives right after
            // waking could be wiped out.
            if (!forControl)
                m_replayEvent.Reset();
            {
                // Frames before this point belong to the old position, so its resume time goes.
                // The cleared end mark lets data be requested again.
                std::lock_guard<std::mutex> reposGuard(m_reposLock);
                std::lock_guard<std::mutex> guard(m_dataLock);
                std::memset(m_lastHead, 0, sizeof m_lastHead);
                m_lastKeyUs = 0;
                m_needData = true;
                m_held = false;
                m_endOfData = false;
                m_reposPending = false;
            }
            m_reposDiagnostic = true;
            m_diagnosticPending = true;
            if (!forControl) {
                m_reposDone.Set();
                // Nothing is read until m_replayEvent is set, so no frame from the new position
                // reaches the callback before that. stop() sets it too.
                m_replayEvent.Wait(kxcommon::CEvent::kInfinite);
            }
            break;
        }
        case kPackNoData:
            endOfData(KXNetMsgRecordPlayNoData);
            break;
        case kPackKeyFramesEnd:
            endOfData(KXNetMsgRecordPlayIFrameEnd);
            break;
        case kPackNoBandwidth:
            report(KXNetMsgNoBandWidth);
            break;
        case kPackData:
            if (m_assembler->addPack(*m_pack, true) && m_param.data_callback)
                frameArrived(m_assembler->frame(), m_assembler->frameSize());
            break;
        default:
            break;
        }
        unanswered = 0;
        if (stopping() || !m_connection->isLoggedIn())
            break;
    }
    closeSocket();
}

// The status is reported before the lock is taken; the end mark, a null pointer with size 0, goes
// to the callback under it. With m_needData false, later timeouts send keep-alives instead of data
// requests.
void DevRecordPlay::endOfData(uint32_t status)
{
    report(status);
    std::lock_guard<std::mutex> guard(m_dataLock);
    if (m_param.data_callback && m_param.data_callback(nullptr, 0, m_param.user_param) == 0 &&
        m_mode == Mode::Playback)
        queue(kMainData, kSubDataPause, nullptr, 0);
    m_endOfData = true;
    m_needData = false;
}

void DevRecordPlay::frameArrived(uint8_t *frame, uint32_t size)
{
    // The frame head holds the type at byte 4, the frame number at 8 and the time in microseconds
    // at 16.
    const uint8_t type = frame[4];
    if (m_firstFrame) {
        m_firstFrame = false;
        m_diagnosticPending = true;
        report(KXNetMsgRecordPlayNetworkFrameArrive);
        // Sent once for the whole life of the stream, not per connection: the first 8 bytes of the
        // frame in a zeroed head of 40. Size 0 with a pointer that is not null tells it from the
        // end mark.
        if (m_headNotice) {
            uint8_t notice[kHeadBytes] = {};
            std::memcpy(notice, frame, 8);
            std::lock_guard<std::mutex> guard(m_dataLock);
            m_param.data_callback(notice, 0, m_param.user_param);
            m_headNotice = false;
        }
    }
    // Waits for a frame of a type other than 'A', so the line logged after an open or a reposition
    // may come later than the first frame.
    if (m_diagnosticPending && type != 'A') {
        m_diagnosticPending = false;
        uint64_t timeUs;
        std::memcpy(&timeUs, frame + 16, 8);
        CNetLog::instance().write(LogSwitch::RecordPlayStatus, "===tarvo receive remote playback channel:%d, %s, is_repos:%d, type:%c, no:%d, time:%s\n",
                    int(m_param.channel), m_mode == Mode::Playback ? "playback" : "capture",
                    m_reposDiagnostic ? 1 : 0, char(type), int(rd32(frame + 8)),
                    dateTimeText(wireDateTime((timeUs + 500000) / 1000000)).c_str());
        m_reposDiagnostic = false;
    }
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_endOfData = false;
    std::memcpy(m_lastHead, frame, kHeadBytes);
    // Only 'V' and 'I' frames move the resume point, which open() uses after a broken connection.
    if (type == 'V' || type == 'I')
        std::memcpy(&m_lastKeyUs, frame + 16, 8);
    const uint8_t accepted = m_param.data_callback(frame, size, m_param.user_param);
    if (m_mode == Mode::Capture) {
        m_needData = false;
    } else if (accepted == 0 && m_needData) {
        // The frame is queued, but the queue is nearly full: the device stops, and what it has already sent
        // stays in the socket until the player asks for more, so that nothing recorded is dropped.
        queue(kMainData, kSubDataPause, nullptr, 0);
        m_needData = false;
        m_held = true;
    }
}

// Blocks until the device acknowledges or the connection ends. Must not be called from the data
// callback, which holds m_dataLock and runs on the worker that has to receive the acknowledgement.
void DevRecordPlay::reposition(const KXNetRecordTimeBlock &block, uint16_t mainType, uint16_t code)
{
    {
        std::lock_guard<std::mutex> guard(m_dataLock);
        m_param.begin_time = block.begin;
        m_param.end_time = block.end;
        if (isReverse(code))
            m_param.control = uint8_t(code);
        // With no connection up, the stored span is enough. The last key time is cleared because
        // open() would otherwise put it in place of the new begin.
        if (!m_queue.isOpen()) {
            m_lastKeyUs = 0;
            std::memset(m_lastHead, 0, sizeof m_lastHead);
            return;
        }
    }
    // Reset before the request goes out, so that a quick acknowledgement is not lost.
    m_reposDone.Reset();
    {
        std::lock_guard<std::mutex> guard(m_reposLock);
        m_reposPending = true;
    }
    // Wakes a worker that is holding the stream, since it has to read past the old frames to reach
    // the acknowledgement.
    m_flowEvent.Set();
    const bool queued = queue(mainType, code, &block, kTimeBlockSize);
    CNetLog::instance().write(LogSwitch::RecordPlayStatus, "===tarvo repos remote playback channel:%d, %s, result:%d\n", int(m_param.channel),
                dateTimeText(block.begin).c_str(), queued ? 1 : 0);
    if (!queued) {
        std::lock_guard<std::mutex> guard(m_reposLock);
        m_reposPending = false;
        return;
    }
    CNetLog::instance().write(LogSwitch::RecordPlayStatus, "repos record %u:%u:%u\n", block.begin.hour,
                              block.begin.minute, block.begin.second);
    m_reposDone.Wait(kxcommon::CEvent::kInfinite);
}

// When the message is not taken, the remembered control stays as it was. Otherwise the code is
// kept for reconnects and the hold is lifted, so that the worker reads again.
void DevRecordPlay::playControl(int code)
{
    if (!queue(kMainControl, uint16_t(code), nullptr, 0))
        return;
    std::lock_guard<std::mutex> guard(m_dataLock);
    m_param.control = uint8_t(code);
    m_needData = true;
    m_held = false;
    m_flowEvent.Set();
}

} // namespace kxnet
