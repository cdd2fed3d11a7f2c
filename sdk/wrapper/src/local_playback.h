// Playback of local record files (one file or a list) into a window; no device.
#pragma once
#include "DecodedFrameQueue.h"
#include "base_instance.h"

namespace kxwrap {

class local_playback : public base_instance
{
public:
    local_playback();
    ~local_playback() override;

    /** KX_OK; KX_PARSE_JSON_ERROR; KX_INVALID_ARGUMENT (empty list, a path or password too long for its
     *  field); the player's open failure as the file codes; KX_FAILED (no play instance). */
    int start(const _local_playback_param_ &param);
    int stop() override;
    void *get_decoded_frame() override { return m_frames.take(); }
    int32_t cachedDecodedFrames() { return m_frames.depth(); }
    int seek_by_time(const char *time) override;
    int set_play_mode(const char *json) override;
    int seek_by_key_frame_index(int index) override;
    bool is_sync() const override { return m_sync; }

    static const char *playerMessageText(unsigned message);
    static void PLAY_FUN_CALLBACK_FUN(unsigned message, void *user);
    static void KXPLAY_ZOOM_CALLBACK_fun(const KXPlayZoomCallbackInfo *info, void *user);

private:
    kx_status_callback m_statusCallback = nullptr;
    kx_json_callback m_zoomCallback = nullptr;
    void *m_user = nullptr;
    std::atomic<bool> m_sync{false};
    DecodedFrameQueue m_frames;
};

} // namespace kxwrap
