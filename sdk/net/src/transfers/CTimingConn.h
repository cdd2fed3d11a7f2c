#pragma once
#include "transfers/CTransferJob.h"

#include <kxnet.h>

#include <cstdint>
#include <vector>

namespace kxnet {

/** The timing request on a worker: one attempt, the callback exactly once (null when it failed). */
class CTimingConn : public CTransferJob
{
public:
    /** Null for a request without a length word or one beyond the largest message. */
    static std::shared_ptr<CTimingConn> make(std::shared_ptr<DevConnection> connection,
                                             const KXNetTimingParam &param);
    ~CTimingConn() override { stop(); }

private:
    explicit CTimingConn(std::shared_ptr<DevConnection> connection) : CTransferJob(std::move(connection)) {}
    void run() override;

    std::vector<uint8_t> m_request;
    KXNetTimingCallback m_callback = nullptr;
    void *m_user = nullptr;
};

} // namespace kxnet
