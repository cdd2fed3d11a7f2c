// A listening TCP socket on 127.0.0.1 at a port the kernel picks, for peers the tests play themselves.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace kxtest {

class LoopbackListener
{
public:
    // If socket, bind, listen or getsockname fails, m_port stays 0, so a test can check port()
    // before using the listener.
    LoopbackListener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads and rewrites len, so it cannot be const. The zeroed sin_port asks for
        // a free port, which getsockname then reports.
        socklen_t len = sizeof addr;
        if (bind(m_fd, reinterpret_cast<sockaddr *>(&addr), len) == 0 && listen(m_fd, 16) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
    }
    // The object owns the descriptor; copying is deleted because two owners would close it twice.
    ~LoopbackListener() { close(m_fd); }
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;

    int fd() const { return m_fd; }
    int port() const { return m_port; }
    std::string rtspUrl(const std::string &path) const
    {
        return "rtsp://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace kxtest
