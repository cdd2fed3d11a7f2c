/*
 * Requests stored pictures from the device and passes each assembled frame to the caller's
 * callback. make() copies the request, run() sends it on a new connection per attempt, and
 * receive() reads packs until the device signals the end or reports no data. No position is kept
 * between attempts, so each one sends the whole request again.
 */
#include "transfers/GetDevicePicture.h"

#include "DevConnection.h"
#include "PackBuf.h"
#include "WireWords.h"
#include "preview/CFrameAssembler.h"
#include "transfers/DownloadWire.h"
#include "CNetLog.h"

#include <cstdio>
#include <cstring>

namespace kxnet {
namespace {

constexpr uint16_t kMainPictures = 277;
constexpr uint8_t kPackNoData = 2;
constexpr uint8_t kEncodeJpeg = 5;
constexpr uint32_t kSessionAt = 32;
constexpr uint64_t kRetryPauseMs = 1000;
constexpr StreamSettings kPictureSocket{5000, 5000, 1 << 20, 5000};

uint32_t pictureRefusal(uint16_t result)
{
    // 409 is handled here because downloadRefusal() has no status for it.
    return result == 409 ? uint32_t(KXMetMsgPreviewActivateFaile) : downloadRefusal(result);
}

} // namespace

std::shared_ptr<GetDevicePicture> GetDevicePicture::make(std::shared_ptr<DevConnection> connection,
                                                         const KXNetGetPictureParam &param)
{
    if (!param.request)
        return nullptr;
    // The request's first word is its own length; it sets both how much is copied here and how
    // much run() sends.
    const uint32_t size = rd32(static_cast<const uint8_t *>(param.request));
    // A longer request would go out with bytes nobody copied.
    if (size > KXNET_PICTURE_REQUEST_MAX)
        return nullptr;
    std::shared_ptr<GetDevicePicture> job(new GetDevicePicture(std::move(connection)));
    std::memcpy(job->m_request, param.request, size);
    job->m_requestSize = size;
    job->m_param = param;
    return job;
}

void GetDevicePicture::report(uint32_t status)
{
    if (m_param.status_callback && !stopped())
        m_param.status_callback(status, m_param.user_param);
}

void GetDevicePicture::run()
{
    for (uint32_t attemptsLeft = kAttempts; running() && attemptsLeft > 0; --attemptsLeft) {
        closeSocket();
        if (!waitForLogin())
            break;
        // The session id is filled in anew on each attempt, as a login since the last one may have
        // changed it.
        wr32(m_request + kSessionAt, m_connection->sessionId());
        MsgHeadWrap head = requestHead(*m_connection, kMainPictures, 0, m_requestSize);
        auto answer = std::make_unique<MsgBuf>();
        const CStreamConnection::Open outcome = open(kPictureSocket, head, m_request, *answer);
        if (outcome == CStreamConnection::Open::Accepted) {
            answer.reset();
            if (receive())
                break;
            // A connection lost while receiving uses up an attempt, but the next one starts
            // without a pause.
            continue;
        }
        // Attempts 3 and 2 report a known refusal and pause; the last one goes straight to the
        // closing status. Unlike in DownloadRecord, a known refusal does not end the job.
        if (running() && attemptsLeft >= 2) {
            if (outcome == CStreamConnection::Open::Refused)
                if (const uint32_t status = pictureRefusal(answer->head.result))
                    report(status);
            closeSocket();
            if (pause(kRetryPauseMs))
                break;
        }
    }
    // Reached on every way out, after success as well as failure; only a stop silences it.
    report(KXNetMsgRecordPlayClosed);
}

bool GetDevicePicture::receive()
{
    auto pack = std::make_unique<PackBuf>();
    CFrameAssembler assembler;
    while (running() && m_connection->isLoggedIn()) {
        if (!m_socket.RecvPack(*pack))
            return false;
        // Having no data is also a final answer: it returns true, so run() does not ask again.
        if (pack->head.PackType == kPackFileEnd || pack->head.PackType == kPackNoData) {
            const bool end = pack->head.PackType == kPackFileEnd;
            CNetLog::instance().write(LogSwitch::RecordPlayStatus, end ? "======recv file end\n" : "======recv file no data\n");
            report(end ? KXNetMsgRecordPlayIFrameEnd : KXNetMsgRecordPlayNoData);
            return true;
        }
        if (!assembler.addPack(*pack, true))
            continue;
        const uint8_t *frame = assembler.frame();
        const FrameFacts f = frameFacts(frame);
        CNetLog::instance().write(LogSwitch::RecordPlayStatus, "======recv frame:no:%d, type:%c, encode type:%d\n", int(f.frameNo), f.type,
                    int(f.encodeType));
        KXNetPictureRecord record{};
        // The data points into the assembler's frame, just behind its head, and is not a copy.
        record.data = frame + KXSyncSocketWrapper::kFrameHeadSize;
        record.size = f.size;
        // Frames of other encode types are delivered too, as kind 1.
        record.kind = f.encodeType == kEncodeJpeg ? 5 : 1;
        record.time = f.timeUs;
        if (m_param.picture_callback && !stopped())
            m_param.picture_callback(&record, m_param.user_param, 0, record.kind);
    }
    return false;
}

} // namespace kxnet
