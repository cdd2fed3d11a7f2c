// Live preview: one stream of one channel from the network client into a play instance, its statuses
// and the player's messages turned into status JSON for the caller.
#pragma once
#include "CPlaySession.h"

#include <kxnet.h>

namespace kxwrap {

class preview : public CPlaySession
{
public:
    explicit preview(const std::shared_ptr<CKXDevice> &device);
    ~preview() override;

    /** KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (channel past 255) or KX_FAILED. */
    int start(const _preview_param_ &param);
    int stop() override;
    int switch_stream_type(const char *json) override;

    /** The status text of a stream status number; empty: not sent. */
    static const char *statusText(uintptr_t status);
    /** The status text of a player message. */
    static const char *playerMessageText(unsigned message);

    static void KXNetPreviewDataCallbackFun(const void *data, uint32_t length, void *user);
    static void KXNetPreviewStatusCallbackFun(uintptr_t status, void *user);

private:
    void onPlayerMessage(unsigned message) override;

    KXNetConnectionHandle m_connection;
    KXNetPreviewParam m_streamParam{};
    // The stream handle is replaced by a stream switch and released by stop: one at a time.
    std::mutex m_netLock;
    KXNetPreviewHandle m_stream = nullptr;
    uint32_t m_channel = 0;
};

/** Stream number of a "stream type" text: "sub stream" 1, "mobile stream" 2, anything else 0. */
uint8_t streamNumber(const std::string &text);
/** The stream number of a stream switch request; false when the request cannot be read. */
bool readStreamSwitch(const char *json, uint8_t &number);

} // namespace kxwrap
