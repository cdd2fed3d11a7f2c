/*
 * Runs the simulator as a child process that lives as long as the object. The constructor spawns
 * it with port 0 and learns the real port from the port file; the destructor ends it and collects
 * its exit status. What the child received reaches the test through the dump folder, which
 * requestsWith reads afresh on each call.
 */
#include "support/OnvifSim.h"

#include "support/Eventually.h"
#include "support/PortFile.h"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace kxtest {

OnvifSim::OnvifSim(const std::string &folder, std::vector<std::string> args)
{
    static int serial = 0;
    // The serial keeps the simulators of one process apart, and the process id keeps apart test
    // processes that share the folder: onvifsim2-4711 is the second one of process 4711.
    const std::string stem = folder + "/onvifsim" + std::to_string(++serial) + "-" + std::to_string(getpid());
    const std::string portFile = stem + ".port";
    m_dumpDir = stem + ".dump";
    mkdir(m_dumpDir.c_str(), 0755);
    std::vector<std::string> argv = {KX_ONVIFSIM_BINARY, "--port", "0", "--port-file", portFile,
                                     "--dump-requests", m_dumpDir};
    argv.insert(argv.end(), args.begin(), args.end());
    // posix_spawn takes a null-ended array of mutable pointers. They point into the strings of
    // argv, so argv must not change from here on.
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Silences the child's standard output; its standard error stays that of the test.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A pid of -1 keeps the destructor from signalling anything, and the port stays 0.
    if (rc != 0) {
        m_pid = -1;
        return;
    }
    m_port = kxtest::waitForPortFile(portFile, m_pid);
}

OnvifSim::~OnvifSim()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        // Collects the child so that no zombie is left; this waits until it has really ended.
        waitpid(m_pid, nullptr, 0);
    }
}

std::vector<std::string> OnvifSim::requestsWith(const std::string &text) const
{
    std::vector<std::string> names;
    if (DIR *d = opendir(m_dumpDir.c_str())) {
        while (dirent *e = readdir(d)) {
            const std::string name = e->d_name;
            // Leaves out the .http files, the dot entries and a name that is nothing but the
            // ending.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
                names.push_back(name);
        }
        closedir(d);
    }
    // readdir promises no order. The zero-padded numbers sort as text in arrival order: 0002.xml
    // comes before 0010.xml.
    std::sort(names.begin(), names.end());
    std::vector<std::string> bodies;
    for (const std::string &name : names) {
        std::ifstream in(m_dumpDir + "/" + name);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (body.find(text) != std::string::npos)
            bodies.push_back(body);
    }
    return bodies;
}

} // namespace kxtest
