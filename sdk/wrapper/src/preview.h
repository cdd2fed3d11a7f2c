// Live preview: one stream of one channel from the network client into a play instance, its statuses
// and the player's messages turned into status JSON for the caller.
#pragma once
#include "DecodedFrameQueue.h"
#include "base_instance.h"

#include <kxnet.h>

namespace kxwrap {

class preview : public base_instance
{
public:
    explicit preview(const std::shared_ptr<CKXDevice> &device);
    ~preview() override;

    /** KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (channel past 255) or KX_FAILED. */
    int start(const _preview_param_ &param);
    int stop() override;
    void *get_decoded_frame() override { return m_frames.take(); }
    int32_t cachedDecodedFrames() { return m_frames.depth(); }
    int switch_stream_type(const char *json) override;

    /** The status text of a stream status number; empty: not sent. */
    static const char *statusText(uintptr_t status);
    /** The status text of a player message. */
    static const char *playerMessageText(unsigned message);

    static void KXNetPreviewDataCallbackFun(const void *data, uint32_t length, void *user);
    static void KXNetPreviewStatusCallbackFun(uintptr_t status, void *user);
    static void PLAY_FUN_CALLBACK_FUN(unsigned message, void *user);
    static void KXPLAY_ZOOM_CALLBACK_fun(const KXPlayZoomCallbackInfo *info, void *user);

private:
    void sendStatus(const char *text);

    KXNetConnectionHandle m_connection;
    KXNetPreviewParam m_streamParam{};
    // The stream handle is replaced by a stream switch and released by stop: one at a time.
    std::mutex m_netLock;
    KXNetPreviewHandle m_stream = nullptr;
    kx_status_callback m_statusCallback = nullptr;
    kx_json_callback m_zoomCallback = nullptr;
    void *m_user = nullptr;
    uint32_t m_channel = 0;
    DecodedFrameQueue m_frames;
};

/** The zoom JSON of a player's zoom report. */
std::string zoomJson(const KXPlayZoomCallbackInfo &info);
/** Stream number of a "stream type" text: "sub stream" 1, "mobile stream" 2, anything else 0. */
uint8_t streamNumber(const std::string &text);

} // namespace kxwrap
