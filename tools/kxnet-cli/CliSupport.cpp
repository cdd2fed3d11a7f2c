#include "CliSupport.h"

#include "CConnectionTable.h"
#include "CStatusNames.h"
#include "ToolCommand.h"
#include "kxtool/Password.h"
#include "kxtool/ToolCommand.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kxnetcli {

bool Options::parse(int argc, char **argv, std::initializer_list<const char *> valued,
                    std::initializer_list<const char *> flags)
{
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            m_help = true;
            return false;
        }
        bool known = false;
        for (const char *name : flags) {
            if (arg == name) {
                m_values[arg] = "1";
                known = true;
            }
        }
        for (const char *name : valued) {
            if (arg != name)
                continue;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kxnet-cli: %s needs a value\n", name);
                return false;
            }
            m_values[arg] = argv[++i];
            known = true;
        }
        if (!known) {
            std::fprintf(stderr, "kxnet-cli: unknown argument \"%s\"\n", arg.c_str());
            return false;
        }
    }
    return true;
}

std::string Options::text(const std::string &name, const std::string &fallback) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

bool Options::number(const std::string &name, uint64_t min, uint64_t max, uint64_t fallback,
                     uint64_t &out) const
{
    auto it = m_values.find(name);
    if (it == m_values.end()) {
        out = fallback;
        return true;
    }
    uint64_t v = 0;
    if (!kxtool::parseUnsignedArg(it->second.c_str(), v) || v < min || v > max) {
        std::fprintf(stderr, "kxnet-cli: \"%s\" is not a value for %s: a number from %llu to %llu\n",
                     it->second.c_str(), name.c_str(), static_cast<unsigned long long>(min),
                     static_cast<unsigned long long>(max));
        return false;
    }
    out = v;
    return true;
}

bool Options::password(std::string &out) const
{
    const std::string commandLine = text("--password"), file = text("--password-file");
    std::string error;
    if (kxtool::findPassword(has("--password") ? commandLine.c_str() : nullptr,
                             has("--password-file") ? file.c_str() : nullptr, kPasswordVariable, out, error))
        return true;
    std::fprintf(stderr, "kxnet-cli: %s\n", error.c_str());
    return false;
}

int usageExit(const Options &options, const char *usage)
{
    std::FILE *out = options.helpAsked() ? stdout : stderr;
    std::fputs(usage, out);
    kxtool::printPasswordHelp(out, kPasswordVariable, "  ");
    return options.helpAsked() ? kExitOk : kExitUsage;
}

PrintedSession::~PrintedSession()
{
    stop();
}

void PrintedSession::onStatus(uint32_t status, void *user)
{
    auto *self = static_cast<PrintedSession *>(user);
    std::lock_guard<std::mutex> guard(self->m_lock);
    if (!self->m_quiet) {
        std::printf("%u %s\n", status, kxnet::statusName(status));
        std::fflush(stdout);
    }
    self->m_last = status;
    if (status == KXNetMsgLoginSuccess)
        self->m_loggedIn = true;
    self->m_changed.notify_all();
}

bool PrintedSession::start(KXNetConnectionParamEx param)
{
    param.status_callback = &PrintedSession::onStatus;
    param.user_param = this;
    m_handle = KXNetConnectionStartEx(&param);
    return m_handle != nullptr;
}

bool PrintedSession::waitLoggedIn(uint64_t timeoutMs, bool &timedOut)
{
    timedOut = false;
    std::shared_ptr<kxnet::DevConnection> connection = kxnet::CConnectionTable::find(m_handle);
    if (!connection)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        if (m_loggedIn)
            return true;
        // The worker ends by itself once it has no more rounds to make (auto-reconnect is off).
        if (connection->waitWorkerEnded(0))
            return m_loggedIn;
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            return false;
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

uint32_t PrintedSession::lastStatus()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_last;
}

void PrintedSession::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quiet = true;
    }
    KXNetConnectionStop(&m_handle);
}

} // namespace kxnetcli
