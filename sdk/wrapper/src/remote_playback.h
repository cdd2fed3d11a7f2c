// Remote playback of one channel's recordings: the device stream into a play instance, with seeking,
// stream switches and play modes that restart the device stream where the device must send differently.
#pragma once
#include "CalendarTime.h"
#include "DecodedFrameQueue.h"
#include "base_instance.h"

#include <kxnet.h>

namespace kxwrap {

/** A play mode of the "operation type" vocabulary; 0 for an unknown text. */
int playModeNumber(const std::string &text);
bool isReverseMode(int mode);
/** Whether going from mode current to mode next makes the device send differently. */
bool playModeRestarts(int current, int next, int capability);
/** The device's speed code of a mode for its playback capability. */
uint8_t deviceSpeedCode(int capability, int mode);

class remote_playback : public base_instance
{
public:
    explicit remote_playback(const std::shared_ptr<CKXDevice> &device);
    ~remote_playback() override;

    /** KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (channel past 255) or KX_FAILED. */
    int start(const remote_playback_param &param);
    int stop() override;
    void *get_decoded_frame() override { return m_frames.take(); }
    int32_t cachedDecodedFrames() { return m_frames.depth(); }
    int switch_stream_type(const char *json) override;
    int seek_by_time(const char *time) override;
    int set_play_mode(const char *json) override;
    int start_net() override;
    int stop_net() override;
    bool is_sync() const override { return m_sync; }
    int clear_running() override;

    static const char *statusText(uint32_t status);
    static const char *playerMessageText(unsigned message);

    static uint8_t KXNetRecordPlayDataCallbackFun(const void *data, uint32_t length, void *user);
    static void KXNetRecordStatusCallbackFun(uint32_t status, void *user);
    static void PLAY_FUN_CALLBACK_FUN(unsigned message, void *user);
    static void KXPLAY_ZOOM_CALLBACK_fun(const KXPlayZoomCallbackInfo *info, void *user);

private:
    void sendStatus(const char *text);
    /** Under m_netLock: stops the stream and opens it again with the block; false when none opened. */
    bool restartLocked();
    /** The begin of a restart: the played time, or the stored begin when nothing was played yet. */
    void beginAtPlayedTime(KXPlayHandle play);
    int capability() const;

    KXNetConnectionHandle m_connection;
    KXNetRecordPlayParamEx m_block{};
    // The stream handle and the play instance are replaced and released under it, one at a time.
    std::mutex m_netLock;
    KXNetRecordPlayHandle m_stream = nullptr;
    kx_status_callback m_statusCallback = nullptr;
    kx_json_callback m_zoomCallback = nullptr;
    void *m_user = nullptr;
    uint32_t m_channel = 0;
    std::atomic<bool> m_sync{false};
    int m_mode = 1;
    bool m_reverse = false;
    DecodedFrameQueue m_frames;
};

} // namespace kxwrap
