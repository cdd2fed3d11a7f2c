// The simulators the tests start write the port they listen on to a file once they accept connections.
#pragma once
#include "support/Eventually.h"

#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>

namespace kxtest {

/** Waits until the child pid has written its port to portFile, or has ended; the port, or 0. */
inline int waitForPortFile(const std::string &portFile, pid_t pid,
                           std::chrono::milliseconds step = std::chrono::milliseconds(10))
{
    int port = 0;
    eventually(
        [&] {
            std::ifstream in(portFile);
            int p = 0;
            if (in >> p)
                port = p;
            return port > 0 || waitpid(pid, nullptr, WNOHANG) == pid;
        },
        std::chrono::seconds(20), step);
    return port;
}

} // namespace kxtest
