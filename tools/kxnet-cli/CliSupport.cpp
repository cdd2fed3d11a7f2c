/*
 * Connects the network library's callbacks to a thread waiting for the login. start registers the
 * static callbacks with the object as their user parameter; onStatus records each status under the
 * lock and wakes waitLoggedIn, which also watches the worker's end and the deadline. The
 * destructor calls stop, so the callbacks' target lasts until the connection has been told to
 * close.
 */
#include "CliSupport.h"

#include "CConnectionTable.h"
#include "CStatusNames.h"
#include "ToolCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kxnetcli {

PrintedSession::~PrintedSession()
{
    stop();
}

namespace {

// The device's answers to a login that a retry with the same account cannot change.
bool isLoginRefusal(uint32_t status)
{
    switch (status) {
    case KXNetMsgLoginUserLogined:
    case KXNetMsgLoginNoUserName:
    case KXNetMsgLoginPasswordError:
    case KXNetMsgLoginNoRight:
    case KXNetMsgIpFilter:
    case KXNetMsgOverMaxUser:
    case KXNetMsgLoginUserDisable:
    case KXNetMsgLoginForceChangePWD:
    case KXNetMsgLoginForceCloseBrowser:
    case KXNetMsgAdminIsLogin:
        return true;
    default:
        return false;
    }
}

} // namespace

void PrintedSession::onStatus(uint32_t status, void *user)
{
    auto *self = static_cast<PrintedSession *>(user);
    std::lock_guard<std::mutex> guard(self->m_lock);
    if (!self->m_quiet) {
        std::printf("%u %s\n", status, kxnet::statusName(status));
        std::fflush(stdout);
    }
    self->m_last = status;
    // Both flags are only ever set, never cleared, so a login that succeeded still counts if the
    // connection drops before the waiting thread wakes.
    if (status == KXNetMsgLoginSuccess)
        self->m_loggedIn = true;
    if (isLoginRefusal(status))
        self->m_refused = true;
    self->m_changed.notify_all();
}

void PrintedSession::onPushed(uint32_t kind, const void *data, uint32_t size, void *user)
{
    static_cast<PrintedSession *>(user)->pushed(kind, data, size);
}

bool PrintedSession::start(KXNetConnectionParamEx param)
{
    param.status_callback = &PrintedSession::onStatus;
    param.user_param = this;
    // Looked at only here, so a handler assigned after start gets no subscription.
    if (pushed) {
        param.alarm_callback = &PrintedSession::onPushed;
        param.alarm_subscribe = 1;
    }
    m_handle = KXNetConnectionStartEx(&param);
    return m_handle != nullptr;
}

bool PrintedSession::waitLoggedIn(uint64_t timeoutMs, bool &timedOut)
{
    timedOut = false;
    std::shared_ptr<kxnet::DevConnection> connection = kxnet::CConnectionTable::find(m_handle);
    if (!connection)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_loggedIn)
            return true;
        // An auto-reconnecting connection would ask again and again with the same account.
        if (m_refused)
            return false;
        // The worker ends by itself once it has no more rounds to make (auto-reconnect is off).
        if (connection->waitWorkerEnded(0))
            return m_loggedIn;
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            return false;
        }
        // Only onStatus signals m_changed, so the 50 ms slice is what lets the loop notice the
        // worker's end and the deadline. The wait also releases m_lock, which onStatus needs to
        // record a status.
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

uint32_t PrintedSession::lastStatus()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_last;
}

void PrintedSession::stop()
{
    {
        // The lock is released before the connection is stopped: onStatus takes the same lock, and
        // a stop that waited for a running callback would otherwise hang.
        std::lock_guard<std::mutex> guard(m_lock);
        m_quiet = true;
    }
    KXNetConnectionStop(&m_handle);
}

} // namespace kxnetcli
