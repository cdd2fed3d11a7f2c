// Remote playback of one channel's recordings: the device stream into a play instance, with seeking,
// stream switches and play modes that restart the device stream where the device must send differently.
#pragma once
#include "CPlaySession.h"
#include "CalendarTime.h"

#include <kxnet.h>

namespace kxwrap {

/** A play mode of the "operation type" vocabulary; 0 for an unknown text. */
int playModeNumber(const std::string &text);
bool isReverseMode(int mode);
/** Whether going from mode current to mode next makes the device send differently. */
bool playModeRestarts(int current, int next, int capability);
/** The device's speed code of a mode for its playback capability. */
uint8_t deviceSpeedCode(int capability, int mode);
/** The play mode of a play mode request; false when the request cannot be read. */
bool readPlayMode(const char *json, int &mode);
/** A play mode request on a player that only plays forward: KX_OK, KX_PARSE_JSON_ERROR, or KX_FAILED (no
 *  player, an unknown or a reverse mode). */
int setForwardPlayMode(KXPlayHandle play, const char *json);

class remote_playback : public CPlaySession
{
public:
    explicit remote_playback(const std::shared_ptr<CKXDevice> &device);
    ~remote_playback() override;

    /** KX_OK, KX_PARSE_JSON_ERROR, KX_INVALID_ARGUMENT (channel past 255) or KX_FAILED. */
    int start(const remote_playback_param &param);
    int stop() override;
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

private:
    void onPlayerMessage(unsigned message) override;
    void sendStatus(const char *text);
    /** Under m_netLock: stops the stream, empties play's buffer, lets prepare change the block and opens the
     *  stream again with it. KX_OK, or KX_FAILED when none opened. */
    template <typename Prepare> int reopenLocked(KXPlayHandle play, Prepare &&prepare);
    /** The begin of a restart: the played time, or the stored begin when nothing was played yet. */
    void beginAtPlayedTime(KXPlayHandle play);
    int capability() const;

    KXNetConnectionHandle m_connection;
    KXNetRecordPlayParamEx m_block{};
    // The stream handle and the play instance are replaced and released under it, one at a time.
    std::mutex m_netLock;
    KXNetRecordPlayHandle m_stream = nullptr;
    uint32_t m_channel = 0;
    std::atomic<bool> m_sync{false};
    /** The player asked for data while m_netLock was held elsewhere: the stream reads nothing until it is asked
     *  again, so a mode change that keeps the stream asks on the player's behalf. */
    std::atomic<bool> m_needDataMissed{false};
    int m_mode = 1;
    bool m_reverse = false;
};

} // namespace kxwrap
