// The base of the sessions that play into a play instance and report to the caller (preview, remote and
// local playback): the caller's status and zoom callbacks, the player's callbacks and the decoded-frame
// cache.
#pragma once
#include "CCallerCallback.h"
#include "DecodedFrameQueue.h"
#include "base_instance.h"

#include <json/value.h>

namespace kxwrap {

class CPlaySession : public base_instance
{
public:
    using base_instance::base_instance;

    void *get_decoded_frame() override { return m_frames.take(); }
    int32_t cachedDecodedFrames() { return m_frames.depth(); }

    static void PLAY_FUN_CALLBACK_FUN(unsigned message, void *user);
    static void KXPLAY_ZOOM_CALLBACK_fun(const KXPlayZoomCallbackInfo *info, void *user);

protected:
    /** A message of the play instance, on the player's thread. */
    virtual void onPlayerMessage(unsigned message) = 0;

    /** Keeps the caller's callbacks (under the session mutex). */
    void keepCallbacks(kx_status_callback status, kx_json_callback zoom, void *user);
    /** Under the session mutex: lowers the running flag and forgets the callbacks, after which no report
     *  reaches the caller. False when nothing ran and no play instance was held. */
    bool endReports();
    /** Routes play's messages to onPlayerMessage, and the caller's drawing (with user) and zoom reports
     *  where the caller asked for them. */
    void attachPlayer(KXPlayHandle play, KXPlaySdkwrapperDrawCallback draw, bool zoom, void *user);
    /** Sends fields with "status" text while the session runs; an empty text is not sent. */
    void sendStatus(const char *text, Json::Value fields = Json::Value(Json::objectValue));

    DecodedFrameQueue m_frames;

private:
    CCallerCallback<kx_status_callback> m_status;
    CCallerCallback<kx_json_callback> m_zoom;
};

/** Stops and destroys the play instance play holds, if any; play is null afterwards. */
void destroyPlay(std::atomic<KXPlayHandle> &play);

/** The zoom JSON of a player's zoom report. */
std::string zoomJson(const KXPlayZoomCallbackInfo &info);

} // namespace kxwrap
