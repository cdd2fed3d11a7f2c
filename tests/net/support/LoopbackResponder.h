#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kxnet_test {

/** A one-thread TCP server on 127.0.0.1 (kernel-chosen port) that reads each request up to its blank line
 *  and then either answers with fixed bytes and closes, or keeps the connection open without a word. */
class LoopbackResponder
{
public:
    enum class Mode
    {
        Answer,
        Silent
    };

    explicit LoopbackResponder(std::string answer, Mode mode = Mode::Answer);
    ~LoopbackResponder();
    LoopbackResponder(const LoopbackResponder &) = delete;
    LoopbackResponder &operator=(const LoopbackResponder &) = delete;

    uint16_t port() const { return m_port; }
    /** The requests received so far, each as it arrived. */
    std::vector<std::string> requests();
    /** True once count requests have arrived, within timeoutMs. */
    bool waitForRequests(size_t count, int timeoutMs = 10000);

private:
    void serve();

    std::string m_answer;
    Mode m_mode;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<int> m_held;
    std::thread m_thread;
};

} // namespace kxnet_test
