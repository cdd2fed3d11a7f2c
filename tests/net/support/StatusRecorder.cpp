/*
 * Supports tests that start connections through the exported API and watch what comes back.
 * directParams points the library's callbacks at a StatusRecorder, which stores each status and
 * message under one lock and wakes the waiting test. The remaining helpers supply a port without a
 * listener, a changed time scale and a temporary log; the last two change state shared by the
 * whole process, so their objects should not overlap.
 */
#include "support/StatusRecorder.h"

#include "CNetLog.h"

#include <kxcommon/TimeScale.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kxnet_test {

void StatusRecorder::onStatus(uint32_t status, void *user)
{
    // The API takes plain function pointers, so the recorder travels as the user pointer that
    // directParams sets.
    auto *self = static_cast<StatusRecorder *>(user);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_statuses.push_back(status);
    self->m_changed.notify_all();
}

void StatusRecorder::onMessage(uint32_t number, const void *data, uint32_t size, void *user)
{
    auto *self = static_cast<StatusRecorder *>(user);
    std::lock_guard<std::mutex> guard(self->m_lock);
    const auto *bytes = static_cast<const uint8_t *>(data);
    // The bytes are copied, so the record does not depend on the caller's buffer after the
    // callback returns. A null pointer is stored as an empty message whatever size says.
    self->m_messages.push_back(
        {number, bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{}});
    self->m_changed.notify_all();
}

bool StatusRecorder::waitFor(uint32_t status, size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The condition is tested before the first sleep, so a status that came before the call counts
    // too. Arrivals are never reset: after one earlier arrival, waiting for the next needs count
    // 2.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return size_t(std::count(m_statuses.begin(), m_statuses.end(), status)) >= count;
    });
}

bool StatusRecorder::waitForMessage(uint32_t number, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::any_of(m_messages.begin(), m_messages.end(),
                           [&](const Message &m) { return m.number == number; });
    });
}

std::vector<uint32_t> StatusRecorder::statuses()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy made under the lock, so the test can walk through it while callbacks go on
    // adding.
    return m_statuses;
}

std::vector<StatusRecorder::Message> StatusRecorder::messages()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_messages;
}

size_t StatusRecorder::count(uint32_t status)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return size_t(std::count(m_statuses.begin(), m_statuses.end(), status));
}

KXNetConnectionParamEx directParams(uint16_t port, StatusRecorder &recorder, const char *user,
                                    const char *password, bool autoReconnect)
{
    KXNetConnectionParamEx p{};
    p.ip_or_id = "127.0.0.1";
    p.port = port;
    p.user = user;
    p.password = password;
    // The block holds bare pointers to the recorder, user and password. The recorder has to
    // outlive every callback of a connection started with it.
    p.user_param = &recorder;
    p.auto_reconnect = autoReconnect ? 1 : 0;
    p.alarm_callback = &StatusRecorder::onMessage;
    p.status_callback = &StatusRecorder::onStatus;
    return p;
}

uint16_t closedPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // Binding with port 0 let the kernel choose; the number is read back before the close, as the
    // descriptor is gone afterwards.
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TimeScale::TimeScale(uint32_t divisor)
{
    kxcommon::setTimeScaleDivisor(divisor);
}

TimeScale::~TimeScale()
{
    // Returns to 1 and not to the divisor set before, so nested objects would not restore the
    // outer one.
    kxcommon::setTimeScaleDivisor(1);
}

TempLog::TempLog()
{
    char path[] = "/tmp/kxnet_log_XXXXXX";
    int fd = mkstemp(path);
    // mkstemp is needed only to create a file with a unique name; the log opens it again by its
    // path.
    if (fd >= 0)
        ::close(fd);
    m_path = path;
    kxnet::CNetLog &log = kxnet::CNetLog::instance();
    // The log is one shared instance, so whatever an earlier user left open is closed before the
    // new path is opened.
    log.close();
    log.open(m_path.c_str());
    for (int i = 0; i < int(kxnet::LogSwitch::Count); ++i)
        log.setSwitch(kxnet::LogSwitch(i), true);
}

TempLog::~TempLog()
{
    // The log lets go of the file before it is removed; a test may have called close() already.
    close();
    std::remove(m_path.c_str());
}

void TempLog::close()
{
    kxnet::CNetLog::instance().clearSwitches();
    kxnet::CNetLog::instance().close();
}

std::string TempLog::text() const
{
    std::ifstream in(m_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace kxnet_test
