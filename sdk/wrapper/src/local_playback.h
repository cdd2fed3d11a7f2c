// Playback of local record files (one file or a list) into a window; no device.
#pragma once
#include "CPlaySession.h"

#include <cstddef>

namespace kxwrap {

class local_playback : public CPlaySession
{
public:
    local_playback();
    ~local_playback() override;

    /** KX_OK; KX_PARSE_JSON_ERROR; KX_INVALID_ARGUMENT (empty list, a path or password too long for its
     *  field); the player's open failure as the file codes; KX_FAILED (no play instance). */
    int start(const _local_playback_param_ &param);
    int stop() override;
    /** KX_OK; KX_PARSE_JSON_ERROR for a text that is no calendar time from 1970 on (the play goes on);
     *  KX_FAILED without a play instance or when the player refuses. */
    int seek_by_time(const char *time) override;
    int set_play_mode(const char *json) override;
    /** KX_OK; KX_PARSE_JSON_ERROR for an index outside the file's key frames (the play goes on);
     *  KX_FAILED without a play instance or when the player refuses. */
    int seek_by_key_frame_index(int index) override;
    bool is_sync() const override { return m_sync; }

    static const char *playerMessageText(unsigned message);

private:
    void onPlayerMessage(unsigned message) override;

    std::atomic<bool> m_sync{false};
};

/** Opens the count files on play, tracing a failure as session's start. KX_OK, or the file codes of the
 *  player's failure. */
int openFileList(KXPlayHandle play, KXPlayFileListEntry *files, size_t count, const char *session);

} // namespace kxwrap
