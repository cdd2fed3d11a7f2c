/*
 * Holds one device's login, its running sessions and its message callbacks, and maps the handles
 * callers use to shared device objects. A new login first ends the old one, and a logout stops the
 * sessions before it closes the connection they run on. The session map only borrows its pointers:
 * the session table shares out ownership, so a session must leave the map before it is destroyed.
 * Sessions, login data and callbacks have a lock each.
 */
#include "CKXDevice.h"

#include "CJsonRequest.h"
#include "CallTrace.h"
#include "base_instance.h"

#include <kxcommon/HandleTable.h>

#include <vector>

namespace kxwrap {
namespace {

kxcommon::CHandleTable<CKXDevice, kx_device_handle> &deviceTable()
{
    static kxcommon::CHandleTable<CKXDevice, kx_device_handle> table(&deviceHandleCounter());
    return table;
}

constexpr int kKindRemoteTest = 7;
constexpr int kKindWebMessage = 5;
constexpr int kMessage35 = 35;

} // namespace

std::shared_ptr<CKXDevice> findDevice(kx_device_handle handle)
{
    return deviceTable().find(handle);
}

kx_device_handle addDevice(std::shared_ptr<CKXDevice> device)
{
    return deviceTable().add(std::move(device));
}

// The caller gets a share of the device, so calls still holding one can finish; the destructor's
// logout runs when the last share goes.
std::shared_ptr<CKXDevice> releaseDevice(kx_device_handle handle)
{
    return deviceTable().remove(handle);
}

CKXDevice::~CKXDevice()
{
    logout();
}

int CKXDevice::login(const device_login_param &param)
{
    // A request that cannot be read changes nothing: the earlier login and its sessions stay.
    LoginRequest request;
    if (!request.read(param.json)) {
        m_connection.traceParseError();
        return KX_PARSE_JSON_ERROR;
    }
    // logout() clears the stored user and password, so it has to come before they are set. The
    // connection's login runs outside m_loginLock, so password checks do not wait for the network.
    logout();
    const int result = m_connection.login(request, param);
    std::lock_guard<std::mutex> guard(m_loginLock);
    m_loginDigest.set(request.password);
    m_loginUser = request.user;
    return result;
}

bool CKXDevice::isLoginPassword(const std::string &text) const
{
    std::lock_guard<std::mutex> guard(m_loginLock);
    return m_loginDigest.matches(text);
}

std::string CKXDevice::loginUser() const
{
    std::lock_guard<std::mutex> guard(m_loginLock);
    return m_loginUser;
}

void CKXDevice::loginPasswordChanged(const std::string &password)
{
    std::lock_guard<std::mutex> guard(m_loginLock);
    // After a logout the digest is empty, and a late password change must not bring it back.
    if (m_loginDigest.isSet())
        m_loginDigest.set(password);
}

int CKXDevice::logout()
{
    // Held to the end, so no session can be inserted between the stops and the clear. The mutex is
    // not recursive: a session's stop() must not call a method here that takes it.
    std::lock_guard<std::mutex> guard(m_sessionLock);
    const std::string tag = m_connection.tag();
    for (const auto &[session, handle] : m_sessions) {
        traceLine("[%s] call <logout_clear_instance> name:%s\n", tag.c_str(), session->name().c_str());
        // A synchronous group's member is the group's to stop: its play instance may still be on the
        // group's time line.
        if (session->inGroup()) {
            session->clear_running();
            continue;
        }
        // Released from the table first: a stop function given this handle later finds nothing.
        std::shared_ptr<base_instance> owned = releaseSession(handle);
        // The local share keeps the session alive through stop(). Afterwards the map's pointer may
        // dangle, so nothing may use it before the clear below.
        session->stop();
    }
    m_sessions.clear();
    {
        // Taken inside the session lock; code that needs both must keep this order or risk a
        // deadlock.
        std::lock_guard<std::mutex> login(m_loginLock);
        m_loginDigest.clear();
        m_loginUser.clear();
    }
    m_connection.logout();
    return KX_OK;
}

int CKXDevice::send_simple_command(const simple_command_param &param)
{
    // A length of 0 sends a null pointer, even if the caller set data.
    return m_connection.simpleCommand(param.main_type, param.sub_type,
                                      param.data_length ? param.data : nullptr);
}

void CKXDevice::insert_session(kx_session_handle handle, base_instance *session)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    // A session already in the map keeps its first handle.
    m_sessions.emplace(session, handle);
}

