/*
 * Runs a small TCP server for client tests: the constructor opens the listener and starts one
 * thread, which takes clients one after another. The thread records what each client sent under
 * m_lock, so a test can wait for requests or copy them meanwhile. A pipe wakes the thread out of
 * its polls at destruction.
 */
#include "support/LoopbackResponder.h"

#include "support/NetTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kxnet_test {

LoopbackResponder::LoopbackResponder(std::string answer, Mode mode)
    : m_answer(std::move(answer)), m_mode(mode)
{
    uint16_t port = 0;
    m_listener = listenOnLoopback(8, port);
    // On failure no thread starts and port() stays 0, which tells the caller that setup failed.
    if (m_listener < 0 || pipe2(m_wake, O_CLOEXEC) != 0)
        return;
    m_port = port;
    m_thread = std::thread([this] { serve(); });
}

LoopbackResponder::~LoopbackResponder()
{
    if (m_thread.joinable()) {
        char byte = 0;
        (void)!::write(m_wake[1], &byte, 1);
        // The join comes before any close: the thread still polls these descriptors and may add to
        // m_held until it ends.
        m_thread.join();
    }
    for (int fd : m_held)
        ::close(fd);
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

std::vector<std::string> LoopbackResponder::requests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

bool LoopbackResponder::waitForRequests(size_t count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            // The lock is held for the check alone, so serve() can add a request during the sleep.
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_requests.size() >= count)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void LoopbackResponder::serve()
{
    for (;;) {
        pollfd p[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 || (p[1].revents & POLLIN))
            return;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The request ends with a blank line; a client that stops earlier gets no answer.
        std::string request;
        char buf[2048];
        // The blank line may be split between two reads, so the search covers all bytes gathered
        // so far.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd q[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(q, 2, 5000) <= 0 || (q[1].revents & POLLIN))
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, size_t(n));
        }
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
            if (m_mode == Mode::Silent) {
                // The descriptor stays open until the destructor closes it; closing it here would
                // show the client an end of stream instead of silence.
                m_held.push_back(fd);
                continue;
            }
        }
        (void)!::send(fd, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

} // namespace kxnet_test
