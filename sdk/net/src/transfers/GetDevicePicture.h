#pragma once
#include "transfers/CTransferJob.h"

#include <kxnet.h>

#include <cstdint>

namespace kxnet {

/** Fetches the pictures stored on the device: each JPEG frame to the picture callback, up to three attempts.
 */
class GetDevicePicture : public CTransferJob
{
public:
    /** Null for a request without a length word or longer than KXNET_PICTURE_REQUEST_MAX bytes. */
    static std::shared_ptr<GetDevicePicture> make(std::shared_ptr<DevConnection> connection,
                                                  const KXNetGetPictureParam &param);
    ~GetDevicePicture() override { stop(); }

    static constexpr uint32_t kAttempts = 3;

private:
    explicit GetDevicePicture(std::shared_ptr<DevConnection> connection) : CTransferJob(std::move(connection))
    {}
    void run() override;
    /** Receives the pictures of an accepted request; true when the device said the pictures ended. */
    bool receive();
    void report(uint32_t status);

    uint8_t m_request[KXNET_PICTURE_REQUEST_MAX] = {};
    uint32_t m_requestSize = 0;
    KXNetGetPictureParam m_param{};
};

} // namespace kxnet