int CKXDevice::stop_session(kx_session_handle handle)
{
    std::shared_ptr<base_instance> session = findSession(handle);
    if (!session)
        return KX_OK;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        // The erase decides who stops the session: of two simultaneous calls only one removes the
        // entry and goes on. A handle of another device's session is not in this map and is left
        // running, with KX_OK as the answer.
        if (!m_sessions.erase(session.get()))
            return KX_OK;
    }
    if (session->inGroup()) {
        session->clear_running();
        return KX_OK;
    }
    releaseSession(handle);
    // Unlike in logout(), the session lock is already free here, so a slow stop does not hold up
    // other sessions.
    session->stop();
    return KX_OK;
}

bool CKXDevice::is_session_exist(kx_session_handle handle)
{
    std::shared_ptr<base_instance> session = findSession(handle);
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return session && m_sessions.count(session.get());
}

void CKXDevice::remote_self_from_device_list(kx_session_handle handle)
{
    // Only the map entry goes; the session is neither stopped nor released from the table.
    std::shared_ptr<base_instance> session = findSession(handle);
    std::lock_guard<std::mutex> guard(m_sessionLock);
    if (session)
        m_sessions.erase(session.get());
}

size_t CKXDevice::sessionCount()
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    return m_sessions.size();
}

bool CKXDevice::hasSessionOfKind(int kind)
{
    return visit_sessions([kind](base_instance &session) { return session.kind() == kind; });
}

bool CKXDevice::visit_sessions(const std::function<bool(base_instance &)> &visit)
{
    // The visitor runs under the session lock, so it must not insert, stop or count sessions. The
    // first true ends the walk.
    std::lock_guard<std::mutex> guard(m_sessionLock);
    for (const auto &[session, handle] : m_sessions)
        if (visit(*session))
            return true;
    return false;
}

void CKXDevice::setTestCallback(kx_web_message_callback callback, void *user)
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    m_testCallback = callback;
    m_testUser = user;
}

void CKXDevice::setMessage35Callback(kx_web_message_callback callback, void *user)
{
    std::lock_guard<std::mutex> guard(m_callbackLock);
    m_message35Callback = callback;
    m_message35User = user;
}

void CKXDevice::SendMsgToWeb(int messageId, int kind, const Json::Value *value)
{
    kx_web_message_callback callback = nullptr;
    void *user = nullptr;
    {
        // The callback and its user pointer are copied as a pair and called after the lock is
        // released, so a callback may replace itself. Kind 7 goes to the test callback whatever
        // the message number, even without a value; kind 5 needs message 35 and a value, so
        // message 36 is dropped.
        std::lock_guard<std::mutex> guard(m_callbackLock);
        if (kind == kKindRemoteTest && m_testCallback) {
            callback = m_testCallback;
            user = m_testUser;
        } else if (value && messageId == kMessage35 && kind == kKindWebMessage && m_message35Callback) {
            callback = m_message35Callback;
            user = m_message35User;
        }
    }
    if (!callback)
        return;
    if (!value) {
        callback(messageId, nullptr, user);
        return;
    }
    // The text is a temporary that ends with this call; a receiver that needs it longer must copy
    // it.
    callback(messageId, writeJson(*value).c_str(), user);
}

std::string CKXDevice::get_login_rsp() const
{
    return writeJson(loginAnswerJson(m_connection.devInfo()));
}

} // namespace kxwrap
