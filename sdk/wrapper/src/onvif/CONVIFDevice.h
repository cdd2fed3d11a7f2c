// One ONVIF camera as the device calls see it: its connection, the set of its open previews, and the PTZ
// and snapshot translators. Always one channel, channel 0.
#pragma once
#include "onvif/onvif_connection.h"
#include "onvif/onvif_translators.h"

#include <kxwrapper.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kxwrap {

class base_instance;

class CONVIFDevice : public std::enable_shared_from_this<CONVIFDevice>
{
public:
    CONVIFDevice() = default;
    ~CONVIFDevice();
    CONVIFDevice(const CONVIFDevice &) = delete;
    CONVIFDevice &operator=(const CONVIFDevice &) = delete;

    /** Logs out (every preview included), then logs the connection in: 0, -1 or -3. */
    int login(const device_login_param &param);
    /** Stops every preview, then ends the connection; 0. */
    int logout();
    std::string get_login_rsp() const { return m_connection.get_login_rsp(); }
    int device_type() const { return m_connection.device_type(); }
    /** A started preview's handle, or NULL. */
    kx_session_handle start_preview(const _preview_param_ &param);
    /** Stops and releases a preview of this device; a handle not in the set is left alone. 0. */
    int stop_session(kx_session_handle session);
    int ptz_operation(const char *json) { return m_ptz(json, m_connection.client()); }
    int capture_picture_from_device(const char *json) { return m_capture(json, m_connection.client()); }
    int get_device_pages(char *buffer, int size);
    /** 0 while the client session is connected, else -1. */
    int alarm_subcribe(int);
    size_t sessionCount();

private:
    std::mutex m_sessionLock;
    std::map<kx_session_handle, base_instance *> m_sessions;
    onvif_connection m_connection;
    onvif_ptz_control_impl m_ptz;
    onvif_capture_from_device m_capture;
};

/** The live ONVIF device of handle, or empty. */
std::shared_ptr<CONVIFDevice> findOnvifDevice(kx_device_handle handle);

} // namespace kxwrap
