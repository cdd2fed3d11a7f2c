#pragma once
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kxnet_test {

/** A devsim child process on a kernel-chosen loopback port; terminated and reaped on destruction. */
class DevsimProcess
{
public:
    explicit DevsimProcess(const std::vector<std::string> &args);
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess &) = delete;
    DevsimProcess &operator=(const DevsimProcess &) = delete;

    /** 0 when the process did not start or did not announce its port within the deadline. */
    uint16_t port() const { return m_port; }

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

} // namespace kxnet_test
