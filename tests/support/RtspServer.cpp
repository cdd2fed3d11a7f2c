/*
 * Runs a Python RTSP server as a child process and talks to it over three channels: command lines
 * go to its standard input, its port comes back through a file, and its events through a log that
 * is read afresh on each query. The constructor blocks until the port is known or the wait fails,
 * which leaves the port 0.
 */
#include "support/RtspServer.h"

#include "support/Eventually.h"
#include "support/PortFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace kxtest {

RtspServer::RtspServer(const std::string &folder, std::vector<std::string> args, int port)
{
    static int serial = 0;
    // The counter separates servers of one process, the process id those of test runs sharing the
    // folder.
    const std::string stem = folder + "/rtsp" + std::to_string(++serial) + "-" + std::to_string(getpid());
    const std::string portFile = stem + ".port";
    m_eventLog = stem + ".events";
    std::vector<std::string> argv = {"/usr/bin/python3", KX_RTSP_SERVER_SCRIPT, "--port", std::to_string(port),
                                     "--port-file", portFile, "--event-log", m_eventLog};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into argv's strings, so argv must not change until the spawn is done.
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int pipeFds[2];
    // Close-on-exec keeps the child from inheriting the write end, which would hold its own input
    // open for ever; the copy made as descriptor 0 stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string errLog = stem + ".stderr";
    posix_spawn_file_actions_addopen(&actions, 2, errLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    m_stdin = pipeFds[1];
    if (rc != 0) {
        // stop() signals and waits just for a positive id.
        m_pid = -1;
        return;
    }
    m_port = kxtest::waitForPortFile(portFile, m_pid, std::chrono::milliseconds(20));
}

RtspServer::~RtspServer()
{
    stop();
}

void RtspServer::knob(const std::string &word)
{
    const std::string line = word + "\n";
    if (m_stdin >= 0 && write(m_stdin, line.data(), line.size()) != ssize_t(line.size()))
        return;
}

std::vector<std::string> RtspServer::events() const
{
    std::vector<std::string> lines;
    std::ifstream in(m_eventLog);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool RtspServer::waitEvent(const std::string &line, int count, std::chrono::milliseconds timeout) const
{
    return eventually(
        [&] {
            // Counts over the whole log at each poll, so lines written before the call count as
            // well.
            int seen = 0;
            for (const std::string &l : events())
                seen += l == line;
            return seen >= count;
        },
        timeout, std::chrono::milliseconds(20));
}

void RtspServer::stop()
{
    if (m_pid > 0) {
        // The command has to go out before the pipe is closed.
        knob("quit");
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
        const bool ended = eventually([&] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; },
                                      std::chrono::seconds(5), std::chrono::milliseconds(10));
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    // Still open here when the spawn failed after the pipe was made.
    if (m_stdin >= 0)
        close(m_stdin);
    m_stdin = -1;
    m_port = 0;
}

} // namespace kxtest
