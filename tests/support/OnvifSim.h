// onvifsim as a child process of a test: started with the given options on a port of the kernel's choice.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace kxtest {

class OnvifSim
{
public:
    /** Starts onvifsim with args (plus its port file and a request dump in folder) and waits for its port. */
    OnvifSim(const std::string &folder, std::vector<std::string> args);
    ~OnvifSim();
    OnvifSim(const OnvifSim &) = delete;
    OnvifSim &operator=(const OnvifSim &) = delete;

    int port() const { return m_port; }
    /** The folder of the received requests (NNNN.xml, NNNN.http). */
    const std::string &dumpDir() const { return m_dumpDir; }
    /** Bodies of the received requests that contain text, in arrival order. */
    std::vector<std::string> requestsWith(const std::string &text) const;

private:
    pid_t m_pid = -1;
    int m_port = 0;
    std::string m_dumpDir;
};

} // namespace kxtest
