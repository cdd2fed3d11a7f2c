/*
 * Sends one request block built by the caller and hands the answer to a callback. make copies the
 * block, so the caller's memory is not needed once it returns; run waits for the login, makes a
 * single attempt and calls back exactly once, with null when any step failed.
 */
#include "transfers/CTimingConn.h"

#include "DevConnection.h"
#include "WireWords.h"

#include <kxcommon/TimeScale.h>

namespace kxnet {
namespace {

constexpr uint16_t kMainTiming = 721;
constexpr StreamSettings kTimingSocket{5000, 35000, 4096, 5000};

} // namespace

std::shared_ptr<CTimingConn> CTimingConn::make(std::shared_ptr<DevConnection> connection,
                                               const KXNetTimingParam &param)
{
    if (!param.request || !param.timing_callback)
        return nullptr;
    const auto *request = static_cast<const uint8_t *>(param.request);
    // The first word is the size of the whole block, itself included, hence the minimum of 4.
    const uint32_t size = rd32(request);
    if (size < 4 || size > MsgBuf::kMaxPayload)
        return nullptr;
    std::shared_ptr<CTimingConn> job(new CTimingConn(std::move(connection)));
    job->m_request.assign(request, request + size);
    job->m_callback = param.timing_callback;
    job->m_user = param.user_param;
    return job;
}

void CTimingConn::run()
{
    auto answer = std::make_unique<MsgBuf>();
    bool accepted = false;
    if (waitForLogin()) {
        StreamSettings settings = kTimingSocket;
        settings.recvTimeoutMs = int(kxcommon::scaledMs(uint64_t(settings.recvTimeoutMs)));
        MsgHeadWrap head = requestHead(*m_connection, kMainTiming, 0, uint32_t(m_request.size()));
        accepted = open(settings, head, m_request.data(), *answer) == CStreamConnection::Open::Accepted;
    }
    // The payload lives in the local answer buffer and is gone when run returns.
    m_callback(accepted ? answer->payload() : nullptr, m_user);
}

} // namespace kxnet
