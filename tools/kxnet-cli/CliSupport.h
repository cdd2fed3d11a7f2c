// What the commands share: option parsing and a device session that prints its statuses as they arrive.
#pragma once
#include "kxtool/Options.h"

#include <kxnet.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kxnetcli {

/** The environment variable kxnet-cli takes a password from when neither --password nor --password-file
 *  is given. */
constexpr char kPasswordVariable[] = "KXNET_PASSWORD";

/** kxnet-cli's options: the shared reader with the tool's name and password variable. */
class Options : public kxtool::Options
{
public:
    Options() : kxtool::Options("kxnet-cli", kPasswordVariable) {}
};

using kxtool::usageExit;

/** A connection whose statuses are printed as "<number> <name>" lines, one per status, as they arrive. */
class PrintedSession
{
public:
    PrintedSession() = default;
    ~PrintedSession();
    PrintedSession(const PrintedSession &) = delete;
    PrintedSession &operator=(const PrintedSession &) = delete;

    bool start(KXNetConnectionParamEx param);
    /** Waits until the login succeeds (true) or the device refuses the account, the connection's worker
     *  gives up or timeoutMs passes (false). timedOut tells the time-out from the others. */
    bool waitLoggedIn(uint64_t timeoutMs, bool &timedOut);
    /** The last status that arrived (KXNetMsgConnectStart before any). */
    uint32_t lastStatus();
    KXNetConnectionHandle handle() const { return m_handle; }
    void stop();

    /** When set before start, the session subscribes to the alarm reports the device pushes on it and hands
     *  each over (report kind, bytes), on the connection's thread. */
    std::function<void(uint32_t kind, const void *data, uint32_t size)> pushed;

private:
    static void onStatus(uint32_t status, void *user);
    static void onPushed(uint32_t kind, const void *data, uint32_t size, void *user);
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_loggedIn = false;
    bool m_refused = false; // the device refused the account
    bool m_quiet = false;
    uint32_t m_last = KXNetMsgConnectStart;
    KXNetConnectionHandle m_handle = nullptr;
};

} // namespace kxnetcli
