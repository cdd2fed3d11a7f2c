// One own device as the JSON API sees it: its connection and login state, the set of its running sessions,
// and the callbacks through which device-side parameter work reports to the device web pages.
#pragma once
#include "PasswordDigest.h"
#include "connection.h"

#include <json/value.h>
#include <kxwrapper.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kxwrap {

class base_instance;

class CKXDevice
{
public:
    CKXDevice() = default;
    ~CKXDevice();
    CKXDevice(const CKXDevice &) = delete;
    CKXDevice &operator=(const CKXDevice &) = delete;

    /** Logs out (sessions included), then logs the connection in. */
    int login(const device_login_param &param);
    /** Stops every session, in ascending address order, and the connection. */
    int logout();
    void reset_connection() { m_connection.reset_connection(); }
    int send_simple_command(const simple_command_param &param);

    /** Device-bound sessions, by live handle. */
    void insert_session(kx_session_handle handle, base_instance *session);
    /** Stops and releases a session of the set; one not in the set (any more) is left alone. Answers 0. */
    int stop_session(kx_session_handle handle);
    bool is_session_exist(kx_session_handle handle);
    /** Takes the session out of the set without stopping it. */
    void remote_self_from_device_list(kx_session_handle handle);
    size_t sessionCount();
    bool hasSessionOfKind(int kind);
    /** Calls visit for each session of the set, in the set's order, under the session mutex, until it
     *  answers true; whether one did. visit must not call back into the device. */
    bool visit_sessions(const std::function<bool(base_instance &)> &visit);

    /** Kind 7 goes to the remote-test callback; message 35 of kind 5 to the message-35 callback. A null
     *  value is passed as a null text (kind 7 only). */
    void SendMsgToWeb(int messageId, int kind, const Json::Value *value);
    void setTestCallback(kx_web_message_callback callback, void *user);
    void setMessage35Callback(kx_web_message_callback callback, void *user);

    std::string get_login_rsp() const;
    /** Whether text is the password of the last login (or the one a later change of the login's own
     *  account gave); false without a login. */
    bool isLoginPassword(const std::string &text) const;
    /** The user name of the last login; empty without one. */
    std::string loginUser() const;
    /** The device took a new password for the login's account: later checks compare with it. */
    void loginPasswordChanged(const std::string &password);
    connection &conn() { return m_connection; }
    const connection &conn() const { return m_connection; }

private:
    // Only a salted digest: the clear login password stays with the network client, which reconnects with it.
    mutable std::mutex m_loginLock;
    PasswordDigest m_loginDigest;
    std::string m_loginUser;
    connection m_connection;
    std::mutex m_sessionLock;
    std::map<base_instance *, kx_session_handle> m_sessions; // ordered by address
    std::mutex m_callbackLock;
    kx_web_message_callback m_testCallback = nullptr;
    void *m_testUser = nullptr;
    kx_web_message_callback m_message35Callback = nullptr;
    void *m_message35User = nullptr;
};

/** The live device of handle, or empty. */
std::shared_ptr<CKXDevice> findDevice(kx_device_handle handle);
kx_device_handle addDevice(std::shared_ptr<CKXDevice> device);
std::shared_ptr<CKXDevice> releaseDevice(kx_device_handle handle);

} // namespace kxwrap
