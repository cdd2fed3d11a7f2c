// kxnet-cli search and setnet: LAN search (a sweep or a broadcast) and a network settings change.
#include "CliLogin.h"
#include "CliSupport.h"
#include "ToolCommand.h"
#include "lan/CLanSearch.h"

#include <kxnet.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Finds devices on the LAN and changes the network settings of one device, as two separate
// commands. runSearch starts a sweep or a broadcast and sleeps until Found::onDevice, which prints
// and counts each answer, is told that the search has ended. runSetnet turns its options into one
// parameter block, sends it with a single call and reports the answer. Both commands go through
// udpPort, which has to set the port before the request goes out.
std::string text(const char *field, size_t width)
{
    // A field that is filled to its full width has no terminating zero, so the length is bounded
    // by width instead of read up to a zero byte.
    return std::string(field, strnlen(field, width));
}

// Shared between the search's callback and the waiting command; lock guards ended and count. It
// lives on runSearch's stack, so runSearch may not return before the search has reported its end.
struct Found
{
    std::mutex lock;
    std::condition_variable done;
    bool ended = false;
    unsigned count = 0;

    static void onDevice(const SearchDevRsp *d, void *user)
    {
        auto *self = static_cast<Found *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // A null device is the end mark of the search, not an answer, so it is not counted.
        if (!d) {
            self->ended = true;
            self->done.notify_all();
            return;
        }
        ++self->count;
        std::printf("device ip %s mac %s name %s media-port %u web-port %u channels %u\n",
                    text(d->ip, sizeof d->ip).c_str(), text(d->mac, sizeof d->mac).c_str(),
                    text(d->name, sizeof d->name).c_str(), d->media_port, d->web_port, d->channels);
        // Flushed per device so that a reader behind a pipe sees each answer at once.
        std::fflush(stdout);
    }
};

// Sets the port for the whole process, as setPort is static. Without --udp-port the library's
// default is set; a value outside 1 to 65535 returns false and leaves the port as it was.
bool udpPort(const kxnetcli::Options &options)
{
    uint64_t port = 0;
    if (!options.number("--udp-port", 1, 65535, kxnet::CLanSearch::kDefaultPort, port))
        return false;
    kxnet::CLanSearch::setPort(uint16_t(port));
    return true;
}

int runSearch(int argc, char **argv)
{
    kxnetcli::Options options;
    const bool parsed = options.parse(argc, argv, {"--from", "--to", "--udp-port"}, {"--broadcast"});
    const bool sweep = options.has("--from") && options.has("--to");
    // Equal values mean that neither or both kinds of search were asked for, and both cases are
    // refused. udpPort comes last, so the port changes only when the rest of the command line is
    // good.
    if (!parsed || sweep == options.has("--broadcast") || !udpPort(options)) {
        std::fprintf(stderr, "usage: kxnet-cli search (--from A --to B | --broadcast) [--udp-port P]\n");
        return kxnetcli::kExitUsage;
    }
    Found found;
    KXNetSearchDevParam p{};
    p.callback = &Found::onDevice;
    p.user_param = &found;
    if (sweep) {
        // p starts zeroed and the copy leaves out the last byte, so the text stays terminated;
        // longer input is cut.
        std::strncpy(p.start_ip, options.text("--from").c_str(), sizeof p.start_ip - 1);
        std::strncpy(p.stop_ip, options.text("--to").c_str(), sizeof p.stop_ip - 1);
        KXNetSearchDevPoint2Point(&p);
    } else {
        KXNetSearchDev(&p);
    }
    std::unique_lock<std::mutex> lock(found.lock);
    // The wait gives up the lock so that onDevice can take it. Testing ended first covers a search
    // that finished before this line. No deadline applies: only the end mark lets the command go
    // on.
    found.done.wait(lock, [&] { return found.ended; });
    std::printf("%u devices\n", found.count);
    return kxnetcli::kExitOk;
}

bool octets(const std::string &text, uint8_t out[4])
{
    in_addr a{};
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    std::memcpy(out, &a.s_addr, 4);
    return true;
}

int runSetnet(int argc, char **argv)
{
    kxnetcli::Options options;
    KXNetSetNewDevInfoParam p{};
    uint64_t media = 0, web = 0, mode = 0;
    // The order matters: parsing must succeed before the other terms read options. The three
    // required options are tested by name, while the rest fall back to the defaults given here.
    const bool ok =
        kxnetcli::parseAccountOptions(options, argc, argv,
                                      {"--marker", "--mac", "--ip", "--new-ip", "--netmask", "--gateway",
                                       "--media-port", "--web-port", "--mode", "--udp-port"},
                                      {"--broadcast"}) &&
        options.has("--mac") && options.has("--ip") && options.has("--new-ip") &&
        octets(options.text("--ip"), p.current_ip) && octets(options.text("--new-ip"), p.new_ip) &&
        octets(options.text("--netmask", "255.255.255.0"), p.netmask) &&
        octets(options.text("--gateway", "0.0.0.0"), p.gateway) &&
        options.number("--media-port", 1, 65535, 9000, media) && options.number("--web-port", 1, 65535, 80, web) &&
        options.number("--mode", 0, 2, 2, mode) && udpPort(options);
    std::string password;
    if (!ok)
        return kxnetcli::usageExit(
            options, "usage: kxnet-cli setnet --user U [--password W | --password-file F] --mac MAC --ip CURRENT\n"
                     "       --new-ip NEW [--netmask M] [--gateway G] [--media-port N] [--web-port N]\n"
                     "       [--mode 0|1|2] [--marker TEXT] [--broadcast] [--udp-port P]\n");
    // The password is fetched only after everything else has been accepted.
    if (!options.password(password))
        return kxnetcli::kExitUsage;
    std::strncpy(p.marker, options.text("--marker", "KXDEV").c_str(), sizeof p.marker - 1);
    std::strncpy(p.user, options.text("--user").c_str(), sizeof p.user - 1);
    std::strncpy(p.password, password.c_str(), sizeof p.password - 1);
    std::strncpy(p.mac, options.text("--mac").c_str(), sizeof p.mac - 1);
    p.media_port = uint16_t(media);
    p.web_port = uint16_t(web);
    p.net_mode = uint8_t(mode);
    p.carried1 = 1;
    // Direct addressing is the default; --broadcast turns it off.
    p.point_to_point = options.has("--broadcast") ? 0 : 1;
    if (KXNetSetNewDevInfoEx(&p) == 1) {
        std::printf("settings accepted\n");
        return kxnetcli::kExitOk;
    }
    std::printf("settings refused\n");
    return kxnetcli::kExitFailed;
}

const kxnetcli::CommandRegistrar searchRegistrar("search", "(--from A --to B | --broadcast) [--udp-port P]",
                                                 "find devices on the LAN", &runSearch);
const kxnetcli::CommandRegistrar setnetRegistrar("setnet",
                                                 "--user U [--password-file F] --mac MAC --ip CURRENT --new-ip NEW ...",
                                                 "change a device's network settings", &runSetnet);

} // namespace
