/*
 * Joins one camera connection with the previews opened on it. Each preview is registered in the
 * wrapper's session table and noted by handle in m_sessions, so that a logout can find and stop
 * those still open. m_sessionLock covers the map alone; sessions are stopped after it is released.
 */
#include "onvif/CONVIFDevice.h"

#include "CJsonRequest.h"
#include "onvif/onvif_preview.h"

#include <json/value.h>

#include <cstring>

namespace kxwrap {

CONVIFDevice::~CONVIFDevice()
{
    logout();
}

int CONVIFDevice::login(const device_login_param &param)
{
    logout();
    return m_connection.login(param);
}

// Swaps the map out under the lock, so a stop_session running at the same time finds its handle
// gone and leaves the stopping to this call. releaseSession may still come back empty, and that
// entry is skipped.
int CONVIFDevice::logout()
{
    std::map<kx_session_handle, base_instance *> sessions;
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        sessions.swap(m_sessions);
    }
    // The client wants no open stream when its session ends: previews stop first.
    for (const auto &entry : sessions)
        if (std::shared_ptr<base_instance> session = releaseSession(entry.first))
            session->stop();
    return m_connection.logout();
}

// shared_from_this needs a device already held by a shared_ptr, as onvif_create_device makes it.
// The preview gets the device as its owner, which it keeps as a weak reference, so the two do not
// hold each other alive.
kx_session_handle CONVIFDevice::start_preview(const _preview_param_ &param)
{
    auto preview = std::make_shared<onvif_preview>(shared_from_this(), m_connection.client());
    if (preview->start(param) != KX_OK) {
        preview->stop();
        return nullptr;
    }
    // Taken before the move, which leaves preview empty.
    base_instance *raw = preview.get();
    const kx_session_handle handle = registerSession(std::move(preview));
    std::lock_guard<std::mutex> lock(m_sessionLock);
    m_sessions.emplace(handle, raw);
    return handle;
}

int CONVIFDevice::stop_session(kx_session_handle session)
{
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        // The erase decides who stops the session: a second stop of the same handle removes
        // nothing and answers KX_OK.
        if (!m_sessions.erase(session))
            return KX_OK;
    }
    if (std::shared_ptr<base_instance> released = releaseSession(session))
        released->stop();
    return KX_OK;
}

size_t CONVIFDevice::sessionCount()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return m_sessions.size();
}

int CONVIFDevice::get_device_pages(char *buffer, int size)
{
    ONVIF_PAGE_S pages{};
    if (!KXOnvifGetDevPages(m_connection.client(), &pages))
        return KX_FAILED;
    Json::Value json(Json::objectValue);
    json["sub stream"] = pages.sub_stream != 0;
    json["mobile stream"] = pages.third_stream != 0;
    json["sub stream page"] = pages.sub_stream_page != 0;
    json["mobile stream page"] = pages.third_stream_page != 0;
    json["live page"] = pages.live_page != 0;
    json["admin login"] = pages.user_admin != 0;
    const std::string text = writeJson(json);
    // Room for the closing zero is required: a text of 100 characters needs a size of at least
    // 101. A buffer that is too small is left untouched.
    if (!buffer || size <= 0 || text.size() >= size_t(size))
        return KX_BUFFER_TOO_SMALL;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return KX_OK;
}

int CONVIFDevice::alarm_subcribe(int)
{
    return KXOnvifAlarmSubscribe(m_connection.client()) ? KX_OK : KX_FAILED;
}

} // namespace kxwrap
