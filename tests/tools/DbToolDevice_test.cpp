// kxdb-tool add-device on a copy of the shipped database, read back with sqlite3: the device's channels get
// the rows the client's own add gives them (five linkage rows switched off; a rights row per account, every
// right for super users, none for operators), and storing the device again leaves no rows of its old
// channels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

class Scratch
{
public:
    Scratch()
    {
        char pattern[] = "/tmp/kxdbtool-XXXXXX";
        m_path = mkdtemp(pattern);
        std::filesystem::copy_file(KX_DEFAULT_DB, db());
        std::ofstream(file("password")) << "Gate-7-secret\n";
    }
    ~Scratch() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string &name) const { return m_path + "/" + name; }
    std::string db() const { return file("kxclient.db"); }

private:
    std::string m_path;
};

/** Runs a program (no shell) with its standard output and error in a file; its exit code and that output. */
int run(const std::vector<std::string> &argv, const std::string &outputFile, std::string *output)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    std::stringstream text;
    text << std::ifstream(outputFile).rdbuf();
    *output = text.str();
    while (!output->empty() && output->back() == '\n')
        output->pop_back();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string query(const Scratch &dir, const std::string &sql)
{
    std::string out;
    EXPECT_EQ(run({"sqlite3", "-cmd", ".timeout 5000", dir.db(), sql}, dir.file("sql.out"), &out), 0) << out;
    return out;
}

std::string addDevice(const Scratch &dir, int channels)
{
    std::string out;
    EXPECT_EQ(run({KXDB_TOOL, "add-device", dir.db(), "--name", "gate", "--address", "127.0.0.1", "--port",
                   "9000", "--user", "admin", "--password-file", dir.file("password"), "--channels",
                   std::to_string(channels)},
                  dir.file("tool.out"), &out),
              0)
        << out;
    return out;
}

} // namespace

TEST(DbToolAddDevice, StoresTheLinkageAndRightsRowsTheClientsAddStores)
{
    Scratch dir;
    query(dir, "INSERT INTO TUser(ID, Name, Type) VALUES(1, 'boss', 0), (2, 'guard', 1), (3, 'chief', 0)");
    addDevice(dir, 3);

    const std::string channels =
        query(dir, "SELECT group_concat(ID, ' ') FROM (SELECT ID FROM TGroupChannel "
                   "WHERE DeviceID = (SELECT ID FROM TDevice WHERE Name = 'gate') ORDER BY NO)");
    std::istringstream ids(channels);
    int channelCount = 0;
    for (std::string id; ids >> id; ++channelCount) {
        SCOPED_TRACE("channel " + id);
        EXPECT_EQ(
            query(dir,
                  "SELECT group_concat(AlarmType || ':' || TriggerCapture || TriggerRecord || TriggerPopup "
                  "|| TriggerSound || IntelligentBit, ' ') FROM (SELECT * FROM TChannelAlarmConfig WHERE "
                  "ChannelID = " +
                      id + " ORDER BY AlarmType)"),
            "0:00000 1:00000 2:00000 4:00000 8:00000");
        EXPECT_EQ(
            query(dir,
                  "SELECT group_concat(UserID || ':' || LiveView || PTZControl || Capture || Record || "
                  "Playback || DownloadRecord || RemoteRecord || LocalPlayBack, ' ') FROM (SELECT * FROM "
                  "TChannelRight WHERE GroupChannelID = " +
                      id + " ORDER BY UserID)"),
            "1:11111111 2:00000000 3:11111111");
    }
    EXPECT_EQ(channelCount, 3);

    // The device stored again under its name: its old channels' rows go with them.
    addDevice(dir, 2);
    EXPECT_EQ(query(dir, "SELECT count(*) FROM TChannelAlarmConfig WHERE ChannelID NOT IN (SELECT ID FROM "
                         "TGroupChannel)"),
              "0");
    EXPECT_EQ(query(dir, "SELECT count(*) FROM TChannelRight WHERE GroupChannelID NOT IN (SELECT ID FROM "
                         "TGroupChannel)"),
              "0");
    EXPECT_EQ(
        query(dir, "SELECT count(*) || ' ' || (SELECT count(*) FROM TChannelRight) FROM TChannelAlarmConfig"),
        "10 6");
}
