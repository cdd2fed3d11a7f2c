#pragma once
#include "transfers/CTransferJob.h"

#include <kxnet.h>

#include <functional>
#include <mutex>
#include <string>

namespace kxnet {

/** The snapshot exchange on a socket of its own: request, answer with the picture's length, the picture's
 *  bytes, then the file. checkResult refuses an answer whose result is not 0 (the synchronous form). */
bool captureToFile(DevConnection &connection, KXSyncSocketWrapper &socket, std::mutex &socketLock,
                   const std::function<bool()> &stopping, const KXNetDevCaptureParam &param,
                   bool checkResult);

/** Writes bytes to path ("wb"); a file that did not take every byte is removed. */
bool writeWholeFile(const std::string &path, const void *bytes, size_t length);

/** The snapshot on a worker, one attempt. */
class CAsyncDeviceCapture : public CTransferJob
{
public:
    CAsyncDeviceCapture(std::shared_ptr<DevConnection> connection, const KXNetDevCaptureParam &param)
        : CTransferJob(std::move(connection)), m_param(param)
    {}
    ~CAsyncDeviceCapture() override { stop(); }

private:
    void run() override;

    KXNetDevCaptureParam m_param;
};

} // namespace kxnet
