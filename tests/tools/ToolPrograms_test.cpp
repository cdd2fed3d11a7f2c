// The command-line programs as a user meets them: --help, passwords kept off the command line, and
// kxnet-cli's preview window, which must end the program however it goes away.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the built command-line programs as child processes and judges them by exit code, captured
// output and, in one test, peak memory. Child is the base: it spawns a program with a changed
// environment and both output streams in one file, which the tests read back after waitEnd().
// Device builds on it to start the simulator and learn its port from a file. The PreviewWindow
// fixture adds a private X server and a second connection to it, through which the tests find the
// program's window and close it. The steps build on one another: server, display, device, password
// file, preview.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// One value serves three uses: devsim gets it through its environment, writePasswordFile stores it
// for the clients, and a test searches devsim's command line for it.
constexpr char kPassword[] = "Gate-7-secret";

// A file that does not exist reads as an empty string, so pollers such as Device need no separate
// existence check. Reading runs to the end of the stream and keeps NUL bytes, which makes it fit
// for /proc entries too.
std::string readText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/** A child process with its output in a file; killed and reaped when it goes out of scope. */
class Child
{
public:
    // argv[0] must be a path, because posix_spawn does not search PATH. When the spawn fails
    // nothing is thrown: waitEnd() then returns true at once and exitCode() gives -1, so the
    // caller's check of the exit code reports it.
    Child(const std::vector<std::string> &argv, const std::vector<std::string> &extraEnv, const std::string &output)
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            env.push_back(*e);
        for (const std::string &e : extraEnv) {
            // The name keeps its '=', so "DISPLAY=:7" removes "DISPLAY=..." but not a variable
            // whose name merely starts with DISPLAY. Each extra entry must contain '=': without
            // one, npos + 1 wraps to 0, the name is empty and matches all the variables collected
            // so far.
            const std::string name = e.substr(0, e.find('=') + 1);
            env.erase(std::remove_if(env.begin(), env.end(),
                                     [&name](const std::string &x) { return x.rfind(name, 0) == 0; }),
                      env.end());
            env.push_back(e);
        }
        // These arrays point into the strings of argv and env, so they are filled after env has
        // its final content; a later push_back or erase could move the strings and leave the
        // pointers dangling.
        std::vector<char *> args, envp;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        // posix_spawn finds the end of both arrays by a null pointer.
        args.push_back(nullptr);
        for (const std::string &e : env)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC lets a test reuse one file name for many children: the file then holds the
        // output of the latest one alone.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // File actions run in the order they were added, so standard error joins the file already
        // opened as standard output. Sharing one open file means one write position, and the two
        // streams do not overwrite each other.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        // Descriptors without close-on-exec pass to the child; startServer() relies on this for
        // its pipe.
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        // A child already reaped is left alone, since the system may have given its pid to another
        // process. The waitpid after the kill keeps a zombie from staying behind.
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would kill and reap the same pid a second time.
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return m_pid; }
    // Asking also reaps: a child that has ended is collected here, which fills in the exit status
    // and memory figures.
    bool running()
    {
        poll();
        return m_pid > 0 && !m_ended;
    }
    /** Waits up to timeout for the end; true when it ended. */
    bool waitEnd(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (running() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Checks once more after the loop, so a child that ended during the last sleep still
        // counts as ended.
        return !running();
    }
    /** The exit code; -1 while running or when a signal ended it. */
    int exitCode() const { return m_ended && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }
    /** The most memory the ended child held, in KiB. */
    long maxResidentKib() const { return m_usage.ru_maxrss; }

private:
    void poll()
    {
        // wait4 is used because it reports the resource usage of this one child along with its
        // status. WNOHANG makes it return 0 while the child runs. Once m_ended is set the pid is
        // not waited for again.
        if (m_pid > 0 && !m_ended && wait4(m_pid, &m_status, WNOHANG, &m_usage) == m_pid)
            m_ended = true;
    }
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
    rusage m_usage{};
};

// Tests the condition before looking at the clock, so it is evaluated at least once. The callers
// here ignore the result and inspect the state afterwards, because their conditions also turn true
// when the child dies.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds timeout = std::chrono::seconds(60))
{
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/kxtoolXXXXXX";
        m_path = mkdtemp(pattern);
    }
    // Declare the folder before the children that write into it: objects are destroyed in reverse
    // order, so the processes are gone before their files are removed.
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

