// What the commands share: option parsing and a device session that prints its statuses as they arrive.
#pragma once
#include <kxnet.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kxnetcli {

/** The environment variable kxnet-cli takes a password from when neither --password nor --password-file
 *  is given. */
constexpr char kPasswordVariable[] = "KXNET_PASSWORD";

/** "--name value" options; a name given without a value in flags is a switch. */
class Options
{
public:
    /** False (with a message on stderr) for an unknown option, a missing value or a stray word, and
     *  (quietly) for --help, which helpAsked then tells. */
    bool parse(int argc, char **argv, std::initializer_list<const char *> valued,
               std::initializer_list<const char *> flags);
    bool helpAsked() const { return m_help; }
    bool has(const std::string &name) const { return m_values.count(name) != 0; }
    /** The password from --password, --password-file or KXNET_PASSWORD; false (with a message) when the
     *  file cannot be read. */
    bool password(std::string &out) const;
    std::string text(const std::string &name, const std::string &fallback = "") const;
    /** The option as a number within [min, max]; false (with a message) when it is not one. */
    bool number(const std::string &name, uint64_t min, uint64_t max, uint64_t fallback, uint64_t &out) const;

private:
    std::map<std::string, std::string> m_values;
    bool m_help = false;
};

/** Prints usage to standard output for --help (exit 0) or to standard error otherwise (exit kExitUsage);
 *  returns that exit code. */
int usageExit(const Options &options, const char *usage);

/** A connection whose statuses are printed as "<number> <name>" lines, one per status, as they arrive. */
class PrintedSession
{
public:
    PrintedSession() = default;
    ~PrintedSession();
    PrintedSession(const PrintedSession &) = delete;
    PrintedSession &operator=(const PrintedSession &) = delete;

    bool start(KXNetConnectionParamEx param);
    /** Waits until the login succeeds (true) or the connection's worker gives up or timeoutMs passes
     *  (false). timedOut tells the two failures apart. */
    bool waitLoggedIn(uint64_t timeoutMs, bool &timedOut);
    /** The last status that arrived (KXNetMsgConnectStart before any). */
    uint32_t lastStatus();
    KXNetConnectionHandle handle() const { return m_handle; }
    void stop();

private:
    static void onStatus(uint32_t status, void *user);
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_loggedIn = false;
    bool m_quiet = false;
    uint32_t m_last = KXNetMsgConnectStart;
    KXNetConnectionHandle m_handle = nullptr;
};

} // namespace kxnetcli
