// The library frame of the exported API: argument checks and stale handles, the log switches and the log
// INI, the last-error mask, and what the shared library exports.
#include "CNetLibrary.h"
#include "CNetLog.h"
#include "support/DeviceSession.h"
#include "support/StatusRecorder.h"

#include <kxnet.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// The file exists and is empty when the name is returned; the caller removes it. mkstemp replaces
// the X characters inside the string's own buffer.
std::string tempPath(const char *stem)
{
    std::string path = std::string("/tmp/") + stem + "_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0)
        ::close(fd);
    return path;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(NetApi, BadArgumentsAndStaleHandlesGetTheFailureValue)
{
    KXNetConnectionParam plain{};
    plain.ip_or_id = "127.0.0.1";
    // One above the largest port number. The field is wider than 16 bits, so the value reaches the
    // library uncut and has to be refused there.
    plain.port = 65536;
    EXPECT_EQ(KXNetConnectionStart(nullptr), nullptr);
    EXPECT_EQ(KXNetConnectionStartEx(nullptr), nullptr);
    EXPECT_EQ(KXNetConnectionStart(&plain), nullptr) << "port above 65,535";

    KXNetConnectionStop(nullptr);
    KXNetConnectionHandle none = nullptr;
    KXNetConnectionStop(&none);
    EXPECT_EQ(none, nullptr);

    StatusRecorder recorder;
    KXNetConnectionParamEx params = directParams(closedPort(), recorder, kSimUser, kSimPassword);
    // Nothing listens on this port, yet the start returns a handle: the connection is made later,
    // and its failure is no failure of the start.
    KXNetConnectionHandle handle = KXNetConnectionStartEx(&params);
    ASSERT_NE(handle, nullptr);
    uint8_t info[64];
    // A known pattern, so that the check of info[0] shows that the failed call left the buffer's
    // start alone.
    std::memset(info, 0x5A, sizeof info);
    EXPECT_EQ(KXNetGetDevInfo(handle, info, sizeof info), 0) << "not logged in";
    EXPECT_EQ(info[0], 0x5A);
    EXPECT_EQ(KXNetGetDevInfoEx(handle, info, sizeof info), 1) << "the (empty) extension, logged in or not";
    EXPECT_EQ(KXNetSetAutoReconect(handle, 0), 1);

    // Stop sets the caller's variable to null, so a copy is needed to play the caller who kept an
    // old handle. The calls below must recognise it as ended and return their failure values.
    const KXNetConnectionHandle stale = handle;
    KXNetConnectionStop(&handle);
    EXPECT_EQ(handle, nullptr);
    KXNetConnectionHandle staleCopy = stale;
    KXNetConnectionStop(&staleCopy);
    EXPECT_EQ(KXNetGetDevInfoEx(stale, info, sizeof info), 0);
    EXPECT_EQ(KXNetSetAutoReconect(stale, 1), 0);
    EXPECT_EQ(KXNetResetConnection(stale), 0);
    EXPECT_EQ(KXNetSetIPAndPort(&staleCopy, "127.0.0.1", 1), 0);
    EXPECT_EQ(KXNetSetIPAndPort(nullptr, "127.0.0.1", 1), 0);
    EXPECT_EQ(KXNetCheckP2POnlineStatus(info), 0xFFFFFFFFu);
    EXPECT_EQ(KXNetCheckP2POnlineStatus(nullptr), 0xFFFFFFFFu);
}

TEST(NetApi, PlainStartBlockLogsInLikeTheExBlock)
{
    DevsimProcess sim(simArgs("scramble"));
    StatusRecorder recorder;
    KXNetConnectionParam plain{};
    // The texts live in strings the test owns, so they can be overwritten after the start. A
    // library that kept the pointers would then log in with a row of x.
    std::string host = "127.0.0.1", user = kSimUser, password = kSimPassword;
    plain.ip_or_id = host.c_str();
    plain.port = sim.port();
    plain.user = user.c_str();
    plain.password = password.c_str();
    plain.user_param = &recorder;
    plain.status_callback = &StatusRecorder::onStatus;
    KXNetConnectionHandle handle = KXNetConnectionStart(&plain);
    // The texts were copied: the caller's may change at once.
    host.assign(host.size(), 'x');
    password.assign(password.size(), 'x');
    EXPECT_TRUE(recorder.waitFor(KXNetMsgLoginSuccess));
    EXPECT_EQ(KXNetResetConnection(handle), 1) << "restarts from the copies of the start";
    // The 2 asks for a second success; the one already recorded does not satisfy the wait.
    EXPECT_TRUE(recorder.waitFor(KXNetMsgLoginSuccess, 2));
    // The connection holds a pointer to the recorder, so it is stopped while the recorder still
    // exists.
    KXNetConnectionStop(&handle);
}

TEST(NetApi, LastErrorShowsOnlyTheLibrarysOwnNumbers)
{
    // EINVAL belongs to the system and is hidden as 0, while the library's own number in the same
    // errno comes through unchanged. errno is cleared at the end so that nothing leaks into later
    // code.
    errno = EINVAL;
    EXPECT_EQ(KXNetGetLastError(), 0u);
    errno = int(KXNetEDualtalkBusy);
    EXPECT_EQ(KXNetGetLastError(), KXNetEDualtalkBusy);
    errno = 0;
}

TEST(NetApi, InitLogOpensOnceAndIsIgnoredWhileOpen)
{
    // Both files exist and are empty from the start, so text in the second one could only come
    // from the log.
    const std::string first = tempPath("kxnet_initlog"), second = tempPath("kxnet_initlog");
    KXNetLogParam param{};
    std::snprintf(param.log_path, sizeof param.log_path, "%s", first.c_str());
    param.gEnableConnStatus = 1;
    param.log_dir = "/var/log/kx";
    KXNetInitLog(&param);
    CNetLog &log = CNetLog::instance();
    EXPECT_TRUE(log.isOpen());
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the log is readable by its owner only";
    EXPECT_TRUE(log.enabled(LogSwitch::ConnStatus));
    EXPECT_FALSE(log.enabled(LogSwitch::NetErr));
    EXPECT_EQ(CNetLibrary::logDirectory(), "/var/log/kx");

    KXNetLogParam other{};
    std::snprintf(other.log_path, sizeof other.log_path, "%s", second.c_str());
    other.gEnableNetErr = 1;
    KXNetInitLog(&other);
    EXPECT_FALSE(log.enabled(LogSwitch::NetErr)) << "switches unchanged while a log is open";
    log.write(LogSwitch::ConnStatus, "into the first file");
    // Release closes the log, and only then are the files compared.
    KXNetRelease();
    EXPECT_FALSE(log.isOpen());
    EXPECT_NE(readFile(first).find("into the first file"), std::string::npos);
    EXPECT_TRUE(readFile(second).empty());

    // All switches are 0 here. The path is valid, so the missing switches are the one reason for
    // the log to stay closed.
    KXNetLogParam off{};
    std::snprintf(off.log_path, sizeof off.log_path, "%s", second.c_str());
    KXNetInitLog(&off);
    EXPECT_FALSE(log.isOpen()) << "no switch on: no file";
    log.clearSwitches();
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(NetApi, LogIniSetsTheSwitchesAndOpensTheLog)
{
    CNetLog &log = CNetLog::instance();
    EXPECT_FALSE(CNetLibrary::readLogIni("/nonexistent/kxnet_log.ini"));
    EXPECT_EQ(KXNetInit(), 1);
    EXPECT_FALSE(log.isOpen()) << "no INI next to the test program";

    const std::string ini = tempPath("kxnet_ini"), logPath = tempPath("kxnet_inilog");
    {
        // The inner block closes the stream, which puts the text on disk before readLogIni opens
        // the file.
        std::ofstream out(ini);
        // gEnableNetErr is set in a foreign section to catch a reader that ignores section names.
        // Both true and 1 count as on. The section name must keep exactly this spelling, since it
        // is the one the reader accepts.
        out << "[other]\ngEnableNetErr=true\n[KXNetLogConig]\nlog_path=" << logPath
            << "\ngEnableLoginStatus=true\ngEnableP2PStatus=1\ngEnableMsgStatus=false\n";
    }
    ASSERT_TRUE(CNetLibrary::readLogIni(ini));
    EXPECT_TRUE(log.isOpen());
    EXPECT_TRUE(log.enabled(LogSwitch::LoginStatus));
    EXPECT_TRUE(log.enabled(LogSwitch::P2PStatus));
    EXPECT_FALSE(log.enabled(LogSwitch::MsgStatus));
    EXPECT_FALSE(log.enabled(LogSwitch::NetErr)) << "keys of other sections do not count";
    KXNetRelease();
    log.clearSwitches();
    std::remove(ini.c_str());
    std::remove(logPath.c_str());
}

TEST(NetApi, LoginsWriteNoPasswordIntoTheLog)
{
    TempLog log;
    // Both ways of logging in are covered, because each handles the password in its own code path.
    for (const char *personality : {"plain", "srp"}) {
        DeviceSession s(simArgs(personality));
        ASSERT_TRUE(s.recorder.waitFor(KXNetMsgLoginSuccess));
    }
    {
        // A rejected password must stay out of the log too. Waiting for the worker to end makes
        // sure that the refusal has been logged before the file is read.
        DeviceSession refused(simArgs("plain"), false, "Wrong-Pass-99");
        ASSERT_TRUE(refused.connection()->waitWorkerEnded(20000));
    }
    log.close();
    const std::string text = log.text();
    // These four searches show that address, user name and both outcomes were logged, so the
    // missing passwords below are not just the result of an empty log.
    EXPECT_NE(text.find("dev(127.0.0.1,"), std::string::npos);
    EXPECT_NE(text.find("name=admin"), std::string::npos);
    EXPECT_NE(text.find("KXNetMsgLoginSuccess"), std::string::npos);
    EXPECT_NE(text.find("KXNetMsgLoginPasswordError"), std::string::npos);
    EXPECT_EQ(text.find(kSimPassword), std::string::npos);
    EXPECT_EQ(text.find("Wrong-Pass-99"), std::string::npos);
}

// The shared library exports exactly the functions its header declares.
TEST(NetApi, SharedLibraryExportsTheHeader)
{
    std::set<std::string> declared;
    {
        const std::string header = readFile(KX_SOURCE_DIR "/sdk/net/include/kxnet.h");
        // Takes the name before the first bracket after KXNET_API, so "KXNET_API int KXNetInit("
        // gives KXNetInit. Leaving out semicolons and brackets in between keeps a match inside one
        // declaration.
        const std::regex api("KXNET_API[^;(]*?\\b(KXNet\\w+)\\s*\\(");
        for (auto it = std::sregex_iterator(header.begin(), header.end(), api); it != std::sregex_iterator();
             ++it)
            declared.insert((*it)[1]);
    }
    // If the expression stopped matching the header, this stops the test with a clear reason.
    ASSERT_FALSE(declared.empty());
    std::set<std::string> exported;
    FILE *nm = popen("nm -D --defined-only " KX_KXNET_SO, "r");
    ASSERT_NE(nm, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[400] = {};
        // The address is skipped and not counted, so a full line gives 2: the type letter and the
        // name. T marks a global function. The width 399 leaves room for the terminator in name.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && type == 'T')
            exported.insert(name);
    }
    pclose(nm);
    // Comparing whole sets finds both a declared function that is not exported and an exported one
    // that the header does not declare.
    EXPECT_EQ(exported, declared);
}
