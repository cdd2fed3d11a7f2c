// Pictures of a local record file at the times the caller puts in.
#pragma once
#include "CCallerCallback.h"
#include "base_instance.h"

namespace kxwrap {

class local_playback_thumbnails : public base_instance
{
public:
    local_playback_thumbnails();
    ~local_playback_thumbnails() override;

    /** KX_OK; KX_PARSE_JSON_ERROR; KX_INVALID_ARGUMENT (a path or password too long for its field); the
     *  player's open failure as the file codes; KX_FAILED (no play instance). */
    int start(const char *json, kx_thumbnail_callback callback, void *user);
    int stop() override;
    int input_local_playback_time(int64_t milliseconds) override;

    static void CAPTURE_PICTURE_CALLBACK_FUN(void *data, int length, uint64_t time, void *user);
    static void THUMBNAILS_PLAY_FUN_CALLBACK_FUN(unsigned message, void *user);

private:
    CCallerCallback<kx_thumbnail_callback> m_caller;
};

} // namespace kxwrap
