// The GStreamer RTSP server of tools/onvifsim as a child process of a test, with its knobs and events.
#pragma once
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kxtest {

class RtspServer
{
public:
    /** Starts rtsp-server.py with args (plus its port and event files) and waits for its port; port 0
     *  lets the kernel choose. */
    RtspServer(const std::string &folder, std::vector<std::string> args, int port = 0);
    ~RtspServer();
    RtspServer(const RtspServer &) = delete;
    RtspServer &operator=(const RtspServer &) = delete;

    bool running() const { return m_port > 0; }
    int port() const { return m_port; }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/stream"; }
    /** Sends one knob word (hold, release, eos, drop). */
    void knob(const std::string &word);
    /** Lines of the event log so far. */
    std::vector<std::string> events() const;
    /** Waits until the event log holds line at least `count` times. */
    bool waitEvent(const std::string &line, int count = 1,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    /** Ends the server (quit, then a kill when it does not go). */
    void stop();

private:
    std::string m_eventLog;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

} // namespace kxtest
