// discover: a WS-Discovery search, one line per answer and "end" when the search is over.
#include "CliOptions.h"
#include "SearchDev.h"
#include "kxtool/ToolCommand.h"

#include <kxonvif.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// Shared between the search callback, which sets ended, and runDiscover, which sleeps until it is
// set.
struct Collected
{
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;
};

// Reads a fixed-size text that may fill its array without a terminating zero. The bound is tested
// before the byte, so four bytes holding "ab", a zero and "x" give "ab", while four non-zero bytes
// give all four and nothing behind them is read.
std::string field(const char *text, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && text[n])
        ++n;
    return std::string(text, n);
}

// Called once per answer, and with a null record when the search is over; that null is what
// releases runDiscover.
void onRecord(const SearchDevRsp *record, void *user)
{
    auto *collected = static_cast<Collected *>(user);
    if (!record) {
        std::printf("end\n");
        std::fflush(stdout);
        // The flag changes under the lock, so the waiter cannot test it, miss the notification and
        // then sleep on.
        std::lock_guard<std::mutex> lock(collected->lock);
        collected->ended = true;
        collected->done.notify_all();
        return;
    }
    const auto *bytes = reinterpret_cast<const char *>(record);
    // Two texts are read by their offset in the record: 32 bytes from 320 (up to 351) are printed
    // as name, and the 92 bytes from 352 (up to 443) as hardware. The member called name is
    // printed as vendor. A change to the record's layout has to be followed here by hand.
    std::printf("device ip=%s web_port=%u media_port=%u mac=%s name=%s vendor=%s hardware=%s channels=%u\n",
                field(record->ip, sizeof record->ip).c_str(), record->web_port, record->media_port,
                field(record->mac, sizeof record->mac).c_str(), field(bytes + 320, 32).c_str(),
                field(record->name, sizeof record->name).c_str(), field(bytes + 352, 92).c_str(),
                record->channels);
    std::fflush(stdout);
}

const char kUsage[] = "usage: kxonvif-cli discover [--seconds S] [--from ADDRESS]\n";

int runDiscover(int argc, char **argv)
{
    kxonvifcli::Options options;
    uint64_t seconds = 0;
    if (!options.parse(argc, argv, {"--seconds", "--from"}, {}))
        return kxtool::usageExit(options, kUsage);
    if (!options.number("--seconds", 1, 60, 5, seconds))
        return kxtool::kExitUsage;
    // Tests outside a network namespace of their own probe from loopback only.
    if (options.has("--from"))
        kxonvif::SearchDev::setLocalAddressesForTest({options.text("--from")});
    // Set before the search starts, with the same number of seconds for all three values.
    KXOnvifSetSeachTimeout(int(seconds), int(seconds), int(seconds));
    Collected collected;
    KXNetSearchDevParam param{};
    param.callback = &onRecord;
    param.user_param = &collected;
    KXOnvifSearchHandle search = KXOnvifSearchDevStart(&param);
    if (!search) {
        std::fprintf(stderr, "kxonvif-cli: the search did not start\n");
        return 1;
    }
    {
        std::unique_lock<std::mutex> lock(collected.lock);
        // The predicate also covers a search that ended before this line was reached. There is no
        // time limit: only the null record ends the wait.
        collected.done.wait(lock, [&] { return collected.ended; });
    }
    // collected is a local that the callback writes to, so the search is stopped before the
    // function returns.
    KXOnvifSearchDevStop(&search);
    return 0;
}

const kxtool::CommandRegistrar kDiscover("discover", "[--seconds S] [--from ADDRESS]",
                                         "WS-Discovery search; S seconds of quiet end it (default 5)",
                                         runDiscover, kxtool::CommandHelp::Own);

} // namespace