/** A devsim with the test password, given through its environment. */
class Device
{
public:
    explicit Device(const TempFolder &dir)
        : m_child({DEVSIM, "--port", "0", "--port-file", dir.file("port"), "--user", "admin", "--loop-frames", "50"},
                  {std::string("DEVSIM_PASSWORD=") + kPassword}, dir.file("devsim.out")),
          m_portFile(dir.file("port"))
    {
        // Also stops when devsim ends early, so a failed start does not cost the full 60 seconds.
        // port() is then empty, which is what the tests assert on.
        waitFor([this] { return !readText(m_portFile).empty() || !m_child.running(); });
        m_port = readText(m_portFile);
        // The port is passed on as a program argument, where a trailing line end would become part
        // of the value.
        while (!m_port.empty() && (m_port.back() == '\n'))
            m_port.pop_back();
    }
    const std::string &port() const { return m_port; }
    pid_t pid() const { return m_child.pid(); }

private:
    Child m_child;
    std::string m_portFile;
    std::string m_port;
};

std::string writePasswordFile(const TempFolder &dir, const std::string &password)
{
    const std::string path = dir.file("password");
    // The temporary stream is destroyed at the end of this statement, so the text is written and
    // the file closed before chmod and before a program is given the path.
    std::ofstream(path) << password << "\n";
    chmod(path.c_str(), 0600);
    return path;
}

} // namespace

