// The login part of one ONVIF camera: a session of the ONVIF client, its statuses as the connection
// status JSON, the login answer (an IP camera with one channel) and motion events as alarm JSON.
//
// Threads: login and logout on the caller's; statuses and events on the ONVIF client's I/O thread. One
// process-wide mutex covers registration, logout and every delivery (the caller's callbacks run under it
// and must not log an ONVIF camera in or out).
#pragma once
#include "LoginAnswer.h"

#include <kxonvif.h>
#include <kxwrapper.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kxwrap {

class onvif_connection
{
public:
    onvif_connection() = default;
    ~onvif_connection();
    onvif_connection(const onvif_connection &) = delete;
    onvif_connection &operator=(const onvif_connection &) = delete;

    /** 0 when the client made a session, -1 when not, -3 for a request that does not parse. */
    int login(const device_login_param &param);
    /** Ends the client session without waiting for it; 0. */
    int logout();
    std::string get_login_rsp() const;
    /** Bits 8-11 of HighType: 4 after success, 0 before. */
    int device_type() const;
    KXOnvifDeviceHandle client() const;

    /** The alarm JSON of a motion report (exposed for tests): {"Channel", "Status", "AlarmTime"}. */
    static std::string motionAlarmJson(const KXOnvifMotionReport &report);

private:
    static void connect_callback_fun(uint32_t status, void *user);
    static void alarm_callback_fun(uint32_t type, const void *data, uint32_t length, void *user);
    void connect_callback_process(uint32_t status);
    void process_alarm_to_json(uint32_t type, const void *data, uint32_t length);

    static std::mutex s_conn_mutex;
    static std::map<uintptr_t, onvif_connection *> s_onvifDevs; // by the serial the client hands back
    static uintptr_t s_lastSerial;

    KXOnvifDeviceHandle m_client = nullptr;
    uintptr_t m_serial = 0;
    bool m_autoSend = false;
    DevInfoBlock m_info{};
    uint8_t m_online[256] = {};
    bool m_alive = false;
    kx_status_callback m_statusCallback = nullptr;
    kx_json_alarm_callback m_alarmCallback = nullptr;
    void *m_user = nullptr;
};

} // namespace kxwrap
