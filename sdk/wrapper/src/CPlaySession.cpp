/*
 * Carries a play session's status and zoom reports from the player library to the caller's
 * callbacks as JSON. attachPlayer registers the static functions with the session as their user
 * pointer, and they lead back into the object. m_sessionLock guards the running flag and both
 * callbacks, and reports are delivered under it, so once endReports has returned none follows
 * while m_running stays false.
 */
#include "CPlaySession.h"

#include "CJsonRequest.h"

namespace kxwrap {

std::string zoomJson(const KXPlayZoomCallbackInfo &info)
{
    Json::Value zoom;
    zoom["picture width"] = info.PictureWidth;
    zoom["picture height"] = info.PictureHeight;
    zoom["zoom left"] = info.ZoomLeft;
    zoom["zoom top"] = info.ZoomTop;
    zoom["zoom width"] = info.ZoomWidth;
    zoom["zoom height"] = info.ZoomHeight;
    return writeJson(zoom);
}

void destroyPlay(std::atomic<KXPlayHandle> &play)
{
    // The exchange takes the handle out in one step, so two callers cannot both stop and destroy
    // the same player; a null handle does nothing.
    if (KXPlayHandle held = play.exchange(nullptr)) {
        KXPlayStopPlay(held);
        KXPlayDestroyPlayInstance(held);
    }
}

void CPlaySession::keepCallbacks(kx_status_callback status, kx_json_callback zoom, void *user)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    m_status.set(status, user);
    m_zoom.set(zoom, user);
}

bool CPlaySession::endReports()
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    // Read before the flag is cleared: the answer tells whether the session was running or still
    // held a player.
    const bool live = m_running || m_play;
    m_running = false;
    m_status.clear();
    m_zoom.clear();
    return live;
}

void CPlaySession::attachPlayer(KXPlayHandle play, KXPlaySdkwrapperDrawCallback draw, bool zoom, void *user)
{
    KXPlaySetCallbackMessageEx(play, PLAY_FUN_CALLBACK_FUN, this);
    if (draw)
        KXPlayRegisterSdkwrapperDrawCallback(play, draw, user);
    if (zoom) {
        KXPlayZoomCallbackParam param{};
        param.Callback = KXPLAY_ZOOM_CALLBACK_fun;
        param.User = this;
        KXPlaySetZoomCallback(play, &param);
    }
}

void CPlaySession::sendStatus(const char *text, Json::Value fields)
{
    if (!text || !*text)
        return;
    fields["status"] = text;
    const std::string json = writeJson(fields);
    // The JSON is built before locking to keep the lock short. The callback runs under the lock,
    // so it must not call keepCallbacks or endReports of this session.
    std::lock_guard<std::mutex> guard(m_sessionLock);
    if (m_running)
        m_status(json.c_str());
}

void CPlaySession::PLAY_FUN_CALLBACK_FUN(unsigned message, void *user)
{
    if (auto *self = static_cast<CPlaySession *>(user))
        self->onPlayerMessage(message);
}

void CPlaySession::KXPLAY_ZOOM_CALLBACK_fun(const KXPlayZoomCallbackInfo *info, void *user)
{
    auto *self = static_cast<CPlaySession *>(user);
    if (!self || !info)
        return;
    const std::string json = zoomJson(*info);
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (self->m_running)
        self->m_zoom(json.c_str());
}

} // namespace kxwrap