TEST(ToolPrograms, EveryToolAnswersHelpWithItsUsage)
{
    struct Case
    {
        const char *program;
        const char *expected; // a word the help must show
    } const cases[] = {
        {KXPLAY_TOOL, "convert"},
        {KXNET_CLI, "preview"},
        {DEVSIM, "--password-file"},
        {KXDB_TOOL, "read-only"},
        {ONVIFSIM, "--snapshot-auth"},
    };
    TempFolder dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        // Child collects both streams, so this test accepts the help on either of them; the next
        // one insists on standard output.
        Child child({c.program, "--help"}, {}, dir.file("help.out"));
        ASSERT_TRUE(child.waitEnd(std::chrono::seconds(60)));
        EXPECT_EQ(child.exitCode(), 0);
        const std::string text = readText(dir.file("help.out"));
        EXPECT_NE(text.find("usage"), std::string::npos) << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

/** Runs a shell command line; its standard output (standard error is dropped) and exit code. */
std::string runForOutput(const std::string &commandLine, int &exitCode)
{
    // The line goes to the shell unquoted, so program paths must hold no spaces or shell
    // characters. The exit code is the shell's; -1 stands for a failed popen or an end by signal.
    std::string text;
    FILE *pipe = popen((commandLine + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        exitCode = -1;
        return text;
    }
    char buffer[4096];
    // Reads up to the end of the output before pclose, so the program is not cut off while still
    // writing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, n);
    const int status = pclose(pipe);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
}

// "<command> --help" is a question, not a mistake: every command of every tool answers it on standard
// output with exit 0, and the commands with a help of their own keep showing it.
TEST(ToolPrograms, EveryCommandAnswersHelpOnStandardOutput)
{
    struct Tool
    {
        const char *program;
        // Arguments asking a command for help, and a word that only the command's own help shows.
        std::vector<std::pair<std::string, std::string>> ownHelp;
    } const tools[] = {
        {KXPLAY_TOOL, {}},
        {KXNET_CLI,
         {{"login --host h -h", "KXNET_PASSWORD"}, {"preview --help", "--screenshot"}, {"params --help", "json"}}},
        {KXONVIF_CLI, {{"info --host h -h", "KXONVIF_PASSWORD"}}},
    };
    for (const Tool &tool : tools) {
        SCOPED_TRACE(tool.program);
        int exitCode = -1;
        const std::string listing = runForOutput(std::string(tool.program) + " help", exitCode);
        ASSERT_EQ(exitCode, 0);
        std::vector<std::string> commands;
        std::istringstream lines(listing);
        // A command's line is indented by exactly two spaces; deeper lines are continuations. For
        // "  login  text" the name starts at 2, the next space is at 7, and substr(2, 5) gives
        // "login". With no further space the count is huge and substr stops at the line's end.
        for (std::string line; std::getline(lines, line);)
            if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
                commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        // Guards the loop below: if the listing's layout changed and no names were found, the loop
        // would check nothing and still pass.
        ASSERT_GE(commands.size(), 2u) << listing;
        for (const std::string &command : commands) {
            for (const char *ask : {" --help", " -h"}) {
                SCOPED_TRACE(command + ask);
                const std::string help =
                    runForOutput(std::string(tool.program) + " " + command + ask, exitCode);
                EXPECT_EQ(exitCode, 0);
                EXPECT_NE(help.find("usage"), std::string::npos) << help;
                EXPECT_NE(help.find(command), std::string::npos) << help;
            }
        }
        for (const auto &own : tool.ownHelp) {
            SCOPED_TRACE(own.first);
            // Yields for example "login --host h -h --host h --help": a repeated option and a
            // second request for help must not change the answer.
            const std::string help =
                runForOutput(std::string(tool.program) + " " + own.first + " --host h --help", exitCode);
            EXPECT_EQ(exitCode, 0);
            EXPECT_NE(help.find(own.second), std::string::npos) << help;
        }
    }
}

// A password on the command line is visible to every user (ps); the file and the environment are not.
TEST(ToolPrograms, PasswordsComeFromAFileOrTheEnvironment)
{
    TempFolder dir;
    Device device(dir);
    ASSERT_FALSE(device.port().empty()) << readText(dir.file("devsim.out"));
    // The arguments in cmdline are separated by NUL bytes, which readText keeps, so the search
    // covers all of them.
    EXPECT_EQ(readText("/proc/" + std::to_string(device.pid()) + "/cmdline").find(kPassword), std::string::npos);

    const std::string file = writePasswordFile(dir, kPassword);
    const std::vector<std::string> login = {KXNET_CLI, "login", "--host", "127.0.0.1", "--port", device.port(),
                                            "--user", "admin", "--timeout-ms", "30000"};
    // The expected codes tell the outcomes apart: 0 for an accepted login, 1 for a password the
    // device refuses, 2 for a password file that cannot be read.
    struct Case
    {
        const char *why;
        std::vector<std::string> extraArgs;
        std::vector<std::string> env;
        int exitCode;
    } const cases[] = {
        {"file", {"--password-file", file}, {}, 0},
        {"environment", {}, {std::string("KXNET_PASSWORD=") + kPassword}, 0},
        {"wrong one in the environment", {}, {"KXNET_PASSWORD=not-it"}, 1},
        {"the file wins over the environment", {"--password-file", file}, {"KXNET_PASSWORD=not-it"}, 0},
        {"unreadable file", {"--password-file", dir.file("missing")}, {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> argv = login;
        argv.insert(argv.end(), c.extraArgs.begin(), c.extraArgs.end());
        Child cli(argv, c.env, dir.file("login.out"));
        ASSERT_TRUE(cli.waitEnd(std::chrono::seconds(90)));
        EXPECT_EQ(cli.exitCode(), c.exitCode) << readText(dir.file("login.out"));
    }
}

// Every tool reads a password file (and kxnet-cli import its configuration file) only as far as the format
// goes: a device or a directory is refused with a message before any read, a huge file costs no memory.
TEST(ToolPrograms, FilesThatCannotHoldTheirFormatAreRefusedUnread)
{
    TempFolder dir;
    const std::string folder = dir.file("folder"), huge = dir.file("huge");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // truncate needs an existing file, so an empty one is created first.
    std::ofstream(huge).close();
    ASSERT_EQ(truncate(huge.c_str(), 1ll << 30), 0); // 1 GiB of zeros, no line end, on no disk
    std::ofstream(dir.file("script")) << "{\"sleep\":1}\n";
    const std::vector<std::string> login = {"--host", "127.0.0.1", "--port", "1", "--user", "admin"};
    // Takes head by value, so a reader's argv stays unchanged and can be extended anew for each
    // input.
    auto with = [](std::vector<std::string> head, const std::vector<std::string> &tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Reader
    {
        std::vector<std::string> argv;
        const char *option;
        // The limit depends on the format: 255 bytes for a password, 393216 bytes (384 x 1024) for
        // the configuration file.
        const char *tooLong; // what the message says of the huge file
    } const readers[] = {
        {with({KXNET_CLI, "login"}, login), "--password-file", "is longer than 255 bytes"},
        {with({KXONVIF_CLI, "info"}, login), "--password-file", "is longer than 255 bytes"},
        {{KXWRAP_CLI, "run", dir.file("script")}, "--password-file", "is longer than 255 bytes"},
        {{DEVSIM, "--port", "0", "--user", "admin"}, "--password-file", "is longer than 255 bytes"},
        {{ONVIFSIM, "--port", "0"}, "--password-file", "is longer than 255 bytes"},
        {with({KXNET_CLI, "import", "--password", "x"}, login), "--in", "is larger than 393216 bytes"},
        {{KXDB_TOOL, "add-device", dir.file("db"), "--name", "n", "--address", "127.0.0.1", "--port", "1", "--user",
          "admin", "--channels", "1"},
         "--password-file",
         "is longer than 255 bytes"},
    };
    struct Input
    {
        std::string path;
        std::string message;
    };
    for (const Reader &r : readers) {
        // Seven readers with three inputs make 21 runs. /dev/zero has no end, so a program reading
        // until end of file would run into the wait limit below; the message for the huge file is
        // the one that differs between readers.
        for (const Input &in : {Input{"/dev/zero", "is not a regular file"}, Input{folder, "is a directory"},
                                Input{huge, r.tooLong}}) {
            SCOPED_TRACE(r.argv[0] + " " + r.argv[1] + " " + r.option + " " + in.path);
            Child child(with(r.argv, {r.option, in.path}), {}, dir.file("out"));
            ASSERT_TRUE(child.waitEnd(std::chrono::seconds(60)));
            EXPECT_NE(child.exitCode(), 0);
            const std::string out = readText(dir.file("out"));
            // The exit code alone proves little, since a failed connection to port 1 could also
            // make it non-zero. The quoted path followed by the reason shows that the file was
            // what got refused.
            EXPECT_NE(out.find("\"" + in.path + "\" " + in.message), std::string::npos) << out;
            // 512 * 1024 KiB is 512 MiB, half the size of the huge file, so loading that file
            // whole would exceed it.
            EXPECT_LT(child.maxResidentKib(), 512 * 1024) << "read as far as the file went";
        }
    }
}

// kxnet-cli preview --view against a display of the test's own, so that it can be killed.
class PreviewWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        startServer();
        // A fatal assertion inside startServer() leaves just that function, and a server that
        // reports no number leaves it quietly. Both end with m_display null, which this check
        // catches.
        ASSERT_TRUE(m_display) << "no private X server";
        m_device = std::make_unique<Device>(m_dir);
        ASSERT_FALSE(m_device->port().empty());
        m_passwordFile = writePasswordFile(m_dir, kPassword);
    }

    void TearDown() override
    {
        // Runs after a failed SetUp too, so any of these may be null. The display is closed while
        // the server still lives, because Xlib's default handler for a lost connection exits the
        // whole test process.
        m_device.reset();
        if (m_display)
            XCloseDisplay(m_display);
        m_server.reset();
    }

    void startServer()
    {
        // Xvfb picks a free display number itself and writes it with a line end to the descriptor
        // given by -displayfd, so parallel runs need not agree on a number.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const std::string fd = std::to_string(fds[1]);
        m_server = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0",
                                                                    "640x480x24", "-nolisten", "tcp", "-noreset"},
                                           std::vector<std::string>{}, m_dir.file("xvfb.out"));
        // Our copy of the write end must go before reading: while it is open, read would not
        // report the end of the pipe, and a server that died without writing would hang the test.
        close(fds[1]);
        std::string number;
        char c = 0;
        // Stops at the line end or when the pipe closes. "7" and a line end give the display name
        // ":7"; an empty number means the server did not start.
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return;
        m_displayName = ":" + number;
        m_display = XOpenDisplay(m_displayName.c_str());
    }

    std::unique_ptr<Child> startPreview()
    {
        // DISPLAY replaces the inherited value, so the window opens on the private server.
        // preview.out is emptied at each start, so text from an earlier round cannot pass for this
        // one's.
        return std::make_unique<Child>(
            std::vector<std::string>{KXNET_CLI, "preview", "--host", "127.0.0.1", "--port", m_device->port(),
                                     "--user", "admin", "--password-file", m_passwordFile, "--view", "--size",
                                     "320x240", "--timeout-ms", "60000"},
            std::vector<std::string>{"DISPLAY=" + m_displayName}, m_dir.file("preview.out"));
    }

    // The preview's window, once it is shown and the stream is open; None when that does not happen.
    Window waitPreviewShown(Child &preview)
    {
        Window found = None;
        // Waits for both signs, the visible window and the "preview " text, and gives up early
        // when the program ends. In that case None is returned even if a window had been seen.
        waitFor([&] {
            found = findWindow("kxnet-cli preview");
            return !preview.running() ||
                   (found != None && readText(m_dir.file("preview.out")).find("preview ") != std::string::npos);
        });
        return preview.running() ? found : None;
    }

    Window findWindow(const char *title)
    {
        // This server runs without a window manager, so a program's top-level windows are direct
        // children of the root and one level of the tree is enough.
        Window root = DefaultRootWindow(m_display), parent = None, *children = nullptr;
        unsigned count = 0;
        Window found = None;
        if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
            return None;
        for (unsigned i = 0; i < count && found == None; ++i) {
            char *name = nullptr;
            XWindowAttributes attributes;
            // A window without a title leaves name null, so that is tested before strcmp.
            // IsViewable excludes windows that exist but are not mapped yet.
            if (XFetchName(m_display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
                XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
            if (name)
                XFree(name);
        }
        // Xlib allocates the child list and the names; the caller must release both with XFree.
        if (children)
            XFree(children);
        return found;
    }

    // Plays the window manager's part in the WM_DELETE_WINDOW protocol: the program is asked to
    // close and its window is left intact. With an empty event mask the server delivers the
    // message to the client that created the window.
    void askToClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        // XSendEvent merely queues the request; the flush sends it out.
        XFlush(m_display);
    }

    // Declared first and so destroyed last, after the members whose processes write into it.
    TempFolder m_dir;
    std::unique_ptr<Child> m_server;
    Display *m_display = nullptr;
    std::string m_displayName;
    std::unique_ptr<Device> m_device;
    std::string m_passwordFile;
};

TEST_F(PreviewWindow, EndsEveryTimeItsWindowIsClosed)
{
    // The three ways differ in what the program loses: nothing but a request arrives, the window
    // vanishes while its connection lives, or the server drops the connection itself.
    enum class Close
    {
        AskedByTheWindowManager,
        DestroyedByAnotherClient,
        ConnectionKilled
    };
    const Close ways[] = {Close::AskedByTheWindowManager, Close::DestroyedByAnotherClient, Close::ConnectionKilled};
    // 51 is 3 x 17, so round % 3 below gives each way 17 turns.
    constexpr int kCloses = 51;
    for (int round = 0; round < kCloses; ++round) {
        const Close way = ways[round % 3];
        SCOPED_TRACE("close " + std::to_string(round) + ", way " + std::to_string(int(way)));
        std::unique_ptr<Child> preview = startPreview();
        const Window window = waitPreviewShown(*preview);
        ASSERT_NE(window, None) << readText(m_dir.file("preview.out"));
        if (way == Close::AskedByTheWindowManager)
            askToClose(window);
        else if (way == Close::DestroyedByAnotherClient)
            XDestroyWindow(m_display, window);
        else
            XKillClient(m_display, window);
        // Destroy and kill requests wait in Xlib's buffer. XSync sends them and returns once the
        // server has handled them, so the wait below does not start with the request still unsent.
        XSync(m_display, False);
        ASSERT_TRUE(preview->waitEnd(std::chrono::seconds(30))) << "the program goes on after its window closed";
        const std::string output = readText(m_dir.file("preview.out"));
        // A dropped connection must be reported as an error, whereas after the other two ways a
        // normal exit is accepted as well.
        if (way == Close::ConnectionKilled) {
            EXPECT_EQ(preview->exitCode(), 1) << output;
            EXPECT_NE(output.find("the X display was lost"), std::string::npos) << output;
        } else {
            // 1 when the window closed before the first frame arrived.
            EXPECT_TRUE(preview->exitCode() == 0 || preview->exitCode() == 1) << output;
        }
        // Standard error is in the same file, so in a build with sanitizers their reports fail the
        // test even when the exit code looks right.
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }
}

TEST_F(PreviewWindow, LosingTheXServerEndsTheProgramWithAMessage)
{
    std::unique_ptr<Child> preview = startPreview();
    ASSERT_NE(waitPreviewShown(*preview), None) << readText(m_dir.file("preview.out"));
    // Our own connection goes first: using it after the server's death, as XCloseDisplay in
    // TearDown would, makes Xlib exit the test process. The null pointer tells TearDown that
    // nothing is left to close.
    XCloseDisplay(m_display);
    m_display = nullptr;
    // Child does not learn of this kill. The dead server stays unreaped, its pid still reserved,
    // until TearDown destroys m_server.
    kill(m_server->pid(), SIGKILL);
    const auto killed = Clock::now();
    ASSERT_TRUE(preview->waitEnd(std::chrono::seconds(30))) << "the program hangs without its display";
    // waitEnd() polls every 10 ms, so the figure is no finer than that. It is recorded and
    // printed, while the 30 second limit above is what decides.
    const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed).count();
    RecordProperty("end_after_ms", int(tookMs));
    std::printf("ended %lld ms after the X server was killed\n", static_cast<long long>(tookMs));
    const std::string output = readText(m_dir.file("preview.out"));
    EXPECT_EQ(preview->exitCode(), 1) << output;
    EXPECT_NE(output.find("the X display was lost"), std::string::npos) << output;
}
